/*
 * Tests the outcome record that the import dialog hands back to its caller. FormatDialogOutcome
 * and ParseDialogOutcome round-trip it as key-tab-value lines. ReportDialogOutcome writes it to
 * the file named by kDialogOutcomeVariable, and DialogOutcomeFile supplies such a file when the
 * caller named none. The checks cover four things: tabs and newlines inside values cannot forge
 * keys; unknown or keyless lines are skipped; an empty variable means nothing is written; a file
 * the object made is removed while a caller's file is kept.
 */
#include "collector/dialog_outcome.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/errors.h"
#include "platform/file.h"
#include "support/scoped_env.h"
#include "support/test_dir.h"

namespace scoop::collector {
using namespace scoop::platform;
namespace {

TEST(DialogOutcomeTest, ValuesComeBackAsOneLineEachAndCannotForgeKeys) {
  DialogOutcome outcome;
  outcome.stored = false;
  outcome.mode = "all";
  outcome.title = "Walk\tin\nthe hills";
  outcome.archive = "C:\\Box\\document.dat";
  outcome.tree = "C:\\Box\\document.tvw";
  outcome.entries = {"{A}.htm", "{B}.png"};
  outcome.errors = {"Stream read error\noutcome\tstored", "Invalid index."};

  const DialogOutcome back = ParseDialogOutcome(FormatDialogOutcome(outcome));
  // stored stays false even though the first error carries "\noutcome\tstored", which would parse
  // as a stored line if the newline passed through.
  EXPECT_FALSE(back.stored);
  EXPECT_EQ(back.title, "Walk in the hills");
  EXPECT_EQ(back.errors,
            (std::vector<std::string>{"Stream read error outcome stored", "Invalid index."}));
  EXPECT_EQ(back.entries, outcome.entries);
  EXPECT_EQ(back.archive, outcome.archive);

  // Lines a later version may add, and lines without a key, are passed over.
  EXPECT_TRUE(ParseDialogOutcome("future\tx\nnonsense\noutcome\tstored\n").stored);
  // Empty text parses to a default outcome, whose stored is false.
  EXPECT_FALSE(ParseDialogOutcome("").stored);
}

TEST(DialogOutcomeTest, WrittenOnlyWhereTheCallerAsked) {
  testing::TestDir dir;
  {
    // An empty value counts as not asked for.
    testing::ScopedEnv unset{kDialogOutcomeVariable, ""};
    ReportDialogOutcome(DialogOutcome{});  // nothing asked for: nothing written, no error
  }
  testing::ScopedEnv named{kDialogOutcomeVariable, dir / "outcome.txt"};
  DialogOutcome outcome;
  outcome.stored = true;
  outcome.entries = {"{A}.htm"};
  ReportDialogOutcome(outcome);
  EXPECT_EQ(ParseDialogOutcome(dir.Read("outcome.txt")), outcome);

  testing::ScopedEnv unwritable{kDialogOutcomeVariable, dir / "no/such/folder/outcome.txt"};
  // A path that cannot be written raises the platform Exception rather than being passed over.
  EXPECT_THROW(ReportDialogOutcome(outcome), Exception);
}

TEST(DialogOutcomeTest, CallerFileIsMadeAndRemovedUnlessTheCallerNamedOne) {
  testing::TestDir dir;
  testing::ScopedEnv tmp{"TMPDIR", dir.path().string()};
  std::string made;
  {
    testing::ScopedEnv unset{kDialogOutcomeVariable, ""};
    DialogOutcomeFile file;
    // With the variable empty, the constructor set it to a path of its own making; the outer
    // ScopedEnv restores the old value afterwards.
    made = std::getenv(kDialogOutcomeVariable);
    ASSERT_FALSE(made.empty());
    EXPECT_FALSE(file.Read().stored);  // nothing written yet
    DialogOutcome outcome;
    outcome.stored = true;
    ReportDialogOutcome(outcome);
    EXPECT_TRUE(file.Read().stored);
  }
  // Destroying the object removed the file it made.
  EXPECT_FALSE(FileExists(made));

  testing::ScopedEnv named{kDialogOutcomeVariable, dir / "mine.txt"};
  dir.Write("mine.txt", "outcome\tstored\n");
  {
    DialogOutcomeFile file;
    EXPECT_TRUE(file.Read().stored);
  }
  // When the caller named a file, both the variable and the file's contents are left as they were.
  EXPECT_STREQ(std::getenv(kDialogOutcomeVariable), (dir / "mine.txt").c_str());
  EXPECT_EQ(dir.Read("mine.txt"), "outcome\tstored\n");
}

}  // namespace
}  // namespace scoop::collector
