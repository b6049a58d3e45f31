// SPDX-License-Identifier: MIT
// A whole run told to a listener: every layer's marks at the positions the projection gives,
// in drawing order, and a screen that does not change for being listened to.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/degrees.hpp"
#include "map/carto2/projection.hpp"
#include "scene/scene.hpp"
#include "support/record_lines.hpp"
#include "support/stormap_runs.hpp"
#include "support/test_support.hpp"
#include "watches/watch_box.hpp"
#include "watches/watch_record.hpp"

namespace sm::scene {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;

/// Writes down what it hears, one word per call, and keeps the marks.
class Recorder final : public Listener {
 public:
  // The sequence of layers as heard, which the tests match against a fixed list, so both the words
  // and their order matter.
  std::vector<std::string> calls;
  std::vector<std::vector<Point>> outlines;
  std::vector<OutlineLayer> outlineLayers;
  std::vector<Point> ringCentres;
  struct Area {
    std::string header, category;
    float risk = 0;
    std::vector<Point> path;
    // Degrees rather than screen positions, with west longitudes positive: 98 stands for 98 W.
    std::vector<GeoPoint> geo;
    bool closed = false;
  };
  std::vector<Area> areas;
  std::vector<std::string> watchLines;
  std::vector<std::array<Point, 4>> watchCorners;
  struct Report {
    std::string record;
    int plotKind = 0;
    Point start, end;
    GeoPoint geoStart, geoEnd;
    bool counted = false;
  };
  std::vector<Report> reports;
  std::vector<std::string> texts;
  std::vector<float> gridCounts;
  bool began = false;
  int clipRight = 0;

  void Begin(const RunInfo& run) override {
    // Begin and Finish write their word directly instead of through Note, so a second call of
    // either in a row would show up as a second word.
    began = true;
    clipRight = run.clipRight;
    calls.push_back("begin");
  }
  void Outline(OutlineLayer layer, const OutlinePen&, std::span<const Point> points) override {
    Note("outline");
    outlineLayers.push_back(layer);
    // A span only views the caller's points, so they are copied to be compared after the run has
    // ended.
    outlines.emplace_back(points.begin(), points.end());
  }
  void RadiusRing(Point centre, float, float, float, int) override {
    Note("ring");
    ringCentres.push_back(centre);
  }
  void OutlookArea(const OutlookAreaMark& a) override {
    Note("area");
    // Header and category arrive as views and are turned into strings here, so that the record
    // owns its text.
    areas.push_back({std::string(a.headerLine), std::string(a.category), a.riskCode,
                     std::vector<Point>(a.path.begin(), a.path.end()),
                     std::vector<GeoPoint>(a.geoPath.begin(), a.geoPath.end()), a.closed});
  }
  void WatchBox(const WatchMark& w) override {
    Note("watch");
    watchLines.emplace_back(w.line);
    watchCorners.push_back(w.corners);
  }
  void Report(const ReportMark& r) override {
    Note("report");
    reports.push_back({std::string(r.recordText), r.plotKind, r.start, r.end, r.geoStart, r.geoEnd, r.countedInGrid});
  }
  void GridCounts(const GridMark& g) override {
    Note("grid");
    // Assigning replaces the earlier counts, so after several calls the last grid would remain.
    gridCounts.assign(g.counts.begin(), g.counts.end());
  }
  void Text(TextRole role, int row, int column, std::string_view text, int) override {
    // A role other than Title is written down as "label".
    Note(role == TextRole::Title ? "title" : "label");
    // Position and text go into one string, so a single comparison checks both: row 2, column 2
    // and MDT RISK become "2,2:MDT RISK".
    texts.push_back(std::to_string(row) + "," + std::to_string(column) + ":" + std::string(text));
  }
  void Finish(const platform::Screen&) override { calls.push_back("finish"); }

 private:
  // Consecutive calls of one kind are written once.
  void Note(const char* word) {
    // Three borders in a row leave one "outline", but a layer that comes back after another one
    // adds its word again, so mixed-up layers still break the expected order.
    if (calls.empty() || calls.back() != word) calls.emplace_back(word);
  }
};

// An 80-byte report record of 05/20/90 1500 in Oklahoma (state 40).
std::string ReportLine(char kind, std::string_view start, std::string_view end, std::string_view magnitude) {
  // Positions are written as four digits of latitude and five of longitude, degrees and minutes
  // run together: "350009730" is 35 00 N, 97 30 W. An empty end means a report at a single point.
  return test::RunDayRecord({.kind = kind, .start = start, .end = end, .magnitude = magnitude});
}

// Takes the two projection steps, degrees to map and map to screen, apart from the run, so that
// expected positions do not come from the listener itself.
Point ScreenOf(const map::Projection& projection, float lat, float lon) {
  float x = 0, y = 0;
  Point p;
  projection.LatLonToMap(lat, lon, x, y);
  projection.MapToScreen(x, y, p.x, p.y);
  return p;
}

class RunListenerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::WriteRunInstallation(m_dir.Path());
    // Two borders of two points and one of three.
    test::WriteFile(m_dir / "PCMAP.DAT",
                    "KANSAS/OKLAHOMA\n2\n37.00,100.00\n37.00,94.62\nA/B\n3\n35.00,98.00\n35.50,98.00\n35.50,97.00\n"
                    "C/D\n2\n34.00,96.00\n34.00,95.00\nEND\n");
    // Kept without its line end, because the test expects the listener to receive this header
    // unchanged, blanks included.
    m_area = " 7  AC 90 05 20      1300  MDT ";
    test::WriteFile(m_dir / "data" / "ACS1990",
                    m_area + "\n3530  098003530  097003430  097003430  098009999       \n 0  AC 90 05 21      0600\n");
    // Also the input of ComputeWatchBox in the test, so the expected corners come from the very
    // line the run reads.
    m_watch = " 1 0123 90 05 20 1400 1400 2000 07 X3550 09900 3610 09830010  ";
    test::WriteFile(m_dir / "data" / "WW1990", m_watch + "\n");
    // A track, a hail report and a wind report inside the map; a hail report far outside it.
    test::WriteFile(m_dir / "data" / "SVR1990",
                    ReportLine('1', "350009730", "351009720", "   ") + ReportLine('6', "344509700", "", "175") +
                        ReportLine('7', "343009800", "", " 65") + ReportLine('6', "450007000", "", "100"));
  }

  /// The projection of the runs: centred on the station, scale 1.
  map::Projection RunProjection() { return test::RunProjection(m_dir.Path()); }

  // A null listener gives the same run unheard, which is the comparison case for the screen.
  test::RunResult Run(const std::vector<std::string>& words, Listener* listener) {
    return test::RunStormapHeard(m_dir.Path(), words, listener);
  }

  test::TempDir m_dir;
  std::string m_area, m_watch;
};

TEST_F(RunListenerTest, HearsEveryLayerInDrawingOrderAtProjectedPositions) {
  Recorder recorder;
  // OTLK=1300 matches the hour in the area's header, WT asks for the watch and RAD=100 for the
  // ring; together they bring each mark that Recorder can hear except the grid.
  const auto result =
      Run({"--png", (m_dir / "heard.png").string(), "052090 1200 052190 1200 OKC 1 WT OTLK=1300 RAD=100"}, &recorder);
  ASSERT_EQ(result.exitCode, 0) << result.err;

  // The single "label" is the risk text, which follows its area and precedes the watch; "title"
  // stands for two texts on row 60.
  EXPECT_THAT(recorder.calls,
              ElementsAre("begin", "outline", "ring", "area", "label", "watch", "report", "title", "finish"));
  EXPECT_EQ(recorder.clipRight, 639);
  const map::Projection projection = RunProjection();

  // Each border is one polyline of its points, at the positions the projection gives.
  ASSERT_EQ(recorder.outlines.size(), 3u);
  // Index 1 is the border A/B, the one with three points, so a lost or reordered point would be
  // noticed.
  EXPECT_THAT(recorder.outlines[1], ElementsAre(ScreenOf(projection, 35.0f, 98.0f), ScreenOf(projection, 35.5f, 98.0f),
                                                ScreenOf(projection, 35.5f, 97.0f)));
  for (OutlineLayer layer : recorder.outlineLayers) EXPECT_EQ(layer, OutlineLayer::States);

  ASSERT_EQ(recorder.ringCentres.size(), 1u);
  EXPECT_EQ(recorder.ringCentres[0], ScreenOf(projection, 35.0f, 97.5f));

  // The ring of the area: four points, and the first again where the closing mark sends the pen.
  ASSERT_EQ(recorder.areas.size(), 1u);
  // The reference stays valid because the second run below has no listener and so adds nothing to
  // the recorder.
  const Recorder::Area& area = recorder.areas[0];
  EXPECT_EQ(area.header, m_area);
  // The category keeps the blank before it in the header, while the drawn label "MDT RISK" begins
  // without one.
  EXPECT_EQ(area.category, " MDT");
  EXPECT_EQ(area.risk, 7);
  EXPECT_TRUE(area.closed);
  // The record holds four corners; the fifth point is the first one repeated.
  ASSERT_EQ(area.path.size(), 5u);
  EXPECT_EQ(area.path[0], ScreenOf(projection, 35.5f, 98.0f));
  // The third corner is written 3430 09700, and 34 degrees 30 minutes is 34.5.
  EXPECT_EQ(area.path[2], ScreenOf(projection, 34.5f, 97.0f));
  EXPECT_EQ(area.path[4], area.path[0]);
  EXPECT_EQ(area.geo[1], (GeoPoint{35.5f, 97.0f}));

  ASSERT_EQ(recorder.watchLines.size(), 1u);
  EXPECT_EQ(recorder.watchLines[0], m_watch);
  // This checks that the listener gets the corners the watch code computes; the geometry of the
  // box itself is taken as given here.
  const watches::WatchBox box = watches::ComputeWatchBox(watches::ParseWatchRecord(m_watch), projection);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(recorder.watchCorners[0][i], (Point{box.corners[i].x, box.corners[i].y}));
  }

  // The three reports inside the map, in file order, with their positions.
  ASSERT_EQ(recorder.reports.size(), 3u);
  EXPECT_EQ(recorder.reports[0].plotKind, 1);
  // The expected degrees go through DdmmToDegrees because the comparison is exact and 35 10 has no
  // finite decimal: 35 + 10/60 = 35.1666...
  const GeoPoint trackStart{common::DdmmToDegrees(3500.0f), common::DdmmToDegrees(9730.0f)};
  EXPECT_EQ(recorder.reports[0].geoStart, trackStart);
  EXPECT_EQ(recorder.reports[0].start, ScreenOf(projection, trackStart.latitude, trackStart.longitude));
  const GeoPoint trackEnd{common::DdmmToDegrees(3510.0f), common::DdmmToDegrees(9720.0f)};
  EXPECT_EQ(recorder.reports[0].geoEnd, trackEnd);
  EXPECT_EQ(recorder.reports[0].end, ScreenOf(projection, trackEnd.latitude, trackEnd.longitude));
  EXPECT_EQ(recorder.reports[1].plotKind, 6);
  // 34 45 is 34 + 45/60 = 34.75, which a float holds exactly, so a plain literal will do.
  EXPECT_EQ(recorder.reports[1].geoStart, (GeoPoint{34.75f, 97.0f}));
  // A report without an end position is told with zeros for its end.
  EXPECT_EQ(recorder.reports[1].geoEnd, (GeoPoint{0, 0}));
  EXPECT_EQ(recorder.reports[2].plotKind, 7);
  // Without GRID= on the line, reports are plotted and not counted.
  for (const auto& r : recorder.reports) EXPECT_FALSE(r.counted);
  // The start of the raw record: year 90, state 40, 0520 1500 and kind 7 in the eighteenth column.
  EXPECT_EQ(recorder.reports[2].record.substr(0, 18), "90   4005201500  7");

  EXPECT_THAT(recorder.texts, ElementsAre("2,2:MDT RISK", "60,1:1200CST 05/20/90  -  1200CST 05/21/90",
                                          "60,59:SEVERE WEATHER REPORTS"));

  // Listening changes nothing on the screen.
  const auto silent = Run({"--png", (m_dir / "silent.png").string(), "052090 1200 052190 1200 OKC 1 WT OTLK=1300 RAD=100"},
                          nullptr);
  ASSERT_EQ(silent.exitCode, 0) << silent.err;
  // The two files are compared byte for byte, so one differing pixel would fail the test.
  EXPECT_EQ(test::ReadFile(m_dir / "heard.png"), test::ReadFile(m_dir / "silent.png"));
  EXPECT_EQ(result.out, silent.out);
  // The runs write to different names, so the messages cannot be equal as a whole; what is
  // compared is how far into the text the name stands.
  EXPECT_EQ(result.err.find("heard.png"), silent.err.find("silent.png"));
}

TEST_F(RunListenerTest, GridRunsTellCountedReportsAndTheCounts) {
  Recorder recorder;
  // With no WT, OTLK= or RAD= on this line, ring, area, label and watch are missing from the
  // expected calls.
  const auto result = Run({"--png", (m_dir / "grid.png").string(), "052090 1200 052190 1200 OKC 10 GRID=G"}, &recorder);
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_THAT(recorder.calls, ElementsAre("begin", "outline", "report", "grid", "title", "finish"));
  ASSERT_EQ(recorder.reports.size(), 3u);
  for (const auto& r : recorder.reports) EXPECT_TRUE(r.counted);
  // One count per cell of a grid of 53 by 38, 2014 in all.
  ASSERT_EQ(recorder.gridCounts.size(), 53u * 38u);
  float total = 0;
  for (float c : recorder.gridCounts) total += c;
  // The sum equals the number of reports heard, so the track, though it has a start and an end,
  // adds one and not two.
  EXPECT_EQ(total, 3);
}

}  // namespace
}  // namespace sm::scene
