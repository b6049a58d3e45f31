// SPDX-License-Identifier: MIT
// A whole stormap run with an outlook, both kinds of watches and reports over them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/numbers.hpp"
#include "support/record_lines.hpp"
#include "support/test_support.hpp"
#include "watches/watch_box.hpp"
#include "watches/watch_fixtures.hpp"
#include "watches/watch_record.hpp"

namespace sm::watches {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using test::WatchFields;
namespace fs = std::filesystem;

// An 80-byte report record of 05/20/90 1500: kind in column 18, position in 23-31, a zero
// end point, and a blank in column 80.
std::string ReportRecord(char kind, std::string_view lat, std::string_view lon, std::string_view magnitude) {
  const std::string start = std::string(lat) + std::string(lon);
  return sm::test::RunDayRecord(
      {.kind = kind, .start = start, .end = "000000000", .magnitude = magnitude, .lineFeed = false});
}

struct Rgb {
  int r, g, b;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};
// The standard palette: 2 green, 7 light grey, 9 light blue, 12 light red, 15 white.
constexpr Rgb kGreen{0, 170, 0}, kLightGrey{170, 170, 170}, kLightBlue{85, 85, 255}, kLightRed{255, 85, 85},
    kWhite{255, 255, 255};

std::ostream& operator<<(std::ostream& out, const Rgb& c) { return out << c.r << "/" << c.g << "/" << c.b; }

class Picture {
 public:
  explicit Picture(const fs::path& png) { m_ok = sm::test::ReadPngRgb(png, m_width, m_height, m_rgb); }
  [[nodiscard]] bool Ok() const { return m_ok && m_width == 640 && m_height == 480; }
  /// The colour of the pixel a screen position rounds to; -1/-1/-1 outside the picture.
  [[nodiscard]] Rgb At(float x, float y) const {
    const int px = common::RoundToWhole(x), py = common::RoundToWhole(y);
    if (px < 0 || px >= m_width || py < 0 || py >= m_height) return {-1, -1, -1};
    const std::size_t i = (static_cast<std::size_t>(py) * static_cast<std::size_t>(m_width) + static_cast<std::size_t>(px)) * 3;
    return {m_rgb[i], m_rgb[i + 1], m_rgb[i + 2]};
  }

 private:
  bool m_ok = false;
  int m_width = 0, m_height = 0;
  std::vector<unsigned char> m_rgb;
};

TEST(StormapRunWithWatchesAndOutlook, DrawsOutlooksWatchesAndReportsInTheirLayersAndColours) {
  sm::test::TempDir dir;
  sm::test::WriteFile(dir / "stormap.cfg", "data\\\ngrids\\\nimages\\\n");
  // Station number 723 at 35.00 N 97.50 W in the first record: found by its number.
  sm::test::WriteFile(dir / "STANDARD.STN", sm::test::StationRecord("OKC", 723, 3500, 9750));
  sm::test::WriteFile(dir / "PCCARTO.DAT", "35,97.5\n100\n0,0\n0,0\n");

  // A moderate-risk area of 05/20/90 1300 around the map centre, and a slight-risk area
  // of another time that is not drawn. Points are 11 characters each: ddmm in 5, dddmm in 6.
  const std::string area = " 7  AC 90 05 20      1300";
  sm::test::WriteFile(dir / "data" / "ACS1990",
                      " 6  AC 90 05 20      0600\n"
                      "3700  103003700  092003300  092009999       \n" +
                          area +
                          "\n"
                          "3530  098003530  097003430  097003430  098009999       \n"
                          " 0  AC 90 05 21      0600\n");

  // A tornado watch north-west of the area and a severe thunderstorm watch south-east of it.
  const WatchFields tornado{.type = " 1", .year = "90", .month = "05", .day = "20", .recordTime = "1400",
                            .start = "1400", .end = "2000", .lat1 = "3550", .lon1 = "09900", .lat2 = "3610",
                            .lon2 = "09830", .orientation = "0", .halfWidth = " 10"};
  const WatchFields severe{.type = " 2", .year = "90", .month = "05", .day = "20", .recordTime = "1500",
                           .start = "1500", .end = "2100", .lat1 = "3410", .lon1 = "09600", .lat2 = "3430",
                           .lon2 = "09530", .orientation = "2", .halfWidth = " 10"};
  const std::string tornadoLine = test::WatchLine(tornado), severeLine = test::WatchLine(severe);
  sm::test::WriteFile(dir / "data" / "WW1990", tornadoLine + "\n" + severeLine + "\n");

  // Reports on top: hail on the tornado watch's first end point (on a side of its box),
  // a tornado on the severe watch's first end point, hail on the area's first point.
  sm::test::WriteFile(dir / "data" / "SVR1990", ReportRecord('6', "3550", "09900", "175") +
                                                    ReportRecord('1', "3410", "09600", "   ") +
                                                    ReportRecord('6', "3530", "09800", "100"));

  // Current files of an earlier run, in the other letter case.
  sm::test::WriteFile(dir / "curwatch.txt", "old\r\n");

  const std::vector<std::string> args = {"--no-window", "--png", "map.png", "--keys", "x",
                                         "052090 1200 052190 1200 723 1 WT WS OTLK=1300"};
  const auto result = sm::test::RunProgram(SM_STORMAP_EXE, args, dir.Path());
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_THAT(result.err, Not(HasSubstr("WW1990")));
  EXPECT_THAT(result.err, Not(HasSubstr("ACS1990")));

  EXPECT_EQ(sm::test::ReadFile(dir / "CUROTLK.TXT"), area + "\r\n");
  EXPECT_EQ(sm::test::ReadFile(dir / "curwatch.txt"), tornadoLine + "\r\n" + severeLine + "\r\n");
  EXPECT_FALSE(fs::exists(dir / "CURWATCH.TXT"));

  const Picture picture(dir / "map.png");
  ASSERT_TRUE(picture.Ok());
  const map::Projection projection = test::TestProjection();
  auto screenOf = [&projection](float lat, float lon) {
    float x = 0, y = 0;
    ScreenPoint p;
    projection.LatLonToMap(lat, lon, x, y);
    projection.MapToScreen(x, y, p.x, p.y);
    return p;
  };

  // The outlook's corners (its first one lies under a hail report), in white.
  for (const ScreenPoint p : {screenOf(35.5f, 97.0f), screenOf(34.5f, 97.0f), screenOf(34.5f, 98.0f)}) {
    SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
    EXPECT_EQ(picture.At(p.x, p.y), kWhite);
  }
  const ScreenPoint firstOfArea = screenOf(35.5f, 98.0f);
  EXPECT_EQ(picture.At(firstOfArea.x, firstOfArea.y), kGreen);

  // The watch boxes: light grey corners for the tornado watch, light blue for the other.
  const WatchBox tornadoBox = ComputeWatchBox(ParseWatchRecord(tornadoLine), projection);
  const WatchBox severeBox = ComputeWatchBox(ParseWatchRecord(severeLine), projection);
  for (const ScreenPoint& p : tornadoBox.corners) EXPECT_EQ(picture.At(p.x, p.y), kLightGrey);
  for (const ScreenPoint& p : severeBox.corners) EXPECT_EQ(picture.At(p.x, p.y), kLightBlue);

  // Reports are drawn over the boxes: each first end point lies on a short side of its box.
  const ScreenPoint hail = screenOf(35.0f + 50.0f / 60.0f, 99.0f), twister = screenOf(34.0f + 10.0f / 60.0f, 96.0f);
  EXPECT_EQ(picture.At(hail.x, hail.y), kGreen);
  EXPECT_EQ(picture.At(twister.x, twister.y), kLightRed);

  // The risk label at row 2, column 2: "MDT RISK" has white glyph pixels in its cells.
  int labelPixels = 0;
  for (int y = 8; y < 16; ++y) {
    for (int x = 8; x < 8 + 8 * 8; ++x) labelPixels += picture.At(static_cast<float>(x), static_cast<float>(y)) == kWhite;
  }
  EXPECT_GT(labelPixels, 40);
}

}  // namespace
}  // namespace sm::watches
