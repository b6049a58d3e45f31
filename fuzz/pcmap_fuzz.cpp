// SPDX-License-Identifier: MIT
// The outline file "PCMAP.DAT", the state outlines: named blocks of counted latitude, longitude pairs.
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
  sm::fuzz::WriteInput("PCMAP.DAT", sm::fuzz::InputText(data, size));
  const sm::map::LayerTarget target{sm::fuzz::OklahomaProjection(), screen, quiet.diag};
  // A wide pen as well as the thin one: the shifted copies reach past the screen's edges.
  sm::map::DrawPcMap(target, {sm::map::kBaseColour, 0xFFFF, size % 2 == 0 ? 1 : 9});
  return 0;
}
