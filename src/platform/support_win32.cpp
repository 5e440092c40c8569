/*
 * Converts between ANSI strings, UTF-16 strings and platform paths for the Windows files, and
 * turns file times into the MS-DOS form.
 */
#include "platform/support_win32.h"

#include "platform/code_page.h"
#include "platform/paths.h"

namespace scoop::platform::win32 {

// wchar_t is 16 bits wide on Windows, so both string kinds share their layout.
std::wstring Wide(std::string_view ansi) {
  std::u16string wide = AnsiToWide(ansi);
  return std::wstring(reinterpret_cast<const wchar_t*>(wide.data()), wide.size());
}

std::string Ansi(std::wstring_view wide) {
  return WideToAnsi(
      std::u16string_view(reinterpret_cast<const char16_t*>(wide.data()), wide.size()));
}

std::wstring WidePath(std::string_view core_path) { return Wide(HostPath(core_path)); }

uint32_t DosTimeOfFileTime(const FILETIME& utc) {
  FILETIME local;
  WORD date = 0;
  WORD time = 0;
  // The result is 0 when either conversion fails.
  if (!::FileTimeToLocalFileTime(&utc, &local) || !::FileTimeToDosDateTime(&local, &date, &time)) {
    return 0;
  }
  // The date goes in the high 16 bits and the time in the low 16.
  return (uint32_t{date} << 16) | time;
}

}  // namespace scoop::platform::win32
