// Byte helpers for tests that build or inspect binary records by hand: little-endian integers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace scoop::testing {

// Appends the low `bytes` bytes of value, least significant first.
void PutLe(std::string& out, uint64_t value, int bytes);
// Reads `bytes` bytes at offset `at`, least significant first (the caller checks the bounds).
uint64_t GetLe(std::string_view in, size_t at, int bytes);

}  // namespace scoop::testing
