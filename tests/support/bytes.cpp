/*
 * Appends and reads little-endian integers of up to eight bytes in byte strings.
 */
#include "support/bytes.h"

namespace scoop::testing {

void PutLe(std::string& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

uint64_t GetLe(std::string_view in, size_t at, int bytes) {
  uint64_t value = 0;
  // Walks from the highest byte down, so after the last shift the byte at `at` is lowest.
  for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | static_cast<uint8_t>(in[at + i]);
  return value;
}

}  // namespace scoop::testing
