// MS-DOS date and time: a 32-bit value, date in the high half (bits 9-15 years since 1980,
// 5-8 month, 0-4 day) and time in the low half (11-15 hours, 5-10 minutes, 0-4 seconds / 2).
// Conversions use local time, as the platform's file times do.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>

namespace scoop::platform {

uint32_t DosTimeFromUnix(std::time_t t);
// Calendar time of a DOS value; nullopt when its fields do not form a valid date and time.
std::optional<std::time_t> UnixFromDosTime(uint32_t dos);
bool IsValidDosTime(uint32_t dos);

}  // namespace scoop::platform
