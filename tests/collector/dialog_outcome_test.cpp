#include "collector/dialog_outcome.h"

#include <gtest/gtest.h>

#include "platform/errors.h"
#include "test_dir.h"

namespace scoop {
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
  EXPECT_FALSE(back.stored);
  EXPECT_EQ(back.title, "Walk in the hills");
  EXPECT_EQ(back.errors,
            (std::vector<std::string>{"Stream read error outcome stored", "Invalid index."}));
  EXPECT_EQ(back.entries, outcome.entries);
  EXPECT_EQ(back.archive, outcome.archive);

  // Lines a later version may add, and lines without a key, are passed over.
  EXPECT_TRUE(ParseDialogOutcome("future\tx\nnonsense\noutcome\tstored\n").stored);
  EXPECT_FALSE(ParseDialogOutcome("").stored);
}

TEST(DialogOutcomeTest, WrittenOnlyWhereTheCallerAsked) {
  testing::TestDir dir;
  {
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
  EXPECT_THROW(ReportDialogOutcome(outcome), Exception);
}

}  // namespace
}  // namespace scoop
