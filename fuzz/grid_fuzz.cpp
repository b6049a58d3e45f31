// SPDX-License-Identifier: MIT
// A count grid file (.GRD) as an earlier run left it: counted into, then drawn.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz_support.hpp"
#include "map/grid.hpp"
#include "platform/screen.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  sm::fuzz::EnterWorkDirectory();
  static sm::fuzz::QuietDiagnostics quiet;
  static sm::platform::Screen screen;
  quiet.Reset();
  sm::fuzz::WriteInput("GRIDS/FZ.GRD", sm::fuzz::InputText(data, size));
  // The first bytes also give a few map-plane positions to count, in and out of the grid.
  for (std::size_t i = 0; i + 8 <= size && i < 64; i += 8) {
    float x = 0, y = 0;
    std::memcpy(&x, data + i, sizeof x);
    std::memcpy(&y, data + i + 4, sizeof y);
    sm::map::CountReport("GRIDS/FZ", x, y, quiet.diag);
  }
  sm::map::CountReport("GRIDS/FZ", 0, 50, quiet.diag);
  sm::map::DrawGridValues("GRIDS/FZ", sm::fuzz::OklahomaProjection(), screen, quiet.diag);
  return 0;
}
