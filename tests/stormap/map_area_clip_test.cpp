// SPDX-License-Identifier: MIT
// A whole run draws only inside the map area (1,1)-(639,465): what crosses its edge is cut
// there, and the rows between the map area and the status row stay black.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "support/test_support.hpp"

namespace sm::stormap {
namespace {

using Rgb = std::array<unsigned char, 3>;
constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kBlack{0, 0, 0};

TEST(MapAreaClip, TheRadiusRingIsCutAtTheEdgesOfTheMapArea) {
  test::TempDir dir;
  test::WriteOkcInstallation(dir.Path());
  // RAD=100 at scale 1: a ring of half-axes 272 by 297 pixels around (319.5, 232.5), which
  // leaves the map area through its top and bottom edges near x = 150 and x = 489.
  const test::RunResult result = test::RunProgram(
      SM_STORMAP_EXE, {"--no-window", "--png", "map.png", "--keys", "x", "052090 1200 052190 1200 OKC 1   RAD=100"},
      dir.Path());
  ASSERT_EQ(result.exitCode, 0) << result.err;
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
  ASSERT_TRUE(test::ReadPngRgb(dir / "map.png", width, height, rgb)) << result.err;
  ASSERT_EQ(width, 640);
  ASSERT_EQ(height, 480);
  auto pixel = [&](int x, int y) {
    const std::size_t at = (static_cast<std::size_t>(y) * 640 + static_cast<std::size_t>(x)) * 3;
    return Rgb{rgb[at], rgb[at + 1], rgb[at + 2]};
  };

  // The ring runs up to the edges inside the map area.
  bool ringAtTop = false, ringAtBottom = false;
  for (int x = 1; x <= 639; ++x) {
    ringAtTop = ringAtTop || pixel(x, 1) == kWhite;
    ringAtBottom = ringAtBottom || pixel(x, 465) == kWhite;
  }
  EXPECT_TRUE(ringAtTop);
  EXPECT_TRUE(ringAtBottom);

  // Nothing of it outside: row 0, and the rows 466 to 471 below the map area, are black.
  for (int x = 0; x < 640; ++x) {
    SCOPED_TRACE("x " + std::to_string(x));
    EXPECT_EQ(pixel(x, 0), kBlack);
    for (int y = 466; y < 472; ++y) EXPECT_EQ(pixel(x, y), kBlack) << "y " << y;
  }
  // Nor on the status row where no text was written there (columns 59 to 61).
  for (int y = 472; y < 480; ++y) {
    for (int x = 464; x < 488; ++x) EXPECT_EQ(pixel(x, y), kBlack) << x << "," << y;
  }
}

}  // namespace
}  // namespace sm::stormap
