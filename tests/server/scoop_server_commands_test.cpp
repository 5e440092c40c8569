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

struct Result {
  int status;
  std::string output;  // stdout and stderr together
};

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
  Result not_yet = RunScoop("add-link http://x y");
  EXPECT_EQ(not_yet.status, 1);
  EXPECT_NE(not_yet.output.find("Cannot create IEScoop.IEScoop: Invalid class string"),
            std::string::npos)
      << not_yet.output;

  Result reg = RunScoop("register");
  EXPECT_EQ(reg.status, 0) << reg.output;
  EXPECT_NE(reg.output.find("DllRegisterServer in "), std::string::npos) << reg.output;
  EXPECT_NE(reg.output.find("succeeded"), std::string::npos) << reg.output;

  for (const char* how : {"", "--late-bound "}) {
    Result link = RunScoop(std::string("add-link ") + how + "'http://a/b?c=1' 'some info'");
    EXPECT_EQ(link.status, 0) << link.output;
    EXPECT_EQ(link.output, "scoop: URL: http://a/b?c=1\rInfo: some info\n") << how;
  }

  Result unreg = RunScoop("unregister");
  EXPECT_EQ(unreg.status, 0) << unreg.output;
  Result gone = RunScoop("add-link x y");
  EXPECT_EQ(gone.status, 1) << gone.output;

  Result missing = RunScoop("register " + (dir_ / "nothing.so").string());
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.output.find("cannot load"), std::string::npos) << missing.output;
  Result usage = RunScoop("add-link only-one");
  EXPECT_EQ(usage.status, 2);
}

}  // namespace
