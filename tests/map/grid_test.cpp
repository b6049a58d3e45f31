// SPDX-License-Identifier: MIT
// Tests of the report count grid file: reset, counting, rounding, drawing, failures.
#include "map/grid.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <sstream>
#include <string>

#include "common/numbers.hpp"
#include "map/carto2/projection.hpp"
#include "map/plotted_values.hpp"
#include "platform/diagnostics.hpp"
#include "platform/screen.hpp"
#include "support/test_support.hpp"

namespace sm::map {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;
using testing::HasSubstr;

// Columns -26 to 26 (53) times rows 38 to 75 (38) give 2014 cells. Records run along a row first,
// so a cell's 1-based record is (row - 38) x 53 + (column + 27): column -26 of row 38 is record 1
// and column 26 of row 75 is record 2014.
constexpr std::size_t kCells = 53 * 38;

/// The count of record r (1-based) of a grid file's bytes.
float Record(const std::string& bytes, std::size_t r) {
  float value = 0;
  std::uint32_t bits = 0;
  // The bytes are put together lowest first, so the result does not depend on the host's byte
  // order. The step through unsigned char keeps a byte of 0x80 or more from being sign-extended
  // over the higher bits. The index is unchecked: r must be at least 1 and the string must hold 4
  // x r bytes.
  for (std::size_t i = 0; i < 4; ++i) bits |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[(r - 1) * 4 + i])) << (8 * i);
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

TEST(CreateGrid, WritesOneZeroRecordPerCell) {
  TempDir dir;
  platform::Diagnostics diag("test");
  CreateGrid((dir / "G").string(), diag);
  // A float of 0.0 is four zero bytes, so an empty grid is 2014 x 4 = 8056 of them. The base name
  // is passed without its extension; the file gets ".GRD".
  EXPECT_EQ(ReadFile(dir / "G.GRD"), std::string(kCells * 4, '\0'));
}

TEST(CountReport, TwoReportsInOneCellMakeRecord726) {
  TempDir dir;
  platform::Diagnostics diag("test");
  const std::string base = (dir / "G").string();
  CreateGrid(base, diag);
  // Both reports round to column 10, row 51: 10.4 goes down and 9.5 up to 10, 50.6 goes up and
  // 51.49 down to 51.
  CountReport(base, 10.4f, 50.6f, diag);
  CountReport(base, 9.5f, 51.49f, diag);
  const std::string bytes = ReadFile(dir / "G.GRD");
  // This must be fatal: on a file too short to reach record 726, the substr below would throw.
  ASSERT_EQ(bytes.size(), kCells * 4);
  // Record (51 - 38) x 53 + (10 + 27) = 726 holds 2.0, little-endian 00 00 00 40.
  EXPECT_EQ(bytes.substr(725 * 4, 4), std::string("\x00\x00\x00\x40", 4));
  // Comparing the whole file also shows that no neighbouring record was touched.
  std::string expected(kCells * 4, '\0');
  expected.replace(725 * 4, 4, std::string("\x00\x00\x00\x40", 4));
  EXPECT_EQ(bytes, expected);
}

TEST(CountReport, RoundsHalvesUpAndIgnoresPositionsOutsideTheGrid) {
  struct Case {
    float x, y;
    std::size_t record;  // 0: counted nowhere
  };
  // NaN, infinity and 1e30 have no defined conversion to int in C++, so they must be rejected by
  // something other than the converted value.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const Case kCases[] = {
      {0.0f, 38.5f, 53 + 27},          // 38.5 goes to row 39
      {0.0f, 38.49f, 27},              // and 38.49 to row 38
      {-0.5f, 40.0f, 2 * 53 + 27},     // -0.5 goes up to 0
      {-26.0f, 38.0f, 1},              // first cell
      {26.0f, 75.0f, kCells},          // last cell
      {-26.5f, 38.0f, 1},              // -26.5 rounds up into the grid
      {26.49f, 75.49f, kCells},
      {-26.51f, 40.0f, 0},             // column -27
      {26.5f, 40.0f, 0},               // column 27
      {0.0f, 37.49f, 0},               // row 37
      {0.0f, 75.5f, 0},                // row 76
      {-30.0f, 39.0f, 0},              // would fall into the row above's cells without the check
      {nan, 50.0f, 0},
      {0.0f, inf, 0},
      {1e30f, -1e30f, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
    // A fresh directory for each case keeps one case's count out of the next.
    TempDir dir;
    platform::Diagnostics diag("test");
    const std::string base = (dir / "G").string();
    CreateGrid(base, diag);
    CountReport(base, c.x, c.y, diag);
    const std::string bytes = ReadFile(dir / "G.GRD");
    ASSERT_EQ(bytes.size(), kCells * 4);
    for (std::size_t r = 1; r <= kCells; ++r) {
      // Since r starts at 1, a case with record 0 matches no record and expects zeros throughout.
      // The fatal form stops at the first wrong record instead of listing up to 2014.
      ASSERT_EQ(Record(bytes, r), r == c.record ? 1.0f : 0.0f) << "record " << r;
    }
    // A position outside the grid is dropped silently; it does not count as a skip.
    EXPECT_EQ(diag.SkipCount(), 0);
  }
}

TEST(CreateGrid, ResetsAnExistingGridAndKeepsRecordsPastTheLastCell) {
  TempDir dir;
  platform::Diagnostics diag("test");
  const std::string base = (dir / "G").string();
  // A grid of an earlier run, with three more records after the last cell.
  std::string old(kCells * 4, '\x11');
  // Twelve bytes, the size of three 4-byte records. They survive only if the reset overwrites the
  // cells in place and does not truncate the file.
  old += "TAIL-RECORDS";
  WriteFile(dir / "G.GRD", old);
  CreateGrid(base, diag);
  EXPECT_EQ(ReadFile(dir / "G.GRD"), std::string(kCells * 4, '\0') + "TAIL-RECORDS");
  // A second run with the same name starts from zero again.
  CountReport(base, 0, 50, diag);
  CreateGrid(base, diag);
  CountReport(base, 1, 50, diag);
  const std::string bytes = ReadFile(dir / "G.GRD");
  // Row 50 starts after 12 x 53 = 636 records, so column 0 is record 663 and column 1 is record
  // 664. The first holds the count made before the reset and must be zero again.
  EXPECT_EQ(Record(bytes, 12 * 53 + 27), 0.0f);
  EXPECT_EQ(Record(bytes, 12 * 53 + 28), 1.0f);
}

TEST(Grid, UnwritableDirectoryIsReportedOnceAndDrawsNothing) {
  TempDir dir;
  std::ostringstream errors;
  platform::Diagnostics diag("stormap", &errors);
  const std::string base = (dir / "no-such-dir" / "G").string();
  CreateGrid(base, diag);
  EXPECT_THAT(errors.str(), HasSubstr("G.GRD: grid not created"));
  // Fifty failures in a row must add a single message, so a long run of reports cannot flood the
  // output.
  for (int i = 0; i < 50; ++i) CountReport(base, 0, 50, diag);
  EXPECT_EQ(diag.SkipCount(), 2);  // the creation and the counting, once each
  EXPECT_THAT(errors.str(), HasSubstr("G.GRD: reports not counted"));
  Projection projection;
  std::string error;
  ASSERT_TRUE(projection.InitProjectionFromText("35,97.5\r\n100\r\n0,0\r\n0,0\r\n", 35.39f, 97.6f, 1, error)) << error;
  projection.SetMapScale(1);
  platform::Screen screen;
  DrawGridValues(base, projection, screen, diag);
  // A newly constructed screen serves as the blank picture, so a single changed pixel fails the
  // test.
  EXPECT_EQ(screen.Pixels(), platform::Screen().Pixels());
  EXPECT_THAT(errors.str(), HasSubstr("grid counts not drawn"));
  // Neither creating, counting nor drawing may make the missing directory.
  EXPECT_FALSE(std::filesystem::exists(dir / "no-such-dir"));
}

TEST(DrawGridValues, DrawsEveryCellsCountAtItsMapPosition) {
  TempDir dir;
  platform::Diagnostics diag("test");
  const std::string base = (dir / "G").string();
  CreateGrid(base, diag);
  CountReport(base, 10.4f, 50.6f, diag);
  CountReport(base, 9.5f, 51.49f, diag);
  CountReport(base, -3.0f, 45.0f, diag);
  Projection projection;
  std::string error;
  ASSERT_TRUE(projection.InitProjectionFromText("35,97.5\r\n100\r\n0,0\r\n0,0\r\n", 35.39f, 97.6f, 1, error)) << error;
  projection.SetMapScale(2);
  platform::Screen screen;
  screen.SetClip(1, 1, 639, 465);
  DrawGridValues(base, projection, screen, diag);

  // The same picture made cell by cell: "2" at (10, 51), "1" at (-3, 45), "0" elsewhere,
  // each at the screen position of the cell's map-plane position, in colour 14.
  platform::Screen expected;
  // The clip must equal that of the screen under test, or values cut at the border would differ
  // between the pictures.
  expected.SetClip(1, 1, 639, 465);
  for (int x = -26; x <= 26; ++x) {
    for (int y = 38; y <= 75; ++y) {
      const char* text = (x == 10 && y == 51) ? "2" : (x == -3 && y == 45) ? "1" : "0";
      float sx = 0, sy = 0;
      // Column and row numbers are themselves map-plane coordinates, so they go straight to
      // MapToScreen with no latitude or longitude step.
      projection.MapToScreen(static_cast<float>(x), static_cast<float>(y), sx, sy);
      DrawValue(expected, sx, sy, text, 14);
    }
  }
  EXPECT_EQ(screen.Pixels(), expected.Pixels());
  int yellow = 0;
  for (std::uint8_t p : screen.Pixels()) yellow += p == 14;
  // Two blank pictures would also compare equal, so this makes sure that something was drawn.
  EXPECT_GT(yellow, 0);
  for (std::uint8_t p : screen.Pixels()) ASSERT_TRUE(p == 0 || p == 14);
}

TEST(DrawGridValues, ShortGridFileDrawsNothing) {
  TempDir dir;
  // 100 bytes hold only 25 of the 2014 records. The layer is dropped as a whole; the 25 readable
  // cells are not drawn either.
  WriteFile(dir / "G.GRD", std::string(100, '\0'));
  std::ostringstream errors;
  platform::Diagnostics diag("stormap", &errors);
  Projection projection;
  std::string error;
  ASSERT_TRUE(projection.InitProjectionFromText("35,97.5\r\n100\r\n0,0\r\n0,0\r\n", 35.39f, 97.6f, 1, error));
  projection.SetMapScale(1);
  platform::Screen screen;
  DrawGridValues((dir / "G").string(), projection, screen, diag);
  EXPECT_EQ(screen.Pixels(), platform::Screen().Pixels());
  EXPECT_THAT(errors.str(), HasSubstr("fewer than 2014 cells"));
}

}  // namespace
}  // namespace sm::map
