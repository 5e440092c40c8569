/*
 * Tests the File wrapper and path helpers on the real file system, each test in its own TestDir.
 * Covered are share modes between processes, the errors thrown by Open and Create, reading,
 * writing, seeking and truncating, attributes and DOS modification times, and directory helpers.
 * It also covers write faults switched on through SCOOP_FAULT_WRITE and unnamed files published
 * under a name. Cross-process cases fork: Holder keeps a file open in a child, and fault cases run
 * in a child through RunInChild so the process-wide write counter starts afresh.
 */
#include "platform/file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>

#include "platform/dos_time.h"
#include "platform/errors.h"
#include "support/command.h"
#include "support/scoped_env.h"
#include "support/test_dir.h"

namespace scoop::platform {
namespace {

using testing::TestDir;

// Runs body in a child process that holds a file open while the parent probes it. The child
// opens, reports through a pipe, and waits until the parent closes the other pipe.
class Holder {
 public:
  // Two pipes order the steps. The child opens the file, writes 'y' or 'n' to ready, then blocks
  // reading done; the parent waits for that byte, so the open has happened before any probe.
  Holder(const std::string& path, FileAccess access, FileShare share) {
    int ready[2], done[2];
    EXPECT_EQ(::pipe(ready), 0);
    EXPECT_EQ(::pipe(done), 0);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(done[1]);
      auto file = File::TryOpen(path, access, share);
      char ok = file ? 'y' : 'n';
      (void)!::write(ready[1], &ok, 1);
      // This read returns only once the parent closes its end of done, so the file stays open in
      // the child until the destructor runs.
      char c;
      (void)!::read(done[0], &c, 1);
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(done[0]);
    done_ = done[1];
    char ok = 'n';
    EXPECT_EQ(::read(ready[0], &ok, 1), 1);
    ::close(ready[0]);
    opened_ = ok == 'y';
  }
  // done_ must be closed before waiting: that releases the child's read, and waiting first would
  // never return.
  ~Holder() {
    ::close(done_);
    int status;
    ::waitpid(pid_, &status, 0);
  }
  bool opened() const { return opened_; }

 private:
  pid_t pid_;
  int done_;
  bool opened_ = false;
};

TEST(FileShareTest, ConflictingOpensFromAnotherProcessFail) {
  TestDir dir;
  dir.Write("box.tvw", "data");
  const std::string path = dir / "box.tvw";
  struct Case {
    FileShare held;
    FileShare wanted;
    bool opens;
  };
  const Case cases[] = {
      {FileShare::kExclusive, FileShare::kExclusive, false},
      {FileShare::kExclusive, FileShare::kDenyWrite, false},
      {FileShare::kExclusive, FileShare::kDenyNone, true},   // an opener that locks nothing
      {FileShare::kDenyWrite, FileShare::kDenyWrite, true},  // two readers
      {FileShare::kDenyWrite, FileShare::kExclusive, false},
      {FileShare::kDenyNone, FileShare::kExclusive, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.held) * 10 + static_cast<int>(c.wanted));
    // A fresh holder per case; it is closed and reaped at the end of each iteration, before the
    // next case starts.
    Holder holder(path, FileAccess::kRead, c.held);
    ASSERT_TRUE(holder.opened());
    auto file = File::TryOpen(path, FileAccess::kRead, c.wanted);
    EXPECT_EQ(file.has_value(), c.opens);
  }
  // Once the holder is gone the file opens exclusively again.
  EXPECT_TRUE(File::TryOpen(path, FileAccess::kRead, FileShare::kExclusive).has_value());
}

TEST(FileShareTest, CreateOnAHeldFileFailsWithoutTruncatingIt) {
  TestDir dir;
  dir.Write("document.tvw", "precious");
  const std::string path = dir / "document.tvw";
  Holder holder(path, FileAccess::kRead, FileShare::kExclusive);
  // The create must fail, and the content read back afterwards shows the held file was not
  // truncated.
  try {
    File::Create(path);
    FAIL() << "created a file another process holds";
  } catch (const EFCreateError& e) {
    EXPECT_EQ(e.Message(), "Cannot create file " + path);
  }
  EXPECT_EQ(dir.Read("document.tvw"), "precious");
}

TEST(FileTest, OpenMissingFileRaisesOpenError) {
  TestDir dir;
  const std::string path = dir / "missing.dat";
  try {
    File::Open(path, FileAccess::kRead, FileShare::kDenyWrite);
    FAIL();
  } catch (const EFOpenError& e) {
    EXPECT_EQ(e.Message(), "Cannot open file " + path);
  }
  // A directory is not a file to open.
  EXPECT_FALSE(File::TryOpen(dir.path().string(), FileAccess::kRead, FileShare::kDenyNone));
}

TEST(FileTest, ReadWriteSeekAndSize) {
  TestDir dir;
  const std::string path = dir / "f.bin";
  File f = File::Create(path);
  EXPECT_EQ(f.Write("hello world", 11), 11u);
  EXPECT_EQ(f.Size(), 11);
  // Seeking 5 back from the end of 11 bytes lands at 6, leaving "world" for the read; after it, a
  // read returns 0.
  EXPECT_EQ(f.Seek(-5, SeekOrigin::kEnd), 6);
  char buf[16] = {};
  EXPECT_EQ(f.Read(buf, sizeof buf), 5u);
  EXPECT_STREQ(buf, "world");
  EXPECT_EQ(f.Read(buf, sizeof buf), 0u);
  EXPECT_TRUE(f.Truncate(5));
  EXPECT_TRUE(f.Flush());
  f.Close();
  EXPECT_EQ(dir.Read("f.bin"), "hello");
  EXPECT_EQ(FileSizeOf(path), 5);
}

TEST(FileTest, AttributesAndTimes) {
  TestDir dir;
  dir.Write("ro.txt", "x");
  dir.Write("sub/rw.txt", "x");
  ::chmod((dir / "ro.txt").c_str(), 0444);
  EXPECT_EQ(FileGetAttributes(dir / "sub/rw.txt"), kFaArchive);
  EXPECT_EQ(FileGetAttributes(dir / "ro.txt"), kFaArchive | kFaReadOnly);
  EXPECT_EQ(FileGetAttributes(dir / "sub"), kFaDirectory);
  EXPECT_EQ(FileGetAttributes(dir / "none"), -1);

  // 2024-03-05 14:07:32 local time, set as the file's modification time.
  std::tm tm{};
  // tm_year counts from 1900 and tm_mon from 0, so this is 2024-03-05; tm_isdst -1 lets mktime
  // decide daylight saving.
  tm.tm_year = 124, tm.tm_mon = 2, tm.tm_mday = 5, tm.tm_hour = 14, tm.tm_min = 7, tm.tm_sec = 32,
  tm.tm_isdst = -1;
  std::time_t t = std::mktime(&tm);
  struct timespec times[2] = {{t, 0}, {t, 0}};
  ::utimensat(AT_FDCWD, (dir / "sub/rw.txt").c_str(), times, 0);
  // 44 is 2024 minus 1980 and 16 is 32 seconds halved; the path-based and the open-file reads must
  // give the same stamp.
  const uint32_t expected = (44u << 25) | (3u << 21) | (5u << 16) | (14u << 11) | (7u << 5) | 16u;
  EXPECT_EQ(FileDosTime(dir / "sub/rw.txt"), expected);
  File f = File::Open(dir / "sub/rw.txt", FileAccess::kRead, FileShare::kDenyWrite);
  EXPECT_EQ(f.LastWriteDosTime(), expected);
}

TEST(FileTest, DirectoriesRenameDeleteAndListing) {
  TestDir dir;
  const std::string deep = dir / "a/b/c";
  EXPECT_TRUE(ForceDirectories(deep + "/"));
  EXPECT_TRUE(DirectoryExists(deep));
  EXPECT_TRUE(ForceDirectories(deep));  // existing: fine
  dir.Write("a/file", "x");
  EXPECT_FALSE(ForceDirectories(dir / "a/file/sub"));  // a file is in the way

  dir.Write("old", "old");
  dir.Write("new", "new");
  EXPECT_TRUE(RenameFile(dir / "new", dir / "old"));  // replaces
  EXPECT_EQ(dir.Read("old"), "new");
  EXPECT_FALSE(PathExists(dir / "new"));
  EXPECT_TRUE(SyncDirectory(dir.path().string()));

  auto entries = ListDirectory(dir / "a");
  // a holds the directory b and the file, so exactly two entries.
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_TRUE(DeleteFile(dir / "old"));
  EXPECT_FALSE(DeleteFile(dir / "old"));
}

}  // namespace
}  // namespace scoop::platform

namespace scoop::platform {
namespace {

// The write counter belongs to the process, so each case runs in a fresh child process.
int WriteThreeTimesWithFault(const std::string& path, const char* fault) {
  // The child's return value comes back as the result. Bit i is set when write i+1 writes less
  // than two bytes.
  return testing::RunInChild([&] {
    testing::ScopedEnv switched("SCOOP_FAULT_WRITE", fault);
    File f = File::Create(path);
    int code = 0;
    for (int i = 0; i < 3; ++i) {
      if (f.Write("ab", 2) != 2) code |= 1 << i;
    }
    return code;
  });
}

TEST(FileFaultTest, NthWriteFailsOrEndsTheProcess) {
  testing::TestDir dir;
  const std::string path = dir / "f";
  // "2:full" fails only the second write, giving 0b010 and two writes in the file. "3:crash" ends
  // the child with 86 at the third write, after two writes have landed. An empty setting fails
  // nothing.
  EXPECT_EQ(WriteThreeTimesWithFault(path, "2:full"), 0b010);
  EXPECT_EQ(dir.Read("f"), "abab");
  EXPECT_EQ(WriteThreeTimesWithFault(path, "3:crash"), 86);
  EXPECT_EQ(dir.Read("f"), "abab");
  EXPECT_EQ(WriteThreeTimesWithFault(path, ""), 0);
}

}  // namespace
}  // namespace scoop::platform

namespace scoop::platform {
namespace {

TEST(UnnamedFileTest, HasNoNameUntilPublishedThenReplacesTheTarget) {
  testing::TestDir dir;
  dir.Write("document.dat", "old");
  // The file is created in the directory without a name, so the listing shows only document.dat
  // until PublishAs replaces it.
  auto file = File::CreateUnnamed(dir.path().string());
  ASSERT_TRUE(file) << "the file system has no unnamed files";
  EXPECT_EQ(file->Write("new bytes", 9), 9u);
  EXPECT_EQ(ListDirectory(dir.path().string()).size(), 1u);  // nothing visible yet
  EXPECT_EQ(dir.Read("document.dat"), "old");
  ASSERT_TRUE(file->PublishAs(dir / "document.dat"));
  file->Close();
  EXPECT_EQ(dir.Read("document.dat"), "new bytes");
  auto entries = ListDirectory(dir.path().string());
  ASSERT_EQ(entries.size(), 1u);  // no temporary name left behind
  EXPECT_EQ(FileGetAttributes(dir / "document.dat"), kFaArchive);

  auto again = File::CreateUnnamed(dir.path().string());
  ASSERT_TRUE(again);
  // Publishing into a folder that does not exist fails, and so does creating an unnamed file
  // there.
  EXPECT_FALSE(again->PublishAs(dir / "missing-folder/x"));
  EXPECT_FALSE(File::CreateUnnamed(dir / "missing-folder"));
}

}  // namespace
}  // namespace scoop::platform
