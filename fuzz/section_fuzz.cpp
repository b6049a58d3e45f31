// SPDX-License-Identifier: MIT
// A high-resolution section file (20-byte header and point records), as a boundary layer and
// as a road layer.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.hpp"
#include "map/outline_layers.hpp"
#include "platform/keyboard.hpp"
#include "platform/screen.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  sm::fuzz::EnterWorkDirectory();
  static sm::fuzz::QuietDiagnostics quiet;
  static sm::platform::Screen screen;
  quiet.Reset();
  // Section 1 holds the input for both layers; sections 2 to 15 are missing and skipped.
  sm::fuzz::WriteInput("GRAPHIC/SECT01/S01_PB.GRF", sm::fuzz::InputText(data, size));
  sm::fuzz::WriteInput("GRAPHIC/SECT01/S01_RD.GRF", sm::fuzz::InputText(data, size));
  const sm::map::LayerTarget target{sm::fuzz::OklahomaProjection(), screen, quiet.diag};
  sm::platform::ScriptKeys keys({});
  (void)sm::map::DrawSectionLayer(target, keys, "GRAPHIC", sm::map::kBoundarySuffix,
                                  {sm::map::kBaseColour, 0xFFFF, 1});
  (void)sm::map::DrawSectionLayer(target, keys, "GRAPHIC", sm::map::kRoadSuffix, {sm::map::kRoadColour, 0xFFFF, 3});
  return 0;
}
