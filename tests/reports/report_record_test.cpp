// SPDX-License-Identifier: MIT
// The fields of a report record, read by their columns.
#include "reports/report_record.hpp"

#include <gtest/gtest.h>

#include <string>

#include "common/numbers.hpp"
#include "reports/report_fixtures.hpp"
#include "reports/report_selection.hpp"

namespace sm::reports {
namespace {

using test::RecordFields;
using test::RecordText;

// Gives each field a value unlike its default, so a field read from the wrong columns is noticed.
TEST(ParseReportRecord, EveryFieldFromItsColumns) {
  RecordFields f;
  f.year = "05";
  // A leading blank is skipped: " 8" reads as 8.
  f.state = " 8";
  f.month = "11";
  f.day = "07";
  f.time = "0845";
  f.kind = "1";
  f.startLat = "3912";
  f.startLon = "10455";
  f.endLat = "3930";
  f.endLon = "10430";
  f.fatalities = " 12";
  f.injuries = "104";
  f.damage = "6";
  // The slots are "031", "  5", three blanks and "7 9". Blanks inside a number are passed over, so
  // the last slot reads as 79, and the blank slot reads as 0.
  f.counties = "031  5   7 9";
  f.fScale = "4";
  f.magnitude = "   ";
  const ReportRecord r = ParseReportRecord(RecordText(f));
  EXPECT_EQ(r.yearText, "05");
  EXPECT_EQ(r.yearNumber, 5);
  EXPECT_EQ(r.stateNumber, 8);
  EXPECT_EQ(r.monthText, "11");
  EXPECT_EQ(r.monthNumber, 11);
  EXPECT_EQ(r.dayText, "07");
  EXPECT_EQ(r.dayNumber, 7);
  EXPECT_EQ(r.timeHhmm, 845);
  EXPECT_EQ(r.kind, 1);
  EXPECT_EQ(r.startLatitude, 3912);
  EXPECT_EQ(r.startLongitude, 10455);
  EXPECT_EQ(r.endLatitude, 3930);
  EXPECT_EQ(r.endLongitude, 10430);
  EXPECT_EQ(r.fatalities, 12);
  EXPECT_EQ(r.injuries, 104);
  EXPECT_EQ(r.damageClass, 6);
  EXPECT_EQ(r.countyNumbers, (std::array<float, 4>{31, 5, 0, 79}));
  EXPECT_EQ(r.fScale, 4);
  // The record also gives back its 80 bytes unchanged.
  EXPECT_EQ(r.Text(), RecordText(f));
}

// Each case is read both from the parsed record and from the raw text, and the two ways must
// agree.
TEST(ParseReportRecord, TheUnratedStateAndTheWholeInjuryCount) {
  struct Case {
    const char* what;
    std::string_view kind, fScale, injuries, columns48to51;
    bool unrated;
    float injuryCount;
  };
  // Records without the additions (columns 48-51 blank, a rating 0-5) read exactly as they
  // always did: the injury count is columns 56-58, and every tornado has its F-scale.
  const Case kCases[] = {
      {"F0", "1", "0", "  0", "    ", false, 0},         {"F5", "1", "5", "583", "    ", false, 583},
      {"a blank F-scale reads F0", "1", " ", " 12", "    ", false, 12},
      {"999 without a whole count", "1", "4", "999", "    ", false, 999},
      {"hail with 9 in column 75", "6", "9", "  1", "    ", false, 1},
      {"F-scale 9: unrated", "1", "9", "  3", "    ", true, 3},
      {"kind 4 with 9", "4", "9", "  0", "    ", true, 0},
      {"the whole count beside the cap", "1", "5", "999", "1150", false, 1150},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    RecordFields f;
    f.kind = c.kind;
    f.fScale = c.fScale;
    f.injuries = c.injuries;
    // Six blanks fill columns 42 to 47, so the four characters land in 48 to 51. The string has
    // its own variable because f.tag is only a view, which must stay valid until RecordText has
    // copied it.
    const std::string tag = "      " + std::string(c.columns48to51);  // columns 42-51
    f.tag = tag;
    const std::string text = RecordText(f);
    const ReportRecord r = ParseReportRecord(text);
    EXPECT_EQ(r.IsUnrated(), c.unrated);
    EXPECT_EQ(IsUnratedTornado(text), c.unrated);
    EXPECT_EQ(r.injuryCount, c.injuryCount);
    EXPECT_EQ(TrueInjuries(text), c.injuryCount);
    // With 999 in the three columns and 1150 beside them, injuries stays 999 while injuryCount is
    // 1150.
    EXPECT_EQ(r.injuries, common::ParseNumber(c.injuries));  // the three columns as they stand
  }
}

TEST(ParseReportRecord, NonNumericFieldsCountAsZero) {
  RecordFields f;
  f.month = "AB";
  // One wrong character spoils the whole field: the result is 0, not 123.
  f.time = "x123";
  f.fatalities = "---";
  const ReportRecord r = ParseReportRecord(RecordText(f));
  // The text keeps the characters even where the number falls back to 0.
  EXPECT_EQ(r.monthText, "AB");
  EXPECT_EQ(r.monthNumber, 0);
  EXPECT_EQ(r.timeHhmm, 0);
  EXPECT_EQ(r.fatalities, 0);
}

// The same columns are filled for each kind, so the kind alone decides which of them count.
TEST(ReportRecord, MagnitudeAndEndPointByKind) {
  struct Case {
    std::string_view kind;
    float magnitude;
    bool endPoint;
  };
  // Kinds 4 and 5 take their F-scale and end point from their own record, as kind 1 does.
  const Case cases[] = {{"1", 3, true},  {"4", 3, true},  {"5", 3, true}, {"6", 175, false},
                        {"7", 175, false}, {"2", 0, false}, {"9", 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    RecordFields f;  // F3, columns 77-79 "175", track to 35 45 N 97 00 W
    f.kind = c.kind;
    f.magnitude = "175";
    const ReportRecord r = ParseReportRecord(RecordText(f));
    // Kinds 1, 4 and 5 take the F-scale, 3 here; 6 and 7 take columns 77 to 79; other kinds get 0.
    EXPECT_EQ(r.Magnitude(), c.magnitude);
    const ReportPosition p = PositionOf(r);
    // The last two digits are minutes: 3530 is 35 + 30/60 = 35.5 degrees.
    EXPECT_FLOAT_EQ(p.startLatitude, 35.5f);
    EXPECT_FLOAT_EQ(p.startLongitude, 97.5f);
    if (c.endPoint) {
      EXPECT_FLOAT_EQ(p.endLatitude, 35.75f);
      EXPECT_FLOAT_EQ(p.endLongitude, 97.0f);
    } else {
      // The end columns do hold a position here, but for these kinds it is ignored and both values
      // are 0.
      EXPECT_EQ(p.endLatitude, 0);
      EXPECT_EQ(p.endLongitude, 0);
    }
  }
}

}  // namespace
}  // namespace sm::reports
