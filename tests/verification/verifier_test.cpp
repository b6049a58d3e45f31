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
#include "verification/verifier.hpp"

namespace sm::verification {
namespace {

using ::testing::HasSubstr;

/// A watch box drawn as the square (left, top)-(right, bottom) of the screen.
scene::WatchMark Box(const std::string& line, float left, float top, float right, float bottom) {
  scene::WatchMark mark;
  mark.line = line;
  mark.typeCode = 1;
  mark.corners = {scene::Point{left, top}, scene::Point{right, top}, scene::Point{right, bottom}, scene::Point{left, bottom}};
  return mark;
}

/// A hail report of 04/30/90 (or of the given day) at an hhmm time, at a screen point.
struct Judged {
  Verdict verdict;
  ReportFields fields;
};
Judged Judge(Verifier& verifier, float x, float y, std::string_view hhmm, std::string_view kind = "6",
             std::string_view day = "30") {
  const std::string record = test::ReportRecord({{1, "90"}, {8, "04"}, {10, day}, {12, hhmm}, {18, kind}, {23, "3500"}, {27, "09700"}});
  scene::ReportMark mark;
  mark.recordText = record;
  mark.start = {x, y};
  Judged j{{}, DecodeReport(record)};
  verifier.Verify(mark, j.fields, j.verdict);
  return j;
}

class WatchVerification : public ::testing::Test {
 protected:
  void SetUp() override {
    // Watch 123 from 1400 to 2000 over the square 100-200; watch 124 from 1600 to 2200 over
    // the square 150-250, overlapping it; watch 125 over the same place, ended early at 1500.
    m_lines = {test::WatchLine("1400", "1400", "2000", "    ", "0123"), test::WatchLine("1600", "1600", "2200", "    ", "0124"),
               test::WatchLine("1300", "1300", "1900", "1500", "0125")};
    verifier.AddWatch(Box(m_lines[0], 100, 100, 200, 200));
    verifier.AddWatch(Box(m_lines[1], 150, 150, 250, 250));
    verifier.AddWatch(Box(m_lines[2], 300, 300, 400, 400));
  }
  std::vector<std::string> m_lines;
  Verifier verifier{true, false};
};

TEST_F(WatchVerification, AReportCountsForTheWatchesInForceWhoseBoxHoldsIt) {
  struct Case {
    const char* what;
    float x, y;
    const char* hhmm;
    const char* watches;
  };
  const Case kCases[] = {
      {"inside watch 123 before its start", 120, 120, "1359", ""},
      {"at its start", 120, 120, "1400", "123"},
      {"during it", 120, 120, "1730", "123"},
      {"at its end", 120, 120, "2000", "123"},
      {"after its end", 120, 120, "2001", ""},
      {"inside both overlapping watches while both are in force", 175, 175, "1700", "123,124"},
      {"inside both before the second starts", 175, 175, "1500", "123"},
      {"on the right side of watch 123: the outline counts as inside", 200, 150, "1500", "123"},
      {"a hundredth of a pixel outside that side", 200.01f, 150, "1500", ""},
      {"on the corner both boxes share a side with", 150, 200, "1700", "123,124"},
      {"inside watch 125 before its early end", 350, 350, "1500", "125"},
      {"inside watch 125 after its early end, before its scheduled end", 350, 350, "1501", ""},
      {"outside every box", 500, 100, "1700", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Judge(verifier, c.x, c.y, c.hhmm).verdict.watchNumbers, c.watches);
  }
}

TEST_F(WatchVerification, WatchesCountTheirReportsByKindAndTheLeadTimeToTheFirst) {
  Judge(verifier, 120, 120, "1300");                 // before: not counted
  Judge(verifier, 175, 175, "1745", "1");            // both
  Judge(verifier, 175, 175, "1615", "7");            // both
  Judge(verifier, 120, 120, "1420");                 // 123 only
  Judge(verifier, 120, 120, "2400");                 // no valid time: in no watch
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
  verifier.AddWatch(Box(test::WatchLine("2200", "2200", "0400"), 0, 0, 100, 100));
  EXPECT_EQ(Judge(verifier, 50, 50, "2300").verdict.watchNumbers, "123");
  EXPECT_EQ(Judge(verifier, 50, 50, "0300", "6", "01").verdict.watchNumbers, "");  // 1 April, not 1 May
  // 30 April ends the month: the watch runs into 1 May.
  const std::string record = test::ReportRecord({{1, "90"}, {8, "05"}, {10, "01"}, {12, "0300"}, {18, "6"}});
  scene::ReportMark mark;
  mark.recordText = record;
  mark.start = {50, 50};
  Verdict verdict;
  verifier.Verify(mark, DecodeReport(record), verdict);
  EXPECT_EQ(verdict.watchNumbers, "123");
}

/// An outlook area of the given header, drawn along the screen points.
struct Area {
  std::string header;
  std::vector<scene::Point> path;
  bool closed;
};
void AddArea(Verifier& verifier, const Area& area) {
  scene::OutlookAreaMark mark;
  mark.headerLine = area.header;
  mark.path = area.path;
  mark.closed = area.closed;
  verifier.AddOutlookArea(mark);
}
std::vector<scene::Point> Square(float left, float top, float right, float bottom) {
  return {{left, top}, {right, top}, {right, bottom}, {left, bottom}, {left, top}};
}

TEST(OutlookVerification, AReportTakesTheHighestCategoryOfTheAreasHoldingIt) {
  Verifier verifier(false, true);
  // Nested rings: TSTM 0-400, SLGT 100-300, ENH 150-250 (risk code 6 like SLGT), and a MDT
  // line heading east along y = 200 from x -100 to 600: its area lies to the south (below).
  AddArea(verifier, {" 0   1 14 05 06 0645 0700 TSTM", Square(0, 0, 400, 400), true});
  AddArea(verifier, {" 6   1 14 05 06 0645 0700 ENH ", Square(150, 150, 250, 250), true});
  AddArea(verifier, {" 6   1 14 05 06 0645 0700 SLGT", Square(100, 100, 300, 300), true});
  AddArea(verifier, {" 7   1 14 05 06 0645 0700 MDT ", {{-100, 200}, {600, 200}}, false});
  struct Case {
    const char* what;
    float x, y;
    const char* category;
  };
  const Case kCases[] = {
      {"outside every area, north of the MDT line", 500, 20, "NONE"},
      {"in TSTM only", 50, 50, "TSTM"},
      {"in SLGT only", 120, 120, "SLGT"},
      {"beyond the map's frame, past the east end of the MDT line", 650, 250, "UNKNOWN"},
      {"in ENH, north of (left of) the MDT line", 200, 170, "ENH"},
      {"in ENH, south of (right of) the MDT line", 200, 230, "MDT"},
      {"on the MDT line", 200, 200, "MDT"},
      {"on the ENH ring, north of the line", 150, 180, "ENH"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Judge(verifier, c.x, c.y, "1200").verdict.category, c.category);
  }
  const std::vector<CategoryRow> table = verifier.CategoryTable();
  std::vector<std::string> names;
  for (const CategoryRow& row : table) names.push_back(row.category + "=" + std::to_string(row.reports.Total()));
  EXPECT_EQ(names, (std::vector<std::string>{"MDT=2", "ENH=2", "SLGT=1", "TSTM=1", "NONE=1", "UNKNOWN=1"}));
  EXPECT_EQ(table[0].riskCode, 7);
  EXPECT_FALSE(table.back().riskCode);

  std::ostringstream summary;
  verifier.WriteSummary(summary, "P: ", 10);
  EXPECT_THAT(summary.str(), HasSubstr("P: outlook category MDT: 2 reports (0 tornado segments, 2 hail, 0 wind)\n"));
  EXPECT_THAT(summary.str(), HasSubstr("P: outlook category UNKNOWN: 1 report (0 tornado segments, 1 hail, 0 wind)\n"));
}

TEST(OutlookVerification, AnUndecidedAreaBelowTheAnswerDoesNotMatter) {
  // A map area of 300 by 300: the report east of it is beyond the frame the TSTM line closes
  // along, but inside the SLGT ring.
  Verifier verifier(false, true, MapArea{1, 1, 300, 300});
  AddArea(verifier, {" 0   1 14 05 06 0645 0700 TSTM", {{0, 100}, {100, 100}}, false});
  AddArea(verifier, {" 6   1 14 05 06 0645 0700 SLGT", Square(0, 0, 400, 400), true});
  EXPECT_EQ(Judge(verifier, 350, 50, "1200").verdict.category, "SLGT");
  EXPECT_EQ(Judge(verifier, 350, 350, "1200").verdict.category, "SLGT");
}

TEST(OutlookVerification, AnOpenLineHoldsItsRiskSideOutToTheMapsFrameAndNoMore) {
  // On the whole screen's map (1,1)-(639,465): a TSTM line running north along the west, its
  // area the east of it; a short SLGT line far off in the south-east, running east, its area
  // the strip south of it down to the frame. Its nearest point to most of the map is one of
  // its ends, which must not leave the rest of the map undecided.
  Verifier verifier(false, true);
  AddArea(verifier, {" 0   1 14 05 06 0645 0700 TSTM", {{100, 400}, {80, 50}}, false});
  AddArea(verifier, {" 6   1 14 05 06 0645 0700 SLGT", {{520, 420}, {560, 440}}, false});
  struct Case {
    const char* what;
    float x, y;
    const char* category;
  };
  const Case kCases[] = {
      {"far from the short line, east of the long one", 450, 200, "TSTM"},
      {"between the short line and the bottom of the frame", 540, 450, "SLGT"},
      {"north of the short line", 540, 400, "TSTM"},
      {"on the short line", 540, 430, "SLGT"},
      {"west of the long line", 30, 200, "NONE"},
      {"beyond the frame", 700, 200, "UNKNOWN"},
      {"no position at all", std::nanf(""), 200, "UNKNOWN"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Judge(verifier, c.x, c.y, "1200").verdict.category, c.category);
  }
  // The regions, as the figure fills them, each within the frame round the map.
  for (const VerifiedOutlookArea& area : verifier.OutlookAreas()) {
    ASSERT_GE(area.region.size(), 4U) << area.fields.category;
    for (const PlanePoint& p : area.region) {
      EXPECT_TRUE(p.x >= 0 && p.x <= 640 && p.y >= 0 && p.y <= 466) << p.x << "," << p.y;
    }
  }
}

TEST(OutlookVerification, ALineThatCannotBeClosedIsUndecidedOnlyWhereItsEndIsNearest) {
  // A SLGT line coiled round its first end, which cannot reach the frame either way without
  // crossing the line: no area can be drawn for it. Beside a segment, the segment's side still
  // decides; nearest its end, inside the TSTM ring, SLGT can be neither told nor ruled out.
  Verifier verifier(false, true);
  AddArea(verifier, {" 0   1 14 05 06 0645 0700 TSTM", Square(10, 10, 600, 400), true});
  AddArea(verifier,
          {" 6   1 14 05 06 0645 0700 SLGT", {{320, 233}, {320, 10}, {300, 10}, {300, 450}, {340, 450}, {340, 10}, {330, 10}, {330, 233}}, false});
  EXPECT_EQ(Judge(verifier, 322, 236, "1200").verdict.category, "UNKNOWN");
  EXPECT_TRUE(verifier.OutlookAreas()[1].region.empty());
  EXPECT_EQ(Judge(verifier, 100, 100, "1200").verdict.category, "SLGT");  // west of the southward segment
  EXPECT_EQ(Judge(verifier, 310, 100, "1200").verdict.category, "TSTM");  // east of it, left of the coil
}

TEST(OutlookVerification, TheLinesOfOneCategoryBoundItsAreaTogether) {
  // One SLGT line broken by the border into two, as a product gives a coast: a short piece
  // heading west-south-west near the bottom (whose area, closed along the frame, is all of the
  // map above it) and a piece heading north-east then east; the SLGT area lies between them.
  // A report far north is nearest the second piece and left of it, whatever the first one's
  // closed area says.
  Verifier verifier(false, true);
  AddArea(verifier, {" 6   1 14 05 06 0645 0700 SLGT", {{560, 440}, {500, 460}}, false});
  AddArea(verifier, {" 6   1 14 05 06 0645 0700 SLGT", {{440, 450}, {460, 400}, {560, 390}}, false});
  EXPECT_EQ(Judge(verifier, 300, 100, "1200").verdict.category, "NONE");
  EXPECT_EQ(Judge(verifier, 510, 420, "1200").verdict.category, "SLGT");
  EXPECT_EQ(Judge(verifier, 600, 100, "1200").verdict.category, "NONE");
}

}  // namespace
}  // namespace sm::verification
