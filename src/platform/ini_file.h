// Initialization files, with GetPrivateProfileStringA semantics: section and key names compare
// without regard to letter case, blanks around names and values are trimmed, one pair of
// surrounding quotes is removed from a value, and the default is returned when the file, the
// section or the key is missing.
#pragma once

#include <string>
#include <string_view>

namespace scoop::platform {

std::string GetPrivateProfileStringA(std::string_view section, std::string_view key,
                                     std::string_view default_value, std::string_view file_name);

// The same over text already in memory.
std::string ProfileStringFromText(std::string_view text, std::string_view section,
                                  std::string_view key, std::string_view default_value);

}  // namespace scoop::platform
