// SPDX-License-Identifier: MIT
// Report plotting: every symbol and value placement, statistics, SAM lines and the grid.
#include "reports/report_plotting.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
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

// Puts single reports through DrawReportSymbol and PlotReport and compares what they leave behind:
// pixels, statistics, printed bytes and grid counts. Values and Unrated build the plot values by
// hand, so no selection runs and a test picks class, magnitude and screen ends itself. The symbol
// tests compare either a patch of the screen, written as rows of colour digits, or the whole
// screen against a second one painted with Line, Circle and FloodFill. The PlotReportTest cases
// share a fixture with a machine, its print file and a statistics table, and read the print file
// after the machine has finished.
PlotValues Values(int plotKind, float magnitude, scene::Point start, scene::Point end) {
  PlotValues v;
  v.plotKind = plotKind;
  // The colours are the ones the selection tests expect for these plot kinds: 12 for 1, 2 for 6
  // and 9 for the remaining kind, 7. In the patches below they show as the hexadecimal digits C, 2
  // and 9.
  v.colour = plotKind == 1 ? 12 : plotKind == 6 ? 2 : 9;
  v.magnitude = magnitude;
  v.start = start;
  v.end = end;
  return v;
}

// Takes the values by copy and sets nothing but the flag, so the magnitude stays as given. The
// cases pass 9 there to show that the flag, not the digit, decides what is drawn.
PlotValues Unrated(PlotValues v) {
  v.unrated = true;
  return v;
}

// Each symbol drawn around the report at (20, 15), in a patch of x 8..31, y 8..23.
TEST(DrawReportSymbol, EverySymbolAndValuePlacement) {
  // One symbol to draw and the picture it must leave. The keyword text is searched for each name,
  // so one case can switch on several value keywords at once.
  struct Case {
    const char* what;
    PlotValues values;
    const char* keyword;  // FSCALE, HAIL, WIND or none
    // Sixteen rows of 24 colour digits, with the top left digit at pixel (8, 8). The report at
    // (20, 15) is therefore column 12 of row 7, counted from 0, which is the middle of the plus
    // sign in the wind case.
    const char* patch;
  };
  // Used as both start and end it makes a tornado a single point, drawn as a triangle. With the
  // end at (28, 19) or (21, 15) the same tornado is a track, even if it is one pixel long.
  const scene::Point s{20, 15};
  // The half-pixel case shows why each corner is rounded on its own. From (20.5, 15.5) the top
  // edge runs from 17.5 to 23.5 at y 13.5, which rounds to x 18 to 24 at y 14, while the lower tip
  // (20.5, 18.5) rounds to (20, 18). The triangle thus comes out lopsided, unlike the one at whole
  // pixels.
  const Case cases[] = {
      {"tornado point: filled triangle", Values(1, 3, s, s), "", R"(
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
)"},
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
      {"unrated point without FSCALE: the triangle", Unrated(Values(1, 9, s, s)), "", R"(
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
)"},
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
      {"hail: filled dot", Values(6, 175, s, s), "", R"(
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
)"},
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
      {"wind: plus sign", Values(7, 65, s, s), "", R"(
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
)"},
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
      {"WIND with speed 0: plus sign", Values(7, 0, s, s), "WIND", R"(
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
)"},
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
      {"value keywords of other classes change nothing", Values(6, 100, s, s), "FSCALE WIND", R"(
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
)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    common::RunSettings settings = Period("052090 1200", "052190 1200");
    const std::string keywords = c.keyword;
    // The three switches are set from the text in every case, so none depends on its default.
    // "FSCALE WIND" on a hail report leaves the hail switch off, and the plain dot is expected.
    settings.plotFScale = keywords.find("FSCALE") != std::string::npos;
    settings.plotHailSize = keywords.find("HAIL") != std::string::npos;
    settings.plotWindSpeed = keywords.find("WIND") != std::string::npos;
    // A new screen for each case keeps the pixels of one symbol out of the next patch.
    platform::Screen screen;
    DrawReportSymbol(screen, c.values, settings);
    // Background digits are compared as well, so a stray pixel anywhere in the patch fails the
    // case. EXPECT lets the remaining cases run on after a mismatch.
    EXPECT_EQ(sm::test::ScreenPatch(screen, 8, 8, 24, 16), sm::test::PatchRows(c.patch));
  }
}

TEST(DrawReportSymbol, FillStopsAtTheReportsOwnColourOnly) {
  // An outline of colour 8 through a hail report is painted over inside the dot's circle and
  // kept outside it: the fill stops only at the report's own colour.
  platform::Screen screen;
  // Drawn before the report, at the height of its centre, so the line crosses the whole dot from
  // side to side.
  screen.Line(10, 15, 30, 15, 8);
  common::RunSettings settings = Period("052090 1200", "052190 1200");
  // The circle of radius 2 is closed in colour 2 before the fill starts. The fill passes over the
  // colour 8 pixels inside it and stops at the circle.
  DrawReportSymbol(screen, Values(6, 100, {20, 15}, {20, 15}), settings);
  // The patch starts at (14, 11), so the report is column 6 of row 4. In that row columns 4 to 8,
  // x 18 to 22, have turned to colour 2 and the line goes on at both sides.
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

TEST(DrawReportSymbol, SymbolsAnywhereOverAnyScreenArePaintedAsTheirPrimitivesPaintThem) {
  // Triangles, dots, plus signs and tracks at sub-pixel places (halves among them, which round to
  // even), over crowded screens holding the symbols' own colours, all over the map and across
  // its clip's edges, drawn as the primitives draw them one call after the other.
  std::uint64_t state = 29;
  // A linear congruential generator with a fixed start, which gives the same numbers on each run.
  // The unsigned product wraps at 64 bits by design of the method, and the upper bits are taken
  // because the low bits of such a generator repeat after short periods. The result is 0 to count
  // - 1, so count must be above zero.
  auto pick = [&](int count) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<int>((state >> 33) % static_cast<std::uint64_t>(count));
  };
  const common::RunSettings settings = Period("052090 1200", "052190 1200");
  for (int round = 0; round < 8; ++round) {
    platform::Screen drawn;
    // Even rounds write 250000 random pixels into the 307200 of the screen, which covers more than
    // half of it. Odd rounds write 3000 and leave most of it untouched, so symbols meet both
    // crowded and nearly empty ground.
    for (int i = 0; i < (round % 2 == 0 ? 250000 : 3000); ++i) drawn.SetPixel(pick(640), pick(480), pick(16));
    // Set after the crowding and before the copy below, so both screens start with the same pixels
    // and the same clip.
    drawn.SetClip(1, 1, 639, 465);
    // From here on the two screens receive the same symbols by different calls, and they must stay
    // equal after each one.
    platform::Screen expected = drawn;
    for (int i = 0; i < 4000; ++i) {
      const int kind = pick(4);
      const int quarters[] = {0, 1, 2, 3, 2};  // halves twice as often as the other fractions
      // Quarters are exact in binary floating point, so a place such as 12.5 is a true tie and
      // really exercises the rounding to even.
      auto place = [&](int whole) { return static_cast<float>(whole) + static_cast<float>(quarters[pick(5)]) / 4; };
      // One symbol in four lies at x -4 to 7 and one in four at 630 to 643, across the left and
      // right edges. The others fall anywhere from 0 to 639.
      const float x = place(i % 4 == 0 ? pick(12) - 4 : i % 4 == 1 ? 630 + pick(14) : pick(640));
      // One symbol in three lies near the top edge, at -4 to 7, or near the bottom one, at 458 to
      // 471. The moduli 4 and 3 share no factor, so the corners are reached too.
      const float y = place(i % 3 == 0 ? (pick(2) == 0 ? pick(12) - 4 : 458 + pick(14)) : pick(480));
      // A track's end anywhere up to 40 pixels away, or as far off as the screen allows.
      const scene::Point end =
          kind == 3 ? scene::Point{i % 50 == 0 ? 1e7f : x + place(pick(80) - 40), y + place(pick(80) - 40)} : scene::Point{x, y};
      // Kinds 0 and 3 both become plot kind 1. The end of kind 0 equals its start, which asks for
      // a triangle, while kind 3 has an end of its own and asks for a track.
      const PlotValues v = Values(kind == 0 || kind == 3 ? 1 : kind == 1 ? 6 : 7, 0, {x, y}, end);
      const int c = v.colour;
      if (kind == 3) {
        // A track is the line itself, then a copy one pixel to the right and a copy one pixel
        // down, which gives its thickness.
        expected.Line(x, y, end.x, end.y, c);
        expected.Line(x + 1, y, end.x + 1, end.y, c);
        expected.Line(x, y + 1, end.x, end.y + 1, c);
      } else if (kind == 0) {
        // The three sides have to be closed before the fill, or it would run out over the map. For
        // a report at (20, 15) the corners are (17, 13), (23, 13) and (20, 18).
        expected.Line(x - 3, y - 2, x + 3, y - 2, c);
        expected.Line(x - 3, y - 2, x, y + 3, c);
        expected.Line(x, y + 3, x + 3, y - 2, c);
        expected.FloodFill(x, y, c, c);
      } else if (kind == 1) {
        expected.Circle(x, y, 2, c);
        expected.FloodFill(x, y, c, c);
      } else {
        // Two lines of seven pixels crossing at the report. Nothing is filled, so the ground
        // between the arms remains visible.
        expected.Line(x - 3, y, x + 3, y, c);
        expected.Line(x, y - 3, x, y + 3, c);
      }
      DrawReportSymbol(drawn, v, settings);
      // The whole screen is compared after each symbol, so a failure names the one that caused it.
      // ASSERT ends the test there, because later symbols would be painted over screens that
      // already differ.
      ASSERT_TRUE(drawn.Pixels() == expected.Pixels()) << "round " << round << ", kind " << kind << " at " << x << ", " << y;
    }
  }
}

// A machine whose printer (raw stream) and diagnostics are kept.
class PlotReportTest : public ::testing::Test {
 protected:
  // The order of these members matters. The machine's options are built from this directory and
  // the machine gets the address of the error stream, so both must be constructed before it and
  // outlive it.
  sm::test::TempDir m_dir;
  std::ostringstream m_errors;
  platform::Machine m_machine{"stormap", test::Headless((m_dir / "print.raw").string()), &m_errors};
  // Value-initialised for each test, so the counts expected below start from nothing.
  StatisticsTable m_statistics{};
};

// One hail report with three injured raises entries 1 and 3 by one and entry 6 by three. The
// drawing position comes from the hand-made values, not from the coordinates in the record.
TEST_F(PlotReportTest, DrawsCountsAndPrintsTheRecordForSam) {
  common::RunSettings settings = Period("052090 1200", "052190 1200");
  settings.printSelectedRecords = true;
  RecordFields f = test::Hail("175");
  f.injuries = "  3";
  const std::string text = RecordText(f);
  PlotReport(ParseReportRecord(text), Values(6, 175, {20, 15}, {20, 15}), settings, m_statistics, m_machine);
  EXPECT_EQ(m_statistics[1], 1);
  EXPECT_EQ(m_statistics[3], 1);
  EXPECT_EQ(m_statistics[6], 3);
  EXPECT_EQ(m_machine.screen.Pixel(20, 15), 2);
  m_machine.Finish();
  // The record goes out with all its 80 bytes, including its own line feed in column 80, and a
  // carriage return and line feed follow it.
  EXPECT_EQ(sm::test::ReadFile(m_dir / "print.raw"), text + "\r\n");
}

// With the print switch left at its default a tornado still raises its entry 2, so the statistics
// do not depend on printing.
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
  settings.printSelectedRecords = true;
  settings.countGrid = true;
  // The grid's base name is plain concatenation of directory and name, so the directory needs its
  // closing slash.
  settings.gridDirectory = m_dir.Path().string() + "/";
  settings.gridName = "TEST";
  const std::string base = settings.gridDirectory + settings.gridName;
  // The grid file has to exist before the first report is counted into it.
  map::CreateGrid(base, m_machine.diag);
  const std::string text = RecordText(RecordFields{});
  // Two different map positions that round to the same cell: 10.4 and 9.5 both give 10, while 50.6
  // and 51.49 both give 51.
  for (scene::Point p : {scene::Point{10.4f, 50.6f}, scene::Point{9.5f, 51.49f}}) {
    PlotValues v = Values(1, 3, {20, 15}, {28, 19});
    // The cell follows from the map position. The screen ends are the same for both reports and
    // would draw a track if the grid were off.
    v.mapStart = p;
    PlotReport(ParseReportRecord(text), v, settings, m_statistics, m_machine);
  }
  EXPECT_TRUE(std::all_of(m_machine.screen.Pixels().begin(), m_machine.screen.Pixels().end(),
                          [](std::uint8_t c) { return c == 0; }));
  EXPECT_EQ(m_statistics[1], 2);
  // Both count in cell (10, 51): record (51 - 38) x 53 + 37 = 726.
  const std::string grid = sm::test::ReadFile(m_dir / "TEST.GRD");
  // Guards the copy below, which would read past the end of a shorter file.
  ASSERT_GE(grid.size(), 726u * 4);
  float count = 0;
  // Record 726 counted from 1 starts at byte 725 x 4 = 2900. The bytes are copied into a float
  // because the string's buffer need not be aligned for one.
  std::memcpy(&count, grid.data() + 725 * 4, 4);
  EXPECT_EQ(count, 2);
  m_machine.Finish();
  EXPECT_EQ(sm::test::ReadFile(m_dir / "print.raw"), text + "\r\n" + text + "\r\n");
}

}  // namespace
}  // namespace sm::reports
