// scoop host, the command-line stand-in for the note application's window, end to end.
#include <gtest/gtest.h>

#include <string>

#include "platform/window_messages.h"
#include "support/command.h"
#include "support/scoped_env.h"
#include "support/test_dir.h"

namespace scoop::tools {
using namespace scoop::platform;
namespace {

TEST(WindowMessagesTest, HostCommandPrintsEachNotification) {
  testing::TestDir runtime;  // made for its owner only, as a runtime folder must be
  // The host process inherits this runtime folder from the test's environment.
  testing::ScopedEnv runtime_env("XDG_RUNTIME_DIR", runtime.path().string());
  testing::RunningCommand host(testing::Quote(testing::ScoopPath()) + " host --count 2");
  // ReadLine waits for the ready line. FindWindowA therefore runs only once the host has announced
  // its window class.
  EXPECT_EQ(host.ReadLine(), "host: ready as window class Tervaclume");
  HWND window = FindWindowA("Tervaclume", nullptr);
  ASSERT_NE(window, nullptr);
  for (std::string text : {std::string("{F}\r\nTitle\r\n1\r\n{E}.htm\r\n\r\n"),
                           std::string("{F}\r\n\x1b[2J\r\n0\r\nline 1\r\nline 2\r\n")}) {
    // cbData counts the terminating NUL as well. The first text is 26 bytes, giving cbData 27, and
    // the second is 30, giving 31, as the expected output reports.
    COPYDATASTRUCT cds{0, static_cast<uint32_t>(text.size() + 1), text.data()};
    // Each copy must be acknowledged with 1.
    EXPECT_EQ(SendMessageA(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)), 1);
  }
  // With --count 2 the host stops after the second notification. Finish then returns the rest of
  // its output and its exit status.
  testing::CommandResult rest = host.Finish();
  // The expected content shows the final CRLF dropped: "{E}.htm\r\n\r\n" is reported as
  // "{E}.htm\r\n". The ESC byte in the second title is printed as \x1B.
  EXPECT_EQ(rest.output,
            "notification 1: cbData 27, text 26 bytes\n"
            "  folder: {F}\n  title: Title\n  mode: 1\n  content: \"{E}.htm\\r\\n\"\n"
            "notification 2: cbData 31, text 30 bytes\n"
            "  folder: {F}\n  title: \\x1B[2J\n  mode: 0\n  content: \"line 1\\r\\nline 2\"\n");
  EXPECT_EQ(rest.status, 0);
}

}  // namespace
}  // namespace scoop::tools
