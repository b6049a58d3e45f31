// SPDX-License-Identifier: MIT
// The print palette used before a screen print and by the viewer's P key.
#include "common/print_palette.hpp"

#include "platform/screen.hpp"

namespace sm::common {

namespace {

// The base map's attribute stands apart in green; everything plotted on it prints white.
constexpr int kBaseMapAttribute = 8;
constexpr platform::PaletteEntry kPrintGreen{0, 63, 0};
constexpr platform::PaletteEntry kPrintWhite{63, 63, 63};

}  // namespace

void SetPrintPalette(platform::Screen& screen, float flag) {
  if (flag != 1.0f) return;
  for (int attribute = 1; attribute <= 15; ++attribute) {
    screen.SetPaletteEntry(attribute, attribute == kBaseMapAttribute ? kPrintGreen : kPrintWhite);
  }
}

}  // namespace sm::common
