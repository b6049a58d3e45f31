// SPDX-License-Identifier: MIT
// The base map: the map pen, the outline, county and section files, the layer choice and widths.
#include "map/base_map.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <optional>
#include <string>
#include <vector>

#include "common/degrees.hpp"
#include "common/numbers.hpp"
#include "common/run_settings.hpp"
#include "map/carto2/projection.hpp"
#include "map/map_pen.hpp"
#include "map/outline_layers.hpp"
#include "platform/diagnostics.hpp"
#include "platform/keyboard.hpp"
#include "platform/machine.hpp"
#include "platform/screen.hpp"
#include "support/test_support.hpp"

namespace sm::map {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// ---------------------------------------------------------------------------------------
// Helpers

// A map centred at 36.03 N 96.07 W at scale 1 (about 140 pixels per degree).
Projection TestProjection() {
  Projection p;
  std::string error;
  EXPECT_TRUE(p.InitProjectionFromText("35,97.5\n100\n0,0\n0,0\n", 36.03f, 96.07f, 0.0f, error)) << error;
  p.SetMapScale(1.0f);
  return p;
}

struct Spot {
  int x;
  int y;
};

// The pixel a geographic point lands on. The fixtures keep away from half pixels, where
// a shift by one pixel could round either way.
Spot ScreenSpot(const Projection& p, float lat, float lon) {
  float x = 0, y = 0, sx = 0, sy = 0;
  p.LatLonToMap(lat, lon, x, y);
  p.MapToScreen(x, y, sx, sy);
  EXPECT_GT(std::abs(sx - std::floor(sx) - 0.5f), 1e-4f) << "fixture point on a half pixel";
  EXPECT_GT(std::abs(sy - std::floor(sy) - 0.5f), 1e-4f) << "fixture point on a half pixel";
  return {common::RoundToWhole(sx), common::RoundToWhole(sy)};
}

// The 6 x 6 patch whose second row and column hold the spot: one row and column of what
// lies before it, then the spot and what follows to the right and downward.
std::string PatchAt(const platform::Screen& screen, Spot s) { return test::ScreenPatch(screen, s.x - 1, s.y - 1, 6, 6); }

// Golden pictures of a lone point (a pen-down dot) at widths 0, 1, 2 and 4, for PatchAt.
const char* DotPicture(int width) {
  switch (width) {
    case 0:
      return "000000\n000000\n000000\n000000\n000000\n000000\n";
    case 1:
      return "000000\n080000\n000000\n000000\n000000\n000000\n";
    case 2:
      return "000000\n088000\n080000\n000000\n000000\n000000\n";
    case 3:
      return "000000\n088800\n080000\n080000\n000000\n000000\n";
    case 4:
      return "000000\n088880\n080000\n080000\n080000\n000000\n";
    case 5:
      return "000000\n088888\n080000\n080000\n080000\n080000\n";
    default:
      ADD_FAILURE() << "no picture for width " << width;
      return "";
  }
}

// True when a pixel of the colour lies within one pixel of the spot.
bool LitNear(const platform::Screen& screen, Spot s, int colour) {
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx)
      if (screen.Pixel(s.x + dx, s.y + dy) == colour) return true;
  return false;
}

// True when the straight stretch between two spots is drawn: its middle third is lit.
bool Joined(const platform::Screen& screen, Spot a, Spot b, int colour) {
  for (int k = 1; k <= 3; ++k) {
    const Spot m{a.x + (b.x - a.x) * (k + 2) / 8, a.y + (b.y - a.y) * (k + 2) / 8};
    if (!LitNear(screen, m, colour)) return false;
  }
  return true;
}

// True when nothing of the colour lies on the stretch between two spots (ends excluded).
bool NothingBetween(const platform::Screen& screen, Spot a, Spot b, int colour) {
  for (int k = 2; k <= 8; ++k) {
    const Spot m{a.x + (b.x - a.x) * k / 10, a.y + (b.y - a.y) * k / 10};
    if (LitNear(screen, m, colour)) return false;
  }
  return true;
}

int CountColour(const platform::Screen& screen, int colour) {
  int n = 0;
  for (std::uint8_t c : screen.Pixels()) n += c == colour;
  return n;
}

// Text in the degrees-and-minutes forms of the county file: DDMM and DDDMM.
std::string CountyGroup(int latDeg, int latMin, int lonDeg, int lonMin) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d%02d%03d%02d", latDeg, latMin, lonDeg, lonMin);
  return text;
}
const std::string kCountyLead(57, 'x');  // columns 1-57, not read

// 20-byte section records, each ending in CR LF in its unread columns.
std::string SectionHeader(int type, int count) {
  char text[32];
  std::snprintf(text, sizeof text, "HDR0001%2d%6d   \r\n", type, count);
  return std::string(text, 20);
}
std::string SectionPoint(std::string_view lat7, std::string_view lon8) {
  std::string record = std::string(lat7) + std::string(lon8) + "   \r\n";
  EXPECT_EQ(record.size(), 20u);
  return record;
}
std::string SectionPoint(int latDeg, int latMin, int lonDeg, int lonMin) {
  char lat[16], lon[16];
  std::snprintf(lat, sizeof lat, "%03d%02d00", latDeg, latMin);
  std::snprintf(lon, sizeof lon, "%04d%02d00", lonDeg, lonMin);
  return SectionPoint(lat, lon);
}
std::string SectionPath(const test::TempDir& dir, int n, std::string_view suffix) {
  char text[64];
  std::snprintf(text, sizeof text, "sect%02d/S%02d", n, n);  // letter case does not matter
  return (dir.Path() / (std::string(text) + std::string(suffix))).string();
}

// A machine without window whose keys come from a script and whose messages are kept.
struct TestMachine {
  explicit TestMachine(const std::string& sections, const std::string& keys = "")
      : options(MakeOptions(sections, keys)), machine("stormap", options, &errors) {}
  static platform::PlatformOptions MakeOptions(const std::string& sections, const std::string& keys) {
    platform::PlatformOptions o;
    o.window = platform::WindowMode::Never;
    o.sections = sections;
    if (!keys.empty()) o.keys = keys;
    return o;
  }
  std::ostringstream errors;
  platform::PlatformOptions options;
  platform::Machine machine;
};

// Layer functions drawn straight onto a screen, with their messages kept.
struct LayerFixture {
  Projection projection = TestProjection();
  platform::Screen screen;
  std::ostringstream errors;
  platform::Diagnostics diag{"stormap", &errors};
  LayerTarget target{projection, screen, diag};
};

// ---------------------------------------------------------------------------------------
// The map pen

TEST(MapPen, LonePointIsAnLOfTheWidth) {
  for (int width : {0, 1, 2, 4}) {
    SCOPED_TRACE("width " + std::to_string(width));
    platform::Screen screen;
    MapPen pen(screen, 8, platform::Screen::kSolid, width);
    pen.PenUp();
    pen.PenTo(10.2f, 20.9f);  // the pixel (10, 21)
    EXPECT_EQ(PatchAt(screen, {10, 21}), DotPicture(width));
  }
}

TEST(MapPen, SegmentsAreThickenedRightAndDown) {
  struct Case {
    int width;
    const char* picture;
  };
  // A horizontal run, a vertical run and a diagonal, each from its first point's dot.
  const Case kCases[] = {
      {1,
       "000000000000\n"
       "088888000000\n"
       "000000000800\n"
       "000000000080\n"
       "000000000008\n"
       "080000000000\n"
       "080000000000\n"
       "080000000000\n"},
      {2,
       "000000000000\n"
       "088888800000\n"
       "088888000880\n"
       "000000000888\n"
       "000000000088\n"
       "088000000008\n"
       "088000000000\n"
       "088000000000\n"},
      {0,
       "000000000000\n"
       "000000000000\n"
       "000000000000\n"
       "000000000000\n"
       "000000000000\n"
       "000000000000\n"
       "000000000000\n"
       "000000000000\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE("width " + std::to_string(c.width));
    platform::Screen screen;
    MapPen pen(screen, 8, platform::Screen::kSolid, c.width);
    pen.PenUp();
    pen.PenTo(1, 1);
    pen.PenTo(5, 1);
    pen.PenUp();
    pen.PenTo(9, 2);
    pen.PenTo(11, 4);
    pen.PenUp();
    pen.PenTo(1, 5);
    pen.PenTo(1, 7);
    EXPECT_EQ(test::ScreenPatch(screen, 0, 0, 12, 8), c.picture);
  }
}

TEST(MapPen, UsesColourAndStyleOfTheLayer) {
  platform::Screen screen;
  MapPen pen(screen, 13, 0xAAAA, 1);  // every other pixel
  pen.PenUp();
  pen.PenTo(7, 1);
  pen.PenTo(1, 1);
  EXPECT_EQ(test::ScreenPatch(screen, 0, 0, 9, 2), "000000000\n0D0D0D0D0\n");
}

// ---------------------------------------------------------------------------------------
// Widths and the choice of layers

TEST(DrawBaseMap, OutlineAndDetailWidths) {
  struct Case {
    const char* keywords;
    std::optional<float> boundaryWidth;
    bool countyOutlines;
    int outline;
    int detail;  // -1: no county layer
  };
  const Case kCases[] = {
      {"WID=4 CNTY", 4, true, 4, 2},       {"CNTY", std::nullopt, true, 2, 1}, {"(none)", std::nullopt, false, 1, -1},
      {"WID=0 CNTY", 0, true, 0, 1},       {"WID=2", 2, false, 2, -1},         {"WID=5 CNTY", 5, true, 5, 3},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.keywords);
    test::TempDir dir;
    test::WriteFile(dir / "PCMAP.DAT", "LONE\n1\n36.1,96.2\nEND\n");
    test::WriteFile(dir / "CNTYMAP.DAT", kCountyLead + CountyGroup(35, 54, 95, 48) + "\n");
    test::ScopedWorkingDirectory cwd(dir.Path());
    common::RunSettings settings;
    settings.boundaryWidth = c.boundaryWidth;
    settings.countyOutlines = c.countyOutlines;
    EXPECT_EQ(OutlineWidth(settings), c.outline);
    if (c.detail > 0) {
      EXPECT_EQ(DetailWidth(OutlineWidth(settings)), c.detail);
    }

    TestMachine tm((dir / "sections").string());
    const Projection p = TestProjection();
    DrawBaseMap(settings, p, tm.machine);
    const platform::Screen& screen = tm.machine.screen;
    EXPECT_EQ(PatchAt(screen, ScreenSpot(p, 36.1f, 96.2f)), DotPicture(c.outline));
    EXPECT_EQ(PatchAt(screen, ScreenSpot(p, 35.9f, 95.8f)), DotPicture(c.detail > 0 ? c.detail : 0));
    // Nothing else is drawn: an L of 2w - 1 pixels per layer.
    const int outlinePixels = c.outline > 0 ? 2 * c.outline - 1 : 0;
    const int detailPixels = c.detail > 0 ? 2 * c.detail - 1 : 0;
    EXPECT_EQ(CountColour(screen, 8), outlinePixels + detailPixels);
    EXPECT_EQ(tm.errors.str(), "");
  }
}

TEST(DrawBaseMap, ChoosesFilesFromResolutionCountiesAndHighways) {
  constexpr common::BaseMapResolution kStandard = common::BaseMapResolution::Standard;
  constexpr common::BaseMapResolution kHigh = common::BaseMapResolution::High;
  constexpr common::BaseMapResolution kVeryHigh = common::BaseMapResolution::VeryHigh;
  struct Case {
    const char* keywords;
    common::BaseMapResolution resolution;
    bool counties, highways;
    bool pcmap, standard, county, boundaries, roads;
  };
  const Case kCases[] = {
      {"(none)", kStandard, false, false, true, false, false, false, false},
      {"RES=HI", kHigh, false, false, false, true, false, false, false},
      {"RES=VHI", kVeryHigh, false, false, false, true, false, false, false},
      {"CNTY", kStandard, true, false, true, false, true, false, false},
      {"RES=HI CNTY", kHigh, true, false, false, true, true, false, false},
      {"RES=VHI CNTY", kVeryHigh, true, false, false, true, false, true, false},
      {"HIWAY", kStandard, false, true, true, false, false, false, false},
      {"RES=HI HIWAY", kHigh, false, true, false, true, false, false, false},
      {"RES=VHI HIWAY", kVeryHigh, false, true, false, true, false, false, true},
      {"RES=VHI CNTY HIWAY", kVeryHigh, true, true, false, true, false, true, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.keywords);
    test::TempDir dir;
    // One recognisable point per file.
    test::WriteFile(dir / "PCMAP.DAT", "P\n1\n36.1,96.2\n");
    test::WriteFile(dir / "standard.map", "0,0\n3590,9590\n");
    test::WriteFile(dir / "CNTYMAP.DAT", kCountyLead + CountyGroup(36, 12, 96, 24) + "\n");
    test::WriteFile(SectionPath(dir, 1, "_PB.GRF"), SectionHeader(9, 1) + SectionPoint(35, 42, 96, 18));
    test::WriteFile(SectionPath(dir, 1, "_RD.GRF"), SectionHeader(1, 1) + SectionPoint(35, 48, 95, 42));
    test::ScopedWorkingDirectory cwd(dir.Path());
    common::RunSettings settings;
    settings.baseMapResolution = c.resolution;
    settings.countyOutlines = c.counties;
    settings.drawHighways = c.highways;
    TestMachine tm(dir.Path().string());
    const Projection p = TestProjection();
    DrawBaseMap(settings, p, tm.machine);
    const platform::Screen& screen = tm.machine.screen;
    EXPECT_EQ(screen.Pixel(ScreenSpot(p, 36.1f, 96.2f).x, ScreenSpot(p, 36.1f, 96.2f).y) == 8, c.pcmap);
    EXPECT_EQ(screen.Pixel(ScreenSpot(p, 35.9f, 95.9f).x, ScreenSpot(p, 35.9f, 95.9f).y) == 8, c.standard);
    EXPECT_EQ(screen.Pixel(ScreenSpot(p, 36.2f, 96.4f).x, ScreenSpot(p, 36.2f, 96.4f).y) == 8, c.county);
    EXPECT_EQ(screen.Pixel(ScreenSpot(p, 35.7f, 96.3f).x, ScreenSpot(p, 35.7f, 96.3f).y) == 8, c.boundaries);
    EXPECT_EQ(screen.Pixel(ScreenSpot(p, 35.8f, 95.7f).x, ScreenSpot(p, 35.8f, 95.7f).y) == 13, c.roads);
    // Sections 2 to 15 are missing: each missing file of a drawn layer is named once.
    const std::string errors = tm.errors.str();
    EXPECT_EQ(errors.find("_PB.GRF") != std::string::npos, c.boundaries) << errors;
    EXPECT_EQ(errors.find("_RD.GRF") != std::string::npos, c.roads) << errors;
    EXPECT_THAT(errors, Not(HasSubstr("S01_")));
  }
}

// ---------------------------------------------------------------------------------------
// STANDARD.MAP

TEST(DrawStandardMap, BreaksAndFirstPair) {
  LayerFixture f;
  test::TempDir dir;
  // The first pair (a drawable position) is not part of the map; 0,0 and -1,x are breaks.
  test::WriteFile(dir / "STANDARD.MAP",
                  "3550, 9550\n"
                  "3610,9650\n3610,9550\n0,0\n"
                  "3590,9650 3590,9550\n-1,12345\n"
                  "3570,9600\n");
  test::ScopedWorkingDirectory cwd(dir.Path());
  DrawStandardMap(f.target, {8, platform::Screen::kSolid, 2});
  const Spot a = ScreenSpot(f.projection, 36.1f, 96.5f), b = ScreenSpot(f.projection, 36.1f, 95.5f);
  const Spot c = ScreenSpot(f.projection, 35.9f, 96.5f), d = ScreenSpot(f.projection, 35.9f, 95.5f);
  const Spot e = ScreenSpot(f.projection, 35.7f, 96.0f);
  EXPECT_TRUE(Joined(f.screen, a, b, 8));
  EXPECT_TRUE(Joined(f.screen, c, d, 8));
  EXPECT_TRUE(NothingBetween(f.screen, b, c, 8));  // the 0,0 break
  EXPECT_TRUE(NothingBetween(f.screen, d, e, 8));  // the -1 break
  EXPECT_EQ(PatchAt(f.screen, e), DotPicture(2));  // a new polyline starts with a dot
  EXPECT_FALSE(LitNear(f.screen, ScreenSpot(f.projection, 35.5f, 95.5f), 8));
  EXPECT_EQ(f.errors.str(), "");
}

TEST(DrawStandardMap, ReportsWhatItSkipped) {
  struct Case {
    const char* text;  // nullptr: no file
    const char* message;
    bool pointDrawn;  // the point 36.1 N 96.2 W that comes before the fault
  };
  const Case kCases[] = {
      {nullptr, "stormap: STANDARD.MAP: No such file or directory\n", false},
      {"0,0\n3610,9620\n3600,N/A\n3590,9590\n",
       "stormap: STANDARD.MAP: line 3: \"N/A\" is not a number, rest of layer skipped\n", true},
      {"0,0\n3610,9620\n3600", "stormap: STANDARD.MAP: line 3: file ends inside a pair, its last number ignored\n",
       true},
      {"", "", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text == nullptr ? "(missing)" : c.text);
    LayerFixture f;
    test::TempDir dir;
    if (c.text != nullptr) test::WriteFile(dir / "STANDARD.MAP", c.text);
    test::ScopedWorkingDirectory cwd(dir.Path());
    DrawStandardMap(f.target, {8, platform::Screen::kSolid, 1});
    EXPECT_EQ(f.errors.str(), c.message);
    const Spot s = ScreenSpot(f.projection, 36.1f, 96.2f);
    EXPECT_EQ(f.screen.Pixel(s.x, s.y) == 8, c.pointDrawn);
    EXPECT_FALSE(LitNear(f.screen, ScreenSpot(f.projection, 35.9f, 95.9f), 8));
  }
}

// ---------------------------------------------------------------------------------------
// PCMAP.DAT

TEST(DrawPcMap, BlocksAreNeverJoined) {
  LayerFixture f;
  test::TempDir dir;
  test::WriteFile(dir / "PCMAP.DAT",
                  "\"KANSAS, NORTH\"\n2\n36.1,96.5\n36.1,95.5\n"
                  "EMPTY\n0\n"
                  "ONE\n1\n35.9, 96.5\n"
                  "TWO ON A LINE,2,35.7,96.5,35.7,95.5\n"
                  "TRAILING NAME\n");
  test::ScopedWorkingDirectory cwd(dir.Path());
  DrawPcMap(f.target, {8, platform::Screen::kSolid, 1});
  const Spot a = ScreenSpot(f.projection, 36.1f, 96.5f), b = ScreenSpot(f.projection, 36.1f, 95.5f);
  const Spot one = ScreenSpot(f.projection, 35.9f, 96.5f);
  const Spot c = ScreenSpot(f.projection, 35.7f, 96.5f), d = ScreenSpot(f.projection, 35.7f, 95.5f);
  EXPECT_TRUE(Joined(f.screen, a, b, 8));
  EXPECT_TRUE(NothingBetween(f.screen, b, one, 8));  // the empty block joins nothing
  EXPECT_EQ(PatchAt(f.screen, one), DotPicture(1));   // a single point is one pixel
  EXPECT_TRUE(NothingBetween(f.screen, one, c, 8));
  EXPECT_TRUE(Joined(f.screen, c, d, 8));
  EXPECT_EQ(f.errors.str(), "");
}

TEST(DrawPcMap, SinglePointBlockAtWidthFour) {
  LayerFixture f;
  test::TempDir dir;
  test::WriteFile(dir / "pcmap.dat", "A\n0\nB\n1\n36.1,96.2\nC\n0\n");
  test::ScopedWorkingDirectory cwd(dir.Path());
  DrawPcMap(f.target, {8, platform::Screen::kSolid, 4});
  EXPECT_EQ(PatchAt(f.screen, ScreenSpot(f.projection, 36.1f, 96.2f)), DotPicture(4));
  EXPECT_EQ(CountColour(f.screen, 8), 7);
}

TEST(DrawPcMap, ReportsWhatItSkipped) {
  struct Case {
    const char* text;
    const char* message;
    bool laterPointDrawn;  // 35.9 N 95.9 W, in a block after the fault
  };
  const Case kCases[] = {
      {"A\n1\n36.1,96.2\nB\nabc\n35.9,95.9\n",
       "stormap: PCMAP.DAT: line 5: block count \"abc\" is not a number, rest of layer skipped\n", false},
      {"A\n1\n36.1,96.2\nB\n1\n35.9,x95.9\n",
       "stormap: PCMAP.DAT: line 6: longitude \"x95.9\" is not a number, rest of layer skipped\n", false},
      {"A\n1\n36.1,96.2\nB\n-3\nC\n1\n35.9,95.9\n",
       "stormap: PCMAP.DAT: line 5: block count -3 is negative, block has no points\n", true},
      {"A\n1\n36.1,96.2\nB\n3\n35.9,95.9\n",
       "stormap: PCMAP.DAT: line 5: file ends inside a block of 3 points (1 read)\n", true},
      {"A\n1\n36.1,96.2\nB\n1E30\n35.9,95.9\n",
       "stormap: PCMAP.DAT: line 5: file ends inside a block of 1E+30 points (1 read)\n", true},
      {"A\n1\n36.1,96.2\n\n\n   \n", "", false},
      // A DOS end-of-file mark ends the file; what follows it is not read.
      {"A\n1\n36.1,96.2\nEND\r\n\x1a\n3\nxyz", "", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    LayerFixture f;
    test::TempDir dir;
    test::WriteFile(dir / "PCMAP.DAT", c.text);
    test::ScopedWorkingDirectory cwd(dir.Path());
    DrawPcMap(f.target, {8, platform::Screen::kSolid, 1});
    EXPECT_EQ(f.errors.str(), c.message);
    const Spot first = ScreenSpot(f.projection, 36.1f, 96.2f);
    EXPECT_EQ(f.screen.Pixel(first.x, first.y), 8);
    const Spot later = ScreenSpot(f.projection, 35.9f, 95.9f);
    EXPECT_EQ(f.screen.Pixel(later.x, later.y) == 8, c.laterPointDrawn);
  }
}

TEST(DrawPcMap, MissingFileSkipsTheLayer) {
  LayerFixture f;
  test::TempDir dir;
  test::ScopedWorkingDirectory cwd(dir.Path());
  DrawPcMap(f.target, {8, platform::Screen::kSolid, 1});
  EXPECT_EQ(f.errors.str(), "stormap: PCMAP.DAT: No such file or directory\n");
  EXPECT_EQ(CountColour(f.screen, 8), 0);
}

// ---------------------------------------------------------------------------------------
// CNTYMAP.DAT

TEST(CountyFieldDegrees, DegreesAndMinutes) {
  struct Case {
    const char* field;
    float degrees;
  };
  const Case kCases[] = {{"3545", 35.75f}, {"09730", 97.5f}, {"9730", 97.5f}, {"3575", 36.25f}, {"0000", 0.0f},
                         {" 3 6", 0.36f / 0.6f}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.field);
    EXPECT_NEAR(common::DdmmToDegrees(common::ParseNumber(c.field)), c.degrees, 1e-5);
  }
}

TEST(DrawCountyOutlines, LinesEndAtLatitudeZero) {
  LayerFixture f;
  test::TempDir dir;
  const std::string g1 = CountyGroup(36, 6, 96, 30), g2 = CountyGroup(36, 6, 95, 30);
  const std::string g3 = CountyGroup(35, 54, 95, 30), g4 = CountyGroup(35, 42, 96, 0);
  test::WriteFile(dir / "cntymap.dat",
                  // Two points, then a latitude of 0000 that ends the line before g3.
                  kCountyLead + g1 + g2 + "000009530" + g3 + "\r\n" +
                  // 57 characters or fewer: nothing.
                  kCountyLead + "\n" + "short\n" +
                  // A single point: its dot.
                  kCountyLead + g4 + "\n" +
                  // A group cut short by the line end keeps what is there: "3612" and "9612".
                  kCountyLead + "36129612" + "\n" +
                  // A blank latitude field ends the line; no line end after the last line.
                  kCountyLead + "    09600" + g3);
  test::ScopedWorkingDirectory cwd(dir.Path());
  DrawCountyOutlines(f.target, {8, platform::Screen::kSolid, 1});
  const Spot s1 = ScreenSpot(f.projection, 36.1f, 96.5f), s2 = ScreenSpot(f.projection, 36.1f, 95.5f);
  const Spot s3 = ScreenSpot(f.projection, 35.9f, 95.5f), s4 = ScreenSpot(f.projection, 35.7f, 96.0f);
  EXPECT_TRUE(Joined(f.screen, s1, s2, 8));
  EXPECT_FALSE(LitNear(f.screen, s3, 8));
  EXPECT_TRUE(NothingBetween(f.screen, s2, s3, 8));
  EXPECT_EQ(PatchAt(f.screen, s4), DotPicture(1));
  EXPECT_EQ(PatchAt(f.screen, ScreenSpot(f.projection, 36.2f, 96.2f)), DotPicture(1));
  EXPECT_EQ(f.errors.str(), "");
}

TEST(DrawCountyOutlines, MissingFileSkipsTheLayer) {
  LayerFixture f;
  test::TempDir dir;
  test::ScopedWorkingDirectory cwd(dir.Path());
  DrawCountyOutlines(f.target, {8, platform::Screen::kSolid, 1});
  EXPECT_EQ(f.errors.str(), "stormap: CNTYMAP.DAT: No such file or directory\n");
}

// ---------------------------------------------------------------------------------------
// Section files

TEST(DdmmssToDegrees, DegreesMinutesSeconds) {
  struct Case {
    float value;
    float degrees;
  };
  // The digits are exact: 354800 is 35 48 00 and 961000 is 96 10 00 (taken apart in single
  // precision they would come out as 35 47 99 and 96 09 99).
  const Case kCases[] = {{350512, 35.0f + 5.0f / 60 + 12.0f / 3600},
                         {973000, 97.5f},
                         {360000, 36.0f},
                         {354800, 35.8f},
                         {961000, 96.0f + 10.0f / 60},
                         {1002959, 100.0f + 29.0f / 60 + 59.0f / 3600},
                         {1795959, 179.0f + 59.0f / 60 + 59.0f / 3600},
                         {0, 0}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.value);
    EXPECT_NEAR(DdmmssToDegrees(c.value), c.degrees, 2e-5);
  }
}

TEST(DrawSectionLayer, BlanksInPointFieldsReadAsZeros) {
  test::TempDir dir;
  // Latitude " 35 512": blank, 35, blank, 5, 1, 2 reads 0350512, 35 05 12; the longitude
  // " 0961000" reads 00961000, 96 10 00.
  test::WriteFile(SectionPath(dir, 4, "_RD.GRF"),
                  SectionHeader(1, 2) + SectionPoint(" 35 512", " 0961000") + SectionPoint("0360000", "00955000"));
  LayerFixture f;
  platform::ScriptKeys keys({});
  EXPECT_TRUE(DrawSectionLayer(f.target, keys, dir.Path().string(), kRoadSuffix, {13, platform::Screen::kSolid, 1}));
  const Spot a = ScreenSpot(f.projection, 35.0f + 5.0f / 60 + 12.0f / 3600, 96.0f + 10.0f / 60);
  const Spot b = ScreenSpot(f.projection, 36.0f, 95.0f + 50.0f / 60);
  EXPECT_EQ(f.screen.Pixel(a.x, a.y), 13);
  EXPECT_TRUE(Joined(f.screen, a, b, 13));
  // Fourteen sections are missing: each is named.
  EXPECT_THAT(f.errors.str(), HasSubstr("S01_RD.GRF: No such file or directory"));
  EXPECT_THAT(f.errors.str(), HasSubstr("S15_RD.GRF: No such file or directory"));
  EXPECT_THAT(f.errors.str(), Not(HasSubstr("S04_RD.GRF")));
}

TEST(DrawSectionLayer, BoundariesDrawOnlyTypesNineAndTen) {
  test::TempDir dir;
  const std::string file = SectionHeader(9, 1) + SectionPoint(36, 6, 96, 30) +   // drawn
                           SectionHeader(3, 2) + SectionPoint(36, 0, 96, 30) + SectionPoint(36, 0, 95, 30) +
                           SectionHeader(10, 0) +                                 // empty: next header follows
                           SectionHeader(10, 2) + SectionPoint(35, 54, 96, 30) + SectionPoint(35, 54, 95, 30) +
                           SectionHeader(99, 1) + SectionPoint(35, 42, 96, 0);
  test::WriteFile(SectionPath(dir, 1, "_PB.GRF"), file);
  test::WriteFile(SectionPath(dir, 1, "_RD.GRF"), file);
  struct Case {
    std::string_view suffix;
    bool otherTypes;
  };
  for (const Case& c : {Case{kBoundarySuffix, false}, Case{kRoadSuffix, true}}) {
    SCOPED_TRACE(std::string(c.suffix));
    LayerFixture f;
    platform::ScriptKeys keys({});
    DrawSectionLayer(f.target, keys, dir.Path().string(), c.suffix, {8, platform::Screen::kSolid, 1});
    const Spot type9 = ScreenSpot(f.projection, 36.1f, 96.5f);
    EXPECT_EQ(PatchAt(f.screen, type9), DotPicture(1));  // segments are never joined
    const Spot t3a = ScreenSpot(f.projection, 36.0f, 96.5f), t3b = ScreenSpot(f.projection, 36.0f, 95.5f);
    EXPECT_EQ(Joined(f.screen, t3a, t3b, 8), c.otherTypes);
    const Spot t10a = ScreenSpot(f.projection, 35.9f, 96.5f), t10b = ScreenSpot(f.projection, 35.9f, 95.5f);
    EXPECT_TRUE(Joined(f.screen, t10a, t10b, 8));
    const Spot t99 = ScreenSpot(f.projection, 35.7f, 96.0f);
    EXPECT_EQ(f.screen.Pixel(t99.x, t99.y) == 8, c.otherTypes);
  }
}

TEST(DrawSectionLayer, ShortRecordsEndTheirFile) {
  test::TempDir dir;
  // Section 2 ends inside a point record; a huge count does not loop; section 3 is still drawn.
  test::WriteFile(SectionPath(dir, 2, "_RD.GRF"),
                  SectionHeader(1, 999999) + SectionPoint(36, 6, 96, 12) + "0360600009");
  // Section 5 ends inside a header; section 6 only carries an end-of-file mark after its record.
  test::WriteFile(SectionPath(dir, 3, "_RD.GRF"), SectionHeader(1, 1) + SectionPoint(35, 54, 95, 48));
  test::WriteFile(SectionPath(dir, 5, "_RD.GRF"), SectionHeader(1, 1) + SectionPoint(35, 48, 95, 48) + "HDR");
  test::WriteFile(SectionPath(dir, 6, "_RD.GRF"), SectionHeader(1, 1) + SectionPoint(35, 42, 95, 48) + "\x1a");
  // Section 7: the header promises two points, the file has one.
  test::WriteFile(SectionPath(dir, 7, "_RD.GRF"), SectionHeader(1, 2) + SectionPoint(35, 36, 95, 48));
  LayerFixture f;
  platform::ScriptKeys keys({});
  DrawSectionLayer(f.target, keys, dir.Path().string(), kRoadSuffix, {13, platform::Screen::kSolid, 1});
  for (float lat : {36.1f, 35.9f, 35.8f, 35.7f, 35.6f}) {
    SCOPED_TRACE(lat);
    const Spot s = ScreenSpot(f.projection, lat, lat > 36.0f ? 96.2f : 95.8f);
    EXPECT_EQ(f.screen.Pixel(s.x, s.y), 13);
  }
  const std::string errors = f.errors.str();
  EXPECT_THAT(errors, HasSubstr("S02_RD.GRF: record 3: file ends inside a segment (10 of 20 bytes of a point "
                                "record), rest of file skipped\n"));
  EXPECT_THAT(errors, HasSubstr("S05_RD.GRF: record 3: file ends inside a header record (3 of 20 bytes), rest of "
                                "file skipped\n"));
  EXPECT_THAT(errors, HasSubstr("S07_RD.GRF: record 3: file ends inside a segment (0 of 20 bytes of a point "
                                "record), rest of file skipped\n"));
  EXPECT_THAT(errors, Not(HasSubstr("S06_RD.GRF")));
  EXPECT_THAT(errors, Not(HasSubstr("S03_RD.GRF")));
}

TEST(DrawSectionLayer, LayerWithoutAnyFileIsOneMessage) {
  test::TempDir dir;
  // The boundary files exist, the road files do not.
  test::WriteFile(SectionPath(dir, 9, "_PB.GRF"), SectionHeader(9, 1) + SectionPoint(36, 6, 96, 12));
  const std::string missing = (dir.Path() / "nowhere").string();
  struct Case {
    std::string directory;
    std::string_view suffix;
    std::string message;
  };
  const Case kCases[] = {
      {missing, kBoundarySuffix,
       "stormap: " + missing + ": sections directory not found, political-boundary sections not drawn\n"},
      {dir.Path().string(), kRoadSuffix,
       "stormap: " + dir.Path().string() +
           ": no section file SECTnn/Snn_RD.GRF (nn 01 to 15) found, road sections not drawn\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.message);
    LayerFixture f;
    platform::ScriptKeys keys({});
    EXPECT_TRUE(DrawSectionLayer(f.target, keys, c.directory, c.suffix, {8, platform::Screen::kSolid, 1}));
    EXPECT_EQ(f.errors.str(), c.message);
    EXPECT_EQ(CountColour(f.screen, 8), 0);
  }
}

// Q abandons the rest of a section layer; the road layer still starts with section 1.
TEST(DrawBaseMap, QAbandonsOnlyTheSectionLayerBeingDrawn) {
  test::TempDir dir;
  for (int n = 1; n <= 15; ++n) {
    // One single-point segment per file: two polls each (header, point).
    test::WriteFile(SectionPath(dir, n, "_PB.GRF"), SectionHeader(9, 1) + SectionPoint(36, 0, 95, 4 * n));
    test::WriteFile(SectionPath(dir, n, "_RD.GRF"), SectionHeader(5, 1) + SectionPoint(35, 48, 95, 4 * n));
  }
  test::WriteFile(dir / "STANDARD.MAP", "0,0\n");
  struct Case {
    const char* keys;
    int boundarySectionsDrawn;
  };
  const Case kCases[] = {
      {"abcdQ", 2},  // the fifth poll is section 3's header
      {"abcdq", 2},  // either case
      {"abcQ", 1},   // section 2's point record
      {"Q", 0},
      {"", 15},      // no key: Esc on every poll, which is not Q
      {"{ESC}{F1}xyz", 15},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.keys);
    test::ScopedWorkingDirectory cwd(dir.Path());
    TestMachine tm(dir.Path().string(), c.keys);
    common::RunSettings settings;
    settings.baseMapResolution = common::BaseMapResolution::VeryHigh;
    settings.countyOutlines = true;
    settings.drawHighways = true;
    const Projection p = TestProjection();
    DrawBaseMap(settings, p, tm.machine);
    for (int n = 1; n <= 15; ++n) {
      SCOPED_TRACE("section " + std::to_string(n));
      const Spot boundary = ScreenSpot(p, 36.0f, 95.0f + 4.0f * n / 60.0f);
      const Spot road = ScreenSpot(p, 35.8f, 95.0f + 4.0f * n / 60.0f);
      EXPECT_EQ(tm.machine.screen.Pixel(boundary.x, boundary.y) == 8, n <= c.boundarySectionsDrawn);
      EXPECT_EQ(tm.machine.screen.Pixel(road.x, road.y), 13);
    }
    EXPECT_EQ(tm.errors.str(), "");
  }
}

}  // namespace
}  // namespace sm::map
