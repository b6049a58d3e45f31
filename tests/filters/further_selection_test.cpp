// SPDX-License-Identifier: MIT
#include "filters/further_selection.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "geometry/sphere.hpp"
#include "reports/report_fixtures.hpp"
#include "reports/report_record.hpp"

namespace sm::filters {
namespace {

using reports::test::RecordFields;
using reports::test::RecordText;

// The fields pass through text and the real parser, so tests give them as raw record strings, such
// as "3530" for 35 30 N.
reports::ReportRecord Record(RecordFields fields) { return reports::ParseReportRecord(RecordText(fields)); }

// Fields the caller leaves out keep the RecordFields defaults, so each expectation names only what
// matters to it.
bool Keeps(const FurtherSelection& selection, const RecordFields& fields) {
  const FurtherFilter filter(selection);
  return filter.Keeps(Record(fields), reports::PlotValues{});
}

TEST(FurtherFilter, KeepsWhatEachPartOfTheSelectionAsksFor) {
  FurtherSelection states;
  states.states = {47, 21};
  EXPECT_TRUE(Keeps(states, {.state = "47"}));
  EXPECT_TRUE(Keeps(states, {.state = "21"}));
  EXPECT_FALSE(Keeps(states, {.state = "40"}));

  FurtherSelection unrated;
  unrated.tornado.unratedOnly = true;
  EXPECT_TRUE(Keeps(unrated, {.fScale = "9"}));
  EXPECT_FALSE(Keeps(unrated, {.fScale = "0"}));
  EXPECT_TRUE(Keeps(unrated, {.kind = "6", .magnitude = "175"}));  // hail is not limited

  FurtherSelection rated;
  // A range drops unrated tornadoes even when it spans 0 to 5: the "9" that unratedOnly keeps
  // fails here.
  rated.tornado.magnitude = Range{0, 5};
  EXPECT_TRUE(Keeps(rated, {.fScale = "0"}));
  EXPECT_FALSE(Keeps(rated, {.fScale = "9"}));

  FurtherSelection casualties;
  casualties.tornado.fatalities = Range{1, std::nullopt};
  // Each limit binds its own kind of report, so the three can share one selection. Both ends are
  // inclusive: wind damage 3 passes Range{3, 4} and 5 does not, while 999 injuries fall just short
  // of 1000.
  casualties.hail.injuries = Range{1000, std::nullopt};
  casualties.wind.damage = Range{3, 4};
  EXPECT_TRUE(Keeps(casualties, {.fatalities = "  2"}));
  EXPECT_FALSE(Keeps(casualties, {.fatalities = "  0"}));
  EXPECT_FALSE(Keeps(casualties, {.kind = "6", .injuries = "999", .magnitude = "100"}));
  EXPECT_TRUE(Keeps(casualties, {.kind = "7", .damage = "3", .magnitude = "050"}));
  EXPECT_FALSE(Keeps(casualties, {.kind = "7", .damage = "5", .magnitude = "050"}));

  // 100 km around 35 30 N 98 00 W: a track whose start (35 30 N 97 30 W, 45.3 km away) is
  // inside; one whose start is 136 km away and whose end is 45 km away; a point 136 km away.
  FurtherSelection radius;
  radius.radius = GroundRadius{100, false, true, 35.5, 98.0};
  EXPECT_TRUE(Keeps(radius, {}));
  EXPECT_TRUE(Keeps(radius, {.startLat = "3530", .startLon = "09630", .endLat = "3530", .endLon = "09730"}));
  EXPECT_FALSE(Keeps(radius, {.startLat = "3530", .startLon = "09630", .endLat = "0000", .endLon = "00000"}));
  // These are the coordinates of the track kept above, but for hail the end point is ignored,
  // leaving only the start 136 km away.
  EXPECT_FALSE(Keeps(radius, {.kind = "6", .startLat = "3530", .startLon = "09630", .endLat = "3530", .endLon = "09730"}));
}

TEST(FurtherSelection, DescribesItselfInWords) {
  FurtherSelection s;
  EXPECT_TRUE(s.Empty());
  EXPECT_EQ(s.Description(), "");
  s.states = {47, 21};
  // The radius is held in kilometres and described in miles, so 100 * kKmPerMile reads back as
  // "100 mi".
  s.radius = GroundRadius{100 * geometry::kKmPerMile, true, true, 36.12, 86.68};
  s.tornado.unratedOnly = true;
  // Hail size is in hundredths of an inch: 175 becomes 1.75, and the missing upper end becomes
  // "+".
  s.hail.magnitude = Range{175, std::nullopt};
  s.wind.fatalities = Range{1, 3};
  // Equal ends collapse to one number, "damage class 5", where 1 to 3 prints as "1-3".
  s.wind.damage = Range{5, 5};
  EXPECT_FALSE(s.Empty());
  // States keep the order given, 47 before 21.
  EXPECT_EQ(s.Description(),
            "states TN, KY; within 100 mi of 36.12 N 86.68 W on the ground; tornadoes: unrated (EFU) only; "
            "hail: 1.75+ in; wind: 1-3 killed, damage class 5");
}

}  // namespace
}  // namespace sm::filters
