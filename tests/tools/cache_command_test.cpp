// scoop cache: adding a file to the URL cache and listing what it holds.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/command.h"
#include "support/scoped_env.h"
#include "support/test_dir.h"

namespace scoop::tools {
namespace {

using testing::Quote;
using testing::RunCommand;

TEST(UrlCacheTest, CommandAddsAndLists) {
  testing::TestDir dir;
  // The variable sends the command to a cache folder inside the test directory, and it is restored
  // when the test ends. The folder is created beforehand; the test does not rely on the command to
  // make it.
  testing::ScopedEnv cache("SCOOP_URL_CACHE", dir / "cache");
  std::filesystem::create_directories(dir.path() / "cache");
  dir.Write("a.png", "PNG");
  const std::string scoop = Quote(testing::ScoopPath());
  ASSERT_EQ(RunCommand(scoop + " cache add http://x.org/a.png " + Quote(dir / "a.png")).status, 0);
  testing::CommandResult listed = RunCommand(scoop + " cache list");
  ASSERT_EQ(listed.status, 0);
  EXPECT_EQ(listed.output.substr(0, 19), "http://x.org/a.png\t");
  EXPECT_EQ(listed.output.find("(missing)"), std::string::npos);
  // Add with neither URL nor file must fail; its complaint on stderr is thrown away.
  EXPECT_NE(RunCommand(scoop + " cache add 2>/dev/null").status, 0);
}

}  // namespace
}  // namespace scoop::tools
