// Where a path really leads on Windows: the final path of the opened file or folder, with every
// link and junction followed.
#include "platform/paths.h"
#include "platform/real_path.h"
#include "platform/support_win32.h"
#include "platform/text.h"

namespace scoop::platform {

namespace {

// The final path of what path names, without the "\\?\" prefix; nullopt when it cannot be opened.
std::optional<std::string> FinalPath(std::string_view path, bool follow) {
  if (HostPath(path).empty()) return std::nullopt;
  ::DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  HANDLE handle = ::CreateFileW(win32::WidePath(path).c_str(), 0,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  wchar_t buffer[32768];
  ::DWORD length = ::GetFinalPathNameByHandleW(handle, buffer, 32768, FILE_NAME_NORMALIZED);
  ::CloseHandle(handle);
  if (length == 0 || length >= 32768) return std::nullopt;
  std::wstring_view final_path(buffer, length);
  if (final_path.substr(0, 4) == L"\\\\?\\") final_path.remove_prefix(4);
  return win32::Ansi(final_path);
}

// The absolute, "."- and ".."-free form of path as written, with no links followed.
std::string FullPath(std::string_view path) {
  std::wstring wide = win32::WidePath(path);
  wchar_t buffer[32768];
  ::DWORD length = ::GetFullPathNameW(wide.c_str(), 32768, buffer, nullptr);
  if (length == 0 || length >= 32768) return {};
  std::string full = win32::Ansi(std::wstring_view(buffer, length));
  while (full.size() > 3 && full.back() == '\\') full.pop_back();
  return full;
}

}  // namespace

std::optional<std::string> RealHostPath(std::string_view path) { return FinalPath(path, true); }

bool ReachedWithoutLinks(std::string_view path) {
  // The final path differs from the path as written (letter case aside) exactly when a link or a
  // junction lies on the way.
  auto real = FinalPath(path, true);
  return real && EqualsIgnoreCase(*real, FullPath(path));
}

bool LiesInsideFolder(std::string_view inner, std::string_view folder) {
  auto real_inner = RealHostPath(inner);
  auto real_folder = RealHostPath(folder);
  if (!real_inner || !real_folder) return false;
  if (EqualsIgnoreCase(*real_inner, *real_folder)) return true;
  std::string prefix = *real_folder;
  if (prefix.back() != '\\') prefix += '\\';
  return EqualsIgnoreCase(real_inner->substr(0, prefix.size()), prefix);
}

}  // namespace scoop::platform
