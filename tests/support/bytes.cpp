#include "support/bytes.h"

#include <cstdio>

namespace scoop::testing {

void PutLe(std::string& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

uint64_t GetLe(std::string_view in, size_t at, int bytes) {
  uint64_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | static_cast<uint8_t>(in[at + i]);
  return value;
}

std::string HexDump(std::string_view bytes, size_t limit) {
  std::string out;
  const size_t shown = bytes.size() < limit ? bytes.size() : limit;
  for (size_t line = 0; line < shown; line += 16) {
    char cell[24];
    std::snprintf(cell, sizeof cell, "%08zx ", line);
    out += cell;
    std::string text;
    for (size_t i = line; i < line + 16; ++i) {
      if (i < shown) {
        const auto byte = static_cast<uint8_t>(bytes[i]);
        std::snprintf(cell, sizeof cell, " %02x", byte);
        out += cell;
        text += byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : '.';
      } else {
        out += "   ";
      }
    }
    out += "  " + text + "\n";
  }
  if (shown < bytes.size()) out += "... (" + std::to_string(bytes.size()) + " bytes in all)\n";
  return out;
}

}  // namespace scoop::testing
