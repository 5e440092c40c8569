// Window classes and messages between processes of one user.
//
// A process that receives messages for a window class (the note application's main window, or
// its stand-in `scoop host`) creates a WindowClassListener: it listens on a Unix-domain socket
// named after the class (lower case; class names compare without regard to letter case) in a
// per-user runtime folder, $XDG_RUNTIME_DIR/scoop/ or /tmp/scoop-<uid>/run/, mode 0700.
//
// FindWindowA(class, nullptr) gives a handle when a live listener answers on that socket; a
// socket file nobody listens on (its process died) counts as no window. SendMessageA connects,
// sends the message (for WM_COPYDATA the cbData bytes at lpData travel with it) and blocks until
// the listener has handled it and replied; it gives the listener's result, or 0 when no window
// takes the message. SendMessageTimeoutA does the same but gives up after a time limit, so a
// window that listens and never answers cannot hold the sender. A listener accepts only peers
// of its own user, and serves several senders at once, each with a deadline for its whole
// message, so a slow or stalled sender holds up nobody else.
//
// Wire format of one exchange (little-endian, one connection per message):
//   request: "SCWM", u32 message, u64 wParam, u64 dwData (or lParam), u32 has_data, u32 size,
//            size bytes
//   reply:   "SCWR", i64 result
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace scoop::platform {

using HWND = struct WindowHandle*;
using UINT = uint32_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;

inline constexpr UINT WM_COPYDATA = 0x4A;

struct COPYDATASTRUCT {
  uintptr_t dwData;  // carried along; receivers of the collector's message must not rely on it
  uint32_t cbData;   // bytes at lpData
  void* lpData;
};

// A handle for the window of class_name when a listener for it is alive, otherwise null.
// Windows here have no titles: a non-empty window_name finds nothing. Never throws.
HWND FindWindowA(const char* class_name, const char* window_name);

// Delivers a message to the window and waits until it has been handled. For WM_COPYDATA,
// lparam is the address of a COPYDATASTRUCT whose data is copied into the message; other
// messages carry lparam as a plain value. Returns the listener's result, or 0 when the window is
// gone or the exchange fails. Never throws.
LRESULT SendMessageA(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// Flags of SendMessageTimeoutA. Every exchange here behaves as with SMTO_ABORTIFHUNG: a window
// that does not take the message within the limit counts as hung.
inline constexpr UINT SMTO_NORMAL = 0x0000;
inline constexpr UINT SMTO_BLOCK = 0x0001;
inline constexpr UINT SMTO_ABORTIFHUNG = 0x0002;

// SendMessageA with a limit of timeout_ms milliseconds on the whole exchange (connecting,
// sending, the handling and the reply). Gives nonzero when the window handled the message and
// stores its result in *result (when result is not null); gives 0 when the window is gone, the
// exchange failed or the time ran out. Never throws.
LRESULT SendMessageTimeoutA(HWND window, UINT message, WPARAM wparam, LPARAM lparam, UINT flags,
                            UINT timeout_ms, uintptr_t* result);

struct WindowMessage {
  UINT message = 0;
  WPARAM wparam = 0;
  uint64_t value = 0;  // dwData for WM_COPYDATA, lParam otherwise
  std::string data;    // the cbData bytes of WM_COPYDATA
};

// The receiving side's reading of a request, apart from the socket.
//
// DecodeWindowMessageHeader reads the fixed header (the first kWindowMessageHeaderSize bytes of
// a request) into message and gives the number of body bytes that follow. It refuses (false)
// anything that is not one of our requests: another magic, a has_data flag other than 0 or 1,
// body bytes announced without has_data, or a body larger than a listener takes.
// DecodeWindowMessage reads a whole request, which must be the header and exactly the body it
// announces. Neither throws except on memory exhaustion.
inline constexpr size_t kWindowMessageHeaderSize = 32;
bool DecodeWindowMessageHeader(std::string_view header, WindowMessage* message,
                               uint32_t* body_size);
bool DecodeWindowMessage(std::string_view request, WindowMessage* message);

class WindowClassListener {
 public:
  // Starts listening for class_name. Throws EOSError when the runtime folder is unsafe or cannot
  // be made, when another live process already listens for the class, or when the socket fails.
  // Each sender has peer_deadline_ms from connecting to deliver its whole message.
  explicit WindowClassListener(std::string_view class_name, int peer_deadline_ms = kPeerDeadlineMs);
  WindowClassListener(const WindowClassListener&) = delete;
  WindowClassListener& operator=(const WindowClassListener&) = delete;
  // Stops listening and removes the socket (when it is still this listener's).
  ~WindowClassListener();

  // Waits up to timeout_ms (negative: without limit) for one message from a peer of this user,
  // lets handler handle it and replies with its result. Messages arrive from several senders at
  // once; each sender has its deadline (see the constructor) to deliver its whole message, else
  // it is dropped. Peers of other users, connections that bring no complete message and malformed
  // requests are dropped without a call. Returns true when a message was handled, false when
  // the time ran out. Exceptions of handler propagate (the sender then gets 0).
  bool ProcessMessage(const std::function<LRESULT(const WindowMessage&)>& handler,
                      int timeout_ms = -1);

  const std::string& SocketPath() const { return socket_path_; }

  static constexpr int kPeerDeadlineMs = 10000;

 private:
  struct Peer;
  void AcceptPeers();
  // Reads what peer has sent; false when the peer is to be dropped.
  bool ReadFrom(Peer& peer);

  int fd_ = -1;
  std::string socket_path_;
  uint64_t socket_inode_ = 0;
  int peer_deadline_ms_;
  std::vector<std::unique_ptr<Peer>> peers_;  // senders whose message is still arriving
};

// The host folder holding the listeners' sockets (created with mode 0700 when missing).
// Throws EOSError when it cannot be made or is not a private folder of this user.
std::string WindowRuntimeFolder();

}  // namespace scoop::platform
