/*
 * Checks how Windows-form paths map to host paths. SCOOP_DRIVE_C points drive C at a scratch
 * folder, so lookups there match letter case against files that exist. Z: names the host root,
 * while an unmapped drive or a URL maps to an empty string. The remaining tests cover FileExists
 * and DirectoryExists through that mapping, the Z: form made by WindowsPath, LooksLikeUrl, and
 * CorePathOfArgument, which resolves relative command-line arguments against the current
 * directory.
 */
#include "platform/paths.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/file.h"
#include "support/scoped_env.h"
#include "support/test_dir.h"

namespace scoop::platform {
namespace {

using testing::ScopedEnv;
using testing::TestDir;

class PathsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // "Site/Pic" and "pic" differ in letter case on disk, so the lookups below can show that case
    // is resolved to what exists.
    dir_.Write("Site/Pic/A.gif", "gif");
    dir_.Write("pic/b.gif", "gif");
  }
  TestDir dir_;
  // Members are built in declaration order, so dir_ exists before its path is put into the
  // environment.
  ScopedEnv drive_c_{"SCOOP_DRIVE_C", dir_.path().string()};
};

TEST_F(PathsTest, WindowsFormPathsMapThroughTheDriveTable) {
  const std::string root = dir_.path().string();
  struct Case {
    const char* path;
    std::string host;
  };
  // Existing components take their on-disk case ("SITE" becomes "Site"). From the first missing
  // component on, the text is kept as given, and ".." is resolved.
  const Case cases[] = {
      {"C:\\Site\\Pic\\A.gif", root + "/Site/Pic/A.gif"},
      {"c:\\site\\pic\\a.GIF", root + "/Site/Pic/A.gif"},  // letter case resolved
      {"c:pic/b.gif", root + "/pic/b.gif"},                // drive-relative: from the root
      {"C:\\Site\\new.txt", root + "/Site/new.txt"},       // missing last component kept
      {"c:\\SITE\\Missing\\x", root + "/Site/Missing/x"},
      {"C:\\Site\\..\\pic\\b.gif", root + "/pic/b.gif"},
      {"Z:\\etc\\hostname", "/etc/hostname"},
      {"/etc/hostname", "/etc/hostname"},
      {"Q:\\anything", ""},  // an unmapped drive maps to nothing
      {"http://example.com/a.gif", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(HostPath(c.path), c.host);
  }
}

TEST_F(PathsTest, FileExistsFollowsTheMapping) {
  EXPECT_TRUE(FileExists("C:\\SITE\\PIC\\a.gif"));
  EXPECT_TRUE(FileExists("c:pic/B.GIF"));
  EXPECT_FALSE(FileExists("C:\\Site"));  // a directory is not a file
  EXPECT_TRUE(DirectoryExists("C:\\Site"));
  EXPECT_FALSE(FileExists("http://x/a.gif"));
  EXPECT_FALSE(FileExists(""));
}

TEST(WindowsPathTest, ProducesDriveZForm) {
  // WindowsPath prefixes Z: and turns each slash into a backslash. The round trip through HostPath
  // gives the original host path back.
  EXPECT_EQ(WindowsPath("/tmp/scoop-0/x.txt"), "Z:\\tmp\\scoop-0\\x.txt");
  EXPECT_EQ(WindowsPath("/"), "Z:\\");
  EXPECT_EQ(HostPath(WindowsPath("/tmp")), "/tmp");
}

TEST(LooksLikeUrlTest, SchemesButNotDrives) {
  EXPECT_TRUE(LooksLikeUrl("http://a"));
  EXPECT_TRUE(LooksLikeUrl("about:blank"));
  EXPECT_FALSE(LooksLikeUrl("c:\\x"));
  // A drive letter followed by a colon is not a scheme, whether the path is absolute or
  // drive-relative.
  EXPECT_FALSE(LooksLikeUrl("c:pic/a.gif"));
  EXPECT_FALSE(LooksLikeUrl("pic/a.gif"));
}

}  // namespace
}  // namespace scoop::platform

namespace scoop::platform {
namespace {

TEST(CorePathOfArgumentTest, CommandLinePathsBecomeAbsoluteCorePaths) {
  testing::TestDir dir;
  char previous[4096];
  // The test changes the process's working directory, so it saves the old one first. Only the
  // final ASSERT can fail after chdir, which means the EXPECTs in between never skip the restore.
  ASSERT_NE(::getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(::chdir(dir.path().c_str()), 0);
  const std::string here = WindowsPath(dir.path().string());
  EXPECT_EQ(CorePathOfArgument("a.zip"), here + "\\a.zip");
  // Relative arguments join the current directory in Windows form. "./sub/../b.txt" is normalised,
  // and a trailing slash survives as a trailing backslash.
  EXPECT_EQ(CorePathOfArgument("./sub/../b.txt"), here + "\\b.txt");
  EXPECT_EQ(CorePathOfArgument("sub/"), here + "\\sub\\");
  EXPECT_EQ(CorePathOfArgument("/etc/hostname"), "Z:\\etc\\hostname");
  EXPECT_EQ(CorePathOfArgument("/"), "Z:\\");
  ASSERT_EQ(::chdir(previous), 0);
}

}  // namespace
}  // namespace scoop::platform
