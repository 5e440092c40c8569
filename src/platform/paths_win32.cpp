// Paths on Windows: the core's paths are the platform's own, so they reach the file functions
// as they are. Addresses name no file.
#include "platform/paths.h"
#include "platform/support_win32.h"

namespace scoop::platform {

std::string HostPath(std::string_view path) {
  if (path.empty() || LooksLikeUrl(path)) return {};
  return std::string(path);
}

std::string WindowsPath(std::string_view host_path) {
  std::string out(host_path);
  for (char& c : out) {
    if (c == '/') c = '\\';
  }
  return out;
}

std::string CorePathOfArgument(std::string_view argument) {
  std::wstring wide = win32::Wide(argument.empty() ? std::string_view(".") : argument);
  ::DWORD length = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (length == 0) return WindowsPath(argument);
  std::wstring full(length, L'\0');
  length = ::GetFullPathNameW(wide.c_str(), length, full.data(), nullptr);
  full.resize(length);
  return WindowsPath(win32::Ansi(full));
}

}  // namespace scoop::platform
