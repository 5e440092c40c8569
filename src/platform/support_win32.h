// Helpers shared by the Windows implementation files (*_win32.cpp) of this folder, and only by
// them: it brings in <windows.h>, which the layer's own headers never do. It includes every
// header of the layer first, so their names are declared before the platform's macros exist
// (whatever order a file includes them in), and then removes the macros that would rename the
// layer's functions where they are defined.
#pragma once

// clang-format off
#include "platform/code_page.h"
#include "platform/dos_time.h"
#include "platform/environment.h"
#include "platform/errors.h"
#include "platform/file.h"
#include "platform/file_copy.h"
#include "platform/guid.h"
#include "platform/host_integration.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/real_path.h"
#include "platform/registry.h"
#include "platform/string_list.h"
#include "platform/temp.h"
#include "platform/terminal.h"
#include "platform/text.h"
#include "platform/url_cache.h"
#include "platform/url_cache_batch.h"
#include "platform/window_messages.h"

#include <windows.h>
#include <objbase.h>
#include <wininet.h>
// clang-format on

#include <string>
#include <string_view>

#undef DeleteFile
#undef FormatMessage
#undef GetEnvironmentVariable
#undef SetEnvironmentVariable
#undef AnsiToOem
#undef OemToAnsi
#undef FreeModule
#undef WM_COPYDATA
#undef HKEY_CLASSES_ROOT

namespace scoop::platform::win32 {

// ANSI (the code page AnsiCodePage names) to UTF-16 and back; "?" for characters the code page
// lacks.
std::wstring Wide(std::string_view ansi);
std::string Ansi(std::wstring_view wide);

// A core path as the platform's own file functions take it.
std::wstring WidePath(std::string_view core_path);

// MS-DOS form, local time, of a file time (UTC).
uint32_t DosTimeOfFileTime(const FILETIME& utc);

}  // namespace scoop::platform::win32
