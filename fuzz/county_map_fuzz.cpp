// SPDX-License-Identifier: MIT
// The outline file "CNTYMAP.DAT", the county outlines: one outline per line in 9-character groups.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.hpp"
#include "map/outline_layers.hpp"
#include "platform/screen.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  sm::fuzz::EnterWorkDirectory();
  static sm::fuzz::QuietDiagnostics quiet;
  static sm::platform::Screen screen;
  quiet.Reset();
  sm::fuzz::WriteInput("CNTYMAP.DAT", sm::fuzz::InputText(data, size));
  const sm::map::LayerTarget target{sm::fuzz::OklahomaProjection(), screen, quiet.diag};
  // A wide pen as well as the thin one: the shifted copies reach past the screen's edges.
  sm::map::DrawCountyOutlines(target, {sm::map::kBaseColour, 0xFFFF, size % 2 == 0 ? 1 : 9});
  return 0;
}
