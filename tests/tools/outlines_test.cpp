// SPDX-License-Identifier: MIT
// Outlines into the base-map files, the projection parameters and the demonstration data.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "common/numbers.hpp"
#include "import/demo.hpp"
#include "import/installation.hpp"
#include "import/outlines.hpp"
#include "import/report_records.hpp"
#include "map/carto2/projection.hpp"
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

TEST_F(Outline, TopologyGivesEachBorderOnceAndEachRingWhole) {
  ASSERT_EQ(outlines.borders.size(), 3U);
  ASSERT_EQ(outlines.rings.size(), 2U);
  EXPECT_EQ(outlines.rings[1].id, "02");
  EXPECT_EQ(outlines.rings[1].names, std::vector<std::string>{"EAST"});
  EXPECT_EQ(outlines.rings[1].points.size(), 5U);
  // The shared arc is drawn once, and the names of both sides go with it.
  EXPECT_EQ(PcMapText(outlines.borders, 0.0),
            "EAST/WEST\r\n2\r\n30.00,99.00\r\n31.00,99.00\r\n"
            "WEST\r\n4\r\n31.00,99.00\r\n31.00,100.00\r\n30.00,100.00\r\n30.00,99.00\r\n"
            "EAST\r\n4\r\n30.00,99.00\r\n30.00,98.00\r\n31.00,98.00\r\n31.00,99.00\r\n");
  EXPECT_EQ(StandardMapText(outlines.borders),
            "0,0\r\n0,0\r\n3000,9900\r\n3100,9900\r\n0,0\r\n3100,9900\r\n3100,10000\r\n3000,10000\r\n3000,9900\r\n"
            "0,0\r\n3000,9900\r\n3000,9800\r\n3100,9800\r\n3100,9900\r\n");
}

TEST_F(Outline, CountyLinesAndSectionRecordsHaveTheirColumns) {
  const std::string county = CountyMapText(outlines.rings);
  const std::string west = county.substr(0, county.find("\r\n"));
  EXPECT_EQ(west.size(), 57U + 5 * 9);
  EXPECT_EQ(west.substr(0, 10), "01    WEST");
  EXPECT_EQ(west.substr(57), "300009900310009900310010000300010000300009900");

  const std::vector<std::string> sections = SectionFiles(outlines.borders, kSegmentStateBorder, kSegmentCountyBorder);
  ASSERT_EQ(sections.size(), 15U);
  // 30-31 N, 98-100 W lies in the middle band of longitude, the southern band of latitude.
  EXPECT_EQ(SectionOf(30.5, 99.0), 13);
  const std::string& s13 = sections[12];
  ASSERT_EQ(s13.size() % 20, 0U);
  EXPECT_EQ(s13.size(), 20U * (3 + 2 + 4 + 4));
  EXPECT_EQ(s13.substr(0, 40), std::string("       10     2   \r\n") + " 300000  990000   \r\n");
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
  EXPECT_EQ(files[7], std::string("        1     3   \r\n") + " 351500  973000   \r\n" + " 363000  973000   \r\n" +
                          " 380000  972400   \r\n");
  EXPECT_EQ(files[3], std::string("        1     1   \r\n") + " 423000  800000   \r\n");
}

TEST(Simplify, KeepsEndsAndPointsBeyondTheTolerance) {
  const std::vector<OutlinePoint> line = {{30, 100}, {30.001, 99.5}, {30, 99}, {30.5, 98.5}, {30, 98}};
  const std::vector<OutlinePoint> simple = Simplify(line, 0.01);
  ASSERT_EQ(simple.size(), 4U);
  EXPECT_EQ(simple[2].lonWest, 98.5);
  EXPECT_EQ(Simplify(line, 0.0).size(), line.size());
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
  for (const char* name : {"a.json", "b.json", "c.json"}) {
    SCOPED_TRACE(name);
    try {
      (void)ReadOutlines((dir / name).string(), "states", "");
      ADD_FAILURE() << "no error";
    } catch (const ImportError& e) {
      EXPECT_THAT(e.what(), HasSubstr(name));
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
