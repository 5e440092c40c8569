/*
 * Tests how the collector tells the host window about a new node. TargetFolderId picks the folder
 * identifier from the selected node. HostMessageText joins folder, title, a mode flag and content,
 * each ended by CR LF. SingleLineTitle flattens the title so it cannot forge the values after it.
 * NotifyHost sends the text to a listener registered under kHostWindowClass; the delivery test
 * forks a child that listens and reports what it received back through a pipe.
 */
#include "collector/host_message.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/window_messages.h"
#include "support/scoped_env.h"
#include "support/test_dir.h"

namespace scoop::collector {
using namespace scoop::platform;
namespace {

TEST(HostMessageTest, FolderIdentifierForEachSelection) {
  struct Case {
    const char* label;
    std::optional<SelectedNode> selected;
    std::string expected;
  } cases[] = {
      {"nothing selected", std::nullopt, kRootFolderId},
      {"folder", SelectedNode{"folder", "{F1}", "{P}"}, "{F1}"},
      {"system folder", SelectedNode{"systemfolder", "{S}", std::nullopt}, "{S}"},
      {"document in a folder", SelectedNode{"htmlfiles", "a.htm\r\n", "{P}"}, "{P}"},
      {"kind differs in case", SelectedNode{"Folder", "{F2}", "{P}"}, "{P}"},
      {"top-level document", SelectedNode{"text", "words", std::nullopt}, kRootFolderId},
  };
  // Only the exact lower-case kinds "folder" and "systemfolder" give their own Content. Any other
  // kind gives its parent's identifier, or kRootFolderId when it has no parent.
  for (const auto& c : cases) EXPECT_EQ(TargetFolderId(c.selected), c.expected) << c.label;
}

TEST(HostMessageTest, TextOfFourValues) {
  // An archive mode sends the entry list, itself ended by CR LF: two CR LF pairs at the end.
  EXPECT_EQ(HostMessageText(std::nullopt, "Walk", false, "{E}.htm\r\n"),
            std::string(kRootFolderId) + "\r\nWalk\r\n1\r\n{E}.htm\r\n\r\n");
  // true gives mode "0" and false gives "1"; an empty title still takes its own line, and content
  // not ending in CR LF gets one appended.
  EXPECT_EQ(
      HostMessageText(SelectedNode{"folder", "{F}", std::nullopt}, "", true, "line 1\r\nline 2"),
      "{F}\r\n\r\n0\r\nline 1\r\nline 2\r\n");
}

TEST(HostMessageTest, TitleCannotForgeTheValuesAfterIt) {
  struct Case {
    const char* label;
    std::string title;
    std::string line;
  } cases[] = {
      {"CR LF injection", "Inj\r\n0\r\nFAKE", "Inj  0  FAKE"},
      {"bare LF and tab", "a\nb\tc", "a b c"},
      {"escape and delete", "\x1b[2Jx\x7f", " [2Jx "},
      {"zero byte", std::string("a\0b", 3), "a b"},
      {"multi-byte text kept", "\xc4\xe3\xba\xc3 walk", "\xc4\xe3\xba\xc3 walk"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Each CR, LF, tab, escape, delete or zero byte becomes one space, so a CR LF pair gives two
    // spaces, as in "Inj  0  FAKE"; the multi-byte text passes unchanged.
    EXPECT_EQ(SingleLineTitle(c.title), c.line);
    EXPECT_EQ(HostMessageText(std::nullopt, c.title, false, "{E}.htm\r\n"),
              std::string(kRootFolderId) + "\r\n" + c.line + "\r\n1\r\n{E}.htm\r\n\r\n");
  }
}

TEST(HostMessageTest, NotifyHostDeliversTheTextWithItsZeroByte) {
  testing::TestDir runtime;  // made for its owner only, as a runtime folder must be
  testing::ScopedEnv runtime_env("XDG_RUNTIME_DIR", runtime.path().string());

  // With a fresh runtime folder no host is registered, so the next call finds no window.
  EXPECT_FALSE(HostWindowExists());
  NotifyHost("nobody listens");  // nothing to send to: returns quietly

  int ready[2], report[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(report), 0);
  pid_t pid = ::fork();
  if (pid == 0) {
    // The child registers the listener before writing to the ready pipe, so the parent's check
    // below cannot run ahead of it.
    WindowClassListener host(kHostWindowClass);
    (void)!::write(ready[1], "R", 1);
    host.ProcessMessage([&](const WindowMessage& m) -> LRESULT {
      std::string line = std::to_string(m.message) + " " + m.data;
      (void)!::write(report[1], line.data(), line.size());
      return 1;
    });
    ::_exit(0);
  }
  ::close(ready[1]);
  ::close(report[1]);
  char c;
  // Blocks until the child has registered.
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  EXPECT_TRUE(HostWindowExists());
  const std::string text = HostMessageText(std::nullopt, "T", false, "{E}.htm\r\n");
  NotifyHost(text);
  std::string got;
  char buffer[256];
  ssize_t n;
  while ((n = ::read(report[0], buffer, sizeof buffer)) > 0) got.append(buffer, n);
  // The delivered data is the text followed by one terminating zero byte.
  EXPECT_EQ(got, "74 " + text + std::string(1, '\0'));
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
}  // namespace scoop::collector
