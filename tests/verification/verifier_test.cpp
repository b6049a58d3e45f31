// SPDX-License-Identifier: MIT
// Judging reports by the watches and the outlook of a run: boxes in force at the report's
// time, the highest outlook category holding it, and the tallies and summary of both.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <vector>

#include "scene/scene.hpp"
#include "verification/verification_fixtures.hpp"
#include "reports/report_record.hpp"
#include "verification/earth.hpp"
#include "verification/verifier.hpp"

namespace sm::verification {
namespace {

using geometry::PlanePoint;

using ::testing::HasSubstr;

/// A watch whose product gave the area between two parallels and two meridians (degrees
/// north, degrees west): meridians are straight lines of the judging plane, so a point on one
/// lies on the area's side.
scene::WatchMark Area(const std::string& line, float south, float west, float north, float east,
                      std::vector<scene::GeoPoint>& polygon) {
  polygon = {{south, west}, {south, east}, {north, east}, {north, west}};
  scene::WatchMark mark;
  mark.line = line;
  mark.typeCode = 1;
  mark.productPolygon = polygon;
  return mark;
}

/// A hail report of 04/30/90 (or of the given day) at an hhmm time, at a position (degrees
/// north, degrees west), as the database gives it.
struct Judged {
  Verdict verdict;
  ReportFields fields;
};
Judged Judge(Verifier& verifier, double lat, double lonWest, std::string_view hhmm, std::string_view kind = "6",
             std::string_view day = "30", std::string_view month = "04") {
  const std::string record =
      test::ReportRecord({{1, "90"}, {8, month}, {10, day}, {12, hhmm}, {18, kind}, {23, "3500"}, {27, "09700"}});
  Judged j{{}, DecodeReport(reports::ParseReportRecord(record))};
  j.fields.start = FromWestPositive(lat, lonWest);
  verifier.Verify(j.fields, j.verdict);
  return j;
}

class WatchVerification : public ::testing::Test {
 protected:
  void SetUp() override {
    // Watch 123 from 1400 to 2000 over 35-36 N, 97-98 W; watch 124 from 1600 to 2200 over
    // 35.5-36.5 N, 96.5-97.5 W, overlapping it; watch 125 over 37-38 N, 95-96 W, ended early
    // at 1500.
    m_lines = {test::WatchLine("1400", "1400", "2000", "    ", "0123"), test::WatchLine("1600", "1600", "2200", "    ", "0124"),
               test::WatchLine("1300", "1300", "1900", "1500", "0125")};
    verifier.AddWatch(Area(m_lines[0], 35, 98, 36, 97, m_polygons[0]));
    verifier.AddWatch(Area(m_lines[1], 35.5f, 97.5f, 36.5f, 96.5f, m_polygons[1]));
    verifier.AddWatch(Area(m_lines[2], 37, 96, 38, 95, m_polygons[2]));
  }
  std::vector<std::string> m_lines;
  std::vector<scene::GeoPoint> m_polygons[3];
  Verifier verifier{true, false};
};

TEST_F(WatchVerification, AReportCountsForTheWatchesInForceWhoseBoxHoldsIt) {
  struct Case {
    const char* what;
    double lat, lonWest;
    const char* hhmm;
    const char* watches;
  };
  const Case kCases[] = {
      {"inside watch 123 before its start", 35.2, 97.8, "1359", ""},
      {"at its start", 35.2, 97.8, "1400", "123"},
      {"during it", 35.2, 97.8, "1730", "123"},
      {"at its end", 35.2, 97.8, "2000", "123"},
      {"after its end", 35.2, 97.8, "2001", ""},
      {"inside both overlapping watches while both are in force", 35.75, 97.25, "1700", "123,124"},
      {"inside both before the second starts", 35.75, 97.25, "1500", "123"},
      {"on the east side of watch 123: the outline counts as inside", 35.3, 97.0, "1500", "123"},
      {"a thousandth of a degree (90 m) east of that side", 35.3, 96.999, "1500", ""},
      {"on the west side of watch 124, inside 123", 35.75, 97.5, "1700", "123,124"},
      {"inside watch 125 before its early end", 37.5, 95.5, "1500", "125"},
      {"inside watch 125 after its early end, before its scheduled end", 37.5, 95.5, "1501", ""},
      {"outside every area", 40, 100, "1700", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Judge(verifier, c.lat, c.lonWest, c.hhmm).verdict.watchNumbers, c.watches);
  }
}

TEST_F(WatchVerification, WatchesCountTheirReportsByKindAndTheLeadTimeToTheFirst) {
  Judge(verifier, 35.2, 97.8, "1300");                // before: not counted
  Judge(verifier, 35.75, 97.25, "1745", "1");         // both
  Judge(verifier, 35.75, 97.25, "1615", "7");         // both
  Judge(verifier, 35.2, 97.8, "1420");                // 123 only
  Judge(verifier, 35.2, 97.8, "2400");                // no valid time: in no watch
  const std::vector<VerifiedWatch>& w = verifier.Watches();
  ASSERT_EQ(w.size(), 3U);
  EXPECT_EQ(w[0].inside.tornadoes, 1);
  EXPECT_EQ(w[0].inside.hail, 1);
  EXPECT_EQ(w[0].inside.wind, 1);
  EXPECT_EQ(w[0].LeadMinutes(), 20);
  EXPECT_EQ(w[1].inside.Total(), 2);
  EXPECT_EQ(w[1].LeadMinutes(), 15);
  EXPECT_EQ(w[2].inside.Total(), 0);
  EXPECT_FALSE(w[2].LeadMinutes());
  EXPECT_EQ(verifier.Judged().Total(), 5);
  EXPECT_EQ(verifier.InAnyWatch().Total(), 3);

  std::ostringstream summary;
  verifier.WriteSummary(summary, "stormap verification: ", 2);
  EXPECT_EQ(summary.str(),
            "stormap verification: 3 of 5 reports fell inside a watch in force (1 of 1 tornado segment, 1 of 3 hail, 1 of 1 wind)\n"
            "stormap verification: tornado watch 123, 1990-04-30 14:00 to 1990-04-30 20:00 CST: 1 tornado segment, 1 hail, 1 "
            "wind; first report 20 minutes after the start\n"
            "stormap verification: tornado watch 124, 1990-04-30 16:00 to 1990-04-30 22:00 CST: 1 tornado segment, 0 hail, 1 "
            "wind; first report 15 minutes after the start\n"
            "stormap verification: ... and 1 more watches, each in the export\n");
}

TEST(WatchVerificationTimes, AWatchPastMidnightHoldsTheReportsOfTheNextDay) {
  Verifier verifier(true, false);
  std::vector<scene::GeoPoint> polygon;
  verifier.AddWatch(Area(test::WatchLine("2200", "2200", "0400"), 35, 98, 36, 97, polygon));
  EXPECT_EQ(Judge(verifier, 35.5, 97.5, "2300").verdict.watchNumbers, "123");
  EXPECT_EQ(Judge(verifier, 35.5, 97.5, "0300", "6", "01").verdict.watchNumbers, "");  // 1 April, not 1 May
  // 30 April ends the month: the watch runs into 1 May.
  EXPECT_EQ(Judge(verifier, 35.5, 97.5, "0300", "6", "01", "05").verdict.watchNumbers, "123");
}

TEST(WatchVerificationAreas, AWatchWithoutItsProductsPolygonIsTheBoxItsRecordDescribesOnTheEarth) {
  // An axis along 35 N from 98 W to 96 W, 69.09 statute miles (a degree of latitude, 111.19 km
  // on the sphere of 6371 km) north and south of it: the area from 34 to 36 N between the
  // meridians of the axis ends.
  const std::string line = sm::test::WatchLine({.type = " 1", .number = "0123", .year = "90", .month = "04", .day = "30",
                                                .recordTime = "1400", .start = "1400", .end = "2000", .forecaster = "07",
                                                .mark = "", .lat1 = "3500", .lon1 = "09800", .lat2 = "3500",
                                                .lon2 = "09600", .orientation = "1", .halfWidth = " 69",
                                                .earlyEnd = "    ", .tail = ""});
  Verifier verifier(true, false);
  scene::WatchMark mark;
  mark.line = line;
  mark.typeCode = 1;
  verifier.AddWatch(mark);
  ASSERT_EQ(verifier.Watches().size(), 1U);
  EXPECT_FALSE(verifier.Watches()[0].fromProduct);
  struct Case {
    double lat, lonWest;
    const char* watches;
  };
  const Case kCases[] = {{35.0, 97.0, "123"}, {35.98, 97.0, "123"}, {36.02, 97.0, ""}, {34.02, 97.0, "123"},
                         {33.98, 97.0, ""},  {35.0, 98.02, ""},   {35.0, 96.02, "123"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.lat) + " " + std::to_string(c.lonWest));
    EXPECT_EQ(Judge(verifier, c.lat, c.lonWest, "1500").verdict.watchNumbers, c.watches);
  }
}

/// An outlook area of the given header along points in degrees (north, west positive).
struct OutlookArea {
  std::string header;
  std::vector<scene::GeoPoint> points;
  bool closed;
};
void AddArea(Verifier& verifier, const OutlookArea& area) {
  scene::OutlookAreaMark mark;
  mark.headerLine = area.header;
  mark.geoPath = area.points;
  mark.closed = area.closed;
  verifier.AddOutlookArea(mark);
}
/// The ring between two parallels and two meridians, closed.
std::vector<scene::GeoPoint> Quadrangle(float south, float west, float north, float east) {
  return {{north, west}, {north, east}, {south, east}, {south, west}, {north, west}};
}

TEST(OutlookVerification, AReportTakesTheHighestCategoryOfTheAreasHoldingItOnTheEarth) {
  Verifier verifier(false, true);
  // Nested rings: TSTM 30-44 N 80-100 W, SLGT 33-41 N 84-96 W, ENH 35-39 N 87-93 W (risk
  // code 6 like SLGT), and a MDT line running south along 90 W from 42 N to 32 N: its area
  // lies to its right, the west. Without the national outline, the fixed frame closes it.
  AddArea(verifier, {" 0   1 14 05 06 0645 0700 TSTM", Quadrangle(30, 100, 44, 80), true});
  AddArea(verifier, {" 6   1 14 05 06 0645 0700 ENH ", Quadrangle(35, 93, 39, 87), true});
  AddArea(verifier, {" 6   1 14 05 06 0645 0700 SLGT", Quadrangle(33, 96, 41, 84), true});
  AddArea(verifier, {" 7   1 14 05 06 0645 0700 MDT ", {{42, 90}, {32, 90}}, false});
  struct Case {
    const char* what;
    double lat, lonWest;
    const char* category;
  };
  const Case kCases[] = {
      {"outside every area, east of the MDT line's end", 45, 85, "NONE"},
      {"in TSTM only, east of the line", 31, 82, "TSTM"},
      {"in SLGT only, east of the line", 34, 85, "SLGT"},
      {"south of the MDT line's end, west of its meridian: closed along the frame", 25, 95, "MDT"},
      {"in ENH, east of (left of) the MDT line", 37, 88, "ENH"},
      {"in ENH, west of (right of) the MDT line", 37, 92, "MDT"},
      {"on the MDT line", 37, 90, "MDT"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Judge(verifier, c.lat, c.lonWest, "1200").verdict.category, c.category);
  }
  const std::vector<CategoryRow> table = verifier.CategoryTable();
  std::vector<std::string> names;
  for (const CategoryRow& row : table) names.push_back(row.category + "=" + std::to_string(row.reports.Total()));
  EXPECT_EQ(names, (std::vector<std::string>{"MDT=3", "ENH=1", "SLGT=1", "TSTM=1", "NONE=1", "UNKNOWN=0"}));
  EXPECT_EQ(table[0].riskCode, 7);
  EXPECT_FALSE(table.back().riskCode);

  std::ostringstream summary;
  verifier.WriteSummary(summary, "P: ", 10);
  EXPECT_THAT(summary.str(), HasSubstr("P: outlook category MDT: 3 reports (0 tornado segments, 3 hail, 0 wind)\n"));
  EXPECT_THAT(summary.str(), HasSubstr("P: outlook category UNKNOWN: 0 reports (0 tornado segments, 0 hail, 0 wind)\n"));
}

TEST(OutlookVerification, AnUndecidedAreaBelowTheAnswerDoesNotMatter) {
  // A TSTM "line" of one point, which tells no side and cannot be closed: it can be neither
  // told nor ruled out; the SLGT ring holding the report decides.
  Verifier verifier(false, true);
  AddArea(verifier, {" 0   1 14 05 06 0645 0700 TSTM", {{46, 110}, {46, 110}}, false});
  AddArea(verifier, {" 6   1 14 05 06 0645 0700 SLGT", Quadrangle(33, 96, 41, 84), true});
  EXPECT_EQ(Judge(verifier, 37, 90, "1200").verdict.category, "SLGT");
  EXPECT_EQ(Judge(verifier, 45, 100, "1200").verdict.category, "UNKNOWN");
}

TEST(JudgingPlane, IsThePolarStereographicPlaneTrueAt45NorthAndGoesBack) {
  // On the central meridian, 45 N lies R (1 + sin 45) tan 22.5 = 6371 x (1 + 0.70711) x
  // 0.41421 = 6371 x 0.70711 km from the pole: 4504.99 km.
  EXPECT_NEAR(EarthToPlane(45, 97.5).y, 6371 * std::sqrt(0.5), 1e-6);
  EXPECT_NEAR(EarthToPlane(45, 97.5).x, 0, 1e-9);
  EXPECT_LT(EarthToPlane(35, 100).x, 0);  // west of the central meridian
  for (const auto& [lat, lon] : std::vector<std::pair<double, double>>{{25.5, 80.2}, {48.9, 124.7}, {35.4, 97.6}}) {
    double lat2 = 0, lon2 = 0;
    PlaneToEarth(EarthToPlane(lat, lon), lat2, lon2);
    EXPECT_NEAR(lat2, lat, 1e-9);
    EXPECT_NEAR(lon2, lon, 1e-9);
  }
}

TEST(NationalOutlineOf, TakesTheLargestRingOfTheUnitedStates) {
  const std::string figmap =
      "FIGMAP 1\r\nCOUNTRY CAN 3\r\n50.0,100.0\r\n51.0,100.0\r\n51.0,101.0\r\n"
      "COUNTRY USA 4\r\n40.0,100.0\r\n41.0,100.0\r\n41.0,101.0\r\n40.0,101.0\r\n"
      "COUNTRY USA 4\r\n30.0,80.0\r\n45.0,80.0\r\n45.0,110.0\r\n30.0,110.0\r\nLAKE - 3\r\n1,1\r\n2,2\r\n3,3\r\n";
  const std::optional<std::vector<PlanePoint>> outline = NationalOutlineOf(figmap);
  ASSERT_TRUE(outline);
  ASSERT_EQ(outline->size(), 4U);
  EXPECT_NEAR((*outline)[0].x, EarthToPlane(30, 80).x, 1e-9);
  EXPECT_FALSE(NationalOutlineOf("FIGMAP 1\r\nCOUNTRY CAN 1\r\n50,100\r\n"));
}

}  // namespace
}  // namespace sm::verification
