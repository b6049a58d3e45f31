// SPDX-License-Identifier: MIT
// The PNG writer: RGB pictures as libpng writes them with its own choice of filters, byte for
// byte; the screen as an indexed picture of the same pixels.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/png.hpp"
#include "platform/screen.hpp"
#include "support/test_support.hpp"

namespace sm::platform {
namespace {

// The picture as libpng's simplified writer makes it, every row's filter chosen by libpng.
std::string LibpngsOwn(const std::vector<unsigned char>& rgb, int width, int height) {
  // The braces zero the whole structure, which libpng requires: its opaque pointer must be null
  // and the version set before the first call.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB;
  // This is an upper bound for the compressed size, so the buffer is large enough in one go.
  png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(image);
  std::string bytes(size, '\0');
  // On entry size is the room in the buffer, on return the number of bytes written, to which the
  // string is then cut. The row stride 0 means rows packed without padding.
  EXPECT_NE(png_image_write_to_memory(&image, bytes.data(), &size, 0, rgb.data(), 0, nullptr), 0) << image.message;
  bytes.resize(size);
  return bytes;
}

// The expected file is made in the same run by the linked libpng, so no stored pictures are
// needed. A different filter in a single row would normally change the compressed bytes and show
// up here.
TEST(WriteRgbPng, GivesLibpngsOwnFileForPicturesThatFavourEachFilter) {
  // The fixed seed gives the same noise in each run. The generator is shared by reference, so
  // "bands and noise" continues where "noise" stopped, and moving the cases changes their
  // pictures.
  std::mt19937 random(15);
  using Pixel = std::function<unsigned char(int x, int y, int channel)>;
  const struct {
    const char* what;
    int width, height;
    Pixel pixel;
  } cases[] = {
      {"noise", 64, 40, [&](int, int, int) { return static_cast<unsigned char>(random()); }},
      {"flat", 640, 480, [](int, int, int) { return 85; }},
      {"rows alike", 100, 30, [](int x, int, int c) { return static_cast<unsigned char>(x * 7 + c * 50); }},
      {"columns alike", 100, 30, [](int, int y, int c) { return static_cast<unsigned char>(y * 9 + c); }},
      {"slopes", 77, 51, [](int x, int y, int c) { return static_cast<unsigned char>(x * 3 + y * 5 + c * 11); }},
      {"curves", 93, 61,
       [](int x, int y, int c) { return static_cast<unsigned char>((x * x + 3 * y * y) / 7 + c * 40); }},
      {"edges", 640, 48,
       [](int x, int y, int c) { return static_cast<unsigned char>(((x / 13 + y / 5) % 3) * 120 + c * (x % 2)); }},
      {"bands and noise", 50, 50,
       [&](int x, int y, int) { return static_cast<unsigned char>(y % 7 < 3 ? x * 4 : random() % 9); }},
      {"rows repeated, black among them", 40, 24,
       [](int x, int y, int c) { return static_cast<unsigned char>(y % 8 < 3 ? 0 : y / 8 * 60 + (x == 3 && y % 8 == 7) + c); }},
      {"one column", 1, 20, [](int, int y, int c) { return static_cast<unsigned char>(y * 13 + c); }},
      {"one row", 33, 1, [](int x, int, int c) { return static_cast<unsigned char>(x * 5 + c); }},
      {"narrower than 16 bytes", 5, 9, [](int x, int y, int c) { return static_cast<unsigned char>(x * y * 29 + c); }},
  };
  test::TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<unsigned char> rgb;
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        // Row, then column, then channel is the packed RGB order that both writers read.
        for (int channel = 0; channel < 3; ++channel) rgb.push_back(c.pixel(x, y, channel));
      }
    }
    const std::string expected = LibpngsOwn(rgb, c.width, c.height);
    std::string error;
    // All cases write to the same path, so each picture must fully replace the one before, also
    // when the new file is shorter.
    ASSERT_TRUE(WriteRgbPng(rgb.data(), c.width, c.height, (dir / "picture.png").string(), error)) << error;
    // Compared as a whole: a failure would print kilobytes otherwise.
    EXPECT_TRUE(test::ReadFile(dir / "picture.png") == expected);
  }
}

TEST(WriteScreenPng, GivesThePixelsOfTheRgbFileOfTheDisplayedScreen) {
  // The screen was once written as the RGB file of its displayed pixels (WriteRgbPng of
  // DisplayedRgb); it is now an indexed file of its colour numbers and palette. Both files,
  // decoded, must give every pixel alike, whatever the screen and its palette.
  std::mt19937 random(26);
  using Colour = std::function<int(int x, int y)>;
  using Entries = std::vector<std::pair<int, PaletteEntry>>;
  const struct {
    const char* what;
    Colour colour;
    Entries palette;  // entries changed from the default
  } cases[] = {
      {"bands of repeated rows, black ones among them, lines across them, a colour changed",
       [](int x, int y) { return y / 37 % 5 == 0 ? 0 : (x == y || x == 2 * y + 1) ? 14 : y / 37 % 16; },
       {{3, {10, 20, 63}}}},
      {"every colour, every entry changed, two of them alike",
       [](int x, int y) { return (x / 40 + y / 30) % 16; },
       {{0, {63, 63, 63}}, {1, {1, 2, 3}}, {2, {62, 0, 31}}, {3, {1, 2, 3}}, {4, {0, 0, 0}}, {5, {32, 33, 34}},
        {6, {5, 60, 5}}, {7, {17, 17, 17}}, {8, {63, 0, 0}}, {9, {0, 63, 0}}, {10, {0, 0, 63}}, {11, {40, 41, 42}},
        {12, {9, 8, 7}}, {13, {50, 10, 30}}, {14, {20, 20, 21}}, {15, {0, 1, 0}}}},
      {"noise of all colours", [&](int, int) { return static_cast<int>(random() % 16); }, {}},
      {"neighbours in every column differ (the two pixels of a byte)", [](int x, int) { return x % 2 == 0 ? 1 : 14; },
       {}},
      {"all black", [](int, int) { return 0; }, {}},
  };
  test::TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Screen screen;
    std::array<std::uint8_t, Screen::kWidth * Screen::kHeight> pixels{};
    for (int y = 0; y < Screen::kHeight; ++y) {
      for (int x = 0; x < Screen::kWidth; ++x) {
        pixels[static_cast<std::size_t>(y) * Screen::kWidth + x] = static_cast<std::uint8_t>(c.colour(x, y));
      }
    }
    screen.SetPixels(pixels);
    for (const auto& [index, entry] : c.palette) screen.SetPaletteEntry(index, entry);
    std::vector<unsigned char> displayed(static_cast<std::size_t>(Screen::kWidth) * Screen::kHeight * 3);
    screen.DisplayedRgb(displayed.data());
    std::string error;
    ASSERT_TRUE(WriteRgbPng(displayed.data(), Screen::kWidth, Screen::kHeight, (dir / "old.png").string(), error))
        << error;
    ASSERT_TRUE(WriteScreenPng(screen, (dir / "new.png").string(), error)) << error;
    // The new file is indexed (colour type 3) at 4 bits a pixel: IHDR's bytes after its size.
    const std::string file = test::ReadFile(dir / "new.png");
    ASSERT_GT(file.size(), 26U);
    EXPECT_EQ(file[24], 4);
    EXPECT_EQ(file[25], PNG_COLOR_TYPE_PALETTE);
    int oldWidth = 0, oldHeight = 0, newWidth = 0, newHeight = 0;
    std::vector<unsigned char> oldRgb, newRgb;
    ASSERT_TRUE(test::ReadPngRgb(dir / "old.png", oldWidth, oldHeight, oldRgb));
    ASSERT_TRUE(test::ReadPngRgb(dir / "new.png", newWidth, newHeight, newRgb));
    EXPECT_EQ(newWidth, Screen::kWidth);
    EXPECT_EQ(newHeight, Screen::kHeight);
    EXPECT_EQ(oldWidth, newWidth);
    EXPECT_EQ(oldHeight, newHeight);
    // Compared as wholes (a failure would print a million numbers), naming the first pixel that differs.
    EXPECT_TRUE(newRgb == displayed);
    const auto differs = std::mismatch(newRgb.begin(), newRgb.end(), oldRgb.begin(), oldRgb.end());
    if (differs.first != newRgb.end()) {
      const auto at = static_cast<std::size_t>(differs.first - newRgb.begin()) / 3;
      ADD_FAILURE() << "pixel " << at % Screen::kWidth << "," << at / Screen::kWidth << " differs";
    } else {
      EXPECT_EQ(newRgb.size(), oldRgb.size());
    }
  }
}

}  // namespace
}  // namespace sm::platform
