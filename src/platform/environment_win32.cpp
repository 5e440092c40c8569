// The process environment on Windows: the platform's environment block, which the C runtime's
// copy follows (so getenv in libraries sees the same values).
#include <cstdlib>

#include "platform/environment.h"
#include "platform/support_win32.h"

namespace scoop::platform {

std::optional<std::string> GetEnvironmentVariableA(std::string_view name) {
  std::wstring key = win32::Wide(name);
  ::DWORD length = ::GetEnvironmentVariableW(key.c_str(), nullptr, 0);
  if (length == 0) {
    if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return std::string();
  }
  std::wstring value(length, L'\0');
  length = ::GetEnvironmentVariableW(key.c_str(), value.data(), length);
  value.resize(length);
  return win32::Ansi(value);
}

void SetEnvironmentVariableA(std::string_view name, const std::optional<std::string>& value) {
  std::wstring key = win32::Wide(name);
  std::wstring text = value ? win32::Wide(*value) : std::wstring();
  // _wputenv_s updates both the C runtime's copy and the process block; an empty value removes.
  if (value && !value->empty()) {
    ::_wputenv_s(key.c_str(), text.c_str());
  } else {
    ::_wputenv_s(key.c_str(), L"");
    if (value) ::SetEnvironmentVariableW(key.c_str(), L"");
  }
}

// Windows always has its desktop; this build has no windowed back end yet, so dialogs run with
// the scripted user.
bool DisplayAvailable() { return false; }

}  // namespace scoop::platform
