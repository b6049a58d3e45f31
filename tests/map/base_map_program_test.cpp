// SPDX-License-Identifier: MIT
// The base map as the stormap program draws it: files of the working directory, the layer
// the keywords choose, and what a missing layer says on standard error.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/numbers.hpp"
#include "map/carto2/projection.hpp"
#include "support/test_support.hpp"

namespace sm::map {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* kParameters = "35,97.5\n100\n0,0\n0,0\n";

struct Rgb {
  int r, g, b;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};
constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kColour8{85, 85, 85};  // dark grey of the standard palette (21 on the 0-63 scale)

struct Picture {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
  [[nodiscard]] Rgb At(int x, int y) const {
    const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
  }
};

// Where the program must put a point: the same projection, centred at 36 N 96 W, scale 1.
void ExpectedPixel(float lat, float lon, int& px, int& py) {
  Projection p;
  std::string error;
  ASSERT_TRUE(p.InitProjectionFromText(kParameters, 36.0f, 96.0f, 0.0f, error)) << error;
  p.SetMapScale(1.0f);
  float x = 0, y = 0, sx = 0, sy = 0;
  p.LatLonToMap(lat, lon, x, y);
  p.MapToScreen(x, y, sx, sy);
  px = common::RoundToWhole(sx);
  py = common::RoundToWhole(sy);
}

test::RunResult RunStormap(const test::TempDir& dir, const std::string& keywords, Picture& picture) {
  const std::string png = (dir / "out.png").string();
  // XLAT=3600 XLON=09600: the centre is given, so no station file is needed.
  test::RunResult result =
      test::RunProgram(SM_STORMAP_EXE,
                       {"--no-window", "--png", png, "--sections", (dir / "sections").string(), "--",
                        "052090 1200 052190 1200 XXX 1 XLAT=3600 XLON=09600 " + keywords},
                       dir.Path());
  EXPECT_TRUE(test::ReadPngRgb(png, picture.width, picture.height, picture.rgb)) << result.err;
  return result;
}

TEST(StormapBaseMap, DrawsTheOutlineFileTheResolutionChooses) {
  struct Case {
    const char* keywords;
    bool pcmap;
    int width;
  };
  const Case kCases[] = {{"", true, 1}, {"WID=2", true, 2}, {"RES=HI WID=3", false, 3}, {"RES=VHI", false, 1}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.keywords);
    test::TempDir dir;
    test::WriteFile(dir / "PCCARTO.DAT", kParameters);
    test::WriteFile(dir / "PCMAP.DAT", "POINT\n1\n36.3,96.7\nEND\n");
    test::WriteFile(dir / "STANDARD.MAP", "0,0\n3570,9530\n");
    Picture picture;
    const test::RunResult result = RunStormap(dir, c.keywords, picture);
    // Without stormap.cfg every file is looked for in the working directory; the exit status
    // says that the installation is incomplete.
    EXPECT_EQ(result.exitCode, 4) << result.err;
    ASSERT_EQ(picture.width, 640);
    int px = 0, py = 0;
    if (c.pcmap) {
      ExpectedPixel(36.3f, 96.7f, px, py);
    } else {
      ExpectedPixel(35.7f, 95.3f, px, py);
    }
    // The point's dot: an L of the width to the right and downward, nothing before it.
    for (int i = 0; i < c.width; ++i) {
      EXPECT_EQ(picture.At(px + i, py), kColour8) << "right " << i;
      EXPECT_EQ(picture.At(px, py + i), kColour8) << "down " << i;
    }
    EXPECT_EQ(picture.At(px + c.width, py), kBlack);
    EXPECT_EQ(picture.At(px, py + c.width), kBlack);
    EXPECT_EQ(picture.At(px - 1, py), kBlack);
    EXPECT_EQ(picture.At(px + 1, py + 1), kBlack);
    // The other outline file is not drawn.
    int ox = 0, oy = 0;
    if (c.pcmap) {
      ExpectedPixel(35.7f, 95.3f, ox, oy);
    } else {
      ExpectedPixel(36.3f, 96.7f, ox, oy);
    }
    EXPECT_EQ(picture.At(ox, oy), kBlack);
  }
}

TEST(StormapBaseMap, MissingLayersAreNamedAndTheRunGoesOn) {
  test::TempDir dir;
  test::WriteFile(dir / "PCCARTO.DAT", kParameters);
  test::WriteFile(dir / "PCMAP.DAT", "POINT\n1\n36.3,96.7\nBROKEN\nseven\n");
  Picture picture;
  const test::RunResult result = RunStormap(dir, "CNTY", picture);
  EXPECT_EQ(result.exitCode, 4);  // no stormap.cfg
  EXPECT_THAT(result.err, HasSubstr("stormap: PCMAP.DAT: line 5: block count \"seven\" is not a number, rest of "
                                    "layer skipped\n"));
  EXPECT_THAT(result.err, HasSubstr("stormap: CNTYMAP.DAT: No such file or directory\n"));
  EXPECT_THAT(result.err, Not(HasSubstr("STANDARD.MAP")));
  int px = 0, py = 0;
  ExpectedPixel(36.3f, 96.7f, px, py);
  EXPECT_EQ(picture.At(px, py), kColour8);  // what came before the fault is drawn, two wide (CNTY)
  EXPECT_EQ(picture.At(px + 1, py), kColour8);
}

TEST(StormapBaseMap, BadParameterFileEndsTheRunBeforeTheMap) {
  test::TempDir dir;
  test::WriteFile(dir / "PCCARTO.DAT", "35,97.5\n0\n");
  const test::RunResult result =
      test::RunProgram(SM_STORMAP_EXE, {"--no-window", "--", "052090 1200 052190 1200 XXX 1 XLAT=3600 XLON=09600"},
                       dir.Path());
  EXPECT_NE(result.exitCode, 0);
  EXPECT_THAT(result.err, HasSubstr("PCCARTO.DAT: the map scale value (third number) is 0"));
}

}  // namespace
}  // namespace sm::map
