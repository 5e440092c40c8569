/*
 * Converts a Guid to and from its 38-character braced text of hex fields joined by dashes, and
 * makes the text for a new Guid. GuidFromString accepts exactly the layout GuidToString writes,
 * with hex digits in either case, so a round trip gives back the same Guid.
 */
#include "platform/guid.h"

#include <cstdio>

namespace scoop::platform {

std::string GuidToString(const Guid& g) {
  // 38 characters plus the terminating NUL.
  char text[39];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.data1,
                g.data2, g.data3, g.data4[0], g.data4[1], g.data4[2], g.data4[3], g.data4[4],
                g.data4[5], g.data4[6], g.data4[7]);
  return text;
}

std::optional<Guid> GuidFromString(std::string_view text) {
  if (text.size() != 38 || text.front() != '{' || text.back() != '}') return std::nullopt;
  // Reads `digits` hex characters starting at index `at`; returns false on any non-hex character
  // and leaves *out unchanged.
  auto hex = [&](size_t at, int digits, uint64_t* out) {
    uint64_t value = 0;
    for (int i = 0; i < digits; ++i) {
      char c = text[at + i];
      int d = (c >= '0' && c <= '9')   ? c - '0'
              : (c >= 'a' && c <= 'f') ? c - 'a' + 10
              : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                       : -1;
      if (d < 0) return false;
      value = value * 16 + static_cast<uint64_t>(d);
    }
    *out = value;
    return true;
  };
  if (text[9] != '-' || text[14] != '-' || text[19] != '-' || text[24] != '-') return std::nullopt;
  Guid g;
  uint64_t v;
  if (!hex(1, 8, &v)) return std::nullopt;
  g.data1 = static_cast<uint32_t>(v);
  if (!hex(10, 4, &v)) return std::nullopt;
  g.data2 = static_cast<uint16_t>(v);
  if (!hex(15, 4, &v)) return std::nullopt;
  g.data3 = static_cast<uint16_t>(v);
  // Each data4 byte is two hex digits, and the dash at index 24 separates the first two bytes from
  // the last six, so byte 2 starts at index 25, not 24.
  static const size_t kByteAt[8] = {20, 22, 25, 27, 29, 31, 33, 35};
  for (int i = 0; i < 8; ++i) {
    if (!hex(kByteAt[i], 2, &v)) return std::nullopt;
    g.data4[i] = static_cast<uint8_t>(v);
  }
  return g;
}

std::string NewGuidString() {
  Guid guid;
  if (!CoCreateGuid(&guid)) return {};
  return GuidToString(guid);
}

}  // namespace scoop::platform
