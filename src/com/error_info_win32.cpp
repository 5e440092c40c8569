// Texts of statuses on Windows: the system's own message table. The error records themselves
// come from oleaut32 (CreateErrorInfo, SetErrorInfo, GetErrorInfo).

// clang-format off
#include "com/error_info.h"
#include "platform/code_page.h"
// After the runtime's headers, whose names its macros would replace. Lean windows.h declares no
// object functions to clash with the runtime's.
#include <windows.h>
// clang-format on

namespace scoop::com {

std::string SystemErrorText(HRESULT hr) {
  wchar_t* text = nullptr;
  ::DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<::DWORD>(hr), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::u16string message(reinterpret_cast<const char16_t*>(text ? text : L""), text ? length : 0);
  if (text) ::LocalFree(text);
  // The system's texts end with a full stop and a line break; the layer's texts have neither.
  while (!message.empty() && (message.back() == u'\n' || message.back() == u'\r' ||
                              message.back() == u' ' || message.back() == u'.')) {
    message.pop_back();
  }
  return platform::WideToAnsi(message);
}

}  // namespace scoop::com
