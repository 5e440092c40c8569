#include "platform/whole_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/errors.h"
#include "support/command.h"
#include "support/test_dir.h"

namespace scoop::platform {
namespace {

namespace fs = std::filesystem;
using testing::RunInChild;
using testing::TestDir;

TEST(ReadWholeFileTest, ReadsBytesOrSaysWhyNot) {
  TestDir dir;
  const std::string big(200000, 'x');  // more than one read's worth
  dir.Write("big", big);
  dir.Write("empty", "");
  dir.Write("binary", std::string("a\0b\r\n", 5));
  fs::create_directory(dir.path() / "folder");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);  // must not block the read
  struct Case {
    const char* name;
    size_t max_bytes;
    std::optional<std::string> bytes;
    ReadFailure failure;
  } cases[] = {
      {"big", kAnySize, big, ReadFailure::kNone},
      {"big", big.size(), big, ReadFailure::kNone},
      {"big", big.size() - 1, std::nullopt, ReadFailure::kTooLarge},
      {"big", 0, std::nullopt, ReadFailure::kTooLarge},
      {"empty", 0, "", ReadFailure::kNone},
      {"binary", kAnySize, std::string("a\0b\r\n", 5), ReadFailure::kNone},
      {"missing", kAnySize, std::nullopt, ReadFailure::kMissing},
      {"folder", kAnySize, std::nullopt, ReadFailure::kUnreadable},
      {"fifo", kAnySize, std::nullopt, ReadFailure::kUnreadable},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " max " + std::to_string(c.max_bytes));
    ReadFailure failure = ReadFailure::kNone;
    EXPECT_EQ(ReadWholeFile(dir / c.name, c.max_bytes, &failure), c.bytes);
    EXPECT_EQ(failure, c.failure);
  }
}

TEST(FileReplacementTest, ReplacesWholeKeepsLinksAndLeavesNothingBehind) {
  TestDir dir;
  dir.Write("target/hive", "old");
  fs::create_symlink(dir.path() / "target/hive", dir.path() / "link");
  ReplaceFileContent(dir / "link", "new content", "tst");
  EXPECT_TRUE(fs::is_symlink(dir.path() / "link"));
  EXPECT_EQ(dir.Read("target/hive"), "new content");
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"link", "target"}));

  // A file that did not exist is created; an owner-only one is readable by its owner only.
  ReplaceFileContent(dir / "private", "secret", "tst", NewFileMode::kOwnerOnly);
  struct stat st;
  ASSERT_EQ(::stat((dir / "private").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(dir.Read("private"), "secret");

  // In a folder that does not exist, nothing can be made: the error names the target.
  try {
    ReplaceFileContent(dir / "missing/x", "y", "tst");
    ADD_FAILURE() << "no error";
  } catch (const EFCreateError& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot create file " + (dir / "missing/x"));
  }
}

TEST(FileReplacementTest, UnpublishedReplacementLeavesTheOldFile) {
  TestDir dir;
  dir.Write("file", "old");
  {
    FileReplacement replacement(dir / "file", "tst");
    File file = replacement.TakeFile();
    ASSERT_EQ(file.Write("half", 4), 4u);
  }
  EXPECT_EQ(dir.Read("file"), "old");
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"file"});
}

TEST(FileReplacementTest, RefusedRenameReportsAndLeavesTheOldInPlace) {
  TestDir dir;
  dir.Write("box.dat/inside", "old");  // a folder cannot be replaced by a file
  {
    FileReplacement replacement(dir / "box.dat", "tst");
    File file = replacement.TakeFile();
    ASSERT_EQ(file.Write("new", 3), 3u);
    EXPECT_FALSE(replacement.TryPublish(file));
    EXPECT_THROW(replacement.Publish(file), EFCreateError);
  }
  EXPECT_EQ(dir.Read("box.dat/inside"), "old");
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"box.dat"});
}

// A crash or a full disk at the write leaves the old file and no stray file. Each case runs in
// a child process, as the fault switch counts the writes of the process.
TEST(FileReplacementTest, CrashOrFullDiskLeavesTheOldFile) {
  TestDir dir;
  for (const char* fault : {"1:crash", "1:full", ""}) {
    SCOPED_TRACE(fault);
    dir.Write("file", "old");
    int status = RunInChild([&] {
      ::setenv("SCOOP_FAULT_WRITE", fault, 1);
      try {
        ReplaceFileContent(dir / "file", "new", "tst");
      } catch (const EWriteError&) {
        return 1;
      }
      return 0;
    });
    const int expected = *fault == '\0' ? 0 : fault[2] == 'c' ? 86 : 1;
    EXPECT_EQ(status, expected);
    EXPECT_EQ(dir.Read("file"), expected == 0 ? "new" : "old");
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"file"});
  }
}

TEST(FileLockTest, SecondTakerWaitsAsToldAndPlantedNamesAreRefused) {
  TestDir dir;
  const std::string lock_path = dir / "x.lock";
  std::optional<FileLock> first, second;
  ASSERT_EQ(FileLock::Take(lock_path, 0, &first), File::LockResult::kLocked);
  // flock locks belong to the open file, so a second open in this process conflicts too.
  EXPECT_EQ(FileLock::Take(lock_path, 0, &second), File::LockResult::kBusy);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(FileLock::Take(lock_path, 100, &second), File::LockResult::kBusy);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
  EXPECT_FALSE(second);

  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    first.reset();
  });
  EXPECT_EQ(FileLock::Take(lock_path, FileLock::kWaitForever, &second), File::LockResult::kLocked);
  release.join();
  EXPECT_TRUE(second);

  // A link under the lock's name is not followed: its target stays untouched.
  dir.Write("victim", "keep");
  fs::create_symlink(dir.path() / "victim", dir.path() / "planted.lock");
  std::optional<FileLock> planted;
  EXPECT_EQ(FileLock::Take(dir / "planted.lock", 0, &planted), File::LockResult::kNotAFile);
  EXPECT_EQ(FileLock::Take(dir / "missing/x.lock", 0, &planted), File::LockResult::kCannotCreate);
  EXPECT_EQ(dir.Read("victim"), "keep");
}

TEST(SidecarLockTest, LockFileBesideTheGuardedFile) {
  struct Case {
    const char* path;
    const char* lock_path;
  } cases[] = {
      {"C:\\Box\\document.tvw", "C:\\Box\\.document.tvw.lock"},
      {"/home/u/box/document.dat", "/home/u/box/.document.dat.lock"},
      {"c:document.dat", "c:.document.dat.lock"},
      {"document.dat", ".document.dat.lock"},
  };
  for (const auto& c : cases) EXPECT_EQ(SidecarLock::LockPathFor(c.path), c.lock_path);
}

TEST(SidecarLockTest, BusyPlantedAndUnlockableFolders) {
  TestDir dir;
  const std::string tree = dir / "document.tvw";
  {
    SidecarLock held(tree, 0);
    EXPECT_TRUE(held.Held());
    try {
      SidecarLock waiting(tree, 50);
      ADD_FAILURE() << "no error";
    } catch (const EFOpenError& e) {
      EXPECT_EQ(std::string(e.what()), "Cannot open file " + tree);
    }
  }
  EXPECT_TRUE(SidecarLock(tree, 0).Held());  // released with its holder

  fs::create_directory(dir.path() / "fifo");
  ASSERT_EQ(::mkfifo((dir / "fifo/.x.lock").c_str(), 0600), 0);
  try {
    SidecarLock planted(dir / "fifo/x", 0);
    ADD_FAILURE() << "no error";
  } catch (const EFOpenError& e) {
    EXPECT_NE(std::string(e.what()).find("is not a regular file; remove it"), std::string::npos);
  }

  // A folder where no lock file can be made: the update goes on unlocked.
  EXPECT_FALSE(SidecarLock(dir / "missing/x", 0).Held());
}

}  // namespace
}  // namespace scoop::platform
