#include "platform/window_messages.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/errors.h"
#include "support/bytes.h"
#include "support/command.h"
#include "support/scoped_env.h"
#include "support/test_dir.h"

namespace scoop::platform {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

bool WriteAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n <= 0) return false;
    done += n;
  }
  return true;
}

std::string ReadAll(int fd) {
  std::string out;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) out.append(buffer, n);
  return out;
}

class WindowMessagesTest : public ::testing::Test {
 protected:
  void TearDown() override {
    for (pid_t pid : children_) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }

  // Forks a listener for class_name that handles `messages` messages: each one sleeps
  // handle_ms, reports "<dwData> <wParam> <bytes>" on the report pipe, and answers 42.
  // Returns the read end of the report pipe once the listener is ready.
  int ForkListener(const std::string& class_name, int messages, int handle_ms) {
    int ready[2], report[2];
    EXPECT_EQ(::pipe(ready), 0);
    EXPECT_EQ(::pipe(report), 0);
    pid_t pid = ::fork();
    if (pid == 0) {
      ::close(ready[0]);
      ::close(report[0]);
      try {
        WindowClassListener listener(class_name);
        WriteAll(ready[1], "R");
        for (int i = 0; i < messages; ++i) {
          listener.ProcessMessage([&](const WindowMessage& m) -> LRESULT {
            std::this_thread::sleep_for(std::chrono::milliseconds(handle_ms));
            WriteAll(report[1],
                     std::to_string(m.value) + " " + std::to_string(m.wparam) + " " + m.data);
            return 42;
          });
        }
      } catch (...) {
        ::_exit(3);
      }
      ::_exit(0);
    }
    children_.push_back(pid);
    ::close(ready[1]);
    ::close(report[1]);
    char c = 0;
    EXPECT_EQ(::read(ready[0], &c, 1), 1) << "listener did not start";
    ::close(ready[0]);
    return report[0];
  }

  int WaitChild(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    std::erase(children_, pid);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  testing::TestDir temp_;  // made for its owner only, as a runtime folder must be
  const fs::path runtime_ = temp_.path();
  testing::ScopedEnv runtime_env_{"XDG_RUNTIME_DIR", runtime_.string()};
  std::vector<pid_t> children_;
};

TEST_F(WindowMessagesTest, DeliversExactBytesAndWaitsUntilHandled) {
  int report = ForkListener("TestWindow", 1, 300);
  HWND window = FindWindowA("testwindow", nullptr);  // class names ignore letter case
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(FindWindowA("TestWindow", nullptr), window);
  EXPECT_EQ(FindWindowA("TestWindow", "a title"), nullptr);

  // Zero bytes, line breaks, high bytes, and more than a socket buffer holds at once.
  std::string data("a\0b\r\n\xff", 6);
  while (data.size() < 300000) data += static_cast<char>(data.size() * 7);
  data += '\0';
  COPYDATASTRUCT cds{7, static_cast<uint32_t>(data.size()), data.data()};
  // The report is larger than a pipe holds: read it while the message is being handled.
  std::string reported;
  std::thread reader([&] { reported = ReadAll(report); });
  auto start = Clock::now();
  LRESULT result = SendMessageA(window, WM_COPYDATA, 5, reinterpret_cast<LPARAM>(&cds));
  auto elapsed = Clock::now() - start;
  EXPECT_EQ(result, 42);
  EXPECT_GE(elapsed, std::chrono::milliseconds(290));  // it returned only after the handler
  reader.join();
  EXPECT_EQ(reported, "7 5 " + data);
  EXPECT_EQ(WaitChild(children_.back()), 0);
}

TEST_F(WindowMessagesTest, NoListenerMeansNoWindowAndNothingSent) {
  EXPECT_EQ(FindWindowA("Nobody", nullptr), nullptr);
  EXPECT_EQ(SendMessageA(nullptr, WM_COPYDATA, 0, 0), 0);

  int report = ForkListener("ShortLived", 1, 0);
  HWND window = FindWindowA("ShortLived", nullptr);
  ASSERT_NE(window, nullptr);
  std::string text = "one";
  COPYDATASTRUCT cds{0, 4, text.data()};
  EXPECT_EQ(SendMessageA(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)), 42);
  EXPECT_EQ(WaitChild(children_.back()), 0);  // it is gone now, its socket removed
  EXPECT_EQ(SendMessageA(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)), 0);
  EXPECT_EQ(FindWindowA("ShortLived", nullptr), nullptr);
  EXPECT_EQ(ReadAll(report), std::string("0 0 one\0", 8));
}

TEST_F(WindowMessagesTest, StaleSocketCountsAsNoWindowAndIsTakenOver) {
  ForkListener("Crashed", 1, 0);
  pid_t pid = children_.back();
  ::kill(pid, SIGKILL);  // dies without removing its socket
  WaitChild(pid);
  ASSERT_TRUE(fs::exists(runtime_ / "scoop" / "crashed.sock"));
  EXPECT_EQ(FindWindowA("Crashed", nullptr), nullptr);

  WindowClassListener successor("Crashed");
  EXPECT_NE(FindWindowA("Crashed", nullptr), nullptr);
  // One live listener per class.
  EXPECT_THROW(WindowClassListener("CRASHED"), EOSError);
}

TEST_F(WindowMessagesTest, ListenerTimesOutWithoutMessages) {
  WindowClassListener listener("Quiet");
  ASSERT_NE(FindWindowA("Quiet", nullptr), nullptr);  // a probe is not a message
  bool called = false;
  EXPECT_FALSE(listener.ProcessMessage(
      [&](const WindowMessage&) -> LRESULT {
        called = true;
        return 0;
      },
      100));
  EXPECT_FALSE(called);
}

TEST_F(WindowMessagesTest, RefusesAnUnsafeRuntimeFolder) {
  fs::create_directories(runtime_ / "elsewhere");
  fs::create_directory_symlink(runtime_ / "elsewhere", runtime_ / "scoop");
  EXPECT_THROW(WindowRuntimeFolder(), EOSError);
  EXPECT_THROW(WindowClassListener("Any"), EOSError);
  EXPECT_EQ(FindWindowA("Any", nullptr), nullptr);
}

TEST_F(WindowMessagesTest, OtherUsersCannotReachTheWindow) {
  if (::getuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  ForkListener("Private", 1, 0);
  EXPECT_EQ(testing::RunInChild([] {
              if (::setgid(65534) != 0 || ::setuid(65534) != 0) return 2;
              return FindWindowA("Private", nullptr) == nullptr ? 0 : 1;
            }),
            0);
}

// A raw connection to the class's socket, as a misbehaving sender would make it.
int RawConnect(const fs::path& socket) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket.c_str());
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Windows that take the connection but never answer: the bounded send gives up in time, and the
// unbounded one is not needed by anybody who must go on.
TEST_F(WindowMessagesTest, BoundedSendGivesUpOnAWindowThatNeverAnswers) {
  struct Case {
    const char* name;
    bool accepts;  // false: listens but never accepts; true: accepts, reads, never replies
  } cases[] = {{"never accepts", false}, {"never replies", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WindowRuntimeFolder();
    const fs::path socket = runtime_ / "scoop" / "hung.sock";
    int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket.c_str());
    ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(server, 1), 0);
    std::thread reader;
    if (c.accepts) {
      reader = std::thread([server] {
        // Takes every connection and reads what comes, without ever answering.
        for (int i = 0; i < 2; ++i) {
          int peer = ::accept(server, nullptr, nullptr);
          if (peer < 0) return;
          char buffer[256];
          while (::read(peer, buffer, sizeof buffer) > 0) {
          }
          ::close(peer);
        }
      });
    }
    HWND window = FindWindowA("Hung", nullptr);
    ASSERT_NE(window, nullptr);
    std::string text = "{F}\r\nT\r\n1\r\nX\r\n";
    COPYDATASTRUCT cds{0, static_cast<uint32_t>(text.size() + 1), text.data()};
    uintptr_t result = 7;
    const auto start = Clock::now();
    EXPECT_EQ(SendMessageTimeoutA(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds),
                                  SMTO_ABORTIFHUNG, 300, &result),
              0);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(result, 7u);  // untouched on failure
    ::shutdown(server, SHUT_RDWR);
    ::close(server);
    if (reader.joinable()) reader.join();
    fs::remove(socket);
  }
}

TEST_F(WindowMessagesTest, BoundedSendDeliversToALiveWindow) {
  int report = ForkListener("Live", 1, 0);
  HWND window = FindWindowA("Live", nullptr);
  std::string text = "hello";
  COPYDATASTRUCT cds{3, static_cast<uint32_t>(text.size()), text.data()};
  uintptr_t result = 0;
  EXPECT_NE(SendMessageTimeoutA(window, WM_COPYDATA, 4, reinterpret_cast<LPARAM>(&cds),
                                SMTO_ABORTIFHUNG, 5000, &result),
            0);
  EXPECT_EQ(result, 42u);
  EXPECT_EQ(ReadAll(report), "3 4 hello");
}

// A sender that stalls half-way (or trickles a byte now and then) neither holds up other senders
// nor keeps its connection past its deadline.
TEST_F(WindowMessagesTest, StalledSenderHoldsUpNobodyAndIsDropped) {
  WindowClassListener listener("Busy", 300);
  const fs::path socket = listener.SocketPath();
  int stalled = RawConnect(socket);
  ASSERT_GE(stalled, 0);
  ASSERT_TRUE(WriteAll(stalled, "SCWM\x4A"));  // a header cut short, the rest never comes

  std::string text = "from the second sender";
  std::thread sender([&] {
    HWND window = FindWindowA("Busy", nullptr);
    COPYDATASTRUCT cds{0, static_cast<uint32_t>(text.size()), text.data()};
    uintptr_t result = 0;
    SendMessageTimeoutA(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds), SMTO_NORMAL, 5000,
                        &result);
  });
  std::string got;
  EXPECT_TRUE(listener.ProcessMessage(
      [&](const WindowMessage& m) -> LRESULT {
        got = m.data;
        return 1;
      },
      5000));
  sender.join();
  EXPECT_EQ(got, text);

  // Past its deadline the stalled sender's connection is closed by the listener.
  listener.ProcessMessage([](const WindowMessage&) -> LRESULT { return 0; }, 600);
  char c;
  EXPECT_EQ(::read(stalled, &c, 1), 0);
  ::close(stalled);
}

// The listener's reading of raw request bytes, apart from any socket.
std::string Request(uint32_t message, uint64_t wparam, uint64_t value, uint32_t has_data,
                    uint32_t size, const std::string& body) {
  std::string out = "SCWM";
  testing::PutLe(out, message, 4);
  testing::PutLe(out, wparam, 8);
  testing::PutLe(out, value, 8);
  testing::PutLe(out, has_data, 4);
  testing::PutLe(out, size, 4);
  return out + body;
}

TEST(WindowMessageDecodingTest, TakesOnlyWellFormedRequests) {
  const std::string body("a\r\nb\0", 5);
  struct Case {
    const char* name;
    std::string request;
    bool taken;
  } cases[] = {
      {"copy data", Request(WM_COPYDATA, 0, 9, 1, 5, body), true},
      {"plain message", Request(0x10, 7, 99, 0, 0, ""), true},
      {"empty copy data", Request(WM_COPYDATA, 0, 0, 1, 0, ""), true},
      {"no bytes", "", false},
      {"header cut short", Request(WM_COPYDATA, 0, 0, 1, 5, body).substr(0, 31), false},
      {"other magic", "SCWX" + Request(WM_COPYDATA, 0, 0, 1, 5, body).substr(4), false},
      {"body cut short", Request(WM_COPYDATA, 0, 0, 1, 5, body.substr(0, 4)), false},
      {"bytes after the body", Request(WM_COPYDATA, 0, 0, 1, 5, body + "x"), false},
      {"body without has_data", Request(WM_COPYDATA, 0, 0, 0, 5, body), false},
      {"has_data neither 0 nor 1", Request(WM_COPYDATA, 0, 0, 2, 5, body), false},
      {"body beyond the limit", Request(WM_COPYDATA, 0, 0, 1, 0xFFFFFFFFu, ""), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WindowMessage m;
    ASSERT_EQ(DecodeWindowMessage(c.request, &m), c.taken);
    if (!c.taken) continue;
    uint32_t size = 99;
    WindowMessage header_only;
    ASSERT_TRUE(DecodeWindowMessageHeader(c.request.substr(0, kWindowMessageHeaderSize),
                                          &header_only, &size));
    EXPECT_EQ(size, m.data.size());
    EXPECT_EQ(m.message, header_only.message);
    EXPECT_EQ(Request(m.message, m.wparam, m.value, c.request[24], size, m.data), c.request);
  }
}

}  // namespace
}  // namespace scoop::platform
