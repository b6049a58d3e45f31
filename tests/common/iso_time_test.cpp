// SPDX-License-Identifier: MIT
#include "common/iso_time.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace sm::common {
namespace {

using ::testing::HasSubstr;

// Minutes count from 1970-01-01 00:00 CST, which is 06:00 UTC, so a UTC reading lands 360 lower
// than the same clock time in CST. 1974-04-03 is day 1553: 1553 * 1440 = 2236320 in CST, 2235960
// in UTC.
TEST(ParseIsoMoment, ReadsDatesAndTimesInEveryZone) {
  struct Case {
    const char* text;
    // Applies to a text without a zone of its own; a Z or an offset in the text wins over it.
    TimeZone zone;
    // Picks the first or last minute of a bare date, so 1974-04-04 with Last gives 1555 * 1440 +
    // 1439 = 2239199. A text with a time gives the same minute either way.
    DayPart part;
    long long minutes;  // since 1970-01-01 00:00 CST
    // zoned tells whether the text itself names a zone: "1974-04-03 18:00" read as UTC still
    // expects false.
    bool dateOnly, zoned;
  };
  // Expected minutes from Python's datetime.fromisoformat, counted from 1970-01-01T00:00-06:00.
  const Case kCases[] = {
      {"1974-04-03", TimeZone::Cst, DayPart::First, 2236320, true, false},
      {"1974-04-04", TimeZone::Cst, DayPart::Last, 2239199, true, false},
      {"1974-04-03", TimeZone::Utc, DayPart::First, 2235960, true, false},
      {"1974-04-03", TimeZone::Utc, DayPart::Last, 2237399, true, false},
      {"1974-04-03T18:00Z", TimeZone::Cst, DayPart::First, 2237040, false, true},
      {"1974-04-03t18:00z", TimeZone::Cst, DayPart::Last, 2237040, false, true},
      {"1974-04-03 18:00", TimeZone::Utc, DayPart::First, 2237040, false, false},
      {"1974-04-03T18:00:00+00:00", TimeZone::Cst, DayPart::First, 2237040, false, true},
      {"2011-04-27T15:30-05:00", TimeZone::Utc, DayPart::First, 21731910, false, true},
      {"2011-04-27T15:30-0500", TimeZone::Utc, DayPart::First, 21731910, false, true},
      {"2011-04-27T20:45+05:30", TimeZone::Cst, DayPart::First, 21731595, false, true},
      {"2000-01-01T03:00Z", TimeZone::Cst, DayPart::First, 15777900, false, true},
      {"1950-01-01T00:00", TimeZone::Cst, DayPart::First, -10519200, false, false},
      {"2049-12-31", TimeZone::Cst, DayPart::Last, 42076799, true, false},
      {"1969-12-31T23:00-06", TimeZone::Utc, DayPart::First, -60, false, true},
      {"2024-02-29T12:00", TimeZone::Cst, DayPart::First, 28486800, false, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    std::string error;
    const auto moment = ParseIsoMoment(c.text, c.zone, c.part, error);
    // Fatal, because the lines below dereference the result; a failure here also ends the
    // remaining rows.
    ASSERT_TRUE(moment) << error;
    EXPECT_EQ(moment->moment.minutes, c.minutes);
    EXPECT_EQ(moment->dateOnly, c.dateOnly);
    EXPECT_EQ(moment->zoned, c.zoned);
  }
}

TEST(ParseIsoMoment, RefusesWhatIsNoMomentAndSaysWhy) {
  struct Case {
    const char* text;
    const char* reason;
  };
  // Day 00 gets the same month-length message as a day past the end, and 1900 is no leap year. An
  // offset is refused for its hours (+15:00) and for its minutes (+05:61) with one message.
  const Case kCases[] = {
      {"", "empty"},
      {"2011-02-30", "February 2011 has 28 days"},
      {"2012-02-30", "February 2012 has 29 days"},
      {"1900-02-29", "February 1900 has 28 days"},
      {"1974-13-01", "months run 01 to 12"},
      {"1974-04-00", "April 1974 has 30 days"},
      {"040374", "write 1974-04-03"},
      {"19740403", "write 1974-04-03"},
      {"04/03/1974", "write 1974-04-03"},
      {"1974-4-3", "is no ISO date"},
      {"tomorrow", "is no ISO date"},
      {"1974-04-03T24:00", "no time of day"},
      {"1974-04-03T12:60", "no time of day"},
      {"1974-04-03T1200", "the time is HH:MM"},
      {"1974-04-03T12", "the time is HH:MM"},
      {"1974-04-03T12:00:30", "times are to the minute"},
      {"1974-04-03X12:00", "after a T"},
      {"1974-04-03T12:00EST", "is neither Z nor an offset"},
      {"1974-04-03T12:00+15:00", "at most 14:00"},
      {"1974-04-03T12:00+05:61", "at most 14:00"},
      {"1974-04-03T12:00+5", "is neither Z nor an offset"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    // Fresh for each row, so a message left by an earlier row cannot satisfy the check.
    std::string error;
    EXPECT_FALSE(ParseIsoMoment(c.text, TimeZone::Cst, DayPart::First, error));
    EXPECT_THAT(error, HasSubstr(c.reason));
  }
}

TEST(IsoText, WritesTheMomentOnEitherClock) {
  const CstMoment moment{2237040};  // 1974-04-03 12:00 CST, 18:00 UTC
  EXPECT_EQ(IsoText(moment, TimeZone::Cst), "1974-04-03T12:00-06:00");
  EXPECT_EQ(IsoText(moment, TimeZone::Utc), "1974-04-03T18:00Z");
  // Across midnight and the year: 2000-01-01 03:00 UTC is 1999-12-31 21:00 CST.
  EXPECT_EQ(IsoText(CstMoment{15777900}, TimeZone::Cst), "1999-12-31T21:00-06:00");
  // Before the epoch the day has to round down: -60 is day -1 at minute 1380, hence 23:00, where
  // plain integer division would give day 0.
  EXPECT_EQ(IsoText(CstMoment{-60}, TimeZone::Cst), "1969-12-31T23:00-06:00");
  // 15777900 + 360 = 15778260, which is 10957 whole days and 180 minutes: 03:00 on 2000-01-01.
  const CivilMinute civil = CivilOf(CstMoment{15777900}, TimeZone::Utc);
  EXPECT_EQ(civil.year, 2000);
  EXPECT_EQ(civil.hour, 3);
  // A round trip on a negative count, 7305 days before the epoch. The fields are taken on the CST
  // clock because CstMomentOf is given no zone.
  EXPECT_EQ(CstMomentOf(CivilOf(CstMoment{-10519200}, TimeZone::Cst)).minutes, -10519200);
}

TEST(ParseLatLon, ReadsDecimalDegreesAndRefusesTheRest) {
  struct Good {
    const char* text;
    double latitude, longitude;
  };
  // Blanks around either number, a leading plus and a point without digits on one side are
  // accepted, and the limits -90 and 180 are themselves valid.
  const Good kGood[] = {{"35.22,-97.44", 35.22, -97.44}, {" 36.1 , -86.7 ", 36.1, -86.7}, {"+45,90", 45, 90},
                        {"-90,180", -90, 180},           {".5,-.5", 0.5, -0.5},            {"36.,-86", 36, -86}};
  for (const Good& g : kGood) {
    SCOPED_TRACE(g.text);
    std::string error;
    const auto point = ParseLatLon(g.text, error);
    ASSERT_TRUE(point) << error;
    // Exact comparison: the parser must yield the very double the compiler makes of the literal,
    // so an error in the last bit fails.
    EXPECT_EQ(point->latitude, g.latitude);
    EXPECT_EQ(point->longitude, g.longitude);
  }
  struct Bad {
    const char* text;
    const char* reason;
  };
  // Exponents and "inf", which strtod would take, are refused as malformed. The last two rows are
  // well formed but out of range, and their message names the coordinate.
  const Bad kBad[] = {{"35.22", "no latitude and longitude"},   {"35.22,-97.44,1", "no latitude and longitude"},
                      {"35N,97W", "no latitude and longitude"}, {"1e1,2", "no latitude and longitude"},
                      {"inf,2", "no latitude and longitude"},   {",", "no latitude and longitude"},
                      {"1..2,3", "no latitude and longitude"},  {"91,0", "latitude"},
                      {"0,-180.5", "longitude"}};
  for (const Bad& b : kBad) {
    SCOPED_TRACE(b.text);
    std::string error;
    EXPECT_FALSE(ParseLatLon(b.text, error));
    EXPECT_THAT(error, HasSubstr(b.reason));
  }
  EXPECT_TRUE(LooksLikeLatLon("35,-97"));
  EXPECT_FALSE(LooksLikeLatLon("OKC"));
}

}  // namespace
}  // namespace sm::common
