// Every scoop command that could not do its work says so: a status other than 0 and the reason
// on stderr. Each case runs the real command in its own process against a private box.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "support/scoped_env.h"
#include "support/test_dir.h"

namespace scoop {
namespace {

using testing::ScopedEnv;
using testing::TestDir;
namespace fs = std::filesystem;

const std::string kScoop = std::string(SCOOP_BIN_DIR) + "/scoop";

std::string Quote(const std::string& s) { return "'" + s + "'"; }

struct Outcome {
  int status = -1;
  std::string err;
};

class ExitStatusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_ / "lib");
    fs::create_directories(dir_ / "tmp");
    fs::create_directories(dir_ / "run");
    fs::permissions(dir_ / "run", fs::perms::owner_all, fs::perm_options::replace);
    fs::copy(std::string(SCOOP_BIN_DIR) + "/NlwAutoSrv.so", dir_ / "lib/NlwAutoSrv.so");
    fs::copy(std::string(SCOOP_SOURCE_DIR) + "/examples/box", dir_ / "Box");
    dir_.Write("lib/config.ini", "[Document]\r\nCurrentBoxPath=C:\\Box\\\r\n");
    dir_.Write("page.htm", "<p>A short page</p>");
    dir_.Write("info.txt", "http://example.com/page.htm\r\n");
    ASSERT_EQ(Run(kScoop + " register " + Quote(dir_ / "lib/NlwAutoSrv.so")).status, 0);
  }

  Outcome Run(const std::string& command) {
    const std::string err = dir_ / "stderr";
    int status = std::system((command + " >/dev/null 2>" + Quote(err)).c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, dir_.Read("stderr")};
  }
  std::string AddContent(const std::string& ending) {
    return kScoop + " add-content --html " + Quote(dir_ / "page.htm") + " --info " +
           Quote(dir_ / "info.txt") + " --title T --headless --select 0 --mode html " + ending;
  }

  TestDir dir_;
  ScopedEnv registry_{"SCOOP_REGISTRY", dir_ / "registry.reg"};
  ScopedEnv drive_{"SCOOP_DRIVE_C", dir_.path().string()};
  ScopedEnv cache_{"SCOOP_URL_CACHE", dir_ / "urlcache"};
  ScopedEnv tmp_{"TMPDIR", dir_ / "tmp"};
  ScopedEnv run_{"XDG_RUNTIME_DIR", dir_ / "run"};
  ScopedEnv headless_{"SCOOP_HEADLESS", "1"};
};

TEST_F(ExitStatusTest, AddContentFailsWhenTheImportFailed) {
  struct Case {
    const char* name;
    std::function<void(TestDir&)> damage;
    const char* ending;
    int status;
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
    fs::remove_all(dir_ / "Box");
    fs::copy(std::string(SCOOP_SOURCE_DIR) + "/examples/box", dir_ / "Box");
    c.damage(dir_);
    Outcome got = Run(AddContent(c.ending));
    EXPECT_EQ(got.status, c.status) << got.err;
    EXPECT_NE(got.err.find(c.says), std::string::npos) << got.err;
  }
}

TEST_F(ExitStatusTest, AddContentFailsOnAFullDisk) {
  ScopedEnv fault{"SCOOP_FAULT_WRITE", "1:full"};
  Outcome got = Run(AddContent("--import"));
  EXPECT_EQ(got.status, 1) << got.err;
  EXPECT_NE(got.err.find("the page was not stored"), std::string::npos) << got.err;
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
    fs::remove(dir_ / "tree.tvw");
    if (!c.bytes.empty()) dir_.Write("tree.tvw", c.bytes);
    Outcome got = Run(kScoop + " box tree " + Quote(dir_ / "tree.tvw"));
    EXPECT_EQ(got.status, c.status) << got.err;
    EXPECT_NE(got.err.find(c.says), std::string::npos) << got.err;
  }
}

}  // namespace
}  // namespace scoop
