// SPDX-License-Identifier: MIT
// Image plane files N.BP0 to N.BP3, loaded as stormap's MAPLOAD= and mapshow's viewer do.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/plane_files.hpp"
#include "fuzz_support.hpp"
#include "platform/screen.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  sm::fuzz::EnterWorkDirectory();
  static sm::fuzz::QuietDiagnostics quiet;
  static sm::platform::Screen screen;
  quiet.Reset();
  // The input is every plane; the last plane file is left missing on every other input.
  const std::string_view input = sm::fuzz::InputText(data, size);
  for (int plane = 0; plane < 4; ++plane) {
    const std::string name = "IMAGES/IMG.BP" + std::to_string(plane);
    if (plane == 3 && size % 2 == 1) sm::fuzz::RemoveFile(name);
    else sm::fuzz::WriteInput(name, input);
  }
  (void)sm::common::LoadPlanes(screen, "IMAGES/IMG");
  sm::common::LoadImage(screen, "images\\img", quiet.diag);
  return 0;
}
