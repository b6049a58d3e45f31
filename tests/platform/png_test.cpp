// SPDX-License-Identifier: MIT
// The PNG writer: the same file, byte for byte, as libpng writes with its own choice of filters.
#include <gtest/gtest.h>
#include <png.h>

#include <array>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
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

TEST(WriteScreenPng, GivesTheFileOfTheDisplayedScreen) {
  // Bands of repeated rows, black ones among them, lines across them, and a colour changed.
  Screen screen;
  std::array<std::uint8_t, Screen::kWidth * Screen::kHeight> pixels{};
  for (int y = 0; y < Screen::kHeight; ++y) {
    for (int x = 0; x < Screen::kWidth; ++x) {
      // Bands are 37 rows high, and bands 0, 5 and 10 are black (rows 0-36, 185-221 and 370-406).
      // Elsewhere the band's number is the colour, except on two lines of colour 14: row 37 is
      // colour 1 with 14 at x = 37 and x = 75.
      pixels[static_cast<std::size_t>(y) * Screen::kWidth + x] =
          static_cast<std::uint8_t>(y / 37 % 5 == 0 ? 0 : (x == y || x == 2 * y + 1) ? 14 : y / 37 % 16);
    }
  }
  screen.SetPixels(pixels);
  // Colour 3 fills rows 111-147, so the file can match only if the writer uses the changed palette
  // instead of the default one.
  screen.SetPaletteEntry(3, PaletteEntry{10, 20, 63});
  std::vector<unsigned char> rgb(static_cast<std::size_t>(Screen::kWidth) * Screen::kHeight * 3);
  // Taken after the palette change, so that the expected picture holds the colours as displayed.
  screen.DisplayedRgb(rgb.data());
  test::TempDir dir;
  std::string error;
  ASSERT_TRUE(WriteScreenPng(screen, (dir / "screen.png").string(), error)) << error;
  EXPECT_TRUE(test::ReadFile(dir / "screen.png") == LibpngsOwn(rgb, Screen::kWidth, Screen::kHeight));
}

}  // namespace
}  // namespace sm::platform
