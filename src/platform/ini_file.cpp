/*
 * Looks up one value in an INI file by scanning its lines in order. The file-based entry point
 * reads the whole file and passes the text to the in-memory scan. The scan returns the first
 * matching key found in any matching section. A missing file, section or key gives the default.
 */
#include "platform/ini_file.h"

#include <optional>

#include "platform/string_list.h"
#include "platform/text.h"
#include "platform/whole_file.h"

namespace scoop::platform {

namespace {

// Strips a pair only when both ends carry the same quote character; a lone quote (size 1) stays as
// it is.
std::string Unquote(std::string value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

}  // namespace

std::string ProfileStringFromText(std::string_view text, std::string_view section,
                                  std::string_view key, std::string_view default_value) {
  std::string wanted_section = Trim(section);
  std::string wanted_key = Trim(key);
  // Stays false until a matching header is seen, so keys before the first header never match; a
  // later non-matching header turns it off again.
  bool in_section = false;
  for (const auto& raw : StringList::SplitLines(text)) {
    std::string line = Trim(raw);
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      // A header with no "]" takes the rest of the line as its name; "[ Main ]" gives "Main".
      size_t close = line.find(']');
      std::string name =
          Trim(line.substr(1, close == std::string::npos ? std::string::npos : close - 1));
      in_section = EqualsIgnoreCase(name, wanted_section);
      continue;
    }
    if (!in_section) continue;
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    if (EqualsIgnoreCase(Trim(line.substr(0, eq)), wanted_key)) {
      return Unquote(Trim(line.substr(eq + 1)));
    }
  }
  return std::string(default_value);
}

std::string GetPrivateProfileStringA(std::string_view section, std::string_view key,
                                     std::string_view default_value, std::string_view file_name) {
  auto text = ReadWholeFile(file_name);
  if (!text) return std::string(default_value);
  return ProfileStringFromText(*text, section, key, default_value);
}

}  // namespace scoop::platform
