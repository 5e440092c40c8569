/*
 * Checks DOS date-time validity and the round trip through Unix time, building each value with
 * Dos().
 */
#include "platform/dos_time.h"

#include <gtest/gtest.h>

namespace scoop::platform {
namespace {

// Packs year minus 1980 from bit 25, month from bit 21, day from bit 16, hour from bit 11, minute
// from bit 5, and seconds halved in the low bits. For example, Dos(1980,1,1,0,0,0) is
// (1<<21)|(1<<16).
constexpr uint32_t Dos(int y, int mo, int d, int h, int mi, int s) {
  return (static_cast<uint32_t>(y - 1980) << 25) | (static_cast<uint32_t>(mo) << 21) |
         (static_cast<uint32_t>(d) << 16) | (static_cast<uint32_t>(h) << 11) |
         (static_cast<uint32_t>(mi) << 5) | static_cast<uint32_t>(s / 2);
}

TEST(DosTimeTest, ValidityRules) {
  struct Case {
    uint32_t dos;
    bool valid;
  };
  // Leap years follow the century rule, so 2000 allows February 29 and 2100 does not. 60 seconds
  // is stored as 30 and rejected, and 0 is rejected too.
  const Case cases[] = {
      {Dos(2024, 2, 29, 23, 59, 58), true},
      {Dos(2023, 2, 29, 0, 0, 0), false},
      {Dos(2000, 2, 29, 0, 0, 0), true},
      {Dos(2100, 2, 29, 0, 0, 0), false},
      {Dos(1980, 1, 1, 0, 0, 0), true},
      {Dos(1980, 0, 1, 0, 0, 0), false},
      {Dos(1980, 13, 1, 0, 0, 0), false},
      {Dos(1980, 1, 0, 0, 0, 0), false},
      {Dos(1980, 4, 31, 0, 0, 0), false},
      {Dos(1980, 1, 1, 24, 0, 0), false},
      {Dos(1980, 1, 1, 0, 60, 0), false},
      {Dos(1980, 1, 1, 0, 0, 60), false},
      {0, false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsValidDosTime(c.dos), c.valid) << std::hex << c.dos;
}

TEST(DosTimeTest, RoundTripsThroughCalendarTime) {
  uint32_t dos = Dos(2026, 12, 12, 15, 4, 30);
  auto t = UnixFromDosTime(dos);
  ASSERT_TRUE(t);
  EXPECT_EQ(DosTimeFromUnix(*t), dos);
  EXPECT_FALSE(UnixFromDosTime(Dos(2023, 2, 30, 0, 0, 0)));
  EXPECT_EQ(DosTimeFromUnix(0), Dos(1980, 1, 1, 0, 0, 0));  // before 1980 clamps to its start
}

}  // namespace
}  // namespace scoop::platform
