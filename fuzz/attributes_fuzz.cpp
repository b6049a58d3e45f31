// SPDX-License-Identifier: MIT
// A map attribute file (.ATT), read as MAPLOAD= reads it.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.hpp"
#include "map/map_attributes.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  sm::fuzz::EnterWorkDirectory();
  static sm::fuzz::QuietDiagnostics quiet;
  quiet.Reset();
  sm::fuzz::WriteInput("IMAGES/MAP.ATT", sm::fuzz::InputText(data, size));
  (void)sm::map::ReadMapAttributes("IMAGES/MAP", quiet.diag);
  return 0;
}
