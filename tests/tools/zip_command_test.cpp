// scoop zip: adding files to an archive and listing it, from the command line.
#include <gtest/gtest.h>

#include <string>

#include "support/command.h"
#include "support/test_dir.h"

namespace scoop::tools {
namespace {

using testing::CommandResult;
using testing::Quote;
using testing::RunCommand;

TEST(ZipInteropTest, CommandAddsListsAndReportsFailures) {
  testing::TestDir dir;
  const std::string scoop = Quote(testing::ScoopPath());
  const std::string in_dir = "cd " + Quote(dir.path().string()) + " && ";
  const std::string archive = dir / "c.zip";
  dir.Write("one.txt", "first file");
  dir.Write("two.txt", "second file");
  dir.Write("three.txt", "third file");
  dir.Write("four.txt", "fourth file");
  // A listed file that is missing is reported and fails the command; the others are stored.
  CommandResult out =
      RunCommand(in_dir + scoop + " zip c.zip --level 9 one.txt two.txt missing.txt 2>err.txt");
  EXPECT_EQ(out.status, 1);
  EXPECT_EQ(out.output, "2\n");
  EXPECT_NE(dir.Read("err.txt").find("no such file: "), std::string::npos);
  EXPECT_NE(dir.Read("err.txt").find("missing.txt"), std::string::npos);
  // All stored: status 0, and no progress line when stderr is not a terminal.
  out = RunCommand(in_dir + scoop + " zip c.zip three.txt 2>err.txt");
  EXPECT_EQ(out.status, 0);
  EXPECT_EQ(out.output, "1\n");
  EXPECT_EQ(dir.Read("err.txt"), "");
  // On a terminal the update shows its progress on stderr.
  out = RunCommand(in_dir + "script -qec " + Quote(scoop + " zip c.zip four.txt >/dev/null") +
                   " /dev/null");
  EXPECT_EQ(out.status, 0) << out.output;
  EXPECT_NE(out.output.find("updating c.zip: 100%"), std::string::npos) << out.output;
  out = RunCommand("unzip -t " + Quote(archive) + " 2>&1");
  EXPECT_EQ(out.status, 0) << out.output;
  out = RunCommand(scoop + " zip --list " + Quote(archive));
  EXPECT_EQ(out.status, 0);
  EXPECT_NE(out.output.find("one.txt\t"), std::string::npos) << out.output;
  EXPECT_NE(out.output.find("two.txt\t"), std::string::npos) << out.output;

  dir.Write("bad.zip", "not an archive at all, just some text");
  for (const std::string& args : {std::string("zip --list "), std::string("zip ")}) {
    std::string cmd = scoop + " " + args + Quote(dir / "bad.zip") +
                      (args == "zip " ? " " + Quote(dir / "one.txt") : "") + " 2>&1";
    out = RunCommand(cmd);
    EXPECT_NE(out.status, 0) << args;
    EXPECT_NE(out.output.find("Incomplete Zip File"), std::string::npos) << out.output;
  }
  EXPECT_EQ(dir.Read("bad.zip"), "not an archive at all, just some text");
}

}  // namespace
}  // namespace scoop::tools
