// SPDX-License-Identifier: MIT
// Watch records: fields by column, and the selection rules in their order.
#include "watches/watch_record.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "common/run_settings.hpp"
#include "watches/watch_fixtures.hpp"

namespace sm::watches {
namespace {

using test::Period;
using test::WatchFields;
using test::WatchLine;

// Checks how a watch line is split into fields and which records a run's settings select.
// ParseWatchRecord is tested on whole, cut and empty lines. The selection tests are tables handed
// to RunCases, which builds settings and a line for each case, parses the line and compares the
// answer of SelectWatchRecord with the expected one. Every selection case therefore passes through
// the parser as well, and a wrong column can show up as a wrong selection.
TEST(ParseWatchRecord, ReadsEveryFieldFromItsColumns) {
  // Each field gets a value of its own, so that a field read from its neighbour's columns would be
  // noticed.
  const WatchRecord r = ParseWatchRecord(WatchLine({.type = " 2", .year = "91", .month = "05", .day = "31",
                                                    .recordTime = "1930", .start = "2000", .end = "0300",
                                                    .forecaster = " 7", .lat1 = "3512", .lon1 = "09745",
                                                    .lat2 = "3630", .lon2 = "10102", .orientation = "1",
                                                    .halfWidth = " 65", .earlyEnd = "0145"}));
  EXPECT_EQ(r.typeCode, 2);
  // The year stays text because the selection compares it as text with the years of the period.
  EXPECT_EQ(r.yearText, "91");
  EXPECT_EQ(r.month, 5);
  EXPECT_EQ(r.day, 31);
  EXPECT_EQ(r.recordTime, 1930);
  EXPECT_EQ(r.startTime, 2000);
  // Times are plain numbers in hhmm form, so "0300" becomes 300 and a time after midnight is
  // smaller than one of the evening before.
  EXPECT_EQ(r.endTime, 300);
  EXPECT_EQ(r.forecaster, 7);
  EXPECT_EQ(r.lat1Text, "3512");
  EXPECT_EQ(r.lon1Text, "09745");
  EXPECT_EQ(r.lat2Text, "3630");
  EXPECT_EQ(r.lon2Text, "10102");
  EXPECT_EQ(r.orientationCode, 1);
  EXPECT_EQ(r.halfWidth, 65);
  EXPECT_EQ(r.earlyEndTime, 145);
}

TEST(ParseWatchRecord, AShortLineReadsItsMissingFieldsAsEmpty) {
  // The line ends within the day field, after its first character.
  const WatchRecord r = ParseWatchRecord(WatchLine({.day = "1"}).substr(0, 14));
  EXPECT_EQ(r.typeCode, 1);
  EXPECT_EQ(r.yearText, "90");
  EXPECT_EQ(r.month, 4);
  EXPECT_EQ(r.day, 1);
  EXPECT_EQ(r.recordTime, 0);
  EXPECT_EQ(r.lat1Text, "");
  EXPECT_EQ(r.halfWidth, 0);
  EXPECT_EQ(r.earlyEndTime, 0);
  const WatchRecord empty = ParseWatchRecord("");
  EXPECT_EQ(empty.yearText, "");
  EXPECT_EQ(empty.typeCode, 0);
}

// One selection case: the settings of a period (changed by an optional tweak), a record,
// and whether it is selected.
struct SelectionCase {
  const char* name;
  const char* begin;
  const char* end;
  // Fields a case does not name keep the defaults of the line builder, so a case lists just what
  // matters to it.
  WatchFields record;
  bool selected;
  // Left empty, the function tests false in RunCases and the settings of the period stand
  // unchanged.
  std::function<void(common::RunSettings&)> tweak = nullptr;
};

void RunCases(const std::vector<SelectionCase>& cases) {
  for (const SelectionCase& c : cases) {
    SCOPED_TRACE(c.name);
    common::RunSettings s = Period(c.begin, c.end);
    // The tweak comes after Period, which sets both watch types; in the other order Period would
    // undo a change of watchKinds.
    if (c.tweak) c.tweak(s);
    // EXPECT lets the remaining cases run after a failure, and the trace above names the case that
    // failed.
    EXPECT_EQ(SelectWatchRecord(ParseWatchRecord(WatchLine(c.record)), s), c.selected);
  }
}

// With this setting the start of the watch itself must fall inside the period; running into it is
// not enough.
const auto kWit = [](common::RunSettings& s) { s.issuedWatchesOnly = true; };

// A time past midnight belongs to the day after the record's day. The end day is checked against
// the last day of the period and the start day against the first, so a watch of the 9th that ends
// on the 10th is still too early when it started on the 9th.
TEST(SelectWatchRecord, DayRollOverPastMidnight) {
  // End 0300 is before 1930, so day 12 becomes 13, past 12, and day 11 becomes 12, which passes.
  // Start 0015 moves day 9 to 10, the begin day, unless kWit keeps it at 9.
  RunCases({
      // Record time 1930, start 2000, end 0300: the end lies on the next day, the start not.
      {"end day + 1: a watch of the 12th ending on the 13th is past the period", "041090 0000", "041290 2359",
       {.day = "12", .recordTime = "1930", .start = "2000", .end = "0300"}, false},
      {"the same watch on the 11th ends on the 12th", "041090 0000", "041290 2359",
       {.day = "11", .recordTime = "1930", .start = "2000", .end = "0300"}, true},
      {"start day stays: a watch of the 9th starting at 2000 is before the period", "041090 0000", "041290 2359",
       {.day = "09", .recordTime = "1930", .start = "2000", .end = "0300"}, false},
      {"start 0015: the start day is the 10th too", "041090 0000", "041290 2359",
       {.day = "09", .recordTime = "1930", .start = "0015", .end = "0300"}, true},
      {"start 0015 with WIT: the start day stays the 9th", "041090 0000", "041290 2359",
       {.day = "09", .recordTime = "1930", .start = "0015", .end = "0300"}, false, kWit},
      {"no carry into the month: day 31 + 1 is day 32, past an end day of 31", "053190 0000", "053190 2359",
       {.month = "05", .day = "31", .recordTime = "1930", .start = "2000", .end = "0300"}, false},
  });
}

// Both limit days belong to the period. The last case starts at 1600 on the 12th, before the end
// time of 1800, but its end day 13 alone rules it out.
TEST(SelectWatchRecord, AprilTenthToTwelfth) {
  RunCases({
      {"April 9", "041090 1200", "041290 1800", {.day = "09"}, false},
      {"April 10", "041090 1200", "041290 1800", {.day = "10"}, true},
      {"April 11", "041090 1200", "041290 1800", {.day = "11"}, true},
      {"April 12", "041090 1200", "041290 1800", {.day = "12"}, true},
      {"April 13", "041090 1200", "041290 1800", {.day = "13"}, false},
      {"April 12, ending after midnight (end day 13)", "041090 1200", "041290 1800",
       {.day = "12", .recordTime = "1500", .start = "1600", .end = "0100"}, false},
  });
}

// A non-zero early end takes the place of the scheduled end in the time comparison; "0000" and
// blanks both mean that there is none. With 1845, start 1800 and end 1845 are both less than 1900
// and the watch drops out; with 2000 it stays.
TEST(SelectWatchRecord, EarlyEndReplacesTheEndTime) {
  // Begin 04/10 1900: a watch of that day from 1800 runs into the period only while it lasts
  // past 1900.
  RunCases({
      {"scheduled end 2000", "041090 1900", "041290 1800", {.day = "10", .start = "1800", .end = "2000"}, true},
      {"early end 1845 ends it before the begin time", "041090 1900", "041290 1800",
       {.day = "10", .start = "1800", .end = "2000", .earlyEnd = "1845"}, false},
      {"early end 0000 leaves the end time", "041090 1900", "041290 1800",
       {.day = "10", .start = "1800", .end = "2000", .earlyEnd = "0000"}, true},
      {"blank early end leaves the end time", "041090 1900", "041290 1800",
       {.day = "10", .start = "1800", .end = "2000", .earlyEnd = "    "}, true},
      // The end day was found from the scheduled end (0300, past midnight) and stays 11
      // although the early end 2300 is on the 10th.
      {"the end day is not recomputed", "040990 0000", "041090 2359",
       {.day = "10", .recordTime = "1930", .start = "2000", .end = "0300", .earlyEnd = "2300"}, false},
  });
}

// On the begin day a watch is dropped when its start and end are both less than the begin time,
// and on the end day when it lies wholly after the end time. Days between skip both checks.
TEST(SelectWatchRecord, TimeOfDayOnTheBeginAndEndDays) {
  // For 1800-0100 the end, 100, is less than 1200 but the start is not, so the watch stays. On the
  // end day 1700 is not past 1800, so an end of 2100 does no harm.
  RunCases({
      {"0900-1100 lies before 1200", "041090 1200", "041290 1800",
       {.day = "10", .recordTime = "0800", .start = "0900", .end = "1100"}, false},
      {"0900-1300 runs into the period", "041090 1200", "041290 1800",
       {.day = "10", .recordTime = "0800", .start = "0900", .end = "1300"}, true},
      {"1800-0100 is accepted", "041090 1200", "041290 1800",
       {.day = "10", .recordTime = "1700", .start = "1800", .end = "0100"}, true},
      {"1930-0100 at begin time 2000: both times are less than 2000", "041090 2000", "041290 1800",
       {.day = "10", .recordTime = "1900", .start = "1930", .end = "0100"}, false},
      {"equal to the begin time passes", "041090 1200", "041290 1800",
       {.day = "10", .recordTime = "0800", .start = "0900", .end = "1200"}, true},
      {"1900-2100 on the end day lies after 1800", "041090 1200", "041290 1800",
       {.day = "12", .recordTime = "1800", .start = "1900", .end = "2100"}, false},
      {"1700-2100 on the end day runs into the period", "041090 1200", "041290 1800",
       {.day = "12", .recordTime = "1600", .start = "1700", .end = "2100"}, true},
      {"a day between has no time limit", "041090 1200", "041290 1800",
       {.day = "11", .recordTime = "0000", .start = "0100", .end = "0200"}, true},
  });
}

// Under kWit the hours of the period apply on every day, not just on its first and last. All cases
// lie on the 11th, between the limit days, and still 1100 and 1801 fail while 1200 and 1800 pass.
// The last case repeats 1100 without the setting and is selected, as a day between has no time
// limit then.
TEST(SelectWatchRecord, IssuedDuringThePeriodIncludesItsLimits) {
  RunCases({
      {"start 1100", "041090 1200", "041290 1800", {.day = "11", .recordTime = "1100", .start = "1100", .end = "2000"},
       false, kWit},
      {"start 1200", "041090 1200", "041290 1800", {.day = "11", .recordTime = "1200", .start = "1200", .end = "2000"},
       true, kWit},
      {"start 1800", "041090 1200", "041290 1800", {.day = "11", .recordTime = "1800", .start = "1800", .end = "2000"},
       true, kWit},
      {"start 1801", "041090 1200", "041290 1800", {.day = "11", .recordTime = "1801", .start = "1801", .end = "2000"},
       false, kWit},
      {"start 1100 without WIT", "041090 1200", "041290 1800",
       {.day = "11", .recordTime = "1100", .start = "1100", .end = "2000"}, true},
  });
}

// The forecaster is compared as a number, so "07" and " 7" are the same one, while a blank field
// does not match 7. The last case leaves the setting alone, and any number passes.
TEST(SelectWatchRecord, ForecasterNumber) {
  const auto fcstr7 = [](common::RunSettings& s) { s.forecasterNumber = 7; };
  RunCases({
      {"07", "041090 1200", "041290 1800", {.forecaster = "07"}, true, fcstr7},
      {"blank and 7", "041090 1200", "041290 1800", {.forecaster = " 7"}, true, fcstr7},
      {"17", "041090 1200", "041290 1800", {.forecaster = "17"}, false, fcstr7},
      {"blank", "041090 1200", "041290 1800", {.forecaster = "  "}, false, fcstr7},
      {"no FCSTR=: any forecaster", "041090 1200", "041290 1800", {.forecaster = "23"}, true},
  });
}

// Without a repeating window the begin month counts only in records of the begin year and the end
// month only in those of the end year. Day limits in turn count only in the limit months, which is
// why 1 May passes although 1 is less than 10. A record of year 85 meets no limit here; keeping to
// the years of the period is left to the choice of files in the watch pass.
TEST(SelectWatchRecord, MonthLimitsAndTheRepeatingWindows) {
  // Applies the month window in every year: July of 85 fails against April to June, May passes.
  const auto ignMo = [](common::RunSettings& s) { s.ignoreMonth = true; };
  // Applies the day window in every month, using the end day after the roll-over: a watch of 12
  // May that ends at 0300 counts as ending on the 13th, past 12.
  const auto ignDy = [](common::RunSettings& s) { s.ignoreDay = true; };
  // Applies the time window on every day: on 20 May 0900-1100 lies before 1200 and 1900-2100 after
  // 1800, while 1000-1300 reaches into the window.
  const auto ignTm = [](common::RunSettings& s) { s.ignoreTime = true; };
  RunCases({
      {"one year: March is before April", "041090 1200", "061290 1800", {.month = "03"}, false},
      {"one year: July is after June", "041090 1200", "061290 1800", {.month = "07"}, false},
      {"one year: May", "041090 1200", "061290 1800", {.month = "05", .day = "01"}, true},
      {"three years: any month of the middle year", "061589 1200", "061591 1200",
       {.year = "90", .month = "01", .day = "01", .recordTime = "0000", .start = "0000", .end = "0100"}, true},
      {"three years: before the begin month of the begin year", "061589 1200", "061591 1200",
       {.year = "89", .month = "05"}, false},
      {"three years: after the end month of the end year", "061589 1200", "061591 1200",
       {.year = "91", .month = "07"}, false},
      {"a year outside the period has no limit of its own", "041090 1200", "041290 1800", {.year = "85", .month = "12"},
       true},
      {"the year is compared as text: '9 ' is not '90'", "041090 1200", "041290 1800",
       {.year = "9 ", .month = "03"}, true},
      {"IGN=MO: the month window applies in every year", "041090 1200", "061290 1800", {.year = "85", .month = "07"},
       false, ignMo},
      {"IGN=MO: a month inside the window", "041090 1200", "061290 1800", {.year = "85", .month = "05"}, true, ignMo},
      {"IGN=DY: the day window in every month", "041090 1200", "061290 1800", {.month = "05", .day = "09"}, false,
       ignDy},
      {"IGN=DY: the end day is the rolled-over one", "041090 1200", "061290 1800",
       {.month = "05", .day = "12", .recordTime = "1930", .start = "2000", .end = "0300"}, false, ignDy},
      {"IGN=DY: a day inside the window", "041090 1200", "061290 1800", {.month = "05", .day = "11"}, true, ignDy},
      {"IGN=TM: before the begin time on any day", "041090 1200", "061290 1800",
       {.month = "05", .day = "20", .recordTime = "0800", .start = "0900", .end = "1100"}, false, ignTm},
      {"IGN=TM: after the end time on any day", "041090 1200", "061290 1800",
       {.month = "05", .day = "20", .recordTime = "1900", .start = "1900", .end = "2100"}, false, ignTm},
      {"IGN=TM: overlapping the window", "041090 1200", "061290 1800",
       {.month = "05", .day = "20", .recordTime = "1000", .start = "1000", .end = "1300"}, true, ignTm},
  });
}

// Code 1 is a tornado watch and code 2 a severe thunderstorm watch. With one type wanted the code
// must match it, but with both wanted even code 5 passes, so Both means no check of the type.
TEST(SelectWatchRecord, WatchType) {
  using common::WatchKinds;
  // The inner function captures k by value, because it is called from RunCases after the parameter
  // of the outer one is gone.
  const auto kinds = [](WatchKinds k) { return [k](common::RunSettings& s) { s.watchKinds = k; }; };
  RunCases({
      {"WT keeps tornado watches", "041090 1200", "041290 1800", {.type = " 1"}, true, kinds(WatchKinds::Tornado)},
      {"WT drops severe thunderstorm watches", "041090 1200", "041290 1800", {.type = " 2"}, false, kinds(WatchKinds::Tornado)},
      {"WS keeps severe thunderstorm watches", "041090 1200", "041290 1800", {.type = " 2"}, true, kinds(WatchKinds::SevereThunderstorm)},
      {"WS drops tornado watches", "041090 1200", "041290 1800", {.type = " 1"}, false, kinds(WatchKinds::SevereThunderstorm)},
      {"WT and WS keep any code", "041090 1200", "041290 1800", {.type = " 5"}, true, kinds(WatchKinds::Both)},
      {"WS drops an unknown code", "041090 1200", "041290 1800", {.type = " 5"}, false, kinds(WatchKinds::SevereThunderstorm)},
  });
}

}  // namespace
}  // namespace sm::watches
