// SPDX-License-Identifier: MIT
// Report plotting: every symbol and value placement, statistics, SAM lines and the grid.
#include "reports/report_plotting.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>
#include <string_view>

#include "common/run_settings.hpp"
#include "map/grid.hpp"
#include "platform/machine.hpp"
#include "platform/screen.hpp"
#include "reports/report_fixtures.hpp"
#include "support/test_support.hpp"

namespace sm::reports {
namespace {

using test::Period;
using test::RecordFields;
using test::RecordText;

PlotValues Values(int plotKind, float magnitude, PlotPoint start, PlotPoint end) {
  PlotValues v;
  v.plotKind = plotKind;
  v.colour = plotKind == 1 ? 12 : plotKind == 6 ? 2 : 9;
  v.magnitude = magnitude;
  v.start = start;
  v.end = end;
  return v;
}

PlotValues Unrated(PlotValues v) {
  v.unrated = true;
  return v;
}

// Symbols that several cases of the test below draw alike, in its patch.
// The tornado point: a filled triangle.
constexpr const char* kTriangle = R"(
000000000000000000000000
000000000000000000000000
000000000000000000000000
000000000000000000000000
000000000000000000000000
000000000CCCCCCC00000000
0000000000CCCCC000000000
0000000000CCCCC000000000
00000000000CCC0000000000
00000000000CCC0000000000
000000000000C00000000000
000000000000000000000000
000000000000000000000000
000000000000000000000000
000000000000000000000000
000000000000000000000000
)";
// The hail report: a filled dot.
constexpr const char* kDot = R"(
000000000000000000000000
000000000000000000000000
000000000000000000000000
000000000000000000000000
000000000000000000000000
000000000002220000000000
000000000022222000000000
000000000022222000000000
000000000022222000000000
000000000002220000000000
000000000000000000000000
000000000000000000000000
000000000000000000000000
000000000000000000000000
000000000000000000000000
000000000000000000000000
)";
// The wind report: a plus sign.
constexpr const char* kPlus = R"(
000000000000000000000000
000000000000000000000000
000000000000000000000000
000000000000000000000000
000000000000900000000000
000000000000900000000000
000000000000900000000000
000000000999999900000000
000000000000900000000000
000000000000900000000000
000000000000900000000000
000000000000000000000000
000000000000000000000000
000000000000000000000000
000000000000000000000000
000000000000000000000000
)";

// Each symbol drawn around the report at (20, 15), in a patch of x 8..31, y 8..23.
TEST(DrawReportSymbol, EverySymbolAndValuePlacement) {
  struct Case {
    const char* what;
    PlotValues values;
    const char* keyword;  // FSCALE, HAIL, WIND or none
    const char* patch;
  };
  const PlotPoint s{20, 15};
  const Case cases[] = {
      {"tornado point: filled triangle", Values(1, 3, s, s), "", kTriangle},
      {"tornado track: three pixels thick", Values(1, 3, s, {28, 19}), "", R"(
000000000000000000000000
000000000000000000000000
000000000000000000000000
000000000000000000000000
000000000000000000000000
000000000000000000000000
000000000000000000000000
000000000000CC0000000000
000000000000CCCC00000000
0000000000000CCCCC000000
000000000000000CCCCC0000
00000000000000000CCCCC00
0000000000000000000CC000
000000000000000000000000
000000000000000000000000
000000000000000000000000
)"},
      {"track one pixel long is a track", Values(1, 3, s, {21, 15}), "", R"(
000000000000000000000000
000000000000000000000000
000000000000000000000000
000000000000000000000000
000000000000000000000000
000000000000000000000000
000000000000000000000000
000000000000CCC000000000
000000000000CC0000000000
000000000000000000000000
000000000000000000000000
000000000000000000000000
000000000000000000000000
000000000000000000000000
000000000000000000000000
000000000000000000000000
)"},
      {"FSCALE point: the digit alone, just left", Values(1, 3, s, s), "FSCALE", R"(
000000000000000000000000
000000000000000000000000
000000000000000000000000
000000000000000000000000
000000000CCCC00000000000
000000000000C00000000000
00000000000C000000000000
000000000000C00000000000
000000000C00C00000000000
0000000000CC000000000000
000000000000000000000000
000000000000000000000000
000000000000000000000000
000000000000000000000000
000000000000000000000000
000000000000000000000000
)"},
      // An unrated tornado (F-scale column 9) is marked U, never 9, in the digits' cell.
      {"FSCALE unrated point: U", Unrated(Values(1, 9, s, s)), "FSCALE", R"(
000000000000000000000000
000000000000000000000000
000000000000000000000000
000000000000000000000000
000000000C00C00000000000
000000000C00C00000000000
000000000C00C00000000000
000000000C00C00000000000
000000000C00C00000000000
0000000000CC000000000000
000000000000000000000000
000000000000000000000000
000000000000000000000000
000000000000000000000000
000000000000000000000000
000000000000000000000000
)"},
      {"FSCALE unrated track: track and U up and left", Unrated(Values(1, 9, s, {28, 19})), "FSCALE", R"(
000000000000000000000000
000000000000000000000000
0000000C00C0000000000000
0000000C00C0000000000000
0000000C00C0000000000000
0000000C00C0000000000000
0000000C00C0000000000000
00000000CC00CC0000000000
000000000000CCCC00000000
0000000000000CCCCC000000
000000000000000CCCCC0000
00000000000000000CCCCC00
0000000000000000000CC000
000000000000000000000000
000000000000000000000000
000000000000000000000000
)"},
      {"unrated point without FSCALE: the triangle", Unrated(Values(1, 9, s, s)), "", kTriangle},
      {"FSCALE track: track and digit up and left", Values(1, 2, s, {28, 19}), "FSCALE", R"(
000000000000000000000000
000000000000000000000000
00000000CC00000000000000
0000000C00C0000000000000
0000000000C0000000000000
000000000C00000000000000
00000000C000000000000000
0000000CCCC0CC0000000000
000000000000CCCC00000000
0000000000000CCCCC000000
000000000000000CCCCC0000
00000000000000000CCCCC00
0000000000000000000CC000
000000000000000000000000
000000000000000000000000
000000000000000000000000
)"},
      {"hail: filled dot", Values(6, 175, s, s), "", kDot},
      {"HAIL 175: centred digits", Values(6, 175, s, s), "HAIL", R"(
000000000000000000000000
000000000000000000000000
000000000000000000000000
000000000000000000000000
000020002222002222000000
000220000002002000000000
000020000002002220000000
000020000020000002000000
000020000200000002000000
000222000200002220000000
000000000000000000000000
000000000000000000000000
000000000000000000000000
000000000000000000000000
000000000000000000000000
000000000000000000000000
)"},
      {"HAIL 0: the digit 0", Values(6, 0, s, s), "HAIL", R"(
000000000000000000000000
000000000000000000000000
000000000000000000000000
000000000000000000000000
000000000220000000000000
000000002002000000000000
000000002002000000000000
000000002002000000000000
000000002002000000000000
000000000220000000000000
000000000000000000000000
000000000000000000000000
000000000000000000000000
000000000000000000000000
000000000000000000000000
000000000000000000000000
)"},
      {"wind: plus sign", Values(7, 65, s, s), "", kPlus},
      {"WIND 65: centred digits", Values(7, 65, s, s), "WIND", R"(
000000000000000000000000
000000000000000000000000
000000000000000000000000
000000000000000000000000
000000990009999000000000
000009000009000000000000
000009990009990000000000
000009009000009000000000
000009009000009000000000
000000990009990000000000
000000000000000000000000
000000000000000000000000
000000000000000000000000
000000000000000000000000
000000000000000000000000
000000000000000000000000
)"},
      {"WIND with speed 0: plus sign", Values(7, 0, s, s), "WIND", kPlus},
      {"half pixels round to even, each end on its own", Values(1, 3, {20.5f, 15.5f}, {20.5f, 15.5f}), "", R"(
000000000000000000000000
000000000000000000000000
000000000000000000000000
000000000000000000000000
000000000000000000000000
000000000000000000000000
0000000000CCCCCCC0000000
00000000000CCCCC00000000
00000000000CCCC000000000
000000000000CC0000000000
000000000000C00000000000
000000000000000000000000
000000000000000000000000
000000000000000000000000
000000000000000000000000
000000000000000000000000
)"},
      {"value keywords of other classes change nothing", Values(6, 100, s, s), "FSCALE WIND", kDot},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    common::RunSettings settings = Period("052090 1200", "052190 1200");
    const std::string keywords = c.keyword;
    settings.plotFScale = keywords.find("FSCALE") != std::string::npos ? 1 : 0;
    settings.plotHailSize = keywords.find("HAIL") != std::string::npos ? 1 : 0;
    settings.plotWindSpeed = keywords.find("WIND") != std::string::npos ? 1 : 0;
    platform::Screen screen;
    DrawReportSymbol(screen, c.values, settings);
    EXPECT_EQ(sm::test::ScreenPatch(screen, 8, 8, 24, 16), sm::test::PatchRows(c.patch));
  }
}

TEST(DrawReportSymbol, FillStopsAtTheReportsOwnColourOnly) {
  // An outline of colour 8 through a hail report is painted over inside the dot's circle and
  // kept outside it: the fill stops only at the report's own colour.
  platform::Screen screen;
  screen.Line(10, 15, 30, 15, 8);
  common::RunSettings settings = Period("052090 1200", "052190 1200");
  DrawReportSymbol(screen, Values(6, 100, {20, 15}, {20, 15}), settings);
  EXPECT_EQ(sm::test::ScreenPatch(screen, 14, 11, 13, 9), sm::test::PatchRows(R"(
0000000000000
0000000000000
0000022200000
0000222220000
8888222228888
0000222220000
0000022200000
0000000000000
0000000000000
)"));
}

// A machine whose printer (raw stream) and diagnostics are kept.
class PlotReportTest : public ::testing::Test {
 protected:
  sm::test::TempDir m_dir;
  std::ostringstream m_errors;
  platform::Machine m_machine{"stormap", test::Headless((m_dir / "print.raw").string()), &m_errors};
  StatisticsTable m_statistics{};
};

TEST_F(PlotReportTest, DrawsCountsAndPrintsTheRecordForSam) {
  common::RunSettings settings = Period("052090 1200", "052190 1200");
  settings.printSelectedRecords = 1;
  RecordFields f = test::Hail("175");
  f.injuries = "  3";
  const std::string text = RecordText(f);
  PlotReport(ParseReportRecord(text), Values(6, 175, {20, 15}, {20, 15}), settings, m_statistics, m_machine);
  EXPECT_EQ(m_statistics[1], 1);
  EXPECT_EQ(m_statistics[3], 1);
  EXPECT_EQ(m_statistics[6], 3);
  EXPECT_EQ(m_machine.screen.Pixel(20, 15), 2);
  m_machine.Finish();
  EXPECT_EQ(sm::test::ReadFile(m_dir / "print.raw"), text + "\r\n");
}

TEST_F(PlotReportTest, WithoutSamNothingIsPrinted) {
  common::RunSettings settings = Period("052090 1200", "052190 1200");
  PlotReport(ParseReportRecord(RecordText(RecordFields{})), Values(1, 3, {20, 15}, {20, 15}), settings, m_statistics,
             m_machine);
  EXPECT_EQ(m_statistics[2], 1);
  m_machine.Finish();
  EXPECT_EQ(sm::test::ReadFile(m_dir / "print.raw"), "");
}

TEST_F(PlotReportTest, GridCountsInsteadOfDrawingButStillCountsAndPrints) {
  common::RunSettings settings = Period("052090 1200", "052190 1200");
  settings.printSelectedRecords = 1;
  settings.countGrid = 1;
  settings.gridDirectory = m_dir.Path().string() + "/";
  settings.gridName = "TEST";
  const std::string base = settings.gridDirectory + settings.gridName;
  map::CreateGrid(base, m_machine.diag);
  const std::string text = RecordText(RecordFields{});
  for (PlotPoint p : {PlotPoint{10.4f, 50.6f}, PlotPoint{9.5f, 51.49f}}) {
    PlotValues v = Values(1, 3, {20, 15}, {28, 19});
    v.mapStart = p;
    PlotReport(ParseReportRecord(text), v, settings, m_statistics, m_machine);
  }
  EXPECT_TRUE(std::all_of(m_machine.screen.Pixels().begin(), m_machine.screen.Pixels().end(),
                          [](std::uint8_t c) { return c == 0; }));
  EXPECT_EQ(m_statistics[1], 2);
  // Both count in cell (10, 51): record (51 - 38) x 53 + 37 = 726.
  const std::string grid = sm::test::ReadFile(m_dir / "TEST.GRD");
  ASSERT_GE(grid.size(), 726u * 4);
  float count = 0;
  std::memcpy(&count, grid.data() + 725 * 4, 4);
  EXPECT_EQ(count, 2);
  m_machine.Finish();
  EXPECT_EQ(sm::test::ReadFile(m_dir / "print.raw"), text + "\r\n" + text + "\r\n");
}

}  // namespace
}  // namespace sm::reports
