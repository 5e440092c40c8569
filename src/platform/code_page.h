// Code pages. The ANSI code page is $SCOOP_ACP (default 65001, UTF-8); the OEM code page follows
// from it (65001->65001, 936->936, 1252->437, 1251->866, otherwise the same as ANSI).
// ANSI <-> OEM keeps the byte length (identity when both are the same or multi-byte); an
// unmappable character becomes "?". UTF-16 <-> ANSI converts at the object boundary, with "?"
// for unmappable characters.
#pragma once

#include <string>
#include <string_view>

namespace scoop::platform {

int AnsiCodePage();
int OemCodePage();

std::string WideToAnsi(std::u16string_view text);
std::u16string AnsiToWide(std::string_view text);
std::string AnsiToOem(std::string_view text);  // CharToOemA
std::string OemToAnsi(std::string_view text);  // OemToCharA
// For the toolkit, which speaks UTF-8; invalid bytes become U+FFFD / "?".
std::string AnsiToUtf8(std::string_view text);
std::string Utf8ToAnsi(std::string_view text);
std::u16string Utf8ToWide(std::string_view text);
// Between any two code pages (bytes that do not map become "?"); identity when they are equal.
std::string ConvertCodePage(std::string_view text, int from_code_page, int to_code_page);
std::string WideToUtf8(std::u16string_view text);

}  // namespace scoop::platform
