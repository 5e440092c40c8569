// GUIDs: 16 bytes in the platform's layout, and their registry text form
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (38 characters, upper-case hexadecimal).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace scoop::platform {

struct Guid {
  uint32_t data1 = 0;
  uint16_t data2 = 0;
  uint16_t data3 = 0;
  std::array<uint8_t, 8> data4{};
  friend bool operator==(const Guid&, const Guid&) = default;
};

// A fresh random GUID (version 4, 122 random bits from the system's random source);
// false when the random source fails.
bool CoCreateGuid(Guid* guid);

std::string GuidToString(const Guid& guid);
// Parses the registry text form (braces required, either letter case).
std::optional<Guid> GuidFromString(std::string_view text);

// A fresh GUID in registry text form; empty when none can be made.
std::string NewGuidString();

}  // namespace scoop::platform
