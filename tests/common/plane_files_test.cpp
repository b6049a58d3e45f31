// SPDX-License-Identifier: MIT
// Tests of the image plane files: layout, save and load round trip, damaged files.
#include "common/plane_files.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/diagnostics.hpp"
#include "platform/screen.hpp"
#include "support/test_support.hpp"

namespace sm::common {
namespace {

using platform::Screen;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

/// A screen where every pixel has a colour that depends on its position, all 16 in use.
Screen PatternScreen(int seed) {
  Screen screen;
  for (int y = 0; y < Screen::kHeight; ++y) {
    for (int x = 0; x < Screen::kWidth; ++x) screen.SetPixel(x, y, (x * 7 + y * 3 + seed + x / 5 * y) % 16);
  }
  return screen;
}

TEST(SaveImage, WritesFourPlaneFilesWithTheirHeader) {
  TempDir dir;
  Screen screen;
  screen.SetPixel(9, 2, 5);     // colour 5: planes 0 and 2
  screen.SetPixel(639, 479, 8);  // colour 8: plane 3, last bit of the last byte
  platform::Diagnostics diag("test");
  ASSERT_TRUE(SaveImage(screen, (dir / "IMG").string(), diag));
  const char* expectedHeader = "\xFD\x00\xA0\x00\x00\x00\x96";
  for (int plane = 0; plane < 4; ++plane) {
    SCOPED_TRACE(plane);
    const std::string bytes = ReadFile(dir / ("IMG.BP" + std::to_string(plane)));
    ASSERT_EQ(bytes.size(), 7u + 38400u);
    EXPECT_EQ(bytes.substr(0, 7), std::string(expectedHeader, 7));
    // Pixel (9, 2) is bit 7 - 1 of byte 80 * 2 + 1 of the data.
    const auto pixelByte = static_cast<unsigned char>(bytes[7 + 161]);
    EXPECT_EQ(pixelByte, plane == 0 || plane == 2 ? 0x40 : 0x00);
    const auto lastByte = static_cast<unsigned char>(bytes.back());
    EXPECT_EQ(lastByte, plane == 3 ? 0x01 : 0x00);
    int setBits = 0;
    for (std::size_t i = 7; i < bytes.size(); ++i) setBits += __builtin_popcount(static_cast<unsigned char>(bytes[i]));
    EXPECT_EQ(setBits, plane == 0 || plane == 2 || plane == 3 ? 1 : 0);
  }
}

TEST(LoadImage, RoundTripKeepsEveryPixelAboveTheStatusRow) {
  TempDir dir;
  const Screen original = PatternScreen(1);
  platform::Diagnostics diag("test");
  ASSERT_TRUE(SaveImage(original, (dir / "ROUND").string(), diag));

  Screen loaded = PatternScreen(5);  // different content to be replaced
  loaded.SetClip(1, 1, 639, 465);    // the run's clipping must not limit loading
  std::ostringstream errors;
  platform::Diagnostics loadDiag("test", &errors);
  LoadImage(loaded, (dir / "round").string(), loadDiag);  // letter case does not matter
  EXPECT_EQ(errors.str(), "");
  int differences = 0;
  for (int y = 0; y < 472; ++y) {
    for (int x = 0; x < Screen::kWidth; ++x) differences += loaded.Pixel(x, y) != original.Pixel(x, y);
  }
  EXPECT_EQ(differences, 0);
  // Text row 60 (pixel rows 472 to 479) comes back blank.
  for (int y = 472; y < 480; ++y) {
    for (int x = 0; x < Screen::kWidth; ++x) ASSERT_EQ(loaded.Pixel(x, y), 0) << x << "," << y;
  }
  // LoadPlanes alone keeps row 60.
  Screen planesOnly;
  EXPECT_TRUE(LoadPlanes(planesOnly, (dir / "ROUND").string()).complete);
  EXPECT_EQ(planesOnly.Pixels(), original.Pixels());
}

TEST(SaveImage, SavingTwiceLeavesTheSecondImageOnly) {
  TempDir dir;
  platform::Diagnostics diag("test");
  const Screen first = PatternScreen(2);
  const Screen second = PatternScreen(9);
  ASSERT_TRUE(SaveImage(first, (dir / "TEMP").string(), diag));
  ASSERT_TRUE(SaveImage(second, (dir / "TEMP").string(), diag));
  Screen loaded;
  ASSERT_TRUE(LoadPlanes(loaded, (dir / "TEMP").string()).complete);
  EXPECT_EQ(loaded.Pixels(), second.Pixels());
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  // No temporary and no journal is left beside them; the lock file of the image stays (empty).
  EXPECT_EQ(names, (std::vector<std::string>{".TEMP.lock", "TEMP.BP0", "TEMP.BP1", "TEMP.BP2", "TEMP.BP3"}));
}

TEST(LoadPlanes, DamagedPlaneFilesLeaveTheirPlaneAndLoadTheOthers) {
  struct Case {
    const char* what;
    int plane;
    std::string contents;  // empty: the file is removed
    const char* reason;
  };
  const std::string header("\xFD\x00\xA0\x00\x00\x00\x96", 7);
  const Case kCases[] = {
      {"missing", 1, "", "No such file"},
      {"first byte not FD", 2, std::string("\xFE", 1) + std::string(38406, '\xFF'), "not a plane file"},
      {"short data", 3, header + std::string(100, '\xFF'), "fewer than the 38400 bytes"},
      {"short header", 0, std::string("\xFD\x00", 2), "header is short"},
  };
  TempDir dir;
  const Screen saved = PatternScreen(3);
  platform::Diagnostics diag("test");
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(SaveImage(saved, (dir / "DAMAGED").string(), diag));
    const std::filesystem::path file = dir / ("DAMAGED.BP" + std::to_string(c.plane));
    if (c.contents.empty()) {
      std::filesystem::remove(file);
    } else {
      WriteFile(file, c.contents);
    }
    Screen before = PatternScreen(11);
    Screen screen = before;
    std::ostringstream errors;
    platform::Diagnostics loadDiag("stormap", &errors);
    LoadImage(screen, (dir / "DAMAGED").string(), loadDiag);
    EXPECT_THAT(errors.str(), testing::HasSubstr("DAMAGED.BP" + std::to_string(c.plane)));
    EXPECT_THAT(errors.str(), testing::HasSubstr(c.reason));
    EXPECT_EQ(loadDiag.SkipCount(), 1);
    const int mask = 1 << c.plane;
    int wrong = 0;
    for (int y = 0; y < 472; ++y) {
      for (int x = 0; x < Screen::kWidth; ++x) {
        const int expected = (saved.Pixel(x, y) & ~mask) | (before.Pixel(x, y) & mask);
        wrong += screen.Pixel(x, y) != expected;
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

TEST(LoadPlanes, ShortLengthFieldLoadsOnlyThatManyBytes) {
  TempDir dir;
  // A plane 0 file that covers only the first pixel row (80 bytes), all set.
  WriteFile(dir / "PART.BP0", std::string("\xFD\x00\xA0\x00\x00\x50\x00", 7) + std::string(80, '\xFF'));
  Screen screen;
  const LoadResult result = LoadPlanes(screen, (dir / "PART").string());
  EXPECT_FALSE(result.complete);
  EXPECT_EQ(result.failures.size(), 3u);  // planes 1 to 3 are missing
  EXPECT_THAT(result.failedFile, testing::EndsWith("PART.BP1"));
  EXPECT_EQ(screen.Pixel(639, 0), 1);
  EXPECT_EQ(screen.Pixel(0, 1), 0);
}

}  // namespace
}  // namespace sm::common
