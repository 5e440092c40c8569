// The INI reader over arbitrary text. The input is split at its first zero byte into the
// wanted section and key (separated by "=") and the file's text. A value that is found must be
// a piece of the text with its blanks and one pair of quotes taken off; a missing one gives the
// default; and a key found once keeps its value when unrelated lines are appended.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "platform/ini_file.h"

using namespace scoop::platform;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace scoop;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t zero = input.find('\0');
  std::string_view wanted =
      zero == std::string_view::npos ? "Document=CurrentBoxPath" : input.substr(0, zero);
  std::string_view text = zero == std::string_view::npos ? input : input.substr(zero + 1);
  size_t eq = wanted.find('=');
  std::string_view section = wanted.substr(0, eq);
  std::string_view key = eq == std::string_view::npos ? std::string_view() : wanted.substr(eq + 1);

  // A default no text can produce: values are single lines.
  const std::string kDefault = "\r\ndefault";
  const std::string value = ProfileStringFromText(text, section, key, kDefault);
  if (value == kDefault) return 0;
  FUZZ_CHECK(text.find(value) != std::string_view::npos);
  FUZZ_CHECK(value.find('\n') == std::string::npos && value.find('\r') == std::string::npos);
  // Lines after the first match cannot change the answer.
  std::string longer(text);
  longer += "\r\n[";
  longer += section;
  longer += "]\r\n";
  longer += key;
  longer += "=other\r\n";
  FUZZ_CHECK(ProfileStringFromText(longer, section, key, kDefault) == value);
  return 0;
}
