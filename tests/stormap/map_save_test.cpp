// SPDX-License-Identifier: MIT
// MAPSAVE= saves the finished screen, title line included, with its attribute file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/plane_files.hpp"
#include "platform/screen.hpp"
#include "support/test_support.hpp"

namespace sm::stormap {
namespace {

// The run leaves two records of one screen, the PNG and the saved planes; both become RGB bytes
// here, so anything drawn in only one of them shows as a difference.
TEST(MapSave, TheImageIsTheFinishedScreenWithItsTitleLine) {
  test::TempDir dir;
  test::WriteOkcInstallation(dir.Path());
  // Longer than the text the run writes, so a save that overwrote only the start of this file
  // would leave a tail for the last check to catch.
  test::WriteFile(dir / "images" / "SNAP.ATT", "an older, longer attribute file\r\nXYZ\r\n 7 \r\nand more\r\n");
  const std::string line = "052090 1200 052190 1200 OKC 1.5 RAD=100 MAPSAVE=SNAP";
  const test::RunResult result =
      test::RunProgram(SM_STORMAP_EXE, {"--no-window", "--png", "map.png", "--keys", "x", line}, dir.Path());
  ASSERT_EQ(result.exitCode, 0) << result.err;

  platform::Screen saved;
  const common::LoadResult loaded = common::LoadPlanes(saved, (dir / "images" / "SNAP").string());
  ASSERT_TRUE(loaded.complete) << loaded.failedFile << ": " << loaded.reason;
  // Sized beforehand, 640 * 480 * 3 = 921600 bytes, because DisplayedRgb is handed only a bare
  // pointer.
  std::vector<unsigned char> savedRgb(640u * 480u * 3u);
  saved.DisplayedRgb(savedRgb.data());

  int width = 0, height = 0;
  std::vector<unsigned char> screenRgb;
  ASSERT_TRUE(test::ReadPngRgb(dir / "map.png", width, height, screenRgb));
  ASSERT_EQ(screenRgb.size(), savedRgb.size());
  EXPECT_TRUE(screenRgb == savedRgb) << "the saved image is not the final screen";

  // The title line was written before the image was saved.
  platform::Screen title;
  title.Text(60, 1, "1200CST 05/20/90  -  1200CST 05/21/90", 15);
  title.Text(60, 68, "NO DATA FOUND", 15);
  // Text row 60 of 8-pixel rows starts at y = (60 - 1) * 8 = 472.
  EXPECT_EQ(test::ScreenPatch(saved, 0, 472, 640, 8), test::ScreenPatch(title, 0, 472, 640, 8));

  EXPECT_EQ(test::ReadFile(dir / "images" / "SNAP.ATT"), line + "\r\nOKC\r\n 1.5 \r\n");
}

}  // namespace
}  // namespace sm::stormap
