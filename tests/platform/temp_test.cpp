/*
 * Tests three things. GetTempPathA picks TMPDIR, or else a per-user folder under /tmp, and returns
 * it in Windows form with a trailing backslash. EnsurePrivateFolder refuses links, plain files and
 * folders owned by someone else, and narrows a folder of our own to mode 0700. GetTempFileNameA
 * creates distinct empty .tmp files that start with the given prefix. ScopedEnv puts each
 * environment change back when the test ends.
 */
#include "platform/temp.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/errors.h"
#include "platform/file.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "support/scoped_env.h"
#include "support/test_dir.h"

namespace scoop::platform {
namespace {

using testing::ScopedEnv;
using testing::TestDir;

TEST(TempPathTest, TmpdirWinsAndEndsWithBackslash) {
  TestDir dir;
  ScopedEnv tmpdir("TMPDIR", dir.path().string());
  std::string path = GetTempPathA();
  EXPECT_EQ(path, WindowsPath(dir.path().string()) + "\\");
  // HostPath turns the Windows form back into the host directory without the trailing separator.
  EXPECT_EQ(HostPath(path), dir.path().string());
}

TEST(TempPathTest, DefaultIsAPrivateFolderOfThisUser) {
  ScopedEnv no_tmpdir("TMPDIR", std::nullopt);

  std::string path = GetTempPathA();
  // With no TMPDIR the folder is /tmp/scoop-<uid>, for example /tmp/scoop-1000 for uid 1000.
  std::string host = "/tmp/scoop-" + std::to_string(::getuid());
  EXPECT_EQ(path, WindowsPath(host) + "\\");
  struct stat st;
  // lstat does not follow links, so a link placed at this path fails the mode check instead of
  // reporting its target's mode.
  ASSERT_EQ(::lstat(host.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(PrivateFolderTest, RefusesLinksFilesAndOtherOwners) {
  TestDir dir;
  const std::string target = dir / "real";
  ASSERT_EQ(::mkdir(target.c_str(), 0700), 0);
  ASSERT_EQ(::symlink(target.c_str(), (dir / "link").c_str()), 0);
  dir.Write("file", "x");
  EXPECT_THROW(EnsurePrivateFolder(dir / "link"), EOSError);
  EXPECT_THROW(EnsurePrivateFolder(dir / "file"), EOSError);

  const std::string loose = dir / "loose";
  ASSERT_EQ(::mkdir(loose.c_str(), 0777), 0);
  // A folder we own is returned unchanged and its mode goes from 0777 to 0700.
  EXPECT_EQ(EnsurePrivateFolder(loose), loose);  // ours: made private
  struct stat st;
  ::stat(loose.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  if (::getuid() == 0) {  // only root can hand a folder to someone else
    const std::string foreign = dir / "foreign";
    ASSERT_EQ(::mkdir(foreign.c_str(), 0700), 0);
    // Gives the folder a different uid and gid, which only root is allowed to do.
    ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
    try {
      EnsurePrivateFolder(foreign);
      FAIL() << "accepted a folder of another user";
    } catch (const EOSError& e) {
      EXPECT_NE(e.Message().find("another user"), std::string::npos);
    }
  }
}

TEST(TempFileNameTest, CreatesUniqueEmptyFilesWithThePrefix) {
  TestDir dir;
  const std::string folder = WindowsPath(dir.path().string());
  std::string a = GetTempFileNameA(folder, "QRZ");
  // A folder with or without a trailing backslash is accepted, and each call makes a new name.
  std::string b = GetTempFileNameA(folder + "\\", "QRZ");
  EXPECT_NE(a, b);
  for (const auto& name : {a, b}) {
    EXPECT_TRUE(StartsWith(FileNamePart(name), "QRZ"));
    EXPECT_EQ(ExtensionPart(name), ".tmp");
    EXPECT_EQ(FileSizeOf(name), 0);
  }
  // A folder that does not exist raises EFCreateError.
  EXPECT_THROW(GetTempFileNameA(folder + "\\missing", "QRZ"), EFCreateError);
}

}  // namespace
}  // namespace scoop::platform
