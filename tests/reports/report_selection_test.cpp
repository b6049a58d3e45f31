// SPDX-License-Identifier: MIT
// Report selection: the period rules with their IGN= windows, the class limits, frame and radius.
#include "reports/report_selection.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "common/degrees.hpp"
#include "common/run_settings.hpp"
#include "platform/screen.hpp"
#include "reports/report_fixtures.hpp"
#include "support/test_support.hpp"

namespace sm::reports {
namespace {

using test::Period;
using test::RecordFields;
using test::RecordText;

// Checks which reports a ReportSelection lets through, and what it hands on to the plotting.
// Records are written as fields, laid out as text and parsed, so the column layout takes part in
// each test that uses one. The tests go from the period rules, which need the record alone,
// through the limits, which also take a position and numbers from the caller, to SelectReport,
// which works both out from the record. The last ones check the radius ring pixel by pixel and
// compare selection through a PositionMemo with direct selection.
ReportRecord Record(const RecordFields& f) { return ParseReportRecord(RecordText(f)); }

// Fields other than the date and time keep their defaults, a tornado in state 40, so in the period
// cases nothing else varies.
RecordFields At(std::string_view yy, std::string_view mm, std::string_view dd, std::string_view hhmm) {
  RecordFields f;
  f.year = yy;
  f.month = mm;
  f.day = dd;
  f.time = hhmm;
  return f;
}

TEST(PassesPeriodRules, DatesTimesAndTheIgnWindows) {
  // A period, the rules to ignore and one record to judge against them.
  struct Case {
    const char* what;
    const char* begin;
    const char* end;
    const char* ign;  // letters: Y, M, D, T
    RecordFields record;
    bool passes;
  };
  // Begin and end times count on their own days: 0000 on 05/21 passes in a period that starts at
  // 1200 on 05/20 and ends on 05/22. Under T both times apply to every day, and a begin of 2300
  // with an end of 0100 lets nothing through, since no time is both at or after 2300 and at or
  // before 0100. The window does not wrap round midnight.
  const Case cases[] = {
      {"begin time exactly", "052090 1200", "052190 0600", "", At("90", "05", "20", "1200"), true},
      {"end time exactly", "052090 1200", "052190 0600", "", At("90", "05", "21", "0600"), true},
      {"a minute early", "052090 1200", "052190 0600", "", At("90", "05", "20", "1159"), false},
      {"a minute late", "052090 1200", "052190 0600", "", At("90", "05", "21", "0601"), false},
      {"any time between the days", "052090 1200", "052290 0600", "", At("90", "05", "21", "0000"), true},
      {"day before", "052090 1200", "052190 0600", "", At("90", "05", "19", "2300"), false},
      {"month before", "052090 1200", "052190 0600", "", At("90", "04", "25", "1300"), false},
      {"year after", "052090 1200", "052190 0600", "", At("91", "05", "20", "1300"), false},
      {"year before", "052090 1200", "052190 0600", "", At("89", "05", "20", "1300"), false},
      // IGN=TM: between the two times of any day.
      {"TM inside", "050190 1200", "053190 1500", "T", At("90", "05", "15", "1300"), true},
      {"TM after", "050190 1200", "053190 1500", "T", At("90", "05", "15", "1600"), false},
      {"TM before", "050190 1200", "053190 1500", "T", At("90", "05", "15", "1100"), false},
      {"TM begin later than end, late", "050190 2300", "053190 0100", "T", At("90", "05", "15", "2330"), false},
      {"TM begin later than end, early", "050190 2300", "053190 0100", "T", At("90", "05", "15", "0030"), false},
      {"TM begin later than end, midday", "050190 2300", "053190 0100", "T", At("90", "05", "15", "1200"), false},
      // IGN=DY: between the two days of any month.
      {"DY inside", "010590 0000", "031090 2359", "D", At("90", "02", "07", "1200"), true},
      {"DY after", "010590 0000", "031090 2359", "D", At("90", "02", "20", "1200"), false},
      {"DY before", "010590 0000", "031090 2359", "D", At("90", "02", "03", "1200"), false},
      // IGN=MO: between the two months of any year.
      {"MO inside", "040188 0000", "063092 2359", "M", At("90", "05", "15", "1200"), true},
      {"MO after", "040188 0000", "063092 2359", "M", At("90", "08", "01", "1200"), false},
      {"MO before", "040188 0000", "063092 2359", "M", At("91", "03", "31", "1200"), false},
      // IGN=YR drops the year test; the other rules apply only on the begin and end years' texts.
      {"YR earlier year", "050190 0000", "053190 2359", "Y", At("85", "05", "15", "1200"), true},
      {"YR other year, other month", "050190 0000", "053190 2359", "Y", At("85", "07", "01", "1200"), true},
      {"YR and MO", "050190 0000", "053190 2359", "YM", At("85", "07", "01", "1200"), false},
      {"YR, MO, DY, TM: every year's window", "051590 1200", "052090 1800", "YMDT", At("75", "05", "17", "1300"),
       true},
      {"YR, MO, DY, TM: outside the times", "051590 1200", "052090 1800", "YMDT", At("75", "05", "17", "1900"),
       false},
      // The century window: years compare as full years.
      {"end of 1999", "123199 0000", "010100 2359", "", At("99", "12", "31", "1200"), true},
      {"start of 2000", "123199 0000", "010100 2359", "", At("00", "01", "01", "1200"), true},
      {"day before in 1999", "123199 0000", "010100 2359", "", At("99", "12", "30", "1200"), false},
      {"day after in 2000", "123199 0000", "010100 2359", "", At("00", "01", "02", "1200"), false},
      {"1998", "123199 0000", "010100 2359", "", At("98", "12", "31", "1200"), false},
      {"2010 inside 2009-2011", "112009 0000", "021011 2359", "", At("10", "06", "15", "1200"), true},
      {"1995 outside 2009-2011", "112009 0000", "021011 2359", "", At("95", "06", "15", "1200"), false},
      {"2049 outside 2009-2011", "112009 0000", "021011 2359", "", At("49", "06", "15", "1200"), false},
      {"end before begin", "123100 0000", "010199 2359", "", At("00", "12", "31", "1200"), false},
      {"end before begin, 1999", "123100 0000", "010199 2359", "", At("99", "01", "01", "1200"), false},
  };
  const map::Projection projection = test::TestProjection();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    common::RunSettings s = Period(c.begin, c.end);
    const std::string ign = c.ign;
    // The letters are independent of each other, so "YM" ignores the year and the month while the
    // day and time rules keep their usual form.
    if (ign.find('Y') != std::string::npos) s.ignoreYear = true;
    if (ign.find('M') != std::string::npos) s.ignoreMonth = true;
    if (ign.find('D') != std::string::npos) s.ignoreDay = true;
    if (ign.find('T') != std::string::npos) s.ignoreTime = true;
    // Built once the settings of the case are complete. The last argument is the radius limit in
    // the projection's range units, and it is 0 wherever no radius is set.
    const ReportSelection selection(s, projection, 0);
    EXPECT_EQ(selection.PassesPeriodRules(Record(c.record)), c.passes);
  }
}

TEST(PassesPeriodRules, StateAndTheFourCountySlots) {
  // The two filters and the record's state and county columns. The counties text is twelve
  // characters, three for each slot.
  struct Case {
    std::optional<float> state, county;
    std::string_view recordState, counties;
    bool passes;
  };
  // An empty optional means that the filter is off. It is different from 0, which is a county
  // number that a record can match.
  constexpr std::nullopt_t kAny = std::nullopt;
  // A county matches if any of the four slots holds it, so 109 is found in "001002003109". County
  // 0 is found in "001002      " through its blank slots but not in "001002003004", where all four
  // are filled. State and county must both agree when both are set.
  const Case cases[] = {
      {40, kAny, "40", "109         ", true},
      {40, kAny, "20", "109         ", false},
      {kAny, 109, "20", "109         ", true},
      {kAny, 109, "20", "001002003109", true},   // the fourth slot
      {kAny, 109, "20", "001109      ", true},   // the second slot
      {kAny, 109, "20", "001002003004", false},
      {kAny, 0, "20", "001002      ", true},     // a blank slot is county 0
      {kAny, 0, "20", "001002003004", false},
      {40, 109, "20", "109         ", false},  // both filters apply
      {kAny, kAny, "20", "001002003004", true},
  };
  const map::Projection projection = test::TestProjection();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.counties) + " state " + std::string(c.recordState));
    // The default record is dated 05/20/90 at 1300, inside this period, so the filters alone
    // decide.
    common::RunSettings s = Period("052090 1200", "052190 1200");
    s.stateFilter = c.state;
    s.countyFilter = c.county;
    RecordFields f;
    f.state = c.recordState;
    f.counties = c.counties;
    const ReportSelection selection(s, projection, 0);
    EXPECT_EQ(selection.PassesPeriodRules(Record(f)), c.passes);
  }
}

/// Degrees of the point that the projection puts at screen position (sx, sy).
ReportPosition AtScreen(const map::Projection& p, float sx, float sy, float ex = 0, float ey = 0, bool track = false) {
  ReportPosition pos;
  float x = 0, y = 0;
  // Runs the projection backwards, from screen to map to degrees. PassesLimits goes the other way
  // and should land on the same pixel again, apart from float rounding.
  p.ScreenToMap(sx, sy, x, y);
  p.MapToLatLon(x, y, pos.startLatitude, pos.startLongitude);
  // Without a track the end fields stay as ReportPosition initialises them, and the ends passed in
  // are ignored.
  if (track) {
    p.ScreenToMap(ex, ey, x, y);
    p.MapToLatLon(x, y, pos.endLatitude, pos.endLongitude);
  }
  return pos;
}

TEST(PassesLimits, ClassRangesColoursAndPlotKinds) {
  // The numbers to judge, the change made to the default settings, and the expected outcome.
  // Colour and plot kind are 0 in the rejected cases, where they are not compared.
  struct Case {
    const char* what;
    std::string_view kind;
    float magnitude, fatalities, injuries, damage;
    // A plain function pointer, so the lambdas in the table must not capture anything.
    void (*limits)(common::RunSettings&);
    bool passes;
    int colour, plotKind;
  };
  auto none = [](common::RunSettings&) {};
  // Limits are inclusive: hail of 75 passes a lower limit of 75 and fails one of 76. Within a
  // class the ranges are alternatives. With the tornado lower limit at 999 a report of magnitude 4
  // fails on its magnitude, but two killed meet a fatality limit of 1 and let it in. With the
  // default magnitude range a tornado without any killed passes already, so the same fatality
  // limit changes nothing.
  const Case cases[] = {
      {"tornado", "1", 3, 0, 0, 4, none, true, 12, 1},
      {"kind 4", "4", 0, 0, 0, 0, none, true, 12, 1},
      {"kind 5", "5", 0, 0, 0, 0, none, true, 12, 1},
      {"hail", "6", 175, 0, 0, 0, none, true, 2, 6},
      {"wind", "7", 0, 0, 0, 0, none, true, 9, 7},
      {"kind 2 never", "2", 0, 0, 0, 0, none, false, 0, 0},
      {"kind 3 never", "3", 0, 0, 0, 0, none, false, 0, 0},
      {"kind 0 never", "0", 0, 0, 0, 0, none, false, 0, 0},
      {"kind 2 even with every range open", "2", 0, 0, 0, 0,
       [](common::RunSettings& s) { s.fatalitiesLowerTornado = s.fatalitiesLowerHail = s.fatalitiesLowerWind = 0; },
       false, 0, 0},
      {"hail 075, AL=075", "6", 75, 0, 0, 0, [](common::RunSettings& s) { s.hailLower = 75; }, true, 2, 6},
      {"hail 075, AL=076", "6", 75, 0, 0, 0, [](common::RunSettings& s) { s.hailLower = 76; }, false, 0, 0},
      {"hail 100, AU=100", "6", 100, 0, 0, 0, [](common::RunSettings& s) { s.hailUpper = 100; }, true, 2, 6},
      {"hail 101, AU=100", "6", 101, 0, 0, 0, [](common::RunSettings& s) { s.hailUpper = 100; }, false, 0, 0},
      {"F2 under TL=3", "1", 2, 0, 0, 0, [](common::RunSettings& s) { s.tornadoLower = 3; }, false, 0, 0},
      {"F3 over TU=2", "1", 3, 0, 0, 0, [](common::RunSettings& s) { s.tornadoUpper = 2; }, false, 0, 0},
      {"wind 50 under WL=51", "7", 50, 0, 0, 0, [](common::RunSettings& s) { s.windLower = 51; }, false, 0, 0},
      {"KLT=1 with default limits adds nothing", "1", 0, 0, 0, 0,
       [](common::RunSettings& s) { s.fatalitiesLowerTornado = 1; }, true, 12, 1},
      {"TL=999 KLT=1, no fatality", "1", 4, 0, 0, 0,
       [](common::RunSettings& s) { s.tornadoLower = 999; s.fatalitiesLowerTornado = 1; }, false, 0, 0},
      {"TL=999 KLT=1, two killed", "1", 4, 2, 0, 0,
       [](common::RunSettings& s) { s.tornadoLower = 999; s.fatalitiesLowerTornado = 1; }, true, 12, 1},
      {"WL=999 JLW=5, 5 injured", "7", 60, 0, 5, 0,
       [](common::RunSettings& s) { s.windLower = 999; s.injuriesLowerWind = 5; }, true, 9, 7},
      {"WL=999 JLW=5, 4 injured", "7", 60, 0, 4, 0,
       [](common::RunSettings& s) { s.windLower = 999; s.injuriesLowerWind = 5; }, false, 0, 0},
      {"AL=999 DLA=3 DUA=4, class 3", "6", 100, 0, 0, 3,
       [](common::RunSettings& s) { s.hailLower = 999; s.damageLowerHail = 3; s.damageUpperHail = 4; }, true, 2, 6},
      {"AL=999 DLA=3 DUA=4, class 5", "6", 100, 0, 0, 5,
       [](common::RunSettings& s) { s.hailLower = 999; s.damageLowerHail = 3; s.damageUpperHail = 4; }, false, 0, 0},
      {"hail limits leave tornadoes alone", "1", 3, 0, 0, 0,
       [](common::RunSettings& s) { s.hailLower = 999; }, true, 12, 1},
  };
  const map::Projection projection = test::TestProjection();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    common::RunSettings s = Period("052090 1200", "052190 1200");
    // Applied on top of the defaults, so a case states only the limits it is about.
    c.limits(s);
    RecordFields f;
    f.kind = c.kind;
    const ReportSelection selection(s, projection, 0);
    PlotValues values;
    // The record supplies just the kind here. Magnitude, casualties and damage come in as
    // arguments, and the position (300, 200) is well inside the frame, so the limits decide.
    const bool passes = selection.PassesLimits(Record(f), AtScreen(projection, 300, 200), c.magnitude, c.fatalities,
                                               c.injuries, c.damage, values);
    EXPECT_EQ(passes, c.passes);
    // The values are read only after a pass, so nothing is demanded of them for a rejected report.
    if (passes) {
      EXPECT_EQ(values.colour, c.colour);
      EXPECT_EQ(values.plotKind, c.plotKind);
      EXPECT_EQ(values.magnitude, c.magnitude);
      // The position went from pixels to degrees and back in float, so it is compared within a
      // hundredth of a pixel and not exactly.
      EXPECT_NEAR(values.start.x, 300, 0.01);
      EXPECT_NEAR(values.start.y, 200, 0.01);
    }
  }
}

TEST(PassesLimits, MapFrameForPointsAndBothEndsOfTracks) {
  // Start and end are screen positions. The end counts only if the case is marked as a track.
  struct Case {
    const char* what;
    std::string_view kind;
    float sx, sy, ex, ey;
    bool track, passes;
  };
  // The places lie half a pixel or more away from the frame's edges, so rounding on the way
  // through degrees cannot tip a case over. A tornado track needs both ends inside, and an end at
  // x 650 rejects it. Hail with the same end passes, because its end is not looked at.
  const Case cases[] = {
      {"point inside", "1", 1.5f, 463.5f, 0, 0, false, true},
      {"point left of the frame", "1", 0.5f, 200, 0, 0, false, false},
      {"point right of the frame", "1", 638.5f, 200, 0, 0, false, false},
      {"point above the frame", "6", 300, 0.5f, 0, 0, false, false},
      {"point below the frame", "7", 300, 464.5f, 0, 0, false, false},
      {"track inside", "1", 300, 200, 320, 210, true, true},
      {"track whose end is outside", "1", 300, 200, 650, 210, true, false},
      {"track whose start is outside", "5", 300, 470, 300, 200, true, false},
      {"hail never looks at the end point", "6", 300, 200, 650, 210, true, true},
  };
  const map::Projection projection = test::TestProjection();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    common::RunSettings s = Period("052090 1200", "052190 1200");
    RecordFields f;
    f.kind = c.kind;
    const ReportSelection selection(s, projection, 0);
    PlotValues values;
    const ReportPosition pos = AtScreen(projection, c.sx, c.sy, c.ex, c.ey, c.track);
    // The zero magnitude is inside the default range of these classes, which leaves the frame as
    // the deciding test.
    EXPECT_EQ(selection.PassesLimits(Record(f), pos, 0, 0, 0, 0, values), c.passes);
  }
}

TEST(PassesLimits, PositionThatCannotBePlacedIsOutsideTheFrame) {
  const map::Projection projection = test::TestProjection();
  const common::RunSettings s = Period("052090 1200", "052190 1200");
  const ReportSelection selection(s, projection, 0);
  ReportPosition pos;
  // Comparisons with a NaN are false, so a test that asks whether a place is beyond an edge would
  // never say yes. The report has to be rejected all the same.
  pos.startLatitude = std::nanf("");
  pos.startLongitude = 97.5f;
  PlotValues values;
  RecordFields f = test::Hail("100");
  EXPECT_FALSE(selection.PassesLimits(Record(f), pos, 100, 0, 0, 0, values));
}

TEST(PassesLimits, TrackWithoutEndPointIsASinglePoint) {
  const map::Projection projection = test::TestProjection();
  const common::RunSettings s = Period("052090 1200", "052190 1200");
  const ReportSelection selection(s, projection, 0);
  // One zero coordinate is enough to mean that there is no end point, even if the other one is
  // valid.
  for (bool zeroLatitude : {true, false}) {
    ReportPosition pos = AtScreen(projection, 300, 200, 320, 210, true);
    (zeroLatitude ? pos.endLatitude : pos.endLongitude) = 0;
    PlotValues values;
    ASSERT_TRUE(selection.PassesLimits(Record(RecordFields{}), pos, 3, 0, 0, 0, values));
    // Exact equality is needed here, because the plotting takes a tornado whose end equals its
    // start as a point and draws the triangle.
    EXPECT_EQ(values.end, values.start);
  }
  // A record with blanks (or zeros) in its end columns has no end point either.
  RecordFields f;
  // Only the latitude is zeroed, and the default longitude 09700 stays. SelectReport has to reach
  // the same result from the text columns as PassesLimits did from degrees.
  f.endLat = "0000";
  PlotValues values;
  ASSERT_TRUE(selection.SelectReport(Record(f), values));
  EXPECT_EQ(values.end, values.start);
}

/// Degrees of the point at the given distance (RangeAndBearing's units) due south of the
/// map centre, found by halving an interval of the map plane.
ReportPosition AtDistance(const map::Projection& p, float distance) {
  // The wanted distance must lie between 0 and 10 map units from the centre, and distance must
  // grow along the way. For a longer distance the search would just run up against the upper
  // bound.
  float low = 0, high = 10;
  // Sixty halvings are more than a float can resolve, so the interval ends as narrow as the type
  // allows.
  for (int i = 0; i < 60; ++i) {
    const float mid = (low + high) / 2;
    float bearing = 0, d = 0;
    // Only the distance is used. The bearing is an output that the call requires.
    p.RangeAndBearing(p.state.CentreX, p.state.CentreY, p.state.CentreX, p.state.CentreY + mid, bearing, d);
    (d < distance ? low : high) = mid;
  }
  ReportPosition pos;
  // The low end is returned because the distance measured there stayed below the wanted one, so
  // the point never starts out beyond it.
  p.MapToLatLon(p.state.CentreX, p.state.CentreY + low, pos.startLatitude, pos.startLongitude);
  return pos;
}

TEST(PassesLimits, RadiusTakesTheNearerEndOfATrack) {
  constexpr float kUnitsPerMile = 2.116f;
  const map::Projection projection = test::TestProjection();
  common::RunSettings s = Period("052090 1200", "052190 1200");
  // The radius is given twice, in miles in the settings and as a converted limit to the
  // constructor. For 50 miles the limit is 50 x 2.116 = 105.8 units.
  s.radiusMiles = 50;
  const ReportSelection selection(s, projection, *s.radiusMiles * kUnitsPerMile);
  // Both ends lie due south of the centre at the given miles. An end of 0 miles is not placed at
  // the centre but leaves the report without an end point.
  auto track = [&](float startMiles, float endMiles) {
    ReportPosition pos = AtDistance(projection, startMiles * kUnitsPerMile);
    if (endMiles > 0) {
      const ReportPosition end = AtDistance(projection, endMiles * kUnitsPerMile);
      pos.endLatitude = end.startLatitude;
      pos.endLongitude = end.startLongitude;
    }
    return pos;
  };
  struct Case {
    std::string_view kind;
    float startMiles, endMiles;
    bool passes;
  };
  // A track from 60 to 40 miles passes in either direction, because its nearer end is inside the
  // 50. From 60 to 55 both ends are outside and it fails. Hail and wind are judged by their single
  // position.
  const Case cases[] = {
      {"1", 60, 40, true}, {"1", 40, 60, true}, {"1", 60, 55, false}, {"1", 60, 0, false},
      {"1", 40, 0, true},  {"6", 40, 0, true},  {"7", 60, 0, false},  {"6", 49.9f, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.startMiles) + " " + std::to_string(c.endMiles));
    RecordFields f;
    f.kind = c.kind;
    PlotValues values;
    EXPECT_EQ(selection.PassesLimits(Record(f), track(c.startMiles, c.endMiles), 0, 0, 0, 0, values), c.passes);
  }
}

// The expected values are worked out with the same projection calls that the selection is meant to
// use, starting from the packed texts of the record.
TEST(SelectReport, ConvertsThePackedPositionsOfTheRecord) {
  const map::Projection projection = test::TestProjection();
  const common::RunSettings s = Period("052090 1200", "052190 1200");
  const ReportSelection selection(s, projection, 0);
  RecordFields f;  // 35 30 N 97 30 W to 35 45 N 97 00 W
  PlotValues values;
  ASSERT_TRUE(selection.SelectReport(Record(f), values));
  float x = 0, y = 0, sx = 0, sy = 0;
  // Packed degrees and minutes are converted first, so 3530 is 35.5 degrees. The steps then go
  // from degrees to map and from map to screen.
  projection.LatLonToMap(common::DdmmToDegrees("3530"), common::DdmmToDegrees("09730"), x, y);
  projection.MapToScreen(x, y, sx, sy);
  // Compared exactly, so the selection has to take the same float steps in the same order. This
  // must come before the variables are reused for the end point.
  EXPECT_EQ(values.mapStart, (scene::Point{x, y}));
  EXPECT_EQ(values.start, (scene::Point{sx, sy}));
  projection.LatLonToMap(common::DdmmToDegrees("3545"), common::DdmmToDegrees("09700"), x, y);
  projection.MapToScreen(x, y, sx, sy);
  EXPECT_EQ(values.end, (scene::Point{sx, sy}));
  // The magnitude of a tornado comes from its F-scale column, which is 3 in the default record.
  EXPECT_EQ(values.magnitude, 3);
  // Outside the period: not selected.
  f.day = "22";
  // The period ends on 05/21, so the day alone rejects a record that was selected a moment before.
  EXPECT_FALSE(selection.SelectReport(Record(f), values));
}

TEST(SelectReport, UnratedTornadoesPassOnlyARangeOfTheWholeFScale) {
  // A tornado kind, its F-scale column and the limits to try on it.
  struct Case {
    const char* what;
    std::string_view kind;
    std::string_view fScale;
    void (*limits)(common::RunSettings&);
    bool passes;
  };
  auto none = [](common::RunSettings&) {};
  auto tl1 = [](common::RunSettings& s) { s.tornadoLower = 1; };
  // A digit above 5 is no rating, so such a report passes by magnitude only if the range takes in
  // all of 0 to 5. An upper limit of 5 lets it through and one of 4 does not, and a lower limit of
  // 9 fails although the column reads 9. It can still enter by casualties: with 1200 injured a
  // lower limit of 1000 is met and one of 1201 is not.
  const Case cases[] = {
      {"no tornado limits: plotted", "1", "9", none, true},
      {"TL=1", "1", "9", tl1, false},
      {"TL=1 keeps an F3", "1", "3", tl1, true},
      {"TL=3", "1", "9", [](common::RunSettings& s) { s.tornadoLower = 3; }, false},
      {"TL=9 is no rating either", "1", "9", [](common::RunSettings& s) { s.tornadoLower = 9; }, false},
      {"TL=0 TU=5: the whole scale", "1", "9", [](common::RunSettings& s) { s.tornadoUpper = 5; }, true},
      {"TU=4", "1", "9", [](common::RunSettings& s) { s.tornadoUpper = 4; }, false},
      {"any value above 5 is unrated", "1", "7", tl1, false},
      {"kind 4 alike", "4", "9", tl1, false},
      {"kind 5 alike", "5", "9", none, true},
      {"TL=999 KLT=1 adds an unrated killer tornado", "1", "9",
       [](common::RunSettings& s) { s.tornadoLower = 999; s.fatalitiesLowerTornado = 1; }, true},
      {"TL=999 JLT=1000 reads the whole injury count", "1", "9",
       [](common::RunSettings& s) { s.tornadoLower = 999; s.injuriesLowerTornado = 1000; s.injuriesUpperTornado = 9999; },
       true},
      {"TL=999 JLT=1201 is more than were injured", "1", "9",
       [](common::RunSettings& s) { s.tornadoLower = 999; s.injuriesLowerTornado = 1201; s.injuriesUpperTornado = 9999; },
       false},
  };
  const map::Projection projection = test::TestProjection();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    common::RunSettings s = Period("052090 1200", "052190 1200");
    c.limits(s);
    RecordFields f;
    f.kind = c.kind;
    f.fScale = c.fScale;
    // The casualties are the same in all cases. They matter only where the magnitude range is shut
    // with 999 and another range is opened.
    f.fatalities = "  2";
    // Three columns can hold no more than 999. The count of 1200 that the last two cases depend on
    // comes from the wider columns filled below.
    f.injuries = "999";
    f.tag = "      1200";  // columns 48-51: 1200 injured
    const ReportSelection selection(s, projection, 0);
    PlotValues values;
    EXPECT_EQ(selection.SelectReport(Record(f), values), c.passes);
    // The flag is checked only for selected reports. The single rated case in the table is the one
    // with F-scale 3.
    if (c.passes) {
      EXPECT_EQ(values.unrated, c.fScale != "3");
    }
  }
}

TEST(DrawRadiusRing, CentreDotAndEllipseOfTheRadius) {
  const map::Projection projection = test::TestProjection();
  platform::Screen screen;
  // 5 miles around the centre, which the projection puts at (319.5, 232.5), so at pixel (320, 232).
  const float limit = 5 * 2.116f;
  // The centre is passed in map coordinates and the limit in range units, 5 x 2.116 = 10.58. The
  // function has to turn both into pixels.
  DrawRadiusRing(screen, projection, projection.state.CentreX, projection.state.CentreY, limit, 15);
  // The ring's half-axes are 13.6 and 14.85 pixels: 14 and 15 once rounded.
  EXPECT_EQ(sm::test::ScreenPatch(screen, 304, 216, 33, 33),
            "000000000000000000000000000000000\n"
            "0000000000000FFFFFFF0000000000000\n"
            "0000000000FFF0000000FFF0000000000\n"
            "000000000F0000000000000F000000000\n"
            "00000000F000000000000000F00000000\n"
            "0000000F00000000000000000F0000000\n"
            "000000F0000000000000000000F000000\n"
            "00000F000000000000000000000F00000\n"
            "0000F00000000000000000000000F0000\n"
            "0000F00000000000000000000000F0000\n"
            "000F0000000000000000000000000F000\n"
            "000F0000000000000000000000000F000\n"
            "000F0000000000000000000000000F000\n"
            "00F000000000000000000000000000F00\n"
            "00F000000000000FFF000000000000F00\n"
            "00F00000000000F000F00000000000F00\n"
            "00F00000000000F000F00000000000F00\n"
            "00F00000000000F000F00000000000F00\n"
            "00F000000000000FFF000000000000F00\n"
            "00F000000000000000000000000000F00\n"
            "000F0000000000000000000000000F000\n"
            "000F0000000000000000000000000F000\n"
            "000F0000000000000000000000000F000\n"
            "0000F00000000000000000000000F0000\n"
            "0000F00000000000000000000000F0000\n"
            "00000F000000000000000000000F00000\n"
            "000000F0000000000000000000F000000\n"
            "0000000F00000000000000000F0000000\n"
            "00000000F000000000000000F00000000\n"
            "000000000F0000000000000F000000000\n"
            "0000000000FFF0000000FFF0000000000\n"
            "0000000000000FFFFFFF0000000000000\n"
            "000000000000000000000000000000000\n");
  // The ring is the set of points at the limit: a point on its horizontal axis is at the
  // limit's distance from the centre (within the projection's scale change over 5 miles).
  const float r = limit * 1.15f / projection.state.MapUnitKm;
  // Checks the ring's size against the distance measure itself, apart from the pixels.
  float bearing = 0, distance = 0;
  projection.RangeAndBearing(projection.state.CentreX, projection.state.CentreY, projection.state.CentreX + r,
                             projection.state.CentreY, bearing, distance);
  // One percent of the limit, about 0.11 units, is allowed.
  EXPECT_NEAR(distance, limit, 0.01f * limit);
}

}  // namespace
}  // namespace sm::reports

namespace sm::reports {
namespace {

// Each record is selected twice from the same ReportSelection, once directly and once through the
// memo, and the direct answer is the reference.
TEST(PositionMemo, PlacesEveryReportAsTheDirectComputationDoes) {
  // Records at every kind of packed position (plain, blank, zero, signed, fractional, too
  // large for a key), selected through a memo and directly, with and without RAD=: the same
  // answer and the same values, bit for bit, record after record.
  const char* const kLatitudes[] = {"3530", "3530", "0000", "    ", "-120", "35.5", "4960", "9999", "1D3", "3001"};
  // The first two entries are equal in both lists, so the same position comes up again and the
  // memo is asked for something it has already met.
  const char* const kLongitudes[] = {"09730", "09730", "00000", "     ", "-0970", "97.25", "12559", "99999", "1E4", "09701"};
  // Without a radius the limit is 0. With 300 miles the distance test takes part as well.
  for (const std::optional<float> radius : {std::optional<float>(), std::optional<float>(300.0f)}) {
    // The period covers the whole year and the filters are at their defaults, so the position is
    // what separates selected from rejected records.
    common::RunSettings settings = test::Period("010190 0000", "123190 2359");
    settings.radiusMiles = radius;
    const map::Projection projection = test::TestProjection();
    const ReportSelection selection(settings, projection, radius ? *radius * 2.116f : 0);
    // One memo serves all 1200 records of a round, so an answer left over from an earlier record
    // would show up as a difference.
    PositionMemo memo(projection);
    int selected = 0;
    for (const char* kind : {"1", "4", "6", "7"}) {
      for (const char* startLat : kLatitudes) {
        for (const char* startLon : kLongitudes) {
          for (int end = 0; end < 3; ++end) {
            RecordFields f;
            f.kind = kind;
            f.startLat = startLat;
            f.startLon = startLon;
            // The three passes take latitudes 1, 4 and 7 and longitudes 0, 7 and 4 of the lists.
            // The first end is the plain position 3530 09730, the other two are odd ones such as
            // -120 with 99999.
            f.endLat = kLatitudes[(end * 3 + 1) % 10];
            f.endLon = kLongitudes[(end * 7) % 10];
            const ReportRecord record = ParseReportRecord(RecordText(f));
            // Separate results, so that nothing the direct call wrote can stand in for a value the
            // memo call did not set.
            PlotValues direct, memoised;
            const bool a = selection.SelectReport(record, direct);
            const bool b = selection.SelectReport(record, memo, memoised);
            SCOPED_TRACE(RecordText(f));
            // Stops at the first disagreement, since comparing values makes sense only if both
            // calls selected the record.
            ASSERT_EQ(a, b);
            if (!a) continue;
            ++selected;
            EXPECT_EQ(direct.start, memoised.start);
            EXPECT_EQ(direct.end, memoised.end);
            EXPECT_EQ(direct.mapStart, memoised.mapStart);
            EXPECT_EQ(direct.colour, memoised.colour);
            EXPECT_EQ(direct.magnitude, memoised.magnitude);
            // The degrees the memo found are those the plotting would convert (bit for bit).
            const ReportPosition converted = PositionOf(record);
            // The flag says that the position was filled in, so it is checked before the degrees
            // are read.
            ASSERT_TRUE(memoised.placed);
            // Comparing the bits is stricter than comparing floats: it tells 0 from -0 and accepts
            // a NaN that is identical to the other one.
            EXPECT_EQ(std::bit_cast<std::uint32_t>(memoised.position.startLatitude),
                      std::bit_cast<std::uint32_t>(converted.startLatitude));
            EXPECT_EQ(std::bit_cast<std::uint32_t>(memoised.position.startLongitude),
                      std::bit_cast<std::uint32_t>(converted.startLongitude));
            // End degrees are compared for the tornado kinds alone, as hail and wind reports are
            // placed by their start.
            if (record.IsTornadoClass()) {
              EXPECT_EQ(std::bit_cast<std::uint32_t>(memoised.position.endLatitude),
                        std::bit_cast<std::uint32_t>(converted.endLatitude));
              EXPECT_EQ(std::bit_cast<std::uint32_t>(memoised.position.endLongitude),
                        std::bit_cast<std::uint32_t>(converted.endLongitude));
            }
          }
        }
      }
    }
    // Rejected records skip the comparisons, so without this count the test would pass even if
    // nothing had been selected.
    EXPECT_GT(selected, 30);
  }
}

}  // namespace
}  // namespace sm::reports
