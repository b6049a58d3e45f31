// SPDX-License-Identifier: MIT
// The print palette: the base map in green, everything else in white, attribute 0 kept.
#include "common/print_palette.hpp"

#include <gtest/gtest.h>

#include "platform/screen.hpp"

namespace sm::common {
namespace {

TEST(SetPrintPalette, BaseMapGreenEverythingElseWhite) {
  platform::Screen screen;
  screen.SetPaletteEntry(0, {1, 2, 3});
  SetPrintPalette(screen, 1.0f);
  const platform::Palette& palette = screen.GetPalette();
  EXPECT_EQ(palette[0], (platform::PaletteEntry{1, 2, 3}));
  for (int attribute = 1; attribute <= 15; ++attribute) {
    SCOPED_TRACE(attribute);
    const platform::PaletteEntry expected = attribute == 8 ? platform::PaletteEntry{0, 63, 0}
                                                           : platform::PaletteEntry{63, 63, 63};
    EXPECT_EQ(palette[static_cast<std::size_t>(attribute)], expected);
  }
  // The change stays in force: a second call changes nothing more.
  SetPrintPalette(screen, 1.0f);
  EXPECT_EQ(screen.GetPalette(), palette);
}

TEST(SetPrintPalette, OtherFlagsChangeNothing) {
  for (float flag : {0.0f, -1.0f, 2.0f, 0.999f}) {
    SCOPED_TRACE(flag);
    platform::Screen screen;
    SetPrintPalette(screen, flag);
    EXPECT_EQ(screen.GetPalette(), platform::DefaultPalette());
  }
}

}  // namespace
}  // namespace sm::common
