// SPDX-License-Identifier: MIT
// The print palette used before a screen print and by the viewer's P key.
#pragma once

namespace sm::platform {
class Screen;
}

namespace sm::common {

/// With flag 1: every attribute 1-15 becomes white (63, 63, 63) except attribute 8, which
/// becomes pure green (0, 63, 0); attribute 0 keeps its colour. Any other flag does nothing.
/// Nothing here restores the palette.
void SetPrintPalette(platform::Screen& screen, float flag);

}  // namespace sm::common
