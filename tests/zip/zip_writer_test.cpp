// The archive update: what Zip adds, keeps and replaces, and how it fails without harm.
#include "zip/zip_writer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <set>
#include <thread>

#include "platform/dos_time.h"
#include "platform/text.h"
#include "support/bytes.h"
#include "support/command.h"
#include "support/scoped_env.h"
#include "support/test_dir.h"
#include "zip/archive_lock.h"
#include "zip/crc32.h"
#include "zip/zip_errors.h"
#include "zip/zip_format.h"
#include "zip_test_util.h"

namespace scoop::zip {
using namespace scoop::platform;
namespace {

using testing::Core;
using testing::PutLe;
using testing::ReadFileBytes;
using testing::ScopedEnv;
using testing::WriteFileBytes;

constexpr std::time_t kOld = 1500000000;  // 2017
constexpr std::time_t kNew = 1600000000;  // 2020

class ZipWriterTest : public testing::TempDirTest {
 protected:
  std::string Archive() const { return Core(Path("box.dat")); }

  // Adds files to the archive with a fresh writer.
  int Add(const std::vector<std::string>& files, ZipAction action = ZipAction::zaUpdate,
          ZipWriter::StartZipEvent on_start = nullptr) {
    ZipWriter w;
    w.SetZipName(Archive());
    w.SetZipAction(action);
    w.OnStartZip = std::move(on_start);
    for (const auto& f : files) w.FilesList().Add(f);
    return w.Zip();
  }
  // Entry names and their data sizes, in physical order.
  std::vector<std::string> Names() {
    ZipReader r;
    r.SetZipName(Archive());
    r.LoadDirectory();
    std::vector<std::string> names;
    for (int i = 0; i < r.Count(); ++i) names.push_back(r.Entry(i).FullName());
    return names;
  }
  const ZipHeaderInfo EntryNamed(const std::string& name) {
    ZipReader r;
    r.SetZipName(Archive());
    r.LoadDirectory();
    for (int i = 0; i < r.Count(); ++i) {
      if (r.Entry(i).FullName() == name) return r.Entry(i);
    }
    ADD_FAILURE() << "no entry " << name;
    return ZipHeaderInfo();
  }
  // Files left in the folder besides the archive, its inputs and its lock.
  std::vector<std::string> Temporaries() {
    std::vector<std::string> left;
    for (const auto& n : Listing()) {
      if (n.rfind("QRZ", 0) == 0 || n.ends_with(".tmp")) left.push_back(n);
    }
    return left;
  }
};

TEST_F(ZipWriterTest, EmptyNameDoesNothingAndKeepsTheList) {
  ZipWriter w;
  int completed = -1;
  w.OnZipComplete = [&](ZipWriter&, int n) { completed = n; };
  w.FilesList().Add(MakeFile("a.txt", "a"));
  w.SetZipName("   ");
  EXPECT_EQ(w.Zip(), 0);
  EXPECT_EQ(completed, 0);
  EXPECT_EQ(w.FilesList().Count(), 1);
  EXPECT_EQ(Listing(), std::vector<std::string>{"a.txt"});
}

TEST_F(ZipWriterTest, NewArchiveFromEmptyListIsAnEmptyArchive) {
  EXPECT_EQ(Add({}), 0);
  EXPECT_EQ(ReadFileBytes(Path("box.dat")).size(), 22u);
  EXPECT_TRUE(Names().empty());
  EXPECT_TRUE(Temporaries().empty());
}

TEST_F(ZipWriterTest, AddsFilesSkipsMissingOnesAndEmptiesTheList) {
  std::string a = MakeFile("a.txt", "alpha", kOld);
  std::string b = MakeFile("sub/b.bin", testing::RandomBytes(70000, 1), kOld);
  ZipWriter w;
  w.SetZipName(Archive());
  std::vector<std::string> missing;
  std::vector<std::string> started;
  w.OnNoSuchFile = [&](ZipWriter&, const std::string& f) { missing.push_back(f); };
  w.OnStartZip = [&](ZipWriter&, const std::string& f, ZipHeaderInfo& h, bool&) {
    started.push_back(f);
    // What the handler sees before anything is written.
    EXPECT_EQ(h.Directory(), "");
    EXPECT_EQ(h.LastModDateTime(), DosTimeFromUnix(kOld));
    EXPECT_FALSE(h.HasComment());
    if (h.FileName() == "b.bin") {
      EXPECT_EQ(h.UncompressedSize(), 70000u);
      h.SetFileName("renamed.bin");
      h.SetFileComment(std::string_view("from b"));
    }
  };
  w.SetFilesList({a, Core(Path("nope.txt")), b});
  EXPECT_EQ(w.Zip(), 2);
  EXPECT_EQ(missing, std::vector<std::string>{Core(Path("nope.txt"))});
  EXPECT_EQ(started, (std::vector<std::string>{a, b}));
  EXPECT_EQ(w.FilesList().Count(), 0);
  EXPECT_EQ(Names(), (std::vector<std::string>{"a.txt", "renamed.bin"}));
  ZipHeaderInfo rb = EntryNamed("renamed.bin");
  EXPECT_EQ(rb.UncompressedSize(), 70000u);
  std::string data = testing::RandomBytes(70000, 1);
  EXPECT_EQ(rb.Crc32(), Crc32Of(data.data(), data.size()));
  // The component's directory is the one just written, comments included.
  ASSERT_EQ(w.Count(), 2);
  EXPECT_EQ(w.EntryComment(1).value_or(""), "from b");
  EXPECT_TRUE(Temporaries().empty());
}

// The update rule: a listed file meeting an entry of the same name (any letter case).
TEST_F(ZipWriterTest, UpdateRuleDecidesBetweenEntryAndFile) {
  struct Case {
    const char* label;
    ZipAction action;
    std::time_t file_time;
    bool with_extra_file;
    int expected_count;
    std::vector<std::string> expected_names;
    std::string expected_data;  // of the entry in second place
  } cases[] = {
      {"update, older file kept out",
       ZipAction::zaUpdate,
       kOld,
       false,
       0,
       {"first.txt", "Doc.TXT", "last.txt"},
       "old"},
      {"update, newer file replaces in place",
       ZipAction::zaUpdate,
       kNew,
       false,
       1,
       {"first.txt", "handler-name.txt", "last.txt"},
       "new!"},
      {"replace ignores dates",
       ZipAction::zaReplace,
       kOld,
       false,
       1,
       {"first.txt", "handler-name.txt", "last.txt"},
       "new!"},
      {"freshen adds no new files",
       ZipAction::zaFreshen,
       kNew,
       true,
       1,
       {"first.txt", "handler-name.txt", "last.txt"},
       "new!"},
      {"update adds new files at the end",
       ZipAction::zaUpdate,
       kOld,
       true,
       1,
       {"first.txt", "Doc.TXT", "last.txt", "handler-name.txt"},
       "old"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::filesystem::remove(Path("box.dat"));
    Add({MakeFile("first.txt", "1", kOld), MakeFile("Doc.TXT", "old", kOld + 100),
         MakeFile("last.txt", "3", kOld)});
    std::filesystem::remove_all(Path("in"));
    std::vector<std::string> files = {MakeFile("in/doc.txt", "new!", c.file_time)};
    if (c.with_extra_file) files.push_back(MakeFile("in/extra.txt", "x", kNew));
    auto rename = [](ZipWriter&, const std::string&, ZipHeaderInfo& h, bool&) {
      h.SetFileName("handler-name.txt");
    };
    EXPECT_EQ(Add(files, c.action, rename), c.expected_count);
    EXPECT_EQ(Names(), c.expected_names);
    EXPECT_EQ(EntryNamed(c.expected_names[1]).UncompressedSize(), c.expected_data.size());
  }
}

// The options that decide which files a run takes and under what names: stored paths, the root
// folder, wildcards with and without recursion, directory entries, exclusions.
TEST_F(ZipWriterTest, ListOptionsDecideFilesAndStoredNames) {
  std::string a = MakeFile("root/a.txt", "a");
  MakeFile("root/b.log", "b");
  std::string c = MakeFile("root/sub/c.txt", "c");
  MakeFile("root/sub/deeper/d.txt", "d");
  const std::string root = Core(Path("root"));
  const std::string no_drive = root.substr(3) + "\\";  // the core path without "Z:\"
  struct Case {
    const char* label;
    std::function<void(ZipWriter&)> set;
    std::vector<std::string> files;
    std::vector<std::string> names;
  } cases[] = {
      {"names alone", [](ZipWriter&) {}, {a, c}, {"a.txt", "c.txt"}},
      {"stored paths drop the drive",
       [](ZipWriter& w) { w.SetStorePaths(true); },
       {a, c},
       {no_drive + "a.txt", no_drive + "sub\\c.txt"}},
      {"stored volumes keep it",
       [](ZipWriter& w) { w.SetStoreVolumes(true); },
       {a},
       {root + "\\a.txt"}},
      {"relative paths start at the root",
       [&](ZipWriter& w) {
         w.SetRootDir(root);
         w.SetRelativePaths(true);
       },
       {a, c},
       {"a.txt", "sub\\c.txt"}},
      {"bare items are found in the root",
       [&](ZipWriter& w) { w.SetRootDir(root); },
       {"a.txt", "b.log"},
       {"a.txt", "b.log"}},
      {"a pattern searches one folder", [](ZipWriter&) {}, {root + "\\*.txt"}, {"a.txt"}},
      {"recursion searches below it",
       [](ZipWriter& w) { w.SetRecurse(true); },
       {root + "\\*.txt"},
       {"a.txt", "c.txt", "d.txt"}},
      {"a leading | turns recursion off",
       [](ZipWriter& w) { w.SetRecurse(true); },
       {"|" + root + "\\*.txt"},
       {"a.txt"}},
      {"a leading > turns it on",
       [](ZipWriter&) {},
       {">" + root + "\\*.txt"},
       {"a.txt", "c.txt", "d.txt"}},
      {"directory entries while recursing",
       [](ZipWriter& w) {
         w.SetRecurse(true);
         w.SetAddDirEntriesOnRecurse(true);
       },
       {root + "\\*.txt"},
       {"a.txt", "sub\\", "c.txt", "deeper\\", "d.txt"}},
      {"exclusions by name and by path",
       [](ZipWriter& w) {
         w.SetRecurse(true);
         w.ExcludeList().Add("c.*");
         w.ExcludeList().Add("*\\deeper\\*");
       },
       {root + "\\*.*"},
       {"a.txt", "b.log"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::filesystem::remove(Path("box.dat"));
    ZipWriter w;
    w.SetZipName(Archive());
    c.set(w);
    for (const auto& f : c.files) w.FilesList().Add(f);
    EXPECT_EQ(w.Zip(), static_cast<int>(c.names.size()));
    EXPECT_EQ(Names(), c.names);
  }
}

// NoCompressList stores matching files as they are; Dispose deletes the added files after a
// successful run, each unless OnDisposeFile skips it, and none after a failed one.
TEST_F(ZipWriterTest, NoCompressListStoresAndDisposeDeletesTheSources) {
  const std::string text(20000, 'x');
  std::string kept = MakeFile("kept.txt", text);
  std::string gone = MakeFile("gone.log", text);
  auto zip = [&](bool cancel) {
    ZipWriter w;
    w.SetZipName(Archive());
    w.NoCompressList().Add("*.txt");
    w.SetDispose(true);
    w.OnDisposeFile = [&](ZipWriter&, const std::string& f, bool& skip) { skip = f == kept; };
    w.OnStartZipInfo = [&](ZipWriter&, int, int64_t, EndCentral&, bool& stop) { stop = cancel; };
    w.SetFilesList({kept, gone});
    return w.Zip();
  };
  EXPECT_THROW(zip(true), EUserCanceled);
  EXPECT_TRUE(std::filesystem::exists(Path("gone.log")));
  EXPECT_EQ(zip(false), 2);
  EXPECT_EQ(EntryNamed("kept.txt").CompressionMethod(), format::kMethodStored);
  EXPECT_EQ(EntryNamed("gone.log").CompressionMethod(), format::kMethodDeflated);
  EXPECT_TRUE(std::filesystem::exists(Path("kept.txt")));
  EXPECT_FALSE(std::filesystem::exists(Path("gone.log")));
}

// The events of one run, in order, with what they report.
TEST_F(ZipWriterTest, EventsReportTheRunInOrder) {
  Add({MakeFile("old.txt", "old", kOld), MakeFile("same.txt", "same", kOld)});
  std::string newer = MakeFile("in/old.txt", "newer", kNew);
  std::string same = MakeFile("in/same.txt", "same", kOld);
  std::string added = MakeFile("in/added.txt", testing::RandomBytes(30000, 5));
  std::string twin = MakeFile("in2/added.txt", "a second added.txt");
  std::vector<std::string> log;
  ZipWriter w;
  w.SetZipName(Archive());
  w.OnUpdate = [&](ZipWriter&, int action, int index) {
    log.push_back("update " + std::to_string(action) + " " + std::to_string(index));
  };
  w.OnStartZipInfo = [&](ZipWriter& sender, int files, int64_t bytes, EndCentral&, bool&) {
    EXPECT_EQ(bytes, sender.TotalBytes());
    log.push_back("info " + std::to_string(files) + " " + std::to_string(bytes));
  };
  w.OnEndZip = [&](ZipWriter&, const std::string& f, int64_t size, int64_t, int64_t) {
    log.push_back("end " + FileNamePart(f) + " " + std::to_string(size));
  };
  w.OnSkippingFile = [&](ZipWriter&, int reason, const std::string& f, int index, bool&) {
    log.push_back("skip " + std::to_string(reason) + " " + f + " " + std::to_string(index));
  };
  int file_percent = -1, total_percent = -1;
  w.OnFilePercentDone = [&](ZipWriter&, int p) { file_percent = p; };
  w.OnTotalPercentDone = [&](ZipWriter&, int p) { total_percent = p; };
  int completed = -1;
  w.OnZipComplete = [&](ZipWriter&, int count) { completed = count; };
  w.SetFilesList({newer, same, added, twin});
  EXPECT_EQ(w.Zip(), 2);
  // TotalBytes counts every listed file found, the replacing and the kept one too.
  EXPECT_EQ(log,
            (std::vector<std::string>{"update 0 0", "end old.txt 5", "update 1 1", "info 2 30027",
                                      "end added.txt 30000", "skip 1 " + twin + " -1"}));
  EXPECT_EQ(file_percent, 100);
  EXPECT_EQ(total_percent, 100);
  EXPECT_EQ(completed, 2);
  EXPECT_EQ(Names(), (std::vector<std::string>{"old.txt", "same.txt", "added.txt"}));
}

TEST_F(ZipWriterTest, ReplacementLeftOutKeepsTheOldEntry) {
  Add({MakeFile("a.txt", "old a", kOld), MakeFile("b.txt", "old b", kOld)});
  std::string before = ReadFileBytes(Path("box.dat"));
  std::string newer = MakeFile("in/a.txt", "new a!", kNew);
  auto skip = [](ZipWriter&, const std::string&, ZipHeaderInfo&, bool& s) { s = true; };
  EXPECT_EQ(Add({newer}, ZipAction::zaReplace, skip), 0);
  EXPECT_EQ(Names(), (std::vector<std::string>{"a.txt", "b.txt"}));
  EXPECT_EQ(EntryNamed("a.txt").UncompressedSize(), 5u);
}

TEST_F(ZipWriterTest, DuplicateNamesFromTheHandlerFailAndChangeNothing) {
  Add({MakeFile("keep.txt", "k")});
  std::string before = ReadFileBytes(Path("box.dat"));
  ZipWriter w;
  w.SetZipName(Archive());
  w.OnStartZip = [](ZipWriter&, const std::string&, ZipHeaderInfo& h, bool&) {
    h.SetFileName("same.htm");
  };
  w.SetFilesList({MakeFile("x.txt", "x"), MakeFile("y.txt", "y")});
  try {
    w.Zip();
    FAIL() << "no error";
  } catch (const EListError& e) {
    EXPECT_STREQ(e.what(), "Duplicate Object index");
  }
  EXPECT_EQ(w.FilesList().Count(), 0);
  EXPECT_EQ(ReadFileBytes(Path("box.dat")), before);
  EXPECT_TRUE(Temporaries().empty());
}

TEST_F(ZipWriterTest, DamagedArchivesAreRefusedUntouched) {
  Add({MakeFile("a.txt", "alpha"), MakeFile("b.txt", "beta")});
  std::string good = ReadFileBytes(Path("box.dat"));
  size_t end_at = good.size() - 22;
  uint32_t central = static_cast<uint32_t>(testing::GetLe(good, end_at + 16, 4));
  std::string elsewhere = good;
  elsewhere[end_at + 16] = static_cast<char>(elsewhere[end_at + 16] + 3);
  std::string truncated = good.substr(0, central + 30) + good.substr(end_at);
  std::string fake_end = good.substr(end_at, 22);
  fake_end[16] = 1;  // a record that points into the first entry
  std::string with_fake = good;
  with_fake[end_at + 20] = 22;  // comment length
  with_fake += fake_end;
  struct Case {
    const char* label;
    std::string bytes;
    std::string message;
  } cases[] = {
      {"one byte", "P", "Incomplete Zip File"},
      {"21 bytes", std::string(21, 'x'), "Incomplete Zip File"},
      {"garbage", testing::RandomBytes(5000, 3), "Incomplete Zip File"},
      {"central offset elsewhere", elsewhere, "Not a valid zip file!"},
      {"truncated central directory", truncated, "Not a valid zip file!"},
      {"fake end record in comment", with_fake, "Not a valid zip file!"},
  };
  std::string file = MakeFile("new.txt", "new");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    WriteFileBytes(Path("box.dat"), c.bytes);
    try {
      Add({file});
      ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
    EXPECT_EQ(ReadFileBytes(Path("box.dat")), c.bytes);
    EXPECT_TRUE(Temporaries().empty());
  }
  // An empty file is an empty archive.
  WriteFileBytes(Path("box.dat"), "");
  EXPECT_EQ(Add({file}), 1);
  EXPECT_EQ(Names(), std::vector<std::string>{"new.txt"});
}

// Entries already in the archive come out under exactly their stored names, also names whose
// directory part, split after the last "\" or ":", ends in a colon.
TEST_F(ZipWriterTest, CarriedOverEntriesKeepTheirNames) {
  struct Named {
    std::string directory, file_name;
  } named[] = {{"", "c:x.txt"}, {"dir", "a:b.txt"}, {"", "plain.txt"}};
  std::vector<std::string> files, expected;
  for (size_t i = 0; i < std::size(named); ++i) {
    files.push_back(MakeFile("f" + std::to_string(i) + ".txt", "data " + std::to_string(i)));
  }
  size_t next = 0;
  EXPECT_EQ(Add(files, ZipAction::zaUpdate,
                [&](ZipWriter&, const std::string&, ZipHeaderInfo& h, bool&) {
                  h.SetDirectory(named[next].directory);
                  h.SetFileName(named[next].file_name);
                  expected.push_back(h.FullName());
                  ++next;
                }),
            3);
  ASSERT_EQ(Names(), expected);
  EXPECT_EQ(Add({MakeFile("new.txt", "new")}), 1);
  expected.push_back("new.txt");
  EXPECT_EQ(Names(), expected);
  // The stored bytes, local and central, are the same as before the update.
  std::string bytes = ReadFileBytes(Path("box.dat"));
  EXPECT_NE(bytes.find("c:x.txt"), std::string::npos);
  EXPECT_NE(bytes.find("dir/a:b.txt"), std::string::npos);
  EXPECT_EQ(bytes.find("c:/x.txt"), std::string::npos);
}

// A file without a directory, read with the recovery scan: the scan keeps the entries it can
// copy and stops at one whose size points to a 64-bit extension, so the update writes an
// archive that reads back like any other.
TEST_F(ZipWriterTest, RecoveryScanStopsAtAnEntryItCannotCopy) {
  Add({MakeFile("a.txt", "alpha"), MakeFile("b.txt", "beta"), MakeFile("c.txt", "gamma")});
  std::string good = ReadFileBytes(Path("box.dat"));
  size_t end_at = good.size() - 22;
  uint32_t central = static_cast<uint32_t>(testing::GetLe(good, end_at + 16, 4));
  std::string locals = good.substr(0, central);  // no directory, no end record
  size_t second = locals.find("PK\x03\x04", 4);
  ASSERT_NE(second, std::string::npos);
  struct Case {
    const char* label;
    size_t field;  // offset of the size field in the local header
  } cases[] = {{"compressed size", 18}, {"uncompressed size", 22}};
  std::string file = MakeFile("new.txt", "new");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::string damaged = locals;
    damaged.replace(second + c.field, 4, "\xFF\xFF\xFF\xFF");
    WriteFileBytes(Path("box.dat"), damaged);
    ZipWriter w;
    w.SetZipName(Archive());
    w.SetIncompleteZipMode(IncompleteZipMode::izAssumeBad);
    w.FilesList().Add(file);
    EXPECT_EQ(w.Zip(), 1);
    EXPECT_EQ(Names(), (std::vector<std::string>{"a.txt", "new.txt"}));
  }
}

TEST_F(ZipWriterTest, NewArchiveIsWrittenUnnamedBesideTheOldAndRenamedIntoPlace) {
  Add({MakeFile("a.txt", "a")});
  ZipWriter w;
  w.SetZipName(Archive());
  w.SetFilesList({MakeFile("big.bin", testing::RandomBytes(100000, 5))});
  std::set<std::string> seen_temporaries;
  int calls = 0;
  w.SetProcessMessages([&] {
    ++calls;
    for (const auto& t : Temporaries()) seen_temporaries.insert(t);
    // The old archive is intact while the new one is written.
    EXPECT_EQ(ReadFileBytes(Path("box.dat")).size(), 22u + 46 + 5 + 30 + 5 + 1);
    // Another operation cannot start from inside the pump.
    EXPECT_THROW(w.Zip(), Exception);
    EXPECT_THROW(w.SetZipName(Core(Path("other.zip"))), Exception);
  });
  EXPECT_EQ(w.Zip(), 1);
  EXPECT_GT(calls, 1);
  // The new archive has no name while it is written, so nothing half-written is ever visible.
  EXPECT_TRUE(seen_temporaries.empty());
  EXPECT_TRUE(Temporaries().empty());
  EXPECT_EQ(Names(), (std::vector<std::string>{"a.txt", "big.bin"}));
  // The pump is not called when DoProcessMessages is off.
  w.SetDoProcessMessages(false);
  calls = 0;
  w.SetFilesList({MakeFile("c.txt", "c")});
  w.Zip();
  EXPECT_EQ(calls, 0);
}

TEST_F(ZipWriterTest, ConcurrentUpdatesLoseNoEntry) {
  Add({});
  constexpr int kWriters = 4;
  constexpr int kRounds = 5;
  std::vector<std::thread> threads;
  std::vector<std::string> errors(kWriters);
  for (int t = 0; t < kWriters; ++t) {
    std::vector<std::string> files;
    for (int r = 0; r < kRounds; ++r) {
      files.push_back(MakeFile("w" + std::to_string(t) + "_" + std::to_string(r) + ".txt",
                               testing::RandomBytes(20000, t * 100 + r)));
    }
    threads.emplace_back([&, t, files] {
      try {
        for (const auto& f : files) {
          ZipWriter w;
          w.SetZipName(Archive());
          w.SetFilesList({f});
          w.Zip();
        }
      } catch (const std::exception& e) {
        errors[t] = e.what();
      }
    });
  }
  for (auto& th : threads) th.join();
  for (const auto& e : errors) EXPECT_EQ(e, "");
  EXPECT_EQ(Names().size(), static_cast<size_t>(kWriters * kRounds));
}

TEST_F(ZipWriterTest, LockHeldElsewhereMakesZipWaitThenFail) {
  Add({MakeFile("a.txt", "a")});
  std::string before = ReadFileBytes(Path("box.dat"));
  ArchiveLock held(Archive(), 1000);
  ASSERT_TRUE(held.Held());
  ZipWriter w;
  w.SetZipName(Archive());
  w.SetLockTimeoutMs(200);
  w.SetFilesList({MakeFile("b.txt", "b")});
  EXPECT_THROW(w.Zip(), EFOpenError);
  EXPECT_EQ(ReadFileBytes(Path("box.dat")), before);
}

// Ends the update at every write it makes, by a simulated crash or a full disk: the archive is
// always either the old one or the complete new one, and a full disk is reported. Runs for the
// ways the old entries reach the new archive: copied by the kernel (whose copies fail too, in a
// sweep of their own), and through the buffers.
TEST_F(ZipWriterTest, CrashOrFullDiskAtAnyWriteLeavesAWholeArchive) {
  Add({MakeFile("a.txt", testing::RandomBytes(30000, 8)), MakeFile("b.txt", "bbb")});
  std::string before = ReadFileBytes(Path("box.dat"));
  std::string file = MakeFile("c.bin", testing::RandomBytes(50000, 9));
  struct Path {
    const char* copy_mode;  // SCOOP_FILE_COPY
    const char* fault;      // the switch that fails the N-th operation
  } paths[] = {
      {"", "SCOOP_FAULT_WRITE"},
      {"", "SCOOP_FAULT_COPY"},
      {"plain", "SCOOP_FAULT_WRITE"},
  };
  for (const auto& path : paths) {
    bool completed = false;
    for (int n = 1; n < 200 && !completed; ++n) {
      for (const char* kind : {"crash", "full"}) {
        WriteFileBytes(this->Path("box.dat"), before);
        const std::string fault = std::to_string(n) + ":" + kind;
        const int code = testing::RunInChild([&] {
          ScopedEnv copy_mode("SCOOP_FILE_COPY", path.copy_mode);
          ScopedEnv switched(path.fault, fault);
          try {
            Add({file});
          } catch (const ENotEnoughRoom&) {
            return 3;
          } catch (const std::exception& e) {
            std::fprintf(stderr, "fault %s: %s\n", fault.c_str(), e.what());
            return 4;
          }
          return 0;
        });
        std::string after = ReadFileBytes(this->Path("box.dat"));
        SCOPED_TRACE(std::string(path.copy_mode) + " " + path.fault + "=" + std::to_string(n) +
                     ":" + kind + " exit " + std::to_string(code));
        if (code == 0) {
          completed = true;
          EXPECT_EQ(Names(), (std::vector<std::string>{"a.txt", "b.txt", "c.bin"}));
        } else {
          EXPECT_EQ(after, before);
          EXPECT_EQ(code, std::string(kind) == "crash" ? 86 : 3);
        }
        for (const auto& t : Temporaries()) std::filesystem::remove(this->Path(t));
      }
    }
    EXPECT_TRUE(completed) << path.copy_mode << " " << path.fault;
  }
}

// Archives in the stored format, built byte by byte, for the carry-over tests.
struct RawEntry {
  std::string name;
  std::string data;
  bool descriptor = false;      // sizes and CRC follow the data instead of the local header
  uint16_t local_version = 20;  // version needed, as the local header says it
};

std::string RawArchive(const std::string& prefix, const std::vector<RawEntry>& entries) {
  constexpr uint32_t kTime = 0x58215C00;  // 2024-01-01 11:32
  std::string out = prefix;
  std::string central;
  for (const auto& e : entries) {
    uint32_t crc = ~UpdateCrc32(kCrc32Start, e.data.data(), e.data.size());
    uint32_t size = static_cast<uint32_t>(e.data.size());
    uint16_t flags = e.descriptor ? 8 : 0;
    uint32_t offset = static_cast<uint32_t>(out.size());
    PutLe(out, 0x04034B50, 4);
    PutLe(out, e.local_version, 2);
    PutLe(out, flags, 2);
    PutLe(out, 0, 2);
    PutLe(out, kTime, 4);
    PutLe(out, e.descriptor ? 0 : crc, 4);
    PutLe(out, e.descriptor ? 0 : size, 4);
    PutLe(out, e.descriptor ? 0 : size, 4);
    PutLe(out, static_cast<uint32_t>(e.name.size()), 2);
    PutLe(out, 0, 2);
    out += e.name + e.data;
    if (e.descriptor) {
      PutLe(out, 0x08074B50, 4);
      PutLe(out, crc, 4);
      PutLe(out, size, 4);
      PutLe(out, size, 4);
    }
    PutLe(central, 0x02014B50, 4);
    PutLe(central, 20, 2);
    PutLe(central, 20, 2);
    PutLe(central, flags, 2);
    PutLe(central, 0, 2);
    PutLe(central, kTime, 4);
    PutLe(central, crc, 4);
    PutLe(central, size, 4);
    PutLe(central, size, 4);
    PutLe(central, static_cast<uint32_t>(e.name.size()), 2);
    PutLe(central, 0, 2);
    PutLe(central, 0, 2);
    PutLe(central, 0, 2);
    PutLe(central, 0, 2);
    PutLe(central, 0x20, 4);
    PutLe(central, offset, 4);
    central += e.name;
  }
  uint32_t central_offset = static_cast<uint32_t>(out.size());
  out += central;
  PutLe(out, 0x06054B50, 4);
  PutLe(out, 0, 4);
  PutLe(out, static_cast<uint32_t>(entries.size()), 2);
  PutLe(out, static_cast<uint32_t>(entries.size()), 2);
  PutLe(out, static_cast<uint32_t>(central.size()), 4);
  PutLe(out, central_offset, 4);
  PutLe(out, 0, 2);
  return out;
}

// The entry lists hold at most 65520 entries. An archive with more cannot be loaded, and one
// with that many cannot take one more: the update fails with the list's error, the archive
// stays whole, and the refused entry is freed (a sanitizer build sees any leak).
TEST_F(ZipWriterTest, AnEntryAFullListRefusesEndsTheRunWithoutHarm) {
  for (int count : {65521, 65520}) {
    SCOPED_TRACE(count);
    std::vector<RawEntry> entries;
    for (int i = 0; i < count; ++i) entries.push_back({"e" + std::to_string(i), ""});
    WriteFileBytes(Path("box.dat"), RawArchive("", entries));
    std::string before = ReadFileBytes(Path("box.dat"));
    EXPECT_THROW(Add({MakeFile("one.txt", "one more")}), EListError);
    EXPECT_TRUE(ReadFileBytes(Path("box.dat")) == before);
    EXPECT_TRUE(Temporaries().empty());
  }
}

// However the old entries reach the new archive - one block cloned or copied by the kernel, the
// same block through the buffers, or entry by entry - the archive is the same, byte for byte.
TEST_F(ZipWriterTest, EveryWayOfCarryingEntriesOverWritesTheSameArchive) {
  const std::string a = testing::RandomBytes(70000, 11);
  const std::string b = testing::RandomBytes(9000, 12);
  const std::string c = "third entry";
  struct Case {
    const char* label;
    std::string archive;
    std::vector<std::string> names_after;
  } cases[] = {
      {"clean",
       RawArchive("", {{"a.bin", a}, {"dir/b.txt", b}, {"c.txt", c}}),
       {"a.bin", "dir\\b.txt", "c.txt", "new.txt"}},
      {"bytes before the first entry",
       RawArchive("#!/bin/sh\nexit 0\n", {{"a.bin", a}, {"c.txt", c}}),
       {"a.bin", "c.txt", "new.txt"}},
      {"a data descriptor after the first entry",
       RawArchive("", {{"a.bin", a}, {"dir/b.txt", b, true}, {"c.txt", c}}),
       {"a.bin", "dir\\b.txt", "c.txt", "new.txt"}},
      {"a local header unlike the central one",
       RawArchive("", {{"a.bin", a}, {"dir/b.txt", b, false, 10}, {"c.txt", c}}),
       {"a.bin", "dir\\b.txt", "c.txt", "new.txt"}},
      {"a replaced entry",
       RawArchive("", {{"a.bin", a}, {"c.txt", c}, {"dir/b.txt", b}}),
       {"a.bin", "c.txt", "dir\\b.txt", "new.txt"}},
      {"an archive without entries", RawArchive("", {}), {"new.txt"}},
      {"an empty file", "", {"new.txt"}},
  };
  std::string added = MakeFile("new.txt", "added now", kNew);
  std::string replacing = MakeFile("c.txt", "newer third entry", kNew);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto update = [&](bool share) {
      WriteFileBytes(Path("box.dat"), c.archive);
      ZipWriter w;
      w.SetZipName(Archive());
      w.SetShareCarriedEntries(share);
      w.FilesList().Add(added);
      if (std::string(c.label) == "a replaced entry") w.FilesList().Add(replacing);
      w.Zip();
      return ReadFileBytes(Path("box.dat"));
    };
    std::string one_by_one = update(false);
    EXPECT_EQ(Names(), c.names_after);
    for (const char* mode : {"", "noclone", "plain"}) {
      ScopedEnv copy_mode("SCOOP_FILE_COPY", mode);
      std::string shared = update(true);
      // Compared as a whole: a difference would print two archives.
      EXPECT_TRUE(shared == one_by_one) << "SCOOP_FILE_COPY=" << mode << ": " << shared.size()
                                        << " bytes against " << one_by_one.size();
    }
  }
}

// An archive this writer wrote carries a note of its local headers, which the next update uses
// instead of reading them. A change of the archive in place ends the note's say: the update
// then reads the headers and writes what the entry-by-entry way writes.
TEST_F(ZipWriterTest, HeadersNotedWithTheArchiveAreTrustedOnlyWhileItIsUnchanged) {
  Add({MakeFile("a.bin", testing::RandomBytes(70000, 21)), MakeFile("b.txt", "bee")});
  std::string added = MakeFile("new.txt", "added now", kNew);
  auto update = [&](bool share) {
    ZipWriter w;
    w.SetZipName(Archive());
    w.SetShareCarriedEntries(share);
    w.FilesList().Add(added);
    w.Zip();
    return ReadFileBytes(Path("box.dat"));
  };
  struct Case {
    const char* label;
    bool change_in_place;
  } cases[] = {{"as written", false}, {"a header byte changed in place", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Add({MakeFile("base.txt", c.label)}, ZipAction::zaReplace);  // the archive anew, with a note
    if (c.change_in_place) {
      std::fstream f(Path("box.dat"), std::ios::in | std::ios::out | std::ios::binary);
      f.seekp(4);  // the first local header's version needed to extract
      f.put('\x0B');
      f.close();
      // A write moves the modification time; set it apart explicitly, so the test does not
      // hang on the file system's time stamp resolution.
      testing::SetMtime(Path("box.dat"), kNew);
    }
    std::string start = ReadFileBytes(Path("box.dat"));
    std::string noted = update(true);
    WriteFileBytes(Path("box.dat"), start);
    EXPECT_TRUE(noted == update(false)) << "the two ways wrote different archives";
    EXPECT_EQ(Names(), (std::vector<std::string>{"a.bin", "b.txt", "base.txt", "new.txt"}));
  }
}

// The block copy is really used for a clean archive, and its failures are the update's: a full
// disk there ends the run with the old archive untouched; a clone the file system refuses, and
// a kernel copy it refuses, fall back to the next way.
TEST_F(ZipWriterTest, FailuresOfTheBlockCopyEndTheRunOrFallBack) {
  Add({MakeFile("a.txt", testing::RandomBytes(300000, 3)), MakeFile("b.txt", "b")});
  std::string before = ReadFileBytes(Path("box.dat"));
  std::string file = MakeFile("c.txt", "c");
  {
    ScopedEnv fault("SCOOP_FAULT_COPY", "1:full");
    EXPECT_THROW(Add({file}), ENotEnoughRoom);
  }
  EXPECT_EQ(ReadFileBytes(Path("box.dat")), before);
  EXPECT_TRUE(Temporaries().empty());
  for (const char* mode : {"noclone", "plain"}) {
    SCOPED_TRACE(mode);
    WriteFileBytes(Path("box.dat"), before);
    ScopedEnv copy_mode("SCOOP_FILE_COPY", mode);
    ZipWriter w;
    w.SetZipName(Archive());
    std::vector<int> percents;
    w.OnUpdatePercentDone = [&](ZipWriter&, int p) { percents.push_back(p); };
    w.FilesList().Add(file);
    EXPECT_EQ(w.Zip(), 1);
    EXPECT_EQ(Names(), (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));
    // The update's progress rises to 100 and never goes back.
    ASSERT_FALSE(percents.empty());
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    EXPECT_EQ(percents.back(), 100);
  }
}

}  // namespace
}  // namespace scoop::zip
