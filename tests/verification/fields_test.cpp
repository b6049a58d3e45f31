// SPDX-License-Identifier: MIT
// Report records, watch lines and outlook headers decoded into the units a user expects.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "reports/database_values.hpp"
#include "reports/report_record.hpp"
#include "verification/product_fields.hpp"
#include "verification/report_fields.hpp"
#include "verification/verification_fixtures.hpp"

namespace sm::verification {
namespace {

using test::ReportRecord;
using test::WatchLine;

// An empty moment becomes the word "none", so a table of cases can expect an absent time in the
// same text column as a present one, and a failed check prints both sides readably.
std::string IsoOf(const std::optional<common::CstMoment>& moment) { return moment ? IsoCst(*moment) : "none"; }

/// A record's text as the reading parses it (a shorter text padded with blanks).
ReportFields Decode(std::string text, const reports::DatabaseValues* values = nullptr) {
  // The size is exact in both directions: a text longer than the record is cut here, just as a
  // shorter one is filled. The text is taken by value, so the caller's string keeps its length.
  text.resize(reports::kReportRecordSize, ' ');
  // With the default null values the fields come from the record's columns alone.
  return DecodeReport(reports::ParseReportRecord(text), values);
}

// One record is decoded twice, first alone and then with a parsed values line, so whatever differs
// between the two results comes from the values.
TEST(DecodeReport, TheDatabasesOwnValuesWhereTheValuesFileGivesThem) {
  // 27 April 2011, om 307189: the record rounds 32.9045 N, 90.4135 W to 3254, 09025 (32.9 N,
  // 90.416667 W); the database gives $0.07 million of loss and $0.2 million of crop loss.
  const std::string record = ReportRecord({{1, "11"}, {3, "MS"}, {6, "28"}, {8, "04"}, {10, "27"}, {12, "0012"}, {18, "1"},
                                           {23, "3254"}, {27, "09025"}, {32, "3301"}, {36, "09019"}, {42, "307189"},
                                           {52, "000"}, {56, "000"}, {59, "5"}, {63, "163"}, {75, "1"}});
  // Packed positions are degrees and minutes: 3254 is 32 + 54/60 = 32.9, and 09025 is 90 + 25/60 =
  // 90.416667, negative because it lies west.
  const ReportFields rounded = Decode(record);
  EXPECT_FALSE(rounded.exactPosition);
  EXPECT_DOUBLE_EQ(rounded.start.latitude, 32.9);
  EXPECT_DOUBLE_EQ(rounded.start.longitude, -90.416667);
  EXPECT_EQ(rounded.scaleName, "EF");
  // The line begins with the hash of the record filled to 80 columns. The record must not be
  // longer than that: the subtraction is unsigned and would wrap to a huge count, for which the
  // string constructor throws.
  std::string line = reports::HashText(reports::RecordHash(record + std::string(80 - record.size(), ' '))) +
                     ",1,2011-307189,307189,2011,04,27,2011-04-27,00:12:00,3,MS,28,48,1,,0,0,0.07,million USD,0.2,"
                     "million USD,32.9045,-90.4135,33.0173,-90.3111,9.66,250,1,1,1,163,51,0,0,0,1,0,0,0.07,0.2,"
                     "32.9045,-90.4135,33.0173,-90.3111,9.66,250,1";
  std::uint64_t hash = 0;
  reports::DatabaseValues values;
  ASSERT_TRUE(reports::ParseValuesLine(line, hash, values));
  // The parsed values are handed over directly, with no lookup by hash, so this test does not show
  // that the hash on the line finds its record.
  const ReportFields f = Decode(record, &values);
  EXPECT_TRUE(f.exactPosition);
  EXPECT_DOUBLE_EQ(f.start.latitude, 32.9045);
  EXPECT_DOUBLE_EQ(f.start.longitude, -90.4135);
  ASSERT_TRUE(f.end);
  EXPECT_DOUBLE_EQ(f.end->latitude, 33.0173);
  EXPECT_EQ(f.tornado, "2011-307189");
  EXPECT_DOUBLE_EQ(*f.lengthMiles, 9.66);
  EXPECT_DOUBLE_EQ(*f.widthYards, 250);
  // Losses stand in the line as an amount and a unit: 0.07 with "million USD" is 70000 dollars,
  // and the crop loss of 0.2 is 200000.
  EXPECT_DOUBLE_EQ(*f.lossDollars, 70000);
  EXPECT_DOUBLE_EQ(*f.cropLossDollars, 200000);
  // Once an amount in dollars is known there is no loss class, while the record's own damage class
  // is still reported below.
  EXPECT_FALSE(f.lossClass);
  EXPECT_EQ(f.databaseTime, "2011-04-27 00:12:00");
  EXPECT_EQ(f.timeZone, "3");
  EXPECT_EQ(f.sg, 1);
  EXPECT_TRUE(f.hasTrack);
  EXPECT_EQ(f.track.rating, 1);
  EXPECT_EQ(f.damageClass, 5);  // the record's class stays beside the dollars
}

// Each pair given to ReportRecord is a starting column, counted from 1, and the text placed there.
// Padding inside the text matters, as in "   123", which keeps the number at the right of its
// field.
TEST(DecodeReport, ATornadoSegmentInTheUnitsOfAGis) {
  // Xenia, Ohio, 3 April 1974 as the importer writes it: 1150 injured, kept whole in
  // columns 48-51 beside the 999 of columns 56-58.
  const ReportFields f = Decode(ReportRecord({{1, "74"}, {3, "OH"}, {6, "39"}, {8, "04"}, {10, "03"}, {12, "1630"},
                                              {18, "1"}, {23, "3941"}, {27, "08400"}, {32, "3943"}, {36, "08352"},
                                              {42, "   123"}, {48, "1150"}, {52, " 32"}, {56, "999"}, {59, "8"},
                                              {63, "057"}, {66, "027"}, {75, "5"}}));
  EXPECT_EQ(f.kindCode, 1);
  EXPECT_EQ(f.reportClass, ReportClass::Tornado);
  EXPECT_EQ(IsoOf(f.time), "1974-04-03T16:30-06:00");
  EXPECT_EQ(f.state, "OH");
  EXPECT_EQ(f.stateFips, 39);
  // A county in the record has three digits and no state. The state's 39 is put before each, so
  // 057 and 027 become 39057 and 39027.
  EXPECT_EQ(f.counties, "39057,39027");
  EXPECT_EQ(f.fScale, 5);
  EXPECT_EQ(f.scaleName, "F");
  EXPECT_FALSE(f.hailInches);
  EXPECT_FALSE(f.windKnots);
  EXPECT_EQ(f.fatalities, 32);
  // The 999 in columns 56-58 is the most that three digits hold; the wider field wins when it is
  // filled.
  EXPECT_EQ(f.injuries, 1150);
  EXPECT_EQ(f.damageClass, 8);
  EXPECT_EQ(f.databaseNumber, 123);
  EXPECT_EQ(f.source, ReportSource::Database);
  // 39 41' N 84 00' W to 39 43' N 83 52' W, west negative, to a millionth of a degree.
  EXPECT_EQ(f.start, (common::LatLon{.latitude = 39.683333, .longitude = -84.0}));
  // The end is optional, and reading through an empty optional is undefined, so the test has to
  // stop here if it is missing.
  ASSERT_TRUE(f.end);
  EXPECT_EQ(*f.end, (common::LatLon{.latitude = 39.716667, .longitude = -83.866667}));
}

// A case sets just the columns it is about. The source follows from them: DEMO in column 19 gives
// Demonstration, a number from column 42 gives Database, and neither gives DailyReport.
TEST(DecodeReport, MagnitudesRatingsAndSources) {
  struct Case {
    const char* what;
    std::string record;
    std::optional<int> fScale;
    const char* scale;
    std::optional<double> hail;
    std::optional<int> wind;
    ReportSource source;
    bool end;
  };
  // Column 75 holds the rating, where 9 means unrated and gives no value, while 0 is a real
  // rating. Column 77 holds the magnitude: 175 is 1.75 inches for hail, 65 is whole knots for
  // wind, and 0 means that nothing was measured. The scale's name changes between 31 January and 1
  // February 2007, and is empty for hail and wind.
  const Case kCases[] = {
      {"unrated tornado of a daily report, EF era, no end point",
       ReportRecord({{1, "18"}, {8, "06"}, {10, "15"}, {12, "1500"}, {18, "1"}, {23, "3500"}, {27, "09700"}, {75, "9"}}),
       std::nullopt, "EF", std::nullopt, std::nullopt, ReportSource::DailyReport, false},
      {"the last day of the Fujita scale",
       ReportRecord({{1, "07"}, {8, "01"}, {10, "31"}, {12, "1500"}, {18, "1"}, {42, "     7"}, {75, "2"}}), 2, "F",
       std::nullopt, std::nullopt, ReportSource::Database, false},
      {"the first day of the Enhanced Fujita scale",
       ReportRecord({{1, "07"}, {8, "02"}, {10, "01"}, {12, "1500"}, {18, "1"}, {42, "     7"}, {75, "0"}}), 0, "EF",
       std::nullopt, std::nullopt, ReportSource::Database, false},
      {"a track with only its end latitude is a point",
       ReportRecord({{1, "90"}, {8, "05"}, {10, "20"}, {18, "1"}, {32, "3500"}, {42, "     7"}, {75, "1"}}), 1, "F",
       std::nullopt, std::nullopt, ReportSource::Database, false},
      {"hail of 1.75 inches", ReportRecord({{1, "90"}, {8, "05"}, {10, "20"}, {18, "6"}, {42, "     8"}, {77, "175"}}),
       std::nullopt, "", 1.75, std::nullopt, ReportSource::Database, false},
      {"hail without a size", ReportRecord({{1, "90"}, {8, "05"}, {10, "20"}, {18, "6"}, {42, "     8"}, {77, "  0"}}),
       std::nullopt, "", std::nullopt, std::nullopt, ReportSource::Database, false},
      {"wind of 65 knots, demonstration",
       ReportRecord({{1, "49"}, {8, "05"}, {10, "20"}, {18, "7"}, {19, "DEMO"}, {77, " 65"}}), std::nullopt, "",
       std::nullopt, 65, ReportSource::Demonstration, false},
      {"wind without a measured speed", ReportRecord({{1, "90"}, {8, "05"}, {10, "20"}, {18, "7"}, {77, "  0"}}),
       std::nullopt, "", std::nullopt, std::nullopt, ReportSource::DailyReport, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const ReportFields f = Decode(c.record);
    // Optionals are compared whole, so an expected nullopt matches an absent value and never a
    // zero.
    EXPECT_EQ(f.fScale, c.fScale);
    EXPECT_EQ(f.scaleName, c.scale);
    EXPECT_EQ(f.hailInches, c.hail);
    EXPECT_EQ(f.windKnots, c.wind);
    EXPECT_EQ(f.source, c.source);
    EXPECT_EQ(f.end.has_value(), c.end);
  }
}

// The three ways to have no moment: a day the calendar lacks (30 February), a clock time past
// 2359, and columns that hold no date at all.
TEST(DecodeReport, ATimeThatIsNoMomentLeavesTheTimeEmpty) {
  EXPECT_FALSE(Decode(ReportRecord({{1, "90"}, {8, "02"}, {10, "30"}, {12, "1200"}, {18, "6"}})).time);
  EXPECT_FALSE(Decode(ReportRecord({{1, "90"}, {8, "05"}, {10, "20"}, {12, "2400"}, {18, "6"}})).time);
  EXPECT_FALSE(Decode("short").time);
}

TEST(Degrees, PackedAndSinglePrecisionValuesGiveTheDegreesTheyStandFor) {
  EXPECT_EQ(PackedToDegrees(3511), 35.183333);
  EXPECT_EQ(PackedToDegrees(9730), 97.5);
  // This is one single-precision step below 28.5. Rounding to six places would leave 28.499998, so
  // the conversion has to recover the intended value and not just round.
  EXPECT_EQ(DegreesFromSingle(28.4999981f), 28.5);
  EXPECT_EQ(DegreesFromSingle(28.9999981f), 29.0);
  EXPECT_EQ(DegreesFromSingle(35.1833344f), 35.183333);
  // West of 180 degrees west (the far Aleutians) is east longitude, as GIS expects.
  EXPECT_EQ(FromWestPositive(52, 187.5), (common::LatLon{.latitude = 52, .longitude = 172.5}));
  EXPECT_EQ(FromWestPositive(35, 97.5), (common::LatLon{.latitude = 35, .longitude = -97.5}));
}

// WatchLine takes the record time, the start, the end and the early end, on 30 April 1990. Each
// later time is compared with the record time: 0015 is below 2330 and moves to 1 May, while 2245
// is above 1930 and stays on 30 April.
TEST(DecodeWatch, TimesBeforeTheRecordTimeLieOnTheNextDay) {
  struct Case {
    const char* what;
    std::string line;
    const char* start;
    const char* end;
    const char* early;
  };
  const Case kCases[] = {
      {"within the day", WatchLine("1200", "1200", "1800"), "1990-04-30T12:00-06:00", "1990-04-30T18:00-06:00", "none"},
      {"past midnight, into May", WatchLine("1930", "2000", "0300"), "1990-04-30T20:00-06:00",
       "1990-05-01T03:00-06:00", "none"},
      {"issued before midnight, starting after it", WatchLine("2330", "0015", "0600"), "1990-05-01T00:15-06:00",
       "1990-05-01T06:00-06:00", "none"},
      {"ended early after midnight", WatchLine("1930", "2000", "0300", "0100"), "1990-04-30T20:00-06:00",
       "1990-05-01T03:00-06:00", "1990-05-01T01:00-06:00"},
      {"ended early before midnight", WatchLine("1930", "2000", "0300", "2245"), "1990-04-30T20:00-06:00",
       "1990-05-01T03:00-06:00", "1990-04-30T22:45-06:00"},
      {"an early end of 0000 is none", WatchLine("1200", "1200", "1800", "0000"), "1990-04-30T12:00-06:00",
       "1990-04-30T18:00-06:00", "none"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const WatchFields w = DecodeWatch(c.line);
    EXPECT_EQ(IsoOf(w.start), c.start);
    EXPECT_EQ(IsoOf(w.end), c.end);
    EXPECT_EQ(IsoOf(w.earlyEnd), c.early);
  }
}

// The early end of 0100 replaces the scheduled 0300, so the watch still counts at 0100 and no
// longer at 0101.
TEST(DecodeWatch, InForceFromItsStartToItsEarlyOrScheduledEndBothIncluded) {
  const WatchFields w = DecodeWatch(WatchLine("1930", "2000", "0300", "0100"));
  EXPECT_EQ(w.typeName, "TORNADO");
  EXPECT_EQ(w.number, 123);
  EXPECT_EQ(w.forecaster, 7);
  EXPECT_EQ(IsoOf(w.issue), "1990-04-30T19:30-06:00");
  // Day 30 is taken as April and every other day as May. The result is dereferenced unchecked, so
  // pass only times that exist.
  const auto at = [](int day, float hhmm) { return *CstMinuteOf(1990, day == 30 ? 4 : 5, day, hhmm); };
  EXPECT_FALSE(w.InForceAt(at(30, 1959)));
  EXPECT_TRUE(w.InForceAt(at(30, 2000)));
  EXPECT_TRUE(w.InForceAt(at(1, 100)));
  EXPECT_FALSE(w.InForceAt(at(1, 101)));
  // Blank number and forecaster columns give empty values, not zeros.
  const WatchFields blank = DecodeWatch(WatchLine("1200", "1200", "1800", "    ", "    ", "  "));
  EXPECT_FALSE(blank.number);
  EXPECT_FALSE(blank.forecaster);
}

TEST(DecodeOutlookHeader, CategoriesRankAboveEachOtherAndIssueTimesFindTheirDate) {
  struct Case {
    const char* header;
    const char* category;
    // TSTM is lowest at 0 and HIGH highest at 5; a category that is not recognised gets -1, below
    // them all.
    int rank;
    const char* valid;
    const char* issue;
  };
  // The word at the end decides the category where there is one: code 6 stands with both ENH and
  // SLGT. Without a word the code is used, so 7 gives MDT, and 3 gives the text "RISK 3". The date
  // in the header is that of the valid time, and the issue date is worked out from it. Taking the
  // nearest day would fail: 1130 on 7 May is 5.5 hours after 0600, yet the issue belongs to 6 May,
  // 18.5 hours before. Only a small lateness, such as 1903 for 1900, keeps the same day.
  const Case kCases[] = {
      {" 6   1 14 05 06 0645 0700 ENH ", "ENH", 3, "2014-05-06T07:00-06:00", "2014-05-06T06:45-06:00"},
      {" 6   1 14 05 06 0645 0700 SLGT", "SLGT", 2, "2014-05-06T07:00-06:00", "2014-05-06T06:45-06:00"},
      {" 8   1 14 05 06 0645 0700 HIGH", "HIGH", 5, "2014-05-06T07:00-06:00", "2014-05-06T06:45-06:00"},
      {" 0   1 14 05 06 0645 0700 TSTM", "TSTM", 0, "2014-05-06T07:00-06:00", "2014-05-06T06:45-06:00"},
      {" 5   1 05 05 06 0645 0700 SEE ", "SEE", 1, "2005-05-06T07:00-06:00", "2005-05-06T06:45-06:00"},
      {" 7   2 14 05 07 1130 0600 MDT ", "MDT", 4, "2014-05-07T06:00-06:00", "2014-05-06T11:30-06:00"},
      // Issued a few minutes after its valid time, the evening outlook of the same day; the
      // early morning one before midnight, the day before.
      {" 0   1 17 05 21 1903 1900 TSTM", "TSTM", 0, "2017-05-21T19:00-06:00", "2017-05-21T19:03-06:00"},
      {" 2   1 17 05 21 2350 0600 SLGT", "SLGT", 2, "2017-05-21T06:00-06:00", "2017-05-20T23:50-06:00"},
      {" 7     90 05 20      1300", "MDT", 4, "1990-05-20T13:00-06:00", "none"},
      {" 3     90 05 20      1300", "RISK 3", -1, "1990-05-20T13:00-06:00", "none"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.header);
    const OutlookFields o = DecodeOutlookHeader(c.header);
    EXPECT_EQ(o.category, c.category);
    EXPECT_EQ(o.rank, c.rank);
    EXPECT_EQ(IsoOf(o.valid), c.valid);
    EXPECT_EQ(IsoOf(o.issue), c.issue);
  }
}

}  // namespace
}  // namespace sm::verification
