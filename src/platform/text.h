// Small byte-string helpers with the exact rules the collector relies on. All letter-case
// handling is ASCII only: the strings are ANSI bytes and multi-byte characters must never be
// touched.
#pragma once

#include <string>
#include <string_view>

namespace scoop::platform {

char ToLowerAscii(char c);
char ToUpperAscii(char c);
std::string LowerCase(std::string_view s);
std::string UpperCase(std::string_view s);
bool EqualsIgnoreCase(std::string_view a, std::string_view b);
// Three-way comparison without regard to ASCII letter case (negative, 0, positive).
int CompareIgnoreCase(std::string_view a, std::string_view b);

// Removes leading and trailing characters with codes up to 32.
std::string Trim(std::string_view s);

bool StartsWith(std::string_view s, std::string_view prefix);
bool EndsWith(std::string_view s, std::string_view suffix);

// Path pieces. The separators are "\" and ":" only; "/" does not count.
// DirectoryPart: everything up to and including the last "\" or ":"; empty when neither occurs.
std::string DirectoryPart(std::string_view path);
// FileNamePart: what follows the directory part.
std::string FileNamePart(std::string_view path);
// ExtensionPart: from the last "." to the end when that "." comes after the last "\" and ":";
// otherwise empty. Letter case stays as written.
std::string ExtensionPart(std::string_view path);

}  // namespace scoop::platform
