// The shared test helpers where a fault would make other tests pass or fail for the wrong
// reason: shell quoting, exit statuses of commands and children, environment restored, a
// running command stopped when its test ends early.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "support/bytes.h"
#include "support/command.h"
#include "support/file_bytes.h"
#include "support/scoped_env.h"
#include "support/test_dir.h"

namespace scoop::testing {
namespace {

// printf %s prints each text as given. The output equals the text only when Quote kept every
// character, including quotes, shell signs, a line break and the empty text.
TEST(SupportTest, QuotedTextReachesTheProgramUnchanged) {
  for (const std::string text :
       {"", "plain", "two words", "it's", "'", "$HOME `id` \\ \"x\"", "line\nbreak", "*.png"}) {
    CommandResult echoed = RunCommand("printf %s " + Quote(text));
    EXPECT_EQ(echoed.status, 0);
    EXPECT_EQ(echoed.output, text);
  }
}

TEST(SupportTest, StatusesOfCommandsAndChildren) {
  EXPECT_EQ(RunCommand("exit 3").status, 3);
  // The shell kills itself, so it ends by a signal and the status is -1.
  EXPECT_EQ(RunCommand("kill -9 $$").status, -1);
  EXPECT_EQ(RunInChild([] { return 7; }), 7);
  EXPECT_EQ(RunInChild([]() -> int { throw std::runtime_error("x"); }), 125);
  // raise(SIGKILL) does not return; the child dies of the signal, giving -1.
  EXPECT_EQ(RunInChild([] { return ::raise(SIGKILL); }), -1);
}

TEST(SupportTest, RunningCommandIsReadAsItComesAndStoppedWhenLeft) {
  {
    // ReadLine takes the first line; Finish returns only what follows it, plus the shell's exit
    // code.
    RunningCommand both("echo first; echo second; exit 4");
    EXPECT_EQ(both.ReadLine(), "first");
    CommandResult rest = both.Finish();
    EXPECT_EQ(rest.output, "second\n");
    EXPECT_EQ(rest.status, 4);
  }
  const auto start = std::chrono::steady_clock::now();
  {
    // Runs one background and one foreground sleep. Leaving the block kills the whole process
    // group, and the 30-second bound shows the 60 seconds were not waited out.
    RunningCommand endless("echo ready; sleep 60 & sleep 60");
    EXPECT_EQ(endless.ReadLine(), "ready");
  }  // the shell and both sleeps are stopped here, not waited for
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}

TEST(SupportTest, EnvironmentComesBackAsItWas) {
  // Unset next so the test starts from absence whatever the environment held.
  const char* kName = "SCOOP_SUPPORT_TEST_VARIABLE";
  ::unsetenv(kName);
  {
    ScopedEnv set(kName, "one");
    EXPECT_STREQ(std::getenv(kName), "one");
    {
      // A nested removal; on leaving it, the outer value "one" returns.
      ScopedEnv removed(kName, std::nullopt);
      EXPECT_EQ(std::getenv(kName), nullptr);
    }
    EXPECT_STREQ(std::getenv(kName), "one");
  }
  EXPECT_EQ(std::getenv(kName), nullptr);
}

TEST(SupportTest, FilesAndFolders) {
  std::string kept;
  {
    TestDir dir;
    // Kept so the folder's removal can be checked after the TestDir is gone.
    kept = dir.path().string();
    dir.Write("a/b/c.bin", std::string("\0\xff", 2));
    EXPECT_EQ(ReadFileBytes(dir / "a/b/c.bin"), std::string("\0\xff", 2));
    EXPECT_EQ(dir.Names("a"), std::vector<std::string>{"b"});
    EXPECT_EQ(dir.Names("missing"), std::vector<std::string>{});
    // c.bin is a file, so no folder can be made inside it and the write throws.
    EXPECT_THROW(WriteFileBytes(dir / "a/b/c.bin/inside", "x"), std::exception);
  }
  EXPECT_FALSE(std::filesystem::exists(kept));
}

TEST(SupportTest, LittleEndianIntegers) {
  std::string out;
  PutLe(out, 0x01020304, 4);
  // The low two bytes of -2, written least significant first, are FE FF.
  PutLe(out, static_cast<uint64_t>(-2), 2);
  EXPECT_EQ(out, std::string("\x04\x03\x02\x01\xfe\xff", 6));
  EXPECT_EQ(GetLe(out, 0, 4), 0x01020304u);
  EXPECT_EQ(GetLe(out, 4, 2), 0xFFFEu);
}

}  // namespace
}  // namespace scoop::testing
