// SPDX-License-Identifier: MIT
// Reading the outline files: items across the reader's blocks, their numbers, and the points
// placed on the screen with the layer's kept values.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "common/numbers.hpp"
#include "map/carto2/projection.hpp"
#include "map/map_file_reader.hpp"
#include "map/map_pen.hpp"
#include "platform/files.hpp"
#include "support/test_support.hpp"

namespace sm::map {
namespace {

TEST(ItemNumber, SameBitsAsParseNumber) {
  const char* const kTexts[] = {
      "30.24", "88.33", "-97.5", "+1.25", "0", "-0", "-0.0", ".5", "5.", "-.5", "0.1", "0.3", "1.15",
      "33554433", "16777217", "123456789012345", "1234567890.12345", "0.000000000000001", "9.999999999999999",
      // Left to ParseNumber: more digits, exponents, blanks, signs and points out of place.
      "1234567890123456", "0.0000000000000001", "1e5", "1.5E2", "2D3", "", "-", ".", "+.", "1.2.3", "--1",
      "12a", "1 2", "3.4028236e38", "inf", "nan", "0x10"};
  for (const char* text : kTexts) {
    SCOPED_TRACE(text);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(ItemNumber(text)), std::bit_cast<std::uint32_t>(common::ParseNumber(text)));
  }
  // Every point of a map region with two decimals, the form of the outline files.
  for (int hundredths = -13000; hundredths <= 13000; hundredths += 7) {
    const std::string text = common::NumberText(static_cast<float>(hundredths) / 100.0f);
    char fixed[32];
    std::snprintf(fixed, sizeof fixed, "%d.%02d", hundredths / 100, (hundredths < 0 ? -hundredths : hundredths) % 100);
    for (const std::string& t : {text, std::string(fixed)}) {
      ASSERT_EQ(std::bit_cast<std::uint32_t>(ItemNumber(t)), std::bit_cast<std::uint32_t>(common::ParseNumber(t))) << t;
    }
  }
}

struct Item {
  std::string text;
  long line;
  bool operator==(const Item&) const = default;
};

std::vector<Item> ReadItems(const std::filesystem::path& path) {
  std::string error;
  ItemReader reader(platform::OpenForReading(path.string(), error));
  std::vector<Item> items;
  std::string item;
  while (reader.ReadNumberItem(item)) items.push_back({item, reader.ItemLine()});
  return items;
}

TEST(ItemReader, ItemsAcrossTheBlocksOfTheFile) {
  // The reader takes the file in blocks of 64 KiB: every item here is put across the end of
  // the first block, byte by byte, and reads as it does anywhere else.
  const std::string longItem(100, '7');
  const std::string tail = "30.24,88.33\r\n" + longItem + " ,\n5\r6\t-1.5\x1a" "8 9\n";
  const std::vector<Item> expected = {
      {"30.24", 2}, {"88.33", 2}, {longItem.substr(0, ItemReader::kItemLimit), 3}, {"5", 4}, {"6", 5}, {"-1.5", 5}};
  constexpr std::size_t kBlock = 64 * 1024;
  test::TempDir dir;
  for (std::size_t lead = kBlock - tail.size() - 2; lead <= kBlock + 1; ++lead) {
    SCOPED_TRACE(lead);
    test::WriteFile(dir / "items.dat", "\n" + std::string(lead - 1, ' ') + tail);
    EXPECT_EQ(ReadItems(dir / "items.dat"), expected);
  }
}

TEST(ScreenPlacer, PlacesEveryPointAsTheProjectionDoes) {
  Projection projection;
  std::string error;
  ASSERT_TRUE(projection.InitProjectionFromText("45,97.5\n100\n", 35.39f, 97.6f, 0.0f, error)) << error;
  projection.SetMapScale(1.0f);
  ScreenPlacer placer(projection);
  auto check = [&](float lat, float lon) {
    float x = 0, y = 0, sx = 0, sy = 0, px = 0, py = 0;
    projection.LatLonToMap(lat, lon, x, y);
    projection.MapToScreen(x, y, sx, sy);
    placer.Place(lat, lon, px, py);
    ASSERT_EQ(std::bit_cast<std::uint32_t>(px), std::bit_cast<std::uint32_t>(sx)) << lat << " " << lon;
    ASSERT_EQ(std::bit_cast<std::uint32_t>(py), std::bit_cast<std::uint32_t>(sy)) << lat << " " << lon;
  };
  // Far more degrees than the placer keeps, so that they share its places, and each twice.
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = 0; i < 20000; ++i) {
      const float lat = 20.0f + static_cast<float>((i * 37) % 3600) / 100.0f;
      const float lon = 65.0f + static_cast<float>((i * 91) % 6000) / 100.0f;
      check(lat, lon);
    }
  }
  // 0 degrees, which every place holds at the start, beside its negative.
  for (const float v : {0.0f, -0.0f, 0.0f}) {
    check(v, 97.5f);
    check(36.0f, v);
  }
}

}  // namespace
}  // namespace sm::map
