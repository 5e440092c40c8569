// Every scoop command that could not do its work says so: a status other than 0 and the reason
// on stderr. Each case runs the real command in its own process against a private box.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "support/command.h"
#include "support/private_install.h"
#include "support/scoped_env.h"
#include "support/test_dir.h"

namespace scoop::tools {
namespace {

using testing::CommandResult;
using testing::Quote;
using testing::ScopedEnv;
using testing::TestDir;
namespace fs = std::filesystem;

// The path is read once, when the file's statics are set up, and every case builds its command on
// it.
const std::string kScoop = testing::ScoopPath();

class ExitStatusTest : public ::testing::Test {
 protected:
  // Every case uses the page and the info file written here, and each case needs the private
  // install registered first. A fatal failure in SetUp makes gtest skip the test body.
  void SetUp() override {
    dir_.Write("page.htm", "<p>A short page</p>");
    // The info file holds the page URL with a CRLF line ending.
    dir_.Write("info.txt", "http://example.com/page.htm\r\n");
    CommandResult registered = install_.Register();
    ASSERT_EQ(registered.status, 0) << registered.output;
  }

  // The command's exit status and what it wrote to stderr.
  CommandResult Run(const std::string& command) {
    // The order of the redirections matters. 2>&1 first sends stderr to the captured stdout, and
    // >/dev/null then drops stdout alone, so output holds stderr only.
    return testing::RunCommand(command + " 2>&1 >/dev/null");
  }
  // Only the ending changes between cases, for example --import or --cancel. Every other option
  // stays fixed.
  std::string AddContent(const std::string& ending) {
    return kScoop + " add-content --html " + Quote(dir_ / "page.htm") + " --info " +
           Quote(dir_ / "info.txt") + " --title T --headless --select 0 --mode html " + ending;
  }

  TestDir dir_;
  // Members are built in the order they are declared, so dir_ already exists when install_ takes
  // its path.
  testing::PrivateInstall install_{dir_.path()};
};

TEST_F(ExitStatusTest, AddContentFailsWhenTheImportFailed) {
  struct Case {
    const char* name;
    std::function<void(TestDir&)> damage;
    const char* ending;
    int status;
    // An empty says is found at position 0 of any output, so the stderr check passes for it
    // whatever the command printed.
    const char* says;  // expected on stderr; empty: nothing in particular
  } cases[] = {
      {"healthy box", [](TestDir&) {}, "--import", 0, ""},
      {"cancelled on purpose", [](TestDir&) {}, "--cancel", 0, ""},
      {"missing box", [](TestDir& d) { fs::remove_all(d.path() / "Box"); }, "--import", 1,
       "document.tvw"},
      {"damaged tree", [](TestDir& d) { d.Write("Box/document.tvw", std::string("\x05\0\0", 3)); },
       "--import", 1, "Stream read error (C:\\Box\\document.tvw)"},
      {"damaged archive", [](TestDir& d) { d.Write("Box/document.dat", "PK\x03\x04 not a zip"); },
       "--import", 1, "Incomplete Zip File (C:\\Box\\document.dat)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a fresh copy of the example box, so the damage done by one case does
    // not carry into the next.
    fs::remove_all(dir_ / "Box");
    fs::copy(testing::SourcePath("examples/box"), dir_ / "Box");
    c.damage(dir_);
    CommandResult got = Run(AddContent(c.ending));
    // On failure the captured stderr is printed with the status.
    EXPECT_EQ(got.status, c.status) << got.output;
    EXPECT_NE(got.output.find(c.says), std::string::npos) << got.output;
  }
}

TEST_F(ExitStatusTest, AddContentFailsOnAFullDisk) {
  // The variable lives only for this test, and the add-content child process inherits it from the
  // environment.
  ScopedEnv fault{"SCOOP_FAULT_WRITE", "1:full"};
  CommandResult got = Run(AddContent("--import"));
  EXPECT_EQ(got.status, 1) << got.output;
  EXPECT_NE(got.output.find("the page was not stored"), std::string::npos) << got.output;
}

TEST_F(ExitStatusTest, BoxTreeFailsOnADamagedOrMissingTree) {
  struct Case {
    const char* name;
    std::string bytes;  // the tree file; empty: no file
    int status;
    const char* says;
  } cases[] = {
      {"negative count", std::string("\xfb\xff\xff\xff", 4), 1, "top-level node count is -5"},
      {"missing file", "", 1, "Cannot open file"},
      {"count beyond the nodes", std::string("\x02\0\0\0", 4), 1, "Stream read error ("},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Removing a file that is absent returns false without throwing, so the first case and the
    // missing-file case are fine here.
    fs::remove(dir_ / "tree.tvw");
    // An empty bytes field leaves no tree file, which gives the "Cannot open file" case.
    if (!c.bytes.empty()) dir_.Write("tree.tvw", c.bytes);
    CommandResult got = Run(kScoop + " box tree " + Quote(dir_ / "tree.tvw"));
    EXPECT_EQ(got.status, c.status) << got.output;
    EXPECT_NE(got.output.find(c.says), std::string::npos) << got.output;
  }
}

}  // namespace
}  // namespace scoop::tools
