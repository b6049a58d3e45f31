// SPDX-License-Identifier: MIT
// Moments in CST: which dates and times exist, and their ISO texts in CST and UTC.
#include <gtest/gtest.h>

#include "verification/cst_time.hpp"

namespace sm::verification {
namespace {

TEST(CstMinuteOf, TakesOnlyDatesAndTimesThatExist) {
  struct Case {
    int year, month, day;
    float hhmm;
    bool exists;
  };
  const Case kCases[] = {
      {1974, 4, 3, 1330, true},   {1974, 4, 3, 0, true},      {1974, 4, 3, 2359, true},
      {1974, 4, 3, 2400, false},  {1974, 4, 3, 1260, false},  {1974, 4, 3, 1230.5f, false},
      {1974, 4, 3, -1, false},    {1974, 2, 29, 1200, false}, {2000, 2, 29, 1200, true},
      {1900, 2, 29, 1200, false}, {1974, 13, 1, 0, false},    {1974, 4, 31, 0, false},
      {1974, 4, 0, 0, false},     {1974, 0, 3, 0, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.year) + "-" + std::to_string(c.month) + "-" + std::to_string(c.day) + " " +
                 std::to_string(c.hhmm));
    EXPECT_EQ(CstMinuteOf(c.year, c.month, c.day, c.hhmm).has_value(), c.exists);
  }
}

TEST(IsoTexts, UtcIsSixHoursAfterTheCstClockAcrossDaysMonthsAndYears) {
  // Expected texts written by hand from the calendar: UTC = CST + 6 hours.
  struct Case {
    int year, month, day;
    float hhmm;
    const char* cst;
    const char* utc;
  };
  const Case kCases[] = {
      {1974, 4, 3, 1330, "1974-04-03T13:30-06:00", "1974-04-03T19:30Z"},
      {1990, 12, 31, 2115, "1990-12-31T21:15-06:00", "1991-01-01T03:15Z"},
      {2000, 2, 28, 1800, "2000-02-28T18:00-06:00", "2000-02-29T00:00Z"},
      {1950, 1, 1, 5, "1950-01-01T00:05-06:00", "1950-01-01T06:05Z"},
      {1969, 12, 31, 2359, "1969-12-31T23:59-06:00", "1970-01-01T05:59Z"},
      // The ends of the calendar: four digits with their leading zeros, and a fifth when
      // UTC steps past the year 9999.
      {1, 1, 1, 0, "0001-01-01T00:00-06:00", "0001-01-01T06:00Z"},
      {9999, 12, 31, 2200, "9999-12-31T22:00-06:00", "10000-01-01T04:00Z"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.cst);
    const auto moment = CstMinuteOf(c.year, c.month, c.day, c.hhmm);
    ASSERT_TRUE(moment);
    EXPECT_EQ(IsoCst(*moment), c.cst);
    EXPECT_EQ(IsoUtc(*moment), c.utc);
  }
}

TEST(IsoTexts, DaysAddAcrossTheEndOfAMonth) {
  const auto moment = CstMinuteOf(2011, 4, 30, 2330);
  ASSERT_TRUE(moment);
  EXPECT_EQ(IsoCst(AddDays(*moment, 1)), "2011-05-01T23:30-06:00");
  EXPECT_EQ(MinutesBetween(*moment, AddDays(*moment, 1)), 24 * 60);
}

}  // namespace
}  // namespace sm::verification
