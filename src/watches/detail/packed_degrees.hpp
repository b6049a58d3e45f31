// SPDX-License-Identifier: MIT
// Packed ddmm / dddmm angles of the watch and outlook files, turned into decimal degrees.
#pragma once

#include <cmath>
#include <string_view>

#include "common/numbers.hpp"

namespace sm::watches::detail {

/// Packed degrees and minutes (ddmm latitude, dddmm longitude, west positive) to decimal
/// degrees: v = value / 100, d = floor(v), d + (v - d) / 0.6. Minutes are not validated and a
/// negative value is not mirrored. This is the run's own conversion of the map centre, kept
/// here because the watches module sits below the run control and cannot link it.
[[nodiscard]] inline float PackedToDegrees(std::string_view packed) noexcept {
  constexpr float kMinutesPerHundredth = 0.6f;
  const float v = common::ParseNumber(packed) / 100.0f;
  const float d = std::floor(v);
  return d + (v - d) / kMinutesPerHundredth;
}

}  // namespace sm::watches::detail
