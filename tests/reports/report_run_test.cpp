// SPDX-License-Identifier: MIT
// Whole stormap runs over a small report database: what ends on the screen.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "common/degrees.hpp"
#include "common/numbers.hpp"
#include "map/carto2/projection.hpp"
#include "platform/screen.hpp"
#include "reports/report_fixtures.hpp"
#include "support/test_support.hpp"

namespace sm::reports {
namespace {

using ::testing::HasSubstr;
using test::RecordFields;
using test::RecordText;

RecordFields Report(std::string_view kind, std::string_view lat, std::string_view lon, std::string_view day,
                    std::string_view time) {
  RecordFields f;
  f.kind = kind;
  f.startLat = lat;
  f.startLon = lon;
  f.endLat = "    ";
  f.endLon = "     ";
  f.day = day;
  f.time = time;
  f.fScale = kind == "1" ? "2" : " ";
  return f;
}

// An installation centred on OKC (35.39 N 97.6 W) with one outline block and a year of reports.
class ReportRun : public ::testing::Test {
 protected:
  void SetUp() override {
    sm::test::WriteOkcInstallation(m_dir.Path());
    // A box around the centre, in colour 8.
    sm::test::WriteFile(m_dir / "PCMAP.DAT", "BOX\n5\n36.5,99.0\n36.5,96.0\n34.5,96.0\n34.5,99.0\n36.5,99.0\n");
    m_projection = test::TestProjection();
    std::string error;
    ASSERT_TRUE(m_projection.InitProjectionFromText("35,97.5\n100\n0,0\n0,0\n", 35.39f, 97.6f, 0.0f, error));
    m_projection.SetMapScale(1.0f);
  }

  /// The screen pixel of a packed position, as the run places it.
  [[nodiscard]] std::array<int, 2> Pixel(std::string_view lat, std::string_view lon) const {
    float x = 0, y = 0, sx = 0, sy = 0;
    m_projection.LatLonToMap(common::DdmmToDegrees(lat), common::DdmmToDegrees(lon), x, y);
    m_projection.MapToScreen(x, y, sx, sy);
    return {common::RoundToWhole(sx), common::RoundToWhole(sy)};
  }

  /// Runs stormap and reads its picture.
  void Run(const std::string& commandLine) {
    m_result = sm::test::RunProgram(SM_STORMAP_EXE,
                                    {"--no-window", "--png", "map.png", "--printer", "print.raw", "--keys", "x", commandLine},
                                    m_dir.Path());
    ASSERT_EQ(m_result.exitCode, 0) << m_result.err;
    int w = 0, h = 0;
    ASSERT_TRUE(sm::test::ReadPngRgb(m_dir / "map.png", w, h, m_rgb));
    ASSERT_EQ(w, 640);
    ASSERT_EQ(h, 480);
  }

  /// The colour number shown at a pixel of the picture, found through the default palette.
  [[nodiscard]] int ColourAt(int x, int y) const {
    if (x < 0 || x >= 640 || y < 0 || y >= 480) return -1;
    const unsigned char* p = &m_rgb[(static_cast<std::size_t>(y) * 640 + static_cast<std::size_t>(x)) * 3];
    platform::Screen probe;
    std::vector<std::uint8_t> rgb(640 * 480 * 3);
    for (int c = 0; c < 16; ++c) {
      probe.SetPixel(0, 0, c);
      probe.DisplayedRgb(rgb.data());
      if (rgb[0] == p[0] && rgb[1] == p[1] && rgb[2] == p[2]) return c;
    }
    return -1;
  }

  /// Rows 472-479 of the picture, and of a screen showing the given texts there.
  [[nodiscard]] std::vector<unsigned char> StatusRow() const {
    return {m_rgb.begin() + 472 * 640 * 3, m_rgb.end()};
  }
  [[nodiscard]] static std::vector<unsigned char> StatusRowShowing(
      const std::vector<std::pair<int, std::string>>& texts) {
    platform::Screen screen;
    for (const auto& [column, text] : texts) screen.Text(60, column, text, 15);
    std::vector<unsigned char> rgb(640 * 480 * 3);
    screen.DisplayedRgb(rgb.data());
    return {rgb.begin() + 472 * 640 * 3, rgb.end()};
  }

  sm::test::TempDir m_dir;
  map::Projection m_projection;
  sm::test::RunResult m_result;
  std::vector<unsigned char> m_rgb;
};

TEST_F(ReportRun, ReportsInTheirColoursOverTheBaseMapWithTheTitle) {
  RecordFields track;  // 35 30 N 97 30 W to 35 45 N 97 00 W, F3, 05/20/90 1300
  const RecordFields point = Report("1", "3510", "09800", "20", "1400");
  const RecordFields hail = Report("6", "3500", "09730", "20", "1500");
  const RecordFields wind = Report("7", "3550", "09650", "21", "0900");
  const RecordFields late = Report("6", "3520", "09720", "21", "1300");  // after the end time
  const RecordFields outside = Report("7", "3000", "09730", "20", "1600");  // south of the frame
  sm::test::WriteFile(m_dir / "data" / "SVR1990", RecordText(track) + RecordText(point) + RecordText(hail) +
                                                      RecordText(wind) + RecordText(late) + RecordText(outside));
  ASSERT_NO_FATAL_FAILURE(Run("052090 1200 052190 1200 OKC 1"));

  const auto [tx, ty] = Pixel("3530", "09730");
  const auto [ex, ey] = Pixel("3545", "09700");
  EXPECT_EQ(ColourAt(tx, ty), 12);
  EXPECT_EQ(ColourAt(ex, ey), 12);
  EXPECT_EQ(ColourAt(ex + 1, ey + 1), 0);  // three pixels thick, no more
  const auto [px, py] = Pixel("3510", "09800");
  EXPECT_EQ(ColourAt(px, py), 12);          // the filled triangle
  EXPECT_EQ(ColourAt(px, py - 2), 12);
  const auto [hx, hy] = Pixel("3500", "09730");
  EXPECT_EQ(ColourAt(hx, hy), 2);
  EXPECT_EQ(ColourAt(hx + 2, hy), 2);
  const auto [wx, wy] = Pixel("3550", "09650");
  EXPECT_EQ(ColourAt(wx + 3, wy), 9);
  EXPECT_EQ(ColourAt(wx, wy - 3), 9);
  EXPECT_EQ(ColourAt(wx + 1, wy + 1), 0);   // a plus sign, not a dot
  const auto [lx, ly] = Pixel("3520", "09720");
  EXPECT_EQ(ColourAt(lx, ly), 0);           // after the end of the period
  // The base map's box is under everything, in colour 8.
  const auto [bx, by] = Pixel("3630", "09900");  // its corner at 36.5 N 99 W
  EXPECT_EQ(ColourAt(bx, by), 8);
  EXPECT_EQ(StatusRow(),
            StatusRowShowing({{1, "1200CST 05/20/90  -  1200CST 05/21/90"}, {59, "SEVERE WEATHER REPORTS"}}));
}

TEST_F(ReportRun, ValuesInsteadOfSymbolsAndTheTornadoFileTitle) {
  RecordFields track;  // F3
  sm::test::WriteFile(m_dir / "data" / "TORN1990", RecordText(track));
  ASSERT_NO_FATAL_FAILURE(Run("052090 1200 052190 1200 OKC 1 FSCALE"));
  // The digit 3 anchored at (S.x + 2 - 6, S.y - 2): its top bar runs from x - 1 to x + 2.
  const auto [tx, ty] = Pixel("3530", "09730");
  for (int dx = -1; dx <= 2; ++dx) EXPECT_EQ(ColourAt(tx - 4 + dx, ty - 5), 12) << dx;
  EXPECT_EQ(StatusRow(), StatusRowShowing({{1, "1200CST 05/20/90  -  1200CST 05/21/90"}, {66, "TORNADO REPORTS"}}));
  EXPECT_THAT(m_result.err, HasSubstr("SVR1990"));
}

TEST_F(ReportRun, NoDataFoundForAYearWithoutFiles) {
  ASSERT_NO_FATAL_FAILURE(Run("052090 1200 052190 1200 OKC 1"));
  EXPECT_EQ(StatusRow(), StatusRowShowing({{1, "1200CST 05/20/90  -  1200CST 05/21/90"}, {68, "NO DATA FOUND"}}));
  EXPECT_THAT(m_result.err, HasSubstr("reports of 1990: no report file can be opened"));
}

TEST_F(ReportRun, RadiusRingAndOnlyTheReportsInside) {
  const RecordFields nearHail = Report("6", "3530", "09740", "20", "1500");
  const RecordFields farHail = Report("6", "3610", "09740", "20", "1500");  // about 55 miles north
  sm::test::WriteFile(m_dir / "data" / "SVR1990", RecordText(nearHail) + RecordText(farHail));
  ASSERT_NO_FATAL_FAILURE(Run("052090 1200 052190 1200 OKC 1 RAD=030"));
  const auto [nx, ny] = Pixel("3530", "09740");
  const auto [fx, fy] = Pixel("3610", "09740");
  EXPECT_EQ(ColourAt(nx, ny), 2);
  EXPECT_EQ(ColourAt(fx, fy), 0);
  // The ring's centre dot of radius 2 around the station, in colour 15.
  float mx = 0, my = 0;
  m_projection.MapToScreen(m_projection.state.CentreX, m_projection.state.CentreY, mx, my);
  EXPECT_EQ(ColourAt(common::RoundToWhole(mx) + 2, common::RoundToWhole(my)), 15);
}

}  // namespace
}  // namespace sm::reports
