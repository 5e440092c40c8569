// Window classes and messages on Windows: the platform's own windows. A listener is a hidden
// top-level window of the class (FindWindowA finds top-level windows only); messages reach it
// through the window's procedure while ProcessMessage pumps the thread's queue.
#include <exception>

#include "platform/errors.h"
#include "platform/support_win32.h"
#include "platform/temp.h"
#include "platform/window_messages.h"

namespace scoop::platform {

namespace {

::HWND Native(HWND window) { return reinterpret_cast<::HWND>(window); }

// Window handles keep to 32 bits on every Windows, so one fits the listener's descriptor slot.
int HandleValue(::HWND window) { return static_cast<int>(reinterpret_cast<intptr_t>(window)); }
::HWND HandleOf(int value) { return reinterpret_cast<::HWND>(static_cast<intptr_t>(value)); }

// What one ProcessMessage call is waiting for; the window procedure fills it in.
struct Delivery {
  const std::function<LRESULT(const WindowMessage&)>* handler = nullptr;
  bool handled = false;
  std::exception_ptr error;
};

LRESULT CALLBACK ListenerProcedure(::HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  bool ours = message == 0x4A /* WM_COPYDATA */ || (message >= WM_USER && message < 0xC000);
  auto* delivery = reinterpret_cast<Delivery*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!ours || delivery == nullptr || delivery->handler == nullptr) {
    return ::DefWindowProcW(window, message, wparam, lparam);
  }
  WindowMessage received;
  received.message = message;
  received.wparam = wparam;
  received.value = static_cast<uint64_t>(lparam);
  if (message == 0x4A) {
    const auto* data = reinterpret_cast<const ::COPYDATASTRUCT*>(lparam);
    received.value = data ? data->dwData : 0;
    if (data && data->lpData && data->cbData) {
      received.data.assign(static_cast<const char*>(data->lpData), data->cbData);
    }
  }
  delivery->handled = true;
  // No exception may cross the platform's call back into this procedure.
  try {
    return (*delivery->handler)(received);
  } catch (...) {
    delivery->error = std::current_exception();
    return 0;
  }
}

}  // namespace

HWND FindWindowA(const char* class_name, const char* window_name) {
  return reinterpret_cast<HWND>(::FindWindowA(class_name, window_name));
}

LRESULT SendMessageA(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  static_assert(sizeof(COPYDATASTRUCT) == sizeof(::COPYDATASTRUCT), "the platform's layout");
  return ::SendMessageA(Native(window), message, wparam, lparam);
}

LRESULT SendMessageTimeoutA(HWND window, UINT message, WPARAM wparam, LPARAM lparam, UINT flags,
                            UINT timeout_ms, uintptr_t* result) {
  DWORD_PTR answer = 0;
  LRESULT ok = ::SendMessageTimeoutA(Native(window), message, wparam, lparam,
                                     flags | SMTO_ABORTIFHUNG, timeout_ms, &answer);
  if (ok && result != nullptr) *result = answer;
  return ok;
}

struct WindowClassListener::Peer {};

WindowClassListener::WindowClassListener(std::string_view class_name, int peer_deadline_ms)
    : socket_path_(class_name), peer_deadline_ms_(peer_deadline_ms) {
  if (::FindWindowA(socket_path_.c_str(), nullptr) != nullptr) {
    throw EOSError("A window of class " + socket_path_ + " exists already");
  }
  std::wstring name = win32::Wide(socket_path_);
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = ListenerProcedure;
  window_class.hInstance = ::GetModuleHandleW(nullptr);
  window_class.lpszClassName = name.c_str();
  if (!::RegisterClassW(&window_class) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    throw EOSError("Cannot register the window class " + socket_path_);
  }
  ::HWND window = ::CreateWindowExW(0, name.c_str(), L"", WS_OVERLAPPED, 0, 0, 0, 0, nullptr,
                                    nullptr, window_class.hInstance, nullptr);
  if (window == nullptr) throw EOSError("Cannot create a window of class " + socket_path_);
  fd_ = HandleValue(window);
}

WindowClassListener::~WindowClassListener() {
  if (fd_ != -1) ::DestroyWindow(HandleOf(fd_));
}

bool WindowClassListener::ProcessMessage(
    const std::function<LRESULT(const WindowMessage&)>& handler, int timeout_ms) {
  ::HWND window = HandleOf(fd_);
  Delivery delivery;
  delivery.handler = &handler;
  ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&delivery));
  ULONGLONG deadline = ::GetTickCount64() + static_cast<ULONGLONG>(timeout_ms < 0 ? 0 : timeout_ms);
  while (!delivery.handled) {
    MSG message;
    // Messages sent from other threads are delivered inside PeekMessageW.
    while (!delivery.handled && ::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    }
    if (delivery.handled) break;
    ::DWORD wait = INFINITE;
    if (timeout_ms >= 0) {
      ULONGLONG now = ::GetTickCount64();
      if (now >= deadline) break;
      wait = static_cast<::DWORD>(deadline - now);
    }
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, wait, QS_ALLINPUT | QS_SENDMESSAGE);
  }
  ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
  if (delivery.error) std::rethrow_exception(delivery.error);
  return delivery.handled;
}

void WindowClassListener::AcceptPeers() {}

bool WindowClassListener::ReadFrom(Peer&) { return false; }

// Windows need no folder; the temporary folder stands in for callers that show one.
std::string WindowRuntimeFolder() { return GetTempPathA(); }

}  // namespace scoop::platform
