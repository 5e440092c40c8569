// Helpers shared by the Windows implementation files (*_win32.cpp) of this folder, and only by
// them: it brings in <windows.h>, which the layer's own headers never do. Include it after the
// layer's headers; it removes the platform macros that would rename or clash with their names.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#undef DeleteFile
#undef FormatMessage
#undef GetEnvironmentVariable
#undef SetEnvironmentVariable
#undef AnsiToOem
#undef OemToAnsi

namespace scoop::win32 {

// ANSI (the code page AnsiCodePage names) to UTF-16 and back; "?" for characters the code page
// lacks.
std::wstring Wide(std::string_view ansi);
std::string Ansi(std::wstring_view wide);

// A core path as the platform's own file functions take it.
std::wstring WidePath(std::string_view core_path);

// MS-DOS form, local time, of a file time (UTC).
uint32_t DosTimeOfFileTime(const FILETIME& utc);

}  // namespace scoop::win32
