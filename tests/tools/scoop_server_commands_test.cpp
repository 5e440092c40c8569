// scoop register / unregister / add-link, run as separate processes against a private hive.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/command.h"
#include "support/file_bytes.h"
#include "support/scoped_env.h"
#include "support/test_dir.h"

namespace {

namespace fs = std::filesystem;
using scoop::testing::Quote;
using scoop::testing::ReadFileBytes;
using Result = scoop::testing::CommandResult;

// Runs scoop with arguments as the shell reads them; stdout and stderr together.
Result RunScoop(const std::string& arguments) {
  return scoop::testing::RunCommand(scoop::testing::ScoopPath() + " " + arguments + " 2>&1");
}

class ScoopServerCommandsTest : public ::testing::Test {
 protected:
  scoop::testing::TestDir dir_;
  const fs::path hive_ = dir_.path() / "registry.reg";
  scoop::testing::ScopedEnv registry_{"SCOOP_REGISTRY", hive_.string()};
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

  Result missing = RunScoop("register " + Quote(dir_ / "nothing.so"));
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.output.find("cannot load"), std::string::npos) << missing.output;
  Result usage = RunScoop("add-link only-one");
  EXPECT_EQ(usage.status, 2);
}

// Registration and unregistration of one library running at once in two processes: each call
// succeeds, and the hive ends up either fully registered or fully clean.
TEST_F(ScoopServerCommandsTest, RegisterAndUnregisterAtOnceNeverFail) {
  const std::string lib = scoop::testing::BinPath("NlwAutoSrv.so");
  const int kRounds = 25;
  std::string loops;
  for (const char* verb : {"register", "unregister"}) {
    loops += "(for i in $(seq " + std::to_string(kRounds) + "); do " +
             Quote(scoop::testing::ScoopPath()) + " " + verb + " " + Quote(lib) +
             " >/dev/null 2>&1 || echo " + verb + " FAILED; done) & ";
  }
  EXPECT_EQ(scoop::testing::RunCommand(loops + "wait").output, "");
  Result reg = RunScoop("register " + Quote(lib));
  ASSERT_EQ(reg.status, 0) << reg.output;
  const std::string registered = ReadFileBytes(hive_);
  Result unreg = RunScoop("unregister " + Quote(lib));
  ASSERT_EQ(unreg.status, 0) << unreg.output;
  EXPECT_EQ(ReadFileBytes(hive_).find("IEScoop"), std::string::npos) << ReadFileBytes(hive_);
  EXPECT_NE(registered.find("IEScoop.IEScoop"), std::string::npos);
}

// A library path the hive cannot hold (a line break in it) is refused, and the keys that
// registration wrote before it met the path are taken back: the hive is as it was.
TEST_F(ScoopServerCommandsTest, RefusedRegistrationLeavesTheHiveAsItWas) {
  const fs::path odd = dir_ / "line\nbreak";
  fs::create_directories(odd);
  fs::copy(scoop::testing::BinPath("NlwAutoSrv.so"), odd / "NlwAutoSrv.so");
  struct Case {
    const char* name;
    bool hive_exists;
  };
  for (const Case& c : {Case{"no hive yet", false}, Case{"a hive with other keys", true}}) {
    SCOPED_TRACE(c.name);
    fs::remove(hive_);
    if (c.hive_exists) {
      scoop::testing::WriteFileBytes(
          hive_, "REGEDIT4\r\n\r\n[HKEY_CLASSES_ROOT\\.txt]\r\n@=\"txtfile\"\r\n\r\n");
    }
    const std::string before = c.hive_exists ? ReadFileBytes(hive_) : "";
    Result reg = RunScoop("register " + Quote((odd / "NlwAutoSrv.so").string()));
    EXPECT_EQ(reg.status, 1) << reg.output;
    EXPECT_EQ(fs::exists(hive_), c.hive_exists);
    if (c.hive_exists) {
      EXPECT_EQ(ReadFileBytes(hive_), before);
    }
  }
}

}  // namespace
