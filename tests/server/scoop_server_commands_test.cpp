// scoop register / unregister / add-link, run as separate processes against a private hive.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// Holds what one scoop run produced; status stays -1 when popen fails or the child did not exit
// normally, for example when a signal killed it.
struct Result {
  int status;
  std::string output;  // stdout and stderr together
};

// The arguments reach the shell as they are, so callers wrap anything with spaces or shell
// characters in single quotes themselves. The 2>&1 merges stderr into the pipe, and reading goes
// on to end of file before pclose collects the exit status.
Result RunScoop(const std::string& arguments) {
  std::string command = std::string(SCOOP_BIN_DIR) + "/scoop " + arguments + " 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  Result result{-1, ""};
  if (pipe == nullptr) return result;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
  int status = ::pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

class ScoopServerCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the name keeps two test processes that run at once from sharing a
    // directory or a hive.
    dir_ = fs::temp_directory_path() / ("scoop_commands_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    hive_ = dir_ / "registry.reg";
    ::setenv("SCOOP_REGISTRY", hive_.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("SCOOP_REGISTRY");
    fs::remove_all(dir_);
  }
  fs::path dir_;
  fs::path hive_;
};

TEST_F(ScoopServerCommandsTest, RegisterCallAndUnregister) {
  // Before registration the class cannot be found: status 1, with the same message the client
  // helper gives.
  Result not_yet = RunScoop("add-link http://x y");
  EXPECT_EQ(not_yet.status, 1);
  EXPECT_NE(not_yet.output.find("Cannot create IEScoop.IEScoop: Invalid class string"),
            std::string::npos)
      << not_yet.output;

  Result reg = RunScoop("register");
  EXPECT_EQ(reg.status, 0) << reg.output;
  EXPECT_NE(reg.output.find("DllRegisterServer in "), std::string::npos) << reg.output;
  EXPECT_NE(reg.output.find("succeeded"), std::string::npos) << reg.output;

  // Both runs, with and without --late-bound, must print exactly the same line.
  for (const char* how : {"", "--late-bound "}) {
    Result link = RunScoop(std::string("add-link ") + how + "'http://a/b?c=1' 'some info'");
    EXPECT_EQ(link.status, 0) << link.output;
    // The caption is the program name, and a carriage return separates the URL part from the Info
    // part.
    EXPECT_EQ(link.output, "scoop: URL: http://a/b?c=1\rInfo: some info\n") << how;
  }

  Result unreg = RunScoop("unregister");
  EXPECT_EQ(unreg.status, 0) << unreg.output;
  Result gone = RunScoop("add-link x y");
  EXPECT_EQ(gone.status, 1) << gone.output;

  Result missing = RunScoop("register " + (dir_ / "nothing.so").string());
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.output.find("cannot load"), std::string::npos) << missing.output;
  // One argument where add-link needs two is a usage error, which gets its own status, 2.
  Result usage = RunScoop("add-link only-one");
  EXPECT_EQ(usage.status, 2);
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Registration and unregistration of one library running at once in two processes: each call
// succeeds, and the hive ends up either fully registered or fully clean.
TEST_F(ScoopServerCommandsTest, RegisterAndUnregisterAtOnceNeverFail) {
  const std::string lib = std::string(SCOOP_BIN_DIR) + "/NlwAutoSrv.so";
  const int kRounds = 25;
  std::string loops;
  for (const char* verb : {"register", "unregister"}) {
    // Each verb gets a background subshell that runs it kRounds times and echoes "<verb> FAILED"
    // to stdout only when a run exits nonzero; the wait at the end blocks until both loops finish.
    loops += "(for i in $(seq " + std::to_string(kRounds) + "); do " + SCOOP_BIN_DIR + "/scoop " +
             verb + " '" + lib + "' >/dev/null 2>&1 || echo " + verb + " FAILED; done) & ";
  }
  FILE* pipe = ::popen((loops + "wait").c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  ::pclose(pipe);
  // Empty output therefore means none of the 50 runs failed.
  EXPECT_EQ(output, "");
  // One register and one unregister from whatever state the race left prove the hive can still be
  // fully written and fully cleaned.
  Result reg = RunScoop("register '" + lib + "'");
  ASSERT_EQ(reg.status, 0) << reg.output;
  const std::string registered = ReadAll(hive_);
  Result unreg = RunScoop("unregister '" + lib + "'");
  ASSERT_EQ(unreg.status, 0) << unreg.output;
  EXPECT_EQ(ReadAll(hive_).find("IEScoop"), std::string::npos) << ReadAll(hive_);
  EXPECT_NE(registered.find("IEScoop.IEScoop"), std::string::npos);
}

// A library path the hive cannot hold (a line break in it) is refused, and the keys that
// registration wrote before it met the path are taken back: the hive is as it was.
TEST_F(ScoopServerCommandsTest, RefusedRegistrationLeavesTheHiveAsItWas) {
  const fs::path odd = dir_ / "line\nbreak";
  fs::create_directories(odd);
  fs::copy(std::string(SCOOP_BIN_DIR) + "/NlwAutoSrv.so", odd / "NlwAutoSrv.so");
  struct Case {
    const char* name;
    bool hive_exists;
  };
  // Without a hive, the refused run must not create one; with a hive, the file must stay byte for
  // byte as it was.
  for (const Case& c : {Case{"no hive yet", false}, Case{"a hive with other keys", true}}) {
    SCOPED_TRACE(c.name);
    fs::remove(hive_);
    if (c.hive_exists) {
      std::ofstream(hive_, std::ios::binary)
          << "REGEDIT4\r\n\r\n[HKEY_CLASSES_ROOT\\.txt]\r\n@=\"txtfile\"\r\n\r\n";
    }
    const std::string before = c.hive_exists ? ReadAll(hive_) : "";
    Result reg = RunScoop("register '" + (odd / "NlwAutoSrv.so").string() + "'");
    EXPECT_EQ(reg.status, 1) << reg.output;
    EXPECT_EQ(fs::exists(hive_), c.hive_exists);
    if (c.hive_exists) {
      EXPECT_EQ(ReadAll(hive_), before);
    }
  }
}

}  // namespace
