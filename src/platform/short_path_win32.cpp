/*
 * Asks the platform for the short form of a path, and gives back the path unchanged whenever that
 * form cannot be had.
 */
#include "platform/paths.h"
#include "platform/support_win32.h"

namespace scoop::platform {

std::string ShortPathName(std::string_view path) {
  std::wstring wide = win32::WidePath(path);
  ::DWORD length = ::GetShortPathNameW(wide.c_str(), nullptr, 0);
  if (length == 0) return std::string(path);
  std::wstring short_path(length, L'\0');
  length = ::GetShortPathNameW(wide.c_str(), short_path.data(), length);
  // A result at or above the buffer's size means the buffer was too small.
  if (length == 0 || length >= short_path.size()) return std::string(path);
  short_path.resize(length);
  return win32::Ansi(short_path);
}

}  // namespace scoop::platform
