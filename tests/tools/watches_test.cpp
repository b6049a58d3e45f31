// SPDX-License-Identifier: MIT
// Watch products into watch records: the 16-point offset, the products of the SPC, the
// record columns, cancellations and replacements.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>

#include "common/numbers.hpp"
#include "import/offset16.hpp"
#include "import/watch_import.hpp"
#include "map/carto2/projection.hpp"
#include "support/test_support.hpp"

namespace sm::importer {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

TEST(OffsetPoint16, MovesAlongTheSixteenPoints) {
  // 60 statute miles are 96.56 km, 0.86843 degrees of a great circle of radius 6371 km.
  const double arc = 60 * 1.609344 / 6371.0 * 180.0 / 3.14159265358979323846;
  struct Case {
    const char* word;
    double bearing;
  };
  const Case cases[] = {{"N", 0},      {"nne", 22.5}, {" NE ", 45}, {"ENE", 67.5}, {"E", 90},    {"ESE", 112.5},
                        {"SE", 135},   {"SSE", 157.5}, {"S", 180},  {"SSW", 202.5}, {"SW", 225}, {"WSW", 247.5},
                        {"W", 270},    {"WNW", 292.5}, {"NW", 315}, {"NNW", 337.5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    ASSERT_EQ(CompassBearing(c.word), c.bearing);
    double lat = 0;
    double lon = 0;
    ASSERT_TRUE(OffsetPoint16(60, c.word, 0.0, 90.0, lat, lon));
    // On the equator the move is arc degrees split by the bearing (to well under a minute).
    const double b = c.bearing * 3.14159265358979323846 / 180;
    EXPECT_NEAR(lat, arc * std::cos(b), 0.002);
    EXPECT_NEAR(lon, 90.0 - arc * std::sin(b), 0.002);
  }
  double lat = 0;
  double lon = 0;
  EXPECT_TRUE(OffsetPoint16(60, "N", 35.0, 97.5, lat, lon));
  EXPECT_NEAR(lat, 35.0 + arc, 1e-9);
  EXPECT_NEAR(lon, 97.5, 1e-9);
  EXPECT_FALSE(OffsetPoint16(60, "NORTH", 35.0, 97.5, lat, lon));
}

class SawProducts : public ::testing::Test {
 protected:
  void SetUp() override {
    shared = test::SharedDataDir();
    if (shared.empty()) GTEST_SKIP() << test::SharedDataAbsent();
    products = shared / "spc/products/watches";
    stations.Add(ReadStationList((shared / "stations/stations.txt").string(), quiet));
  }
  fs::path shared;
  fs::path products;
  Reporter quiet;
  StationIndex stations;
  std::ostringstream messages;
  Reporter reporter{&messages};
};

TEST_F(SawProducts, GiveTypeTimesSidesAndAxisOfEachWatch) {
  struct Case {
    const char* file;
    int number;
    int type;
    int day;
    int recordTime;  // CST of the issue
    int start;
    int end;
    int orientation;
    int halfWidth;
  };
  // From the products: "WW 503 SEVERE TSTM NE SD 100335Z - 100900Z", issued 100329Z, and so on.
  const Case cases[] = {{"SAW3.txt", 503, 2, 9, 2129, 2135, 300, 1, 65},
                        {"SAW3_jabber.txt", 53, 2, 21, 1258, 1300, 2000, 2, 75},
                        {"SAW-replaces.txt", 153, 2, 21, 317, 317, 1100, 0, 60}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const auto product = ParseSawProduct(test::ReadFile(products / c.file), c.file, 2019, 5, reporter);
    ASSERT_TRUE(product.has_value()) << messages.str();
    const auto record = WatchRecordOf(*product, stations, c.file, reporter);
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->number, c.number);
    EXPECT_EQ(record->type, c.type);
    EXPECT_EQ(record->month, 5);
    EXPECT_EQ(record->day, c.day);
    EXPECT_EQ(record->recordTime, c.recordTime);
    EXPECT_EQ(record->startTime, c.start);
    EXPECT_EQ(record->endTime, c.end);
    EXPECT_EQ(record->orientation, c.orientation);
    EXPECT_EQ(record->halfWidth, c.halfWidth);
    // The axis from the stations lies where the LAT...LON corners put it: its ends are the
    // midpoints of the box's short sides (within the products' rounding of distances).
    ASSERT_EQ(product->corners.size(), 4U);
    const auto& k = product->corners;
    auto degrees = [](int ddmm) { return ddmm / 100 + (ddmm % 100) / 60.0; };
    EXPECT_NEAR(degrees(record->lat1Ddmm), (k[0].first + k[3].first) / 2, 0.15);
    EXPECT_NEAR(degrees(record->lon1Ddmm), (k[0].second + k[3].second) / 2, 0.15);
    EXPECT_NEAR(degrees(record->lat2Ddmm), (k[1].first + k[2].first) / 2, 0.15);
    EXPECT_NEAR(degrees(record->lon2Ddmm), (k[1].second + k[2].second) / 2, 0.15);
  }
  EXPECT_THAT(messages.str(), HasSubstr("SAW-replaces.txt: WW 153 starts before its issue"));
}

TEST_F(SawProducts, FileTheirRecordsAndApplyCancellations) {
  test::TempDir dir;
  // A cancellation of WW 503 at 0600Z on the 10th, made up in the products' own form.
  test::WriteFile(dir / "SAW-cancel-503.txt", "123 \nWWUS30 KWNS 100600\nSAW3  \nSPC AWW 100600\nWW 503 SEVERE TSTM CANCELLED\n");
  const WatchImportSummary s = ImportWatches(
      dir.Path().string(),
      {(products / "SAW3.txt").string(), (products / "SEL9.txt").string(), (dir / "SAW-cancel-503.txt").string(),
       (products / "SAW-cancelled.txt").string()},
      stations, 2019, 5, reporter);
  EXPECT_EQ(s.watches, 1);
  EXPECT_EQ(s.cancellations, 1);
  // A public watch product names a forecaster, here of a watch that is not imported.
  EXPECT_THAT(messages.str(), HasSubstr("SEL9.txt: forecaster of WW 169: that watch is neither imported"));
  EXPECT_THAT(messages.str(), HasSubstr("SAW-cancelled.txt: cancellation of WW 575: that watch is neither imported"));
  const std::string file = test::ReadFile(dir / "WW2019");
  // MULLEN NE (42 03N 101 04W) 75 miles W, O'NEILL NE (42 28N 098 41W) 35 miles NNE; ends at
  // 0000 CST, the cancellation at 0600Z (0000 CST would read as no early end: 0001).
  EXPECT_EQ(file, std::string(" 2") + " 503" + " " + "19" + " " + "05" + " " + "09" + " " + "2129" + " " + "2135" + " " +
                      "0300" + " " + "  " + " " + " " + "4202" + " " + "10232" + " " + "4256" + " " + "09824" + "1" + "065" +
                      " " + "0001" + "  " + "\r\n");
  auto column = [&](std::size_t first, std::size_t width) { return common::ParseNumber(common::Columns(file, first, width)); };
  EXPECT_EQ(column(1, 2), 2);
  EXPECT_EQ(column(62, 4), 1);
  // Importing again changes nothing.
  ImportWatches(dir.Path().string(), {(products / "SAW3.txt").string(), (dir / "SAW-cancel-503.txt").string()}, stations, 2019, 5,
                reporter);
  EXPECT_EQ(test::ReadFile(dir / "WW2019"), file);
}

TEST(SawProduct, DamagedProductsAreReportedNotImported) {
  std::ostringstream messages;
  Reporter reporter(&messages);
  StationIndex none;
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"", "not a watch approximation"},
      {"SAW3\nSPC AWW 100329\n", "no \"WW number"},
      {"SAW3\nSPC AWW 100329\nWW 503 SEVERE TSTM NE SD\n", "no valid times"},
      {"SAW3\nSPC AWW 100329\nWW 503 SEVERE TSTM NE SD 100335Z - 100900Z\n", "neither axis end points nor four"},
      {"SAW3\nSPC AWW 330329\nWW 503 TORNADO NE 330335Z - 330900Z\n", "no issue time"},
      {"SAW3\nSPC AWW 100329\nWW 503 TORNADO NE 100335Z - 100900Z\nAXIS..65 STATUTE MILES AROUND OF LINE..\n", "side words"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_FALSE(ParseSawProduct(c.text, "bad.txt", 2019, 5, reporter).has_value());
    EXPECT_THAT(messages.str(), HasSubstr(c.message));
  }
  // A station that no list knows: the axis comes from the corners, and the message says so.
  const auto p = ParseSawProduct(
      "SAW3\nSPC AWW 100329\nWW 503 TORNADO NE 100335Z - 100900Z\nAXIS..65 STATUTE MILES EITHER SIDE OF LINE..\n"
      "75W XXX/NOWHERE/ - 35NNE YYY/NOWHERE/\nLAT...LON 42970252 43889841 42009841 41090252\n",
      "unknown.txt", 2019, 5, reporter);
  ASSERT_TRUE(p.has_value());
  const auto record = WatchRecordOf(*p, none, "unknown.txt", reporter);
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(record->lat1Ddmm, 4202);   // (42.97 + 41.09) / 2 = 42.03
  EXPECT_EQ(record->lon1Ddmm, 10231);  // 102.52
  EXPECT_EQ(record->type, 1);
  EXPECT_THAT(messages.str(), HasSubstr("station XXX is in no station list; axis taken from the LAT...LON corners"));
}

// Values wider than their columns are stored as the record can hold them, and the message says
// what was stored; values that fit give no message.
TEST(SawProduct, ValuesWiderThanTheirColumnsAreStoredAsTheMessageSays) {
  struct Case {
    const char* number;
    const char* halfWidth;
    int storedNumber;
    int storedHalfWidth;
    const char* message;  // nullptr: none
  };
  const Case kCases[] = {
      {"503", "65", 503, 65, nullptr},
      {"0503", "065", 503, 65, nullptr},
      {"99999999999", "65", 9999, 65, "watch number 99999999999 does not fit 4 columns; stored as 9999"},
      {"12345", "65", 2345, 65, "watch number 12345 does not fit 4 columns; stored as 2345"},
      {"503", "99999999", 503, 999, "half-width of 99999999 statute miles does not fit 3 columns; stored as 999"},
      {"503", "1000", 503, 999, "half-width of 1000 statute miles does not fit 3 columns; stored as 999"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.number) + " " + c.halfWidth);
    std::ostringstream messages;
    Reporter reporter(&messages);
    const auto p = ParseSawProduct(std::string("SAW3\nSPC AWW 100329\nWW ") + c.number +
                                       " TORNADO NE 100335Z - 100900Z\nAXIS.." + c.halfWidth +
                                       " STATUTE MILES EITHER SIDE OF LINE..\n75W MHN/MULLEN NE/ - 35NNE ONL/O'NEILL NE/\n",
                                   "wide.txt", 2019, 5, reporter);
    ASSERT_TRUE(p.has_value()) << messages.str();
    EXPECT_EQ(p->number, c.storedNumber);
    EXPECT_EQ(p->halfWidthMiles, c.storedHalfWidth);
    if (c.message == nullptr) {
      EXPECT_EQ(messages.str(), "");
    } else {
      EXPECT_THAT(messages.str(), HasSubstr(c.message));
    }
  }
}

}  // namespace
}  // namespace sm::importer

namespace sm::importer {
namespace {

// The watch box that the program draws from a record (map-plane corners from the axis, the
// orientation code and the half-width), turned back into degrees: it lies on the corners
// that the product itself gives in LAT...LON.
TEST_F(SawProducts, DrawnBoxesLieOnTheProductsCorners) {
  for (const char* name : {"SAW3.txt", "SAW3_jabber.txt", "SAW-replaces.txt"}) {
    SCOPED_TRACE(name);
    const auto product = ParseSawProduct(test::ReadFile(products / name), name, 2019, 5, reporter);
    ASSERT_TRUE(product.has_value());
    const auto w = WatchRecordOf(*product, stations, name, reporter);
    ASSERT_TRUE(w.has_value());
    auto degrees = [](int ddmm) {
      const float v = static_cast<float>(ddmm) / 100.0f;
      const float d = std::floor(v);
      return d + (v - d) / 0.6f;
    };
    const float lat1 = degrees(w->lat1Ddmm);
    const float lon1 = degrees(w->lon1Ddmm);
    const float lat2 = degrees(w->lat2Ddmm);
    const float lon2 = degrees(w->lon2Ddmm);
    map::Projection p;
    std::string error;
    ASSERT_TRUE(p.InitProjectionFromText("45,97.5\n100\n-26,38\n26,75\n", (lat1 + lat2) / 2, (lon1 + lon2) / 2, 0, error));
    float x1 = 0;
    float y1 = 0;
    float x2 = 0;
    float y2 = 0;
    p.LatLonToMap(lat1, lon1, x1, y1);
    p.LatLonToMap(lat2, lon2, x2, y2);
    float t1 = 0;
    float t2 = 0;
    if (w->orientation == 0) {
      t1 = t2 = p.GridBearing(x2 - x1, y2 - y1) + 90;
    } else {
      const float b = w->orientation == 1 ? 90.0f : 180.0f;
      t1 = p.GridToTrueBearing(b, lon1) + 90;
      t2 = p.GridToTrueBearing(b, lon2) + 90;
    }
    if (t1 > 360) t1 -= 360;
    if (t2 > 360) t2 -= 360;
    const float d = static_cast<float>(w->halfWidth) * 1.84f / p.state.MapUnitKm;
    const float a1 = p.EastComponent(t1, d);
    const float b1 = p.NorthComponent(t1, d);
    const float a2 = p.EastComponent(t2, d);
    const float b2 = p.NorthComponent(t2, d);
    const float corners[4][2] = {{x1 - a1, y1 - b1}, {x1 + a1, y1 + b1}, {x2 + a2, y2 + b2}, {x2 - a2, y2 - b2}};
    for (const auto& c : corners) {
      float lat = 0;
      float lon = 0;
      p.MapToLatLon(c[0], c[1], lat, lon);
      double nearest = 1e9;
      for (const auto& [clat, clon] : product->corners) nearest = std::min(nearest, std::hypot(clat - lat, (clon - lon) * 0.75));
      // Within about 15 km: the products round their distances and corners, and the box's
      // half-width constant (1.84 per MapUnitKm) is true near 41 N, some 12 % narrow at 33 N.
      EXPECT_LT(nearest, 0.15) << lat << " " << lon;
    }
  }
}

}  // namespace
}  // namespace sm::importer

namespace sm::importer {
namespace {

// The product's own polygon is kept beside the watch file with the record it ties to, and a
// public watch product (SEL) of the same watch and issue names its forecaster; the two files
// are one set.
TEST_F(SawProducts, KeepTheProductsPolygonAndForecasterBesideTheWatchFile) {
  test::TempDir dir;
  // WW 53 of 21 March 2022: "LAT...LON 34989724 32279800 32270057 34989989" (a longitude below
  // 50 is 100 more: 00.57 is 100.57 W). Its public product is made here: the data holds none of
  // that watch.
  test::WriteFile(dir / "SEL3.txt",
                  "WWUS20 KWNS 211858\nSEL3\nSPC WW 211858\n\nSevere Thunderstorm Watch Number 53\n"
                  "NWS Storm Prediction Center Norman OK\n158 PM CDT Mon Mar 21 2022\n\n...Hart\n");
  const std::string data = (dir / "data").string();
  fs::create_directories(data);
  const WatchImportSummary s = ImportWatches(
      data, {(products / "SAW3_jabber.txt").string(), (dir / "SEL3.txt").string()}, stations, 2022, 3, reporter);
  EXPECT_EQ(s.watches, 1);
  EXPECT_EQ(s.forecasters, 1);
  const std::string polygons = test::ReadFile(dir / "data" / "WATCHES2022.csv");
  EXPECT_EQ(polygons, "WKT,type,number,date,issue,forecaster\n"
                      "\"POLYGON ((-97.24 34.98,-98.00 32.27,-100.57 32.27,-99.89 34.98,-97.24 34.98))\",2,53,"
                      "2022-03-21,1258,Hart\n");
  // The record itself is as it was: the forecaster column stays blank (it holds a number).
  const std::string record = test::ReadFile(dir / "data" / "WW2022");
  EXPECT_EQ(record.substr(0, 33), " 2  53 22 03 21 1258 1300 2000   ");
  // Importing the SAW again keeps the polygon and the forecaster; a SEL without its watch is
  // reported and changes nothing.
  test::WriteFile(dir / "SEL9.txt", test::ReadFile(products / "SEL9.txt"));
  const WatchImportSummary again = ImportWatches(
      data, {(products / "SAW3_jabber.txt").string(), (dir / "SEL9.txt").string()}, stations, 2022, 3, reporter);
  EXPECT_EQ(again.forecasters, 0);
  EXPECT_EQ(again.skipped, 1);
  EXPECT_THAT(messages.str(), HasSubstr("SEL9.txt: forecaster of WW 169: that watch is neither imported nor in the watch files"));
  EXPECT_EQ(test::ReadFile(dir / "data" / "WATCHES2022.csv"), polygons);
}

}  // namespace
}  // namespace sm::importer
