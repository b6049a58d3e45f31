// SPDX-License-Identifier: MIT
// The figures' base map "FIGMAP.DAT": records of counted latitude, longitude lines, read and
// projected as a light figure's recorder does.
#include <cstddef>
#include <cstdint>
#include <string>

#include "figure/base_layers.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string error;
  const auto layers = sm::figure::ParseBaseLayers(sm::fuzz::InputText(data, size), error);
  if (layers) (void)sm::figure::ProjectBaseLayers(*layers, sm::fuzz::OklahomaProjection());
  return 0;
}
