// CRC-32 of the zip format: reflected polynomial 0xEDB88320, register started at 0xFFFFFFFF and
// complemented at the end. The register is kept by the caller, so data can arrive in pieces:
//
//   uint32_t reg = kCrc32Start;
//   reg = UpdateCrc32(reg, data, size);   // as often as needed
//   uint32_t crc = ~reg;
#pragma once

#include <cstddef>
#include <cstdint>

namespace scoop::zip {

inline constexpr uint32_t kCrc32Start = 0xFFFFFFFF;

// Feeds size bytes into the register and returns the new register (not complemented).
uint32_t UpdateCrc32(uint32_t reg, const void* data, size_t size);

// CRC-32 of one whole block.
inline uint32_t Crc32Of(const void* data, size_t size) {
  return ~UpdateCrc32(kCrc32Start, data, size);
}

}  // namespace scoop::zip
