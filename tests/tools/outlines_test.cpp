// SPDX-License-Identifier: MIT
// Outlines into the base-map files, the projection parameters and the demonstration data.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>

#include "common/numbers.hpp"
#include "import/demo.hpp"
#include "import/installation.hpp"
#include "import/outline_texts.hpp"
#include "import/outlines.hpp"
#include "import/report_records.hpp"
#include "map/carto2/projection.hpp"
#include "map/outline_layers.hpp"
#include "platform/diagnostics.hpp"
#include "platform/screen.hpp"
#include "support/test_support.hpp"

namespace sm::importer {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Two one-degree squares, West and East, sharing the border at 99 W, quantised to half a
// degree of longitude and a quarter of latitude from 100 W 30 N.
constexpr const char* kTopology = R"({"type":"Topology",
  "transform":{"scale":[0.5,0.25],"translate":[-100,30]},
  "objects":{"states":{"type":"GeometryCollection","geometries":[
    {"type":"Polygon","arcs":[[0,1]],"id":"01","properties":{"name":"West"}},
    {"type":"Polygon","arcs":[[2,-1]],"id":"02","properties":{"name":"\u00c9ast"}}]}},
  "arcs":[[[2,0],[0,4]],[[2,4],[-2,0],[0,-4],[2,0]],[[2,0],[2,0],[0,4],[-2,0]]]})";

class Outline : public ::testing::Test {
 protected:
  void SetUp() override {
    test::WriteFile(dir / "states.json", kTopology);
    outlines = ReadOutlines((dir / "states.json").string(), "states", "");
  }
  test::TempDir dir;
  Outlines outlines;
};

// The points every tenth of a degree along the edges between corners (in tenths of a degree
// north and west), as the outline files hold them: written by format(lat, lon), in tenths.
std::string Edges(const std::vector<std::pair<int, int>>& corners, std::string (*format)(int, int)) {
  std::string text = format(corners[0].first, corners[0].second);
  for (std::size_t i = 1; i < corners.size(); ++i) {
    const auto [lat0, lon0] = corners[i - 1];
    const auto [lat1, lon1] = corners[i];
    const int steps = std::max(std::abs(lat1 - lat0), std::abs(lon1 - lon0));
    for (int k = 1; k <= steps; ++k) text += format(lat0 + (lat1 - lat0) * k / steps, lon0 + (lon1 - lon0) * k / steps);
  }
  return text;
}
std::string Degrees(int lat, int lon) {
  char text[64];
  std::snprintf(text, sizeof text, "%d.%d0,%d.%d0\r\n", lat / 10, lat % 10, lon / 10, lon % 10);
  return text;
}
std::string Hundredths(int lat, int lon) { return std::to_string(lat * 10) + "," + std::to_string(lon * 10) + "\r\n"; }
std::string DdmmGroup(int lat, int lon) {
  char text[48];
  std::snprintf(text, sizeof text, "%02d%02d%03d%02d", lat / 10, lat % 10 * 6, lon / 10, lon % 10 * 6);
  return text;
}

TEST_F(Outline, TopologyGivesEachBorderOnceAndEachRingWhole) {
  ASSERT_EQ(outlines.borders.size(), 3U);
  ASSERT_EQ(outlines.rings.size(), 2U);
  EXPECT_EQ(outlines.rings[1].id, "02");
  EXPECT_EQ(outlines.rings[1].names, std::vector<std::string>{"EAST"});
  EXPECT_EQ(outlines.rings[1].points.size(), 5U);
  // The shared arc is drawn once, and the names of both sides go with it; every edge has
  // points a tenth of a degree apart.
  const std::vector<std::pair<int, int>> shared = {{300, 990}, {310, 990}};
  const std::vector<std::pair<int, int>> west = {{310, 990}, {310, 1000}, {300, 1000}, {300, 990}};
  const std::vector<std::pair<int, int>> east = {{300, 990}, {300, 980}, {310, 980}, {310, 990}};
  EXPECT_EQ(PcMapText(outlines.borders, 0.0), "EAST/WEST\r\n11\r\n" + Edges(shared, Degrees) + "WEST\r\n31\r\n" +
                                                   Edges(west, Degrees) + "EAST\r\n31\r\n" + Edges(east, Degrees));
  EXPECT_EQ(StandardMapText(outlines.borders), "0,0\r\n0,0\r\n" + Edges(shared, Hundredths) + "0,0\r\n" +
                                                   Edges(west, Hundredths) + "0,0\r\n" + Edges(east, Hundredths));
}

TEST_F(Outline, TheFiguresBaseMapHoldsCountriesLakesBordersAndShores) {
  // The two squares as countries (the topology's ids), a lake as a second object.
  const std::string lakes = R"({"type":"Topology","objects":{"lakes":{"type":"GeometryCollection","geometries":[
    {"type":"Polygon","arcs":[[0]]}]}},"arcs":[[[-99.8,30.2],[-99.6,30.2],[-99.6,30.4],[-99.8,30.2]]]})";
  test::WriteFile(dir / "lakes.json", lakes);
  const std::string text = FigureMapText(outlines, ReadOutlines((dir / "lakes.json").string(), "lakes", ""));
  // Records in order: the countries' rings, the lake, then the shared arc as a border and the
  // others as shores; each densified to a tenth of a degree, in degrees west.
  const std::vector<std::pair<int, int>> shared = {{300, 990}, {310, 990}};
  const std::vector<std::pair<int, int>> west = {{310, 990}, {310, 1000}, {300, 1000}, {300, 990}};
  const std::vector<std::pair<int, int>> east = {{300, 990}, {300, 980}, {310, 980}, {310, 990}};
  auto fourDecimals = [](int lat, int lon) {
    char t[64];
    std::snprintf(t, sizeof t, "%d.%d000,%d.%d000\r\n", lat / 10, lat % 10, lon / 10, lon % 10);
    return std::string(t);
  };
  auto fixed = [](const std::vector<std::pair<int, int>>& corners, auto format) { return Edges(corners, format); };
  EXPECT_THAT(text, ::testing::StartsWith("FIGMAP 1\r\nCOUNTRY 01 41\r\n"));
  EXPECT_THAT(text, HasSubstr("\r\nCOUNTRY 02 41\r\n"));
  EXPECT_THAT(text, HasSubstr("\r\nLAKE - 7\r\n30.2000,99.8000\r\n30.2000,99.7000\r\n30.2000,99.6000\r\n30.3000,99.6000\r\n30.4000,99.6000\r\n30.3000,99.7000\r\n"));
  EXPECT_THAT(text, HasSubstr("\r\nBORDER - 11\r\n" + fixed(shared, +fourDecimals)));
  EXPECT_THAT(text, HasSubstr("\r\nSHORE - 31\r\n" + fixed(west, +fourDecimals)));
  EXPECT_THAT(text, HasSubstr("\r\nSHORE - 31\r\n" + fixed(east, +fourDecimals)));
}

TEST(Densify, AddsPointsInEqualStepsAndKeepsEveryPointGiven) {
  struct Case {
    const char* what;
    std::vector<OutlinePoint> points;
    std::vector<OutlinePoint> expected;
  };
  const Case kCases[] = {
      {"along a parallel", {{37, 94.6}, {37, 94.9}}, {{37, 94.6}, {37, 94.7}, {37, 94.8}, {37, 94.9}}},
      {"a diagonal in steps of the longer side", {{30, 90}, {30.1, 90.25}}, {{30, 90}, {30.0333, 90.0833}, {30.0667, 90.1667}, {30.1, 90.25}}},
      {"an edge of just the step stays", {{30, 90}, {30.1, 90}}, {{30, 90}, {30.1, 90}}},
      {"a single point", {{30, 90}}, {{30, 90}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::vector<OutlinePoint> got = Densify(c.points, 0.1);
    ASSERT_EQ(got.size(), c.expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_NEAR(got[i].lat, c.expected[i].lat, 1e-4);
      EXPECT_NEAR(got[i].lonWest, c.expected[i].lonWest, 1e-4);
    }
  }
}

TEST_F(Outline, CountyLinesAndSectionRecordsHaveTheirColumns) {
  const std::string county = CountyMapText(outlines.rings);
  const std::string west = county.substr(0, county.find("\r\n"));
  EXPECT_EQ(west.size(), 57U + 41 * 9);  // four one-degree edges of ten points each, closed
  EXPECT_EQ(west.substr(0, 10), "01    WEST");
  EXPECT_EQ(west.substr(57), Edges({{300, 990}, {310, 990}, {310, 1000}, {300, 1000}, {300, 990}}, DdmmGroup));

  const std::vector<std::string> sections = SectionFiles(outlines.borders, kSegmentStateBorder, kSegmentCountyBorder);
  ASSERT_EQ(sections.size(), 15U);
  // 30-31 N, 98-100 W lies in the middle band of longitude, the southern band of latitude.
  EXPECT_EQ(SectionOf(30.5, 99.0), 13);
  const std::string& s13 = sections[12];
  ASSERT_EQ(s13.size() % 20, 0U);
  EXPECT_EQ(s13.size(), 20U * (3 + 11 + 31 + 31));
  EXPECT_EQ(s13.substr(0, 60), std::string("       10    11   \r\n") + " 300000  990000   \r\n" + " 300600  990000   \r\n");
  for (std::size_t i = 0; i < 15; ++i) {
    if (i != 12) {
      EXPECT_TRUE(sections[i].empty()) << i;
    }
  }
}

TEST(SectionFiles, RoadLinesBecomeSegmentsOfTheirSections) {
  test::TempDir dir;
  // An interstate-like line across two sections and a one-point line.
  test::WriteFile(dir / "roads.geojson",
                  R"({"type":"FeatureCollection","features":[)"
                  R"({"type":"Feature","properties":{"name":"I-35"},"geometry":{"type":"LineString","coordinates":[[-97.5,35.25],[-97.5,36.5],[-97.4,38.0]]}},)"
                  R"({"type":"Feature","properties":{},"geometry":{"type":"MultiLineString","coordinates":[[[-80.0,42.5]]]}}]})");
  const Outlines roads = ReadOutlines((dir / "roads.geojson").string(), "roads", "");
  ASSERT_EQ(roads.borders.size(), 2U);
  const std::vector<std::string> files = SectionFiles(roads.borders, kSegmentRoad, kSegmentRoad);
  EXPECT_EQ(SectionOf(36.5, 97.5), 8);
  // 1.25 degrees north in 13 steps, then 1.5 degrees in 15: every point a second of arc.
  std::string expected = "        1    29   \r\n";
  auto record = [](double lat, double lon) {
    auto dms = [](double degrees) {
      const long seconds = std::lround(degrees * 3600);
      return seconds / 3600 * 10000 + seconds / 60 % 60 * 100 + seconds % 60;
    };
    char text[64];
    std::snprintf(text, sizeof text, "%7ld%8ld   \r\n", dms(lat), dms(lon));
    return std::string(text);
  };
  for (int k = 0; k < 13; ++k) expected += record(35.25 + 1.25 * k / 13, 97.5);
  for (int k = 0; k <= 15; ++k) expected += record(36.5 + 1.5 * k / 15, 97.5 - 0.1 * k / 15);
  EXPECT_EQ(files[7], expected);
  EXPECT_EQ(files[3], std::string("        1     1   \r\n") + " 423000  800000   \r\n");
}

// Kansas/Oklahoma along 37 N as the state outlines give it, three points, drawn from the
// PCMAP.DAT the importer writes, around Wichita (37.65 N 97.43 W) at a scale.
struct DrawnBorder {
  map::Projection projection;
  platform::Screen screen;
};

void DrawKansasOklahoma(float scale, DrawnBorder& drawn) {
  OutlineLine border;
  border.names = {"KANSAS", "OKLAHOMA"};
  border.points = {{37.0, 102.04}, {37.0, 100.20}, {37.0, 94.62}};
  test::TempDir dir;
  test::WriteFile(dir / "PCMAP.DAT", PcMapText({border}, 0.02));
  test::ScopedWorkingDirectory cwd(dir.Path());
  std::string error;
  ASSERT_TRUE(drawn.projection.InitProjectionFromText(ProjectionParameterText(), 37.65f, 97.43f, 0.0f, error)) << error;
  drawn.projection.SetMapScale(scale);
  std::ostringstream errors;
  platform::Diagnostics diag("stormap", &errors);
  map::DrawPcMap(map::LayerTarget{drawn.projection, drawn.screen, diag}, map::LayerPen{map::kBaseColour, platform::Screen::kSolid, 1});
  EXPECT_EQ(errors.str(), "");
}

TEST(PcMapText, AStraightBorderIsDrawnWithinAPixelOfItsParallel) {
  for (const float scale : {0.5f, 1.0f, 2.0f, 5.0f, 10.0f}) {
    SCOPED_TRACE(scale);
    DrawnBorder drawn;
    DrawKansasOklahoma(scale, drawn);
    // The parallel itself, finely sampled: its screen y in each pixel column it crosses.
    std::map<int, std::pair<float, float>> trueY;  // column: lowest and highest y
    for (int i = 0; i <= 100000; ++i) {
      const float lon = 94.62f + (102.04f - 94.62f) * static_cast<float>(i) / 100000.0f;
      float x = 0, y = 0, sx = 0, sy = 0;
      drawn.projection.LatLonToMap(37.0f, lon, x, y);
      drawn.projection.MapToScreen(x, y, sx, sy);
      const int column = common::RoundToWhole(sx);
      auto [it, fresh] = trueY.emplace(column, std::make_pair(sy, sy));
      if (!fresh) it->second = {std::min(it->second.first, sy), std::max(it->second.second, sy)};
    }
    long drawnPixels = 0;
    float worst = 0;
    for (int y = 0; y < platform::Screen::kHeight; ++y) {
      for (int x = 0; x < platform::Screen::kWidth; ++x) {
        if (drawn.screen.Pixel(x, y) != map::kBaseColour) continue;
        ++drawnPixels;
        const auto it = trueY.find(x);
        ASSERT_NE(it, trueY.end()) << "a pixel off the border's columns at " << x << "," << y;
        const float off = std::max(it->second.first - static_cast<float>(y), static_cast<float>(y) - it->second.second);
        worst = std::max(worst, off);
      }
    }
    EXPECT_GT(drawnPixels, 80);  // 7.4 degrees of longitude are some 90 pixels at scale 10
    EXPECT_LE(worst, 1.0f) << "pixels off the parallel";
  }
}

TEST(PcMapText, KansasOklahomaAtScaleOneAndTenGolden) {
  // At Wichita's meridian (screen column 319.5) 37 N lies at y 339.52 at scale 1 and 243.20
  // at scale 10, and the parallel is level there: one row of pixels, rows 340 and 243. Drawn
  // from three points the border bowed 9 pixels north of it at scale 1 (row 331, inside the
  // patch) and about 1 at scale 10.
  struct Case {
    float scale;
    int top;  // first row of the 24 x 16 patch from column 308
    const char* patch;
  };
  const Case kCases[] = {
      {1.0f, 328, R"(
000000000000000000000000
000000000000000000000000
000000000000000000000000
000000000000000000000000
000000000000000000000000
000000000000000000000000
000000000000000000000000
000000000000000000000000
000000000000000000000000
000000000000000000000000
000000000000000000000000
000000000000000000000000
888888888888888888888888
000000000000000000000000
000000000000000000000000
000000000000000000000000
)"},
      {10.0f, 236, R"(
000000000000000000000000
000000000000000000000000
000000000000000000000000
000000000000000000000000
000000000000000000000000
000000000000000000000000
000000000000000000000000
888888888888888888888888
000000000000000000000000
000000000000000000000000
000000000000000000000000
000000000000000000000000
000000000000000000000000
000000000000000000000000
000000000000000000000000
000000000000000000000000
)"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.scale);
    DrawnBorder drawn;
    DrawKansasOklahoma(c.scale, drawn);
    EXPECT_EQ("\n" + test::ScreenPatch(drawn.screen, 308, c.top, 24, 16), c.patch);
  }
}

TEST(Simplify, KeepsEndsAndPointsBeyondTheTolerance) {
  const std::vector<OutlinePoint> line = {{30, 100}, {30.001, 99.5}, {30, 99}, {30.5, 98.5}, {30, 98}};
  const std::vector<OutlinePoint> simple = Simplify(line, 0.01);
  ASSERT_EQ(simple.size(), 4U);
  EXPECT_EQ(simple[2].lonWest, 98.5);
  EXPECT_EQ(Simplify(line, 0.0).size(), line.size());
}

// The members of a topology in any order (the arcs before the objects, the transform last),
// and a member given twice (the later one counts), give the same outlines.
TEST(ReadOutlines, MembersInAnyOrderGiveTheSameOutlines) {
  test::TempDir dir;
  test::WriteFile(dir / "ordered.json", kTopology);
  test::WriteFile(dir / "reordered.json", R"({"arcs":[[[0,0]]],"objects":{"states":{"type":"Polygon","arcs":[[0]]}},
    "arcs":[[[2,0],[0,4]],[[2,4],[-2,0],[0,-4],[2,0]],[[2,0],[2,0],[0,4],[-2,0]]],
    "objects":{"states":{"geometries":[
      {"arcs":[[0,1]],"properties":{"name":"West"},"type":"Polygon","id":"01"},
      {"id":"02","type":"Polygon","arcs":[[2,-1]],"properties":{"name":"\u00c9ast"}}],"type":"GeometryCollection"}},
    "transform":{"translate":[-100,30],"scale":[0.5,0.25]},"type":"Topology"})");
  auto text = [](const Outlines& o) { return PcMapText(o.borders, 0) + CountyMapText(o.rings) + StandardMapText(o.rings); };
  const Outlines ordered = ReadOutlines((dir / "ordered.json").string(), "states", "states");
  const Outlines reordered = ReadOutlines((dir / "reordered.json").string(), "states", "states");
  EXPECT_EQ(text(reordered), text(ordered));
  ASSERT_EQ(reordered.borders.size(), 3U);
  for (const OutlineLine& border : reordered.borders) EXPECT_TRUE(border.stateBorder);
}

TEST(ReadOutlines, RefusesWhatIsNoOutlineFile) {
  test::TempDir dir;
  test::WriteFile(dir / "a.json", "{not json");
  test::WriteFile(dir / "b.json", R"({"type":"Topology","objects":{},"arcs":[]})");
  // A topology of another object (as nation-10m.json is) is read through its first object.
  test::WriteFile(dir / "nation.json", R"({"type":"Topology","objects":{"nation":{"type":"MultiPolygon","arcs":[[[0]]]}},)"
                                       R"("arcs":[[[-100,30],[-99,30],[-99,31],[-100,30]]]})");
  const Outlines nation = ReadOutlines((dir / "nation.json").string(), "states", "");
  ASSERT_EQ(nation.borders.size(), 1U);
  EXPECT_EQ(nation.borders[0].points.size(), 4U);
  EXPECT_EQ(nation.borders[0].points[1].lonWest, 99.0);
  test::WriteFile(dir / "c.json", R"({"type":"Topology","objects":{"states":{"type":"GeometryCollection","geometries":[
      {"type":"Polygon","arcs":[[7]]}]}},"arcs":[[[0,0],[1,1]]]})");
  // A position off the earth would be densified into a point per tenth of a degree of it.
  test::WriteFile(dir / "d.json", R"({"type":"Topology","objects":{"states":{"type":"Polygon","arcs":[[0]]}},)"
                                  R"("arcs":[[[-100,30],[1e300,30],[-99,31],[-100,30]]]})");
  // Nesting no outline file has is refused before the reader holds it.
  test::WriteFile(dir / "e.json", R"({"type":"Feature","properties":{"x":)" + std::string(300, '[') + std::string(300, ']') + "}}");
  for (const char* name : {"a.json", "b.json", "c.json", "d.json", "e.json"}) {
    SCOPED_TRACE(name);
    try {
      (void)ReadOutlines((dir / name).string(), "states", "");
      ADD_FAILURE() << "no error";
    } catch (const ImportError& e) {
      EXPECT_THAT(e.what(), HasSubstr(name));
      if (std::string_view(name) == "d.json") {
        EXPECT_THAT(e.what(), HasSubstr("a position off the earth"));
      }
      if (std::string_view(name) == "e.json") {
        EXPECT_THAT(e.what(), HasSubstr("nested deeper than 256 levels"));
      }
    }
  }
}

TEST(ProjectionParameters, PutTheConterminousStatesInsideTheCountGrid) {
  EXPECT_EQ(ProjectionParameterText(), "45,97.5\r\n100\r\n-26,38\r\n26,75\r\n");
  map::Projection projection;
  std::string error;
  // With GRID= the file's reference latitude and meridian are kept.
  ASSERT_TRUE(projection.InitProjectionFromText(ProjectionParameterText(), 35.4f, 97.6f, 1, error)) << error;
  struct Place {
    const char* name;
    float lat;
    float lon;
  };
  const Place corners[] = {{"Cape Flattery", 48.38f, 124.73f}, {"Northwest Angle", 49.38f, 95.15f},
                           {"West Quoddy Head", 44.82f, 66.95f}, {"Key West", 24.55f, 81.8f},
                           {"Brownsville", 25.9f, 97.4f},       {"San Diego", 32.53f, 117.12f},
                           {"Cape Mendocino", 40.44f, 124.41f}, {"Cape Sable", 25.1f, 81.1f},
                           {"Madawaska", 47.35f, 68.33f}};
  for (const Place& p : corners) {
    SCOPED_TRACE(p.name);
    float x = 0;
    float y = 0;
    projection.LatLonToMap(p.lat, p.lon, x, y);
    // The cell of CountReport: the nearest whole map position, halves up.
    const int cx = static_cast<int>(std::floor(x + 0.5f));
    const int cy = static_cast<int>(std::floor(y + 0.5f));
    EXPECT_GE(cx, -25);
    EXPECT_LE(cx, 25);
    EXPECT_GE(cy, 39);
    EXPECT_LE(cy, 74);
  }
}

TEST(DemoDatabase, IsTheSameForTheSameSeedAndMarkedAsMadeUp) {
  test::TempDir a;
  test::TempDir b;
  WriteDemoDatabase(a.Path().string(), MakeDemoDatabase(1));
  WriteDemoDatabase(b.Path().string(), MakeDemoDatabase(1));
  WriteDemoDatabase(b.Path().string(), MakeDemoDatabase(1));  // again: nothing doubles
  for (const char* name : {"SVR2049", "TORN2049", "WW2049", "ACS2049", "DEMONSTRATION.TXT"}) {
    SCOPED_TRACE(name);
    const std::string bytes = test::ReadFile(a / name);
    EXPECT_FALSE(bytes.empty());
    EXPECT_EQ(bytes, test::ReadFile(b / name));
  }
  const std::string svr = test::ReadFile(a / "SVR2049");
  ASSERT_EQ(svr.size() % kReportRecordBytes, 0U);
  long kinds[8] = {};
  for (std::size_t at = 0; at < svr.size(); at += kReportRecordBytes) {
    const std::string rec = svr.substr(at, kReportRecordBytes);
    EXPECT_EQ(rec.substr(18, 4), "DEMO");
    EXPECT_EQ(rec.substr(0, 2), "49");
    ++kinds[RecordKind(rec)];
  }
  EXPECT_GT(kinds[kKindTornado], 10);
  EXPECT_GT(kinds[kKindHail], 10);
  EXPECT_GT(kinds[kKindWind], 10);
  EXPECT_THAT(test::ReadFile(a / "WW2049"), HasSubstr("DEMONSTRATION"));
  EXPECT_THAT(test::ReadFile(a / "ACS2049"), HasSubstr("DEMONSTRATION"));
  EXPECT_NE(test::ReadFile(a / "SVR2049"), [] {
    test::TempDir c;
    WriteDemoDatabase(c.Path().string(), MakeDemoDatabase(2));
    return test::ReadFile(c / "SVR2049");
  }());
}

}  // namespace
}  // namespace sm::importer
