#include "platform/window_messages.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/errors.h"
#include "platform/little_endian.h"
#include "platform/text.h"

namespace scoop::platform {

namespace {

constexpr char kRequestMagic[4] = {'S', 'C', 'W', 'M'};
constexpr char kReplyMagic[4] = {'S', 'C', 'W', 'R'};
// magic, message, wParam, dwData/lParam, has_data, size
constexpr size_t kRequestHeaderSize = 4 + 4 + 8 + 8 + 4 + 4;
static_assert(kRequestHeaderSize == kWindowMessageHeaderSize);
constexpr size_t kReplySize = 4 + 8;
// The largest message body a listener takes; a larger announcement is a broken peer.
constexpr uint32_t kMaxMessageBytes = 256u * 1024 * 1024;
// A body is received in pieces of this size, so memory grows with what actually arrives rather
// than with what the header announces.
constexpr size_t kReceiveChunk = 64 * 1024;
// Senders a listener serves at once; more wait in the socket's queue.
constexpr size_t kMaxPeers = 64;

using Clock = std::chrono::steady_clock;
// "No limit": the exchange waits as long as the other side keeps it open.
constexpr Clock::time_point kNoDeadline = Clock::time_point::max();

// Milliseconds left until deadline for poll: -1 without limit, 0 when it has passed.
int MillisecondsLeft(Clock::time_point deadline) {
  if (deadline == kNoDeadline) return -1;
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  if (left.count() <= 0) return 0;
  return left.count() > INT32_MAX ? INT32_MAX : static_cast<int>(left.count());
}

// Waits until fd is ready for events or the deadline passes.
bool WaitFor(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    pollfd pfd{fd, events, 0};
    int ready = ::poll(&pfd, 1, MillisecondsLeft(deadline));
    if (ready < 0 && errno == EINTR) continue;
    return ready > 0;
  }
}

// Sockets here are non-blocking; these move whole buffers before the deadline or fail.
bool SendAll(int fd, const char* data, size_t size, Clock::time_point deadline) {
  while (size > 0) {
    ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!WaitFor(fd, POLLOUT, deadline)) return false;
      continue;
    }
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool ReceiveAll(int fd, char* data, size_t size, Clock::time_point deadline) {
  while (size > 0) {
    ssize_t n = ::recv(fd, data, size, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!WaitFor(fd, POLLIN, deadline)) return false;
      continue;
    }
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// A private folder of this user: created with mode 0700 when missing, refused when it is a
// symbolic link, not a directory or someone else's.
void EnsurePrivateFolder(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    throw EOSError("Cannot create the folder " + path);
  }
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    throw EOSError("The folder " + path + " is not a directory");
  }
  if (st.st_uid != ::getuid()) throw EOSError("The folder " + path + " belongs to another user");
  if ((st.st_mode & 077) != 0 && ::chmod(path.c_str(), 0700) != 0) {
    throw EOSError("Cannot make the folder " + path + " private");
  }
}

// The socket file name for a class: lower case, with anything but letters, digits, "-", "_"
// and "." written as %XX, so every class name gives one safe file name.
std::string SocketName(std::string_view class_name) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string name;
  for (char raw : class_name) {
    char c = ToLowerAscii(raw);
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        (c == '.' && !name.empty())) {
      name += c;
    } else {
      name += '%';
      name += kHex[static_cast<uint8_t>(c) >> 4];
      name += kHex[static_cast<uint8_t>(c) & 15];
    }
  }
  return name + ".sock";
}

bool MakeAddress(const std::string& path, sockaddr_un* address) {
  std::memset(address, 0, sizeof *address);
  address->sun_family = AF_UNIX;
  if (path.size() >= sizeof address->sun_path) return false;
  std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
  return true;
}

// A connected, non-blocking socket to the listener at path, or -1 when nobody listens there or
// the listener does not take the connection before the deadline (its queue stays full).
int Connect(const std::string& path, Clock::time_point deadline) {
  sockaddr_un address;
  if (!MakeAddress(path, &address)) return -1;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  for (;;) {
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) break;
    if (errno == EINTR) continue;
    // A full queue refuses a non-blocking connection with EAGAIN; the wait cannot be polled
    // for, so try again shortly.
    if (errno == EAGAIN && MillisecondsLeft(deadline) != 0) {
      ::usleep(5000);
      continue;
    }
    ::close(fd);
    return -1;
  }
  // The listener must be this user's too: nobody else may take the user's messages.
  ucred cred{};
  socklen_t size = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0 || cred.uid != ::getuid()) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// How long FindWindowA waits for a listener whose queue is full.
constexpr auto kProbeLimit = std::chrono::seconds(1);

// Handles are indexes (+1) into the classes looked up so far; the same class keeps its handle.
std::mutex handles_mutex;
std::vector<std::string>& HandleClasses() {
  static std::vector<std::string> classes;
  return classes;
}

HWND HandleFor(const std::string& socket_name) {
  std::lock_guard<std::mutex> lock(handles_mutex);
  auto& classes = HandleClasses();
  for (size_t i = 0; i < classes.size(); ++i) {
    if (classes[i] == socket_name) return reinterpret_cast<HWND>(i + 1);
  }
  classes.push_back(socket_name);
  return reinterpret_cast<HWND>(classes.size());
}

bool SocketNameOf(HWND window, std::string* name) {
  std::lock_guard<std::mutex> lock(handles_mutex);
  auto index = reinterpret_cast<uintptr_t>(window);
  auto& classes = HandleClasses();
  if (index == 0 || index > classes.size()) return false;
  *name = classes[index - 1];
  return true;
}

}  // namespace

bool DecodeWindowMessageHeader(std::string_view header, WindowMessage* message,
                               uint32_t* body_size) {
  if (header.size() < kRequestHeaderSize || std::memcmp(header.data(), kRequestMagic, 4) != 0) {
    return false;
  }
  const char* at = header.data();
  const uint32_t has_data = little_endian::Get32(at + 24);
  const uint32_t size = little_endian::Get32(at + 28);
  if (has_data > 1 || (has_data == 0 && size != 0) || size > kMaxMessageBytes) return false;
  message->message = little_endian::Get32(at + 4);
  message->wparam = static_cast<WPARAM>(little_endian::Get64(at + 8));
  message->value = little_endian::Get64(at + 16);
  message->data.clear();
  *body_size = size;
  return true;
}

bool DecodeWindowMessage(std::string_view request, WindowMessage* message) {
  uint32_t size = 0;
  if (!DecodeWindowMessageHeader(request.substr(0, kRequestHeaderSize), message, &size)) {
    return false;
  }
  if (request.size() - kRequestHeaderSize != size) return false;
  message->data.assign(request.substr(kRequestHeaderSize));
  return true;
}

std::string WindowRuntimeFolder() {
  std::string folder;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/') {
    std::string base = runtime;
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    folder = base + "/scoop";
  } else {
    std::string base = "/tmp/scoop-" + std::to_string(::getuid());
    EnsurePrivateFolder(base);
    folder = base + "/run";
  }
  EnsurePrivateFolder(folder);
  return folder;
}

HWND FindWindowA(const char* class_name, const char* window_name) {
  if (class_name == nullptr || (window_name != nullptr && *window_name != '\0')) return nullptr;
  try {
    const std::string name = SocketName(class_name);
    int fd = Connect(WindowRuntimeFolder() + "/" + name, Clock::now() + kProbeLimit);
    if (fd < 0) return nullptr;
    ::close(fd);
    return HandleFor(name);
  } catch (const Exception&) {
    return nullptr;
  }
}

namespace {

// One exchange; false when it did not complete before the deadline.
bool Exchange(HWND window, UINT message, WPARAM wparam, LPARAM lparam, Clock::time_point deadline,
              LRESULT* result) {
  std::string name;
  if (!SocketNameOf(window, &name)) return false;
  std::string path;
  try {
    path = WindowRuntimeFolder() + "/" + name;
  } catch (const Exception&) {
    return false;
  }
  const char* data = nullptr;
  uint32_t size = 0;
  uint64_t value = static_cast<uint64_t>(lparam);
  bool has_data = false;
  if (message == WM_COPYDATA) {
    const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
    if (cds == nullptr || (cds->cbData > 0 && cds->lpData == nullptr) ||
        cds->cbData > kMaxMessageBytes) {
      return false;
    }
    data = static_cast<const char*>(cds->lpData);
    size = cds->cbData;
    value = cds->dwData;
    has_data = true;
  }
  int fd = Connect(path, deadline);
  if (fd < 0) return false;
  char header[kRequestHeaderSize];
  std::memcpy(header, kRequestMagic, 4);
  little_endian::Put32(header + 4, message);
  little_endian::Put64(header + 8, wparam);
  little_endian::Put64(header + 16, value);
  little_endian::Put32(header + 24, has_data ? 1 : 0);
  little_endian::Put32(header + 28, size);
  char reply[kReplySize];
  const bool done =
      SendAll(fd, header, sizeof header, deadline) && SendAll(fd, data, size, deadline) &&
      ReceiveAll(fd, reply, sizeof reply, deadline) && std::memcmp(reply, kReplyMagic, 4) == 0;
  ::close(fd);
  if (done) *result = static_cast<LRESULT>(little_endian::Get64(reply + 4));
  return done;
}

}  // namespace

LRESULT SendMessageA(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  LRESULT result = 0;
  return Exchange(window, message, wparam, lparam, kNoDeadline, &result) ? result : 0;
}

LRESULT SendMessageTimeoutA(HWND window, UINT message, WPARAM wparam, LPARAM lparam, UINT flags,
                            UINT timeout_ms, uintptr_t* result) {
  (void)flags;  // every exchange aborts when the window does not answer in time
  LRESULT answer = 0;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  if (!Exchange(window, message, wparam, lparam, deadline, &answer)) return 0;
  if (result != nullptr) *result = static_cast<uintptr_t>(answer);
  return 1;
}

WindowClassListener::WindowClassListener(std::string_view class_name, int peer_deadline_ms)
    : peer_deadline_ms_(peer_deadline_ms) {
  socket_path_ = WindowRuntimeFolder() + "/" + SocketName(class_name);
  sockaddr_un address;
  if (!MakeAddress(socket_path_, &address)) {
    throw EOSError("The socket path " + socket_path_ + " is too long");
  }
  if (int probe = Connect(socket_path_, Clock::now() + kProbeLimit); probe >= 0) {
    ::close(probe);
    throw EOSError("A window of class " + std::string(class_name) + " is already running");
  }
  ::unlink(socket_path_.c_str());  // a stale socket of a process that died
  fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd_ < 0) throw EOSError("Cannot create a socket for window class " + std::string(class_name));
  if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::chmod(socket_path_.c_str(), 0600) != 0 || ::listen(fd_, 16) != 0) {
    ::close(fd_);
    fd_ = -1;
    throw EOSError("Cannot listen on " + socket_path_);
  }
  struct stat st;
  if (::stat(socket_path_.c_str(), &st) == 0) socket_inode_ = st.st_ino;
}

// A sender whose message is still arriving.
struct WindowClassListener::Peer {
  int fd = -1;
  Clock::time_point deadline;
  std::string received;  // the header, then the body as it arrives
  size_t expected = kRequestHeaderSize;
  WindowMessage message;
  ~Peer() {
    if (fd >= 0) ::close(fd);
  }
};

WindowClassListener::~WindowClassListener() {
  peers_.clear();
  if (fd_ < 0) return;
  // Remove the socket only when it is still ours: a successor may have replaced it.
  struct stat st;
  if (::stat(socket_path_.c_str(), &st) == 0 && st.st_ino == socket_inode_) {
    ::unlink(socket_path_.c_str());
  }
  ::close(fd_);
}

void WindowClassListener::AcceptPeers() {
  while (peers_.size() < kMaxPeers) {
    int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return;  // nothing more waiting (or a transient failure: try on the next wake)
    auto peer = std::make_unique<Peer>();
    peer->fd = fd;
    ucred cred{};
    socklen_t cred_size = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &cred_size) != 0 ||
        cred.uid != ::getuid()) {
      continue;  // another user's process: not ours to hear (closed with peer)
    }
    peer->deadline = Clock::now() + std::chrono::milliseconds(peer_deadline_ms_);
    peers_.push_back(std::move(peer));
  }
}

bool WindowClassListener::ReadFrom(Peer& peer) {
  while (peer.received.size() < peer.expected) {
    // The body grows in pieces as it arrives, not by what the header announces.
    const size_t piece = std::min(peer.expected - peer.received.size(), kReceiveChunk);
    const size_t at = peer.received.size();
    peer.received.resize(at + piece);
    ssize_t n = ::recv(peer.fd, peer.received.data() + at, piece, 0);
    if (n < 0 && errno == EINTR) n = 0;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      peer.received.resize(at);
      return true;  // more later
    }
    if (n <= 0) return false;  // closed early: a probe from FindWindowA, or a broken sender
    peer.received.resize(at + static_cast<size_t>(n));
    if (peer.expected == kRequestHeaderSize && peer.received.size() == kRequestHeaderSize) {
      uint32_t size = 0;
      if (!DecodeWindowMessageHeader(peer.received, &peer.message, &size)) return false;
      peer.expected = kRequestHeaderSize + size;
    }
  }
  return true;
}

bool WindowClassListener::ProcessMessage(
    const std::function<LRESULT(const WindowMessage&)>& handler, int timeout_ms) {
  const auto deadline =
      timeout_ms < 0 ? kNoDeadline : Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    // Senders out of time are dropped; the nearest remaining deadline bounds the wait.
    const auto now = Clock::now();
    std::erase_if(peers_, [now](const auto& peer) { return peer->deadline <= now; });
    auto wake = deadline;
    for (const auto& peer : peers_) wake = std::min(wake, peer->deadline);

    std::vector<pollfd> fds;
    fds.push_back({fd_, static_cast<short>(peers_.size() < kMaxPeers ? POLLIN : 0), 0});
    for (const auto& peer : peers_) fds.push_back({peer->fd, POLLIN, 0});
    int ready = ::poll(fds.data(), fds.size(), MillisecondsLeft(wake));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) throw EOSError("Waiting for window messages failed");
    if (ready == 0 && Clock::now() >= deadline) return false;

    for (size_t i = fds.size() - 1; i >= 1; --i) {
      if (fds[i].revents == 0) continue;
      Peer& peer = *peers_[i - 1];
      if (!ReadFrom(peer)) {
        peers_.erase(peers_.begin() + static_cast<std::ptrdiff_t>(i - 1));
        continue;
      }
      if (peer.received.size() < peer.expected) continue;

      std::unique_ptr<Peer> done = std::move(peers_[i - 1]);
      peers_.erase(peers_.begin() + static_cast<std::ptrdiff_t>(i - 1));
      done->message.data.assign(done->received, kRequestHeaderSize);
      done->received.clear();
      const LRESULT result = handler(done->message);
      char reply[kReplySize];
      std::memcpy(reply, kReplyMagic, 4);
      little_endian::Put64(reply + 4, static_cast<uint64_t>(result));
      SendAll(done->fd, reply, sizeof reply, Clock::now() + std::chrono::seconds(1));
      return true;
    }
    if (fds[0].revents != 0) AcceptPeers();
  }
}

}  // namespace scoop::platform
