// The operating system's side of code_page.h: each platform's code_page_convert_*.cpp implements
// these beside its conversions, and code_page.cpp builds on them what all platforms share.
// Inside the platform layer only.
#pragma once

namespace scoop::platform::code_page_system {

// The code pages the system uses when SCOOP_ACP does not name one.
int SystemAnsiCodePage();
int SystemOemCodePage();
// Whether a character of code_page may take more than one byte (unknown pages count as such).
bool IsMultiByte(int code_page);
// One byte of the single-byte code page from, in the single-byte code page to; "?" when it has
// no counterpart there.
char MapByte(char byte, int from, int to);

}  // namespace scoop::platform::code_page_system
