// SPDX-License-Identifier: MIT
// MAPLOAD= puts a saved image in place of the base map: its title row goes, the run's
// products and title are drawn over it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/plane_files.hpp"
#include "map/map_attributes.hpp"
#include "platform/diagnostics.hpp"
#include "platform/screen.hpp"
#include "support/test_support.hpp"

namespace sm::stormap {
namespace {

TEST(MapLoad, TheImageReplacesTheBaseMapAndLosesItsTitleRow) {
  test::TempDir dir;
  test::WriteOkcInstallation(dir.Path());
  // A base map that would cross the middle of the map, were it drawn.
  test::WriteFile(dir / "PCMAP.DAT", "ACROSS\n2\n35.39,99.5\n35.39,95.5\nEND\n");

  // The saved picture: no map area outline, a frame in colour 2, and an old title line
  // across the whole status row.
  std::filesystem::create_directories(dir / "images");
  platform::Screen picture;
  picture.Box(40, 30, 600, 440, 2);
  picture.Line(0, 0, 639, 0, 6);
  picture.Text(60, 1, std::string(80, 'X'), 14);
  platform::Diagnostics diag("test");
  ASSERT_TRUE(common::SaveImage(picture, (dir / "images" / "PIC").string(), diag));
  map::WriteMapAttributes("052090 1200 052190 1200 OKC 1", (dir / "images" / "PIC").string(), diag);

  auto run = [&](const std::string& keywords, platform::Screen& final) {
    const test::RunResult result = test::RunProgram(
        SM_STORMAP_EXE, {"--no-window", "--png", "map.png", "--keys", "x", "052090 1200 052190 1200 OKC 1 " + keywords},
        dir.Path());
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // The run's final picture, read back as colour numbers by saving it again.
    ASSERT_TRUE(common::LoadPlanes(final, (dir / "images" / "AGAIN").string()).complete);
  };

  // Alone: every pixel above the status row is the picture's; the status row holds only the
  // run's own title.
  platform::Screen alone;
  run("MAPLOAD=PIC MAPSAVE=AGAIN", alone);
  EXPECT_EQ(test::ScreenPatch(alone, 0, 0, 640, 472), test::ScreenPatch(picture, 0, 0, 640, 472));
  platform::Screen title;
  title.Text(60, 1, "1200CST 05/20/90  -  1200CST 05/21/90", 15);
  title.Text(60, 68, "NO DATA FOUND", 15);
  EXPECT_EQ(test::ScreenPatch(alone, 0, 472, 640, 8), test::ScreenPatch(title, 0, 472, 640, 8));

  // With RAD=: the ring is drawn over the picture in colour 15, and nothing else changes.
  platform::Screen ring;
  run("MAPLOAD=PIC MAPSAVE=AGAIN RAD=100", ring);
  int changed = 0;
  for (int y = 0; y < 472; ++y) {
    for (int x = 0; x < 640; ++x) {
      if (ring.Pixel(x, y) == picture.Pixel(x, y)) continue;
      ++changed;
      EXPECT_EQ(ring.Pixel(x, y), 15) << x << "," << y;
    }
  }
  EXPECT_GT(changed, 500);  // the ring, about 900 pixels of it inside the map area
}

}  // namespace
}  // namespace sm::stormap
