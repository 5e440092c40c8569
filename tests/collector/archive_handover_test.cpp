/*
 * Checks how ArchiveHandover adds a page and its files to the box archive under GUID-based entry
 * names, keeping each file's path as the entry comment. The fixture maps drive C: and TMPDIR to
 * private folders, fills a CollectorState, runs UpdateArchive, then reads the archive back through
 * Python's zipfile. UpdateArchive(false) stores only ArchiveFiles. UpdateArchive(true) also adds
 * cached files under their chosen names, or rewritten copies in their place. The tests also cover
 * files that are missing, an archive that is damaged, and entries that already exist. The last
 * test calls zipperStartZip, the writer's per-file callback, directly to check how it renames
 * headers.
 */
#include "collector/archive_handover.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "collector/collector_state.h"
#include "platform/errors.h"
#include "platform/guid.h"
#include "support/command.h"
#include "support/file_bytes.h"
#include "support/scoped_env.h"
#include "support/test_dir.h"
#include "zip/zip_writer.h"

namespace scoop::collector {
using namespace scoop::platform;
using namespace scoop::zip;
namespace {

namespace fs = std::filesystem;
using testing::WriteFileBytes;

// Archives are read back with Python's zipfile: one line per entry, "name|comment|data".
class ArchiveHandoverTest : public ::testing::Test {
 protected:
  // c/box holds the archive, c/site the page files and tmp the temporary copies. ArchivePath is a
  // Windows path that SCOOP_DRIVE_C resolves under root_/c.
  void SetUp() override {
    for (const char* dir : {"c/box", "c/site", "tmp"}) fs::create_directories(root_ / dir);
    state_.ArchivePath = "C:\\box\\document.dat";
  }

  // A nonzero exit fails the test, but the output is still returned so the caller's checks run
  // too.
  static std::string Run(const std::string& command) {
    testing::CommandResult result = testing::RunCommand(command);
    EXPECT_EQ(result.status, 0) << command;
    return result.output;
  }
  // The script checks every entry with testzip and prints name|comment|data per entry in archive
  // order. The loop keeps only text followed by a newline, so the script's last, empty remainder
  // is dropped.
  std::vector<std::string> Entries() {
    std::string out =
        Run("python3 -c \"import sys, zipfile\n"
            "z = zipfile.ZipFile(sys.argv[1])\n"
            "assert z.testzip() is None\n"
            "for i in z.infolist(): print(i.filename + '|' + i.comment.decode() + '|' + "
            "z.read(i).decode())\" " +
            testing::Quote((root_ / "c/box/document.dat").string()));
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1) {
      lines.push_back(out.substr(start, end - start));
    }
    return lines;
  }
  // The name must be 38 characters that GuidFromString accepts, followed by exactly ext. For
  // example, a ".htm" entry name is 42 characters long.
  static bool IsGuidName(const std::string& name, const std::string& ext) {
    return name.size() == 38 + ext.size() && GuidFromString(name.substr(0, 38)) &&
           name.substr(38) == ext;
  }

  testing::TestDir temp_;
  // root_ is declared after temp_ and before the ScopedEnv members, so both environment values are
  // formed from an existing test folder.
  const fs::path root_ = temp_.path();
  testing::ScopedEnv drive_{"SCOOP_DRIVE_C", (root_ / "c").string()};
  testing::ScopedEnv tmp_{"TMPDIR", (root_ / "tmp").string()};

  CollectorState state_;
  ZipWriter zipper_;
};

TEST_F(ArchiveHandoverTest, HtmlModeStoresThePageAlone) {
  WriteFileBytes(root_ / "c/site/page.htm", "<p>page</p>");
  WriteFileBytes(root_ / "c/site/cached.gif", "GIF");
  state_.ArchiveFiles.Add("C:\\site\\page.htm");
  state_.CacheFiles.Add("c:\\site\\cached.gif");  // ignored outside the all mode
  state_.CacheEntryNames.Add(NewGuidString() + ".gif");
  ArchiveHandover handover(state_, zipper_);
  // In html mode only the page is stored, so the count is 1 and EntryNames gets one GUID name that
  // keeps the ".htm" extension.
  EXPECT_EQ(handover.UpdateArchive(false), 1);
  ASSERT_EQ(state_.EntryNames.Count(), 1);
  EXPECT_TRUE(IsGuidName(state_.EntryNames[0], ".htm"));
  EXPECT_EQ(Entries(),
            std::vector<std::string>{state_.EntryNames[0] + "|C:\\site\\page.htm|<p>page</p>"});
}

TEST_F(ArchiveHandoverTest, AllModeAddsCachedPicturesOnceWithTheirChosenNames) {
  WriteFileBytes(root_ / "c/site/page.htm", "page");
  WriteFileBytes(root_ / "c/site/local.png", "local");
  WriteFileBytes(root_ / "c/site/cached.gif", "cached");
  state_.ArchiveFiles.Add("C:\\site\\page.htm");
  state_.ArchiveFiles.Add("C:\\site\\local.png");
  const std::string cached_name = NewGuidString() + ".gif";
  // Two archive files plus one new cached file give 3 entries, not 4. The third cache row names
  // local.png in different letter case, so it is matched to the listed file and not stored twice.
  for (auto [file, name] : std::vector<std::pair<std::string, std::string>>{
           {"", NewGuidString()},                                 // not cached
           {"c:\\site\\cached.gif", cached_name},                 // cached
           {"c:\\SITE\\local.png", NewGuidString() + ".png"}}) {  // already listed
    state_.CacheFiles.Add(file);
    state_.CacheEntryNames.Add(name);
  }
  ArchiveHandover handover(state_, zipper_);
  EXPECT_EQ(handover.UpdateArchive(true), 3);
  ASSERT_EQ(state_.EntryNames.Count(), 3);
  EXPECT_TRUE(IsGuidName(state_.EntryNames[0], ".htm"));
  EXPECT_TRUE(IsGuidName(state_.EntryNames[1], ".png"));
  // Page and picture get different GUIDs, while the cached file keeps the name chosen in
  // CacheEntryNames.
  EXPECT_NE(state_.EntryNames[0].substr(0, 38), state_.EntryNames[1].substr(0, 38));
  EXPECT_EQ(state_.EntryNames[2], cached_name);
  EXPECT_EQ(Entries(),
            (std::vector<std::string>{state_.EntryNames[0] + "|C:\\site\\page.htm|page",
                                      state_.EntryNames[1] + "|C:\\site\\local.png|local",
                                      cached_name + "|c:\\site\\cached.gif|cached"}));
}

// A style sheet rewritten to name entries is stored in place of the cached file, under the
// cached file's comment, also when the cached file's own name collides with an existing entry.
TEST_F(ArchiveHandoverTest, RewrittenStyleSheetIsStoredInPlaceOfTheCachedOne) {
  WriteFileBytes(root_ / "c/site/page.htm", "page");
  WriteFileBytes(root_ / "c/site/main.css", "raw");
  WriteFileBytes(root_ / "c/site/rewritten.css", "rewritten");
  WriteFileBytes(root_ / "c/site/bg.png", "png");
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);  // the second round meets an archive with an entry named main.css
    if (round == 1) {
      // zip adds an entry literally named main.css, so round two meets the cached file's own name
      // already present in the archive.
      ASSERT_EQ(testing::RunCommand("cd " + testing::Quote((root_ / "c/site").string()) +
                                    " && zip -q ../box/document.dat main.css")
                    .status,
                0);
    }
    state_.ArchiveFiles.Clear();
    state_.ArchiveFiles.Add("C:\\site\\page.htm");
    // RewrittenFiles runs parallel to CacheFiles. A non-empty item supplies the content stored for
    // that cached file; an empty item stores the cached file as is.
    state_.CacheFiles = {"c:\\site\\main.css", "c:\\site\\bg.png"};
    state_.CacheEntryNames = {NewGuidString() + ".css", NewGuidString() + ".png"};
    state_.RewrittenFiles = {"C:\\site\\rewritten.css", ""};
    ArchiveHandover handover(state_, zipper_);
    handover.UpdateArchive(true);
    std::vector<std::string> entries = Entries();
    ASSERT_GE(entries.size(), 3u);
    // UpdateArchive adds to the existing archive, so round two also finds round one's entries and
    // main.css. Only the last three entries belong to the current round.
    entries.erase(entries.begin(), entries.end() - 3);  // this round's
    EXPECT_EQ(entries,
              (std::vector<std::string>{state_.EntryNames[0] + "|C:\\site\\page.htm|page",
                                        state_.CacheEntryNames[0] + "|c:\\site\\main.css|rewritten",
                                        state_.CacheEntryNames[1] + "|c:\\site\\bg.png|png"}));
    // The cached path, not the rewritten file, is appended to ArchiveFiles, which is why the
    // entry's comment names main.css.
    EXPECT_EQ(state_.ArchiveFiles[1], "c:\\site\\main.css");
  }
}

TEST_F(ArchiveHandoverTest, ExistingEntryWithTheFilesOwnNameSurvives) {
  // The box already holds an entry named like a picture of the page, older than the file.
  Run("python3 -c \"import sys, zipfile\n"
      "z = zipfile.ZipFile(sys.argv[1], 'w')\n"
      "z.writestr(zipfile.ZipInfo('hills.png', (1999, 1, 1, 0, 0, 0)), 'kept')\n"
      "z.close()\" " +
      (root_ / "c/box/document.dat").string());
  WriteFileBytes(root_ / "c/site/page.htm", "page");
  WriteFileBytes(root_ / "c/site/Hills.PNG", "new picture");
  state_.ArchiveFiles.Add("C:\\site\\page.htm");
  state_.ArchiveFiles.Add("C:\\site\\Hills.PNG");
  {
    ArchiveHandover handover(state_, zipper_);
    EXPECT_EQ(handover.UpdateArchive(true), 2);
  }
  EXPECT_EQ(Entries(), (std::vector<std::string>{
                           "hills.png||kept", state_.EntryNames[0] + "|C:\\site\\page.htm|page",
                           state_.EntryNames[1] + "|C:\\site\\Hills.PNG|new picture"}));
  // The temporary copy made for the hand-over is gone; only the collector's folder remains.
  for (auto& entry : fs::recursive_directory_iterator(root_ / "tmp")) {
    EXPECT_TRUE(entry.is_directory()) << entry.path();
  }
}

// gone.gif does not exist. It is skipped, the count is 2, and it is dropped from ArchiveFiles so
// ArchiveFiles and EntryNames stay aligned item for item.
TEST_F(ArchiveHandoverTest, FilesLeftOutAreNotNamedInEntryNames) {
  WriteFileBytes(root_ / "c/site/page.htm", "page");
  WriteFileBytes(root_ / "c/site/b.gif", "b");
  state_.ArchiveFiles.Add("C:\\site\\page.htm");
  state_.ArchiveFiles.Add("C:\\site\\gone.gif");
  state_.ArchiveFiles.Add("C:\\site\\b.gif");
  ArchiveHandover handover(state_, zipper_);
  EXPECT_EQ(handover.UpdateArchive(true), 2);
  EXPECT_EQ(state_.ArchiveFiles.Items(),
            (std::vector<std::string>{"C:\\site\\page.htm", "C:\\site\\b.gif"}));
  ASSERT_EQ(state_.EntryNames.Count(), 2);
  EXPECT_EQ(Entries().size(), 2u);
}

// A missing first file throws EFOpenError, while a missing later file is only skipped, as the test
// before this one shows.
TEST_F(ArchiveHandoverTest, MissingPageFileFailsTheImport) {
  WriteFileBytes(root_ / "c/site/b.gif", "b");
  state_.ArchiveFiles.Add("C:\\Vexil\\missing.htm");
  state_.ArchiveFiles.Add("C:\\site\\b.gif");
  ArchiveHandover handover(state_, zipper_);
  EXPECT_THROW(handover.UpdateArchive(false), EFOpenError);
}

// Input that is not a zip archive raises an Exception, and the file keeps its exact bytes.
TEST_F(ArchiveHandoverTest, DamagedArchiveIsLeftAsItWas) {
  const std::string garbage = "this is not a zip archive at all";
  WriteFileBytes(root_ / "c/box/document.dat", garbage);
  WriteFileBytes(root_ / "c/site/page.htm", "page");
  state_.ArchiveFiles.Add("C:\\site\\page.htm");
  ArchiveHandover handover(state_, zipper_);
  EXPECT_THROW(handover.UpdateArchive(false), Exception);
  EXPECT_EQ(testing::ReadFileBytes(root_ / "c/box/document.dat"), garbage);
}

// Three ArchiveFiles items match "c:\a\x.gif" without regard to letter case. The last one, at
// position 2, wins, so the entry is named "third.gif", its comment is that item's own spelling,
// and the directory is cleared.
TEST_F(ArchiveHandoverTest, HandlerNamesEntriesByTheLastMatchingPosition) {
  state_.ArchiveFiles = StringList{"C:\\a\\x.gif", "c:\\b\\y.gif", "c:\\A\\X.GIF"};
  state_.EntryNames = StringList{"first.gif", "second.gif", "third.gif"};
  ArchiveHandover handover(state_, zipper_);
  bool skip = false;
  ZipHeaderInfo header;
  header.SetFileName("x.gif");
  handover.zipperStartZip(zipper_, "c:\\a\\x.gif", header, skip);
  EXPECT_EQ(header.FileName(), "third.gif");
  EXPECT_EQ(header.FileComment().value_or(""), "c:\\A\\X.GIF");
  EXPECT_EQ(header.Directory(), "");
  ZipHeaderInfo other;
  other.SetFileName("z.gif");
  // A path listed nowhere leaves the name, the comment and skip unchanged.
  handover.zipperStartZip(zipper_, "c:\\z.gif", other, skip);  // no match: unchanged
  EXPECT_EQ(other.FileName(), "z.gif");
  EXPECT_FALSE(other.FileComment().has_value());
  EXPECT_FALSE(skip);
}

}  // namespace
}  // namespace scoop::collector
