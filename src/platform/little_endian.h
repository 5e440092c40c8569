// Little-endian numbers in byte buffers: the byte order of the archive's records, of the tree
// file and of the payloads the window messages carry. The pointers may be of any byte type and
// need no alignment.
#pragma once

#include <cstdint>
#include <string>

namespace scoop::platform::little_endian {

inline uint16_t Get16(const void* at) {
  const auto* p = static_cast<const uint8_t*>(at);
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t Get32(const void* at) {
  const auto* p = static_cast<const uint8_t*>(at);
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline uint64_t Get64(const void* at) {
  const auto* p = static_cast<const uint8_t*>(at);
  return Get32(p) | (static_cast<uint64_t>(Get32(p + 4)) << 32);
}

inline void Put16(void* at, uint16_t v) {
  auto* p = static_cast<uint8_t*>(at);
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void Put32(void* at, uint32_t v) {
  auto* p = static_cast<uint8_t*>(at);
  Put16(p, static_cast<uint16_t>(v));
  Put16(p + 2, static_cast<uint16_t>(v >> 16));
}
inline void Put64(void* at, uint64_t v) {
  auto* p = static_cast<uint8_t*>(at);
  Put32(p, static_cast<uint32_t>(v));
  Put32(p + 4, static_cast<uint32_t>(v >> 32));
}

// Appends the number's bytes to out.
inline void Append16(std::string& out, uint16_t v) {
  char b[2];
  Put16(b, v);
  out.append(b, sizeof b);
}
inline void Append32(std::string& out, uint32_t v) {
  char b[4];
  Put32(b, v);
  out.append(b, sizeof b);
}
inline void Append64(std::string& out, uint64_t v) {
  char b[8];
  Put64(b, v);
  out.append(b, sizeof b);
}

}  // namespace scoop::platform::little_endian
