/*
 * Converts between calendar time and the packed 32-bit DOS date and time, using the broken-down
 * local time. DosTimeFromUnix clamps years that DOS cannot encode. UnixFromDosTime first checks
 * every field with IsValidDosTime, and only then hands the fields to mktime.
 */
#include "platform/dos_time.h"

namespace scoop::platform {

uint32_t DosTimeFromUnix(std::time_t t) {
  std::tm tm{};
  if (::localtime_r(&t, &tm) == nullptr) return 0;
  int year = tm.tm_year + 1900;
  // Years before 1980 have no encoding, so they become the earliest value: year field 0, month 1
  // (bit 21) and day 1 (bit 16).
  if (year < 1980) return (1u << 21) | (1u << 16);  // 1980-01-01 00:00:00
  // The 7-bit year field ends at 127, and 1980 + 127 = 2107. Later years keep their month, day and
  // time but are clamped to 2107.
  if (year > 2107) year = 2107;
  uint32_t date = static_cast<uint32_t>(((year - 1980) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
  // Seconds are stored halved, so odd seconds round down. For example, 10:30:45 packs as
  // (10<<11)|(30<<5)|22 = 21462.
  uint32_t time = static_cast<uint32_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
  return (date << 16) | time;
}

bool IsValidDosTime(uint32_t dos) {
  uint32_t date = dos >> 16;
  uint32_t time = dos & 0xFFFF;
  int day = date & 31;
  int month = (date >> 5) & 15;
  int year = 1980 + static_cast<int>(date >> 9);
  int second = (time & 31) * 2;
  int minute = (time >> 5) & 63;
  int hour = static_cast<int>(time >> 11);
  if (month < 1 || month > 12 || day < 1 || hour > 23 || minute > 59 || second > 59) return false;
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // This is the Gregorian rule: February 29 is accepted in 2000 but not in 2100.
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  int limit = kDays[month - 1] + ((month == 2 && leap) ? 1 : 0);
  return day <= limit;
}

std::optional<std::time_t> UnixFromDosTime(uint32_t dos) {
  if (!IsValidDosTime(dos)) return std::nullopt;
  std::tm tm{};
  // tm_year counts from 1900 and the DOS year counts from 1980, hence the added 80.
  tm.tm_year = 80 + static_cast<int>(dos >> 25);
  tm.tm_mon = static_cast<int>((dos >> 21) & 15) - 1;
  tm.tm_mday = static_cast<int>((dos >> 16) & 31);
  tm.tm_hour = static_cast<int>((dos >> 11) & 31);
  tm.tm_min = static_cast<int>((dos >> 5) & 63);
  tm.tm_sec = static_cast<int>(dos & 31) * 2;
  // A value of -1 lets mktime decide whether daylight saving time applies.
  tm.tm_isdst = -1;
  std::time_t t = std::mktime(&tm);
  if (t == static_cast<std::time_t>(-1)) return std::nullopt;
  return t;
}

}  // namespace scoop::platform
