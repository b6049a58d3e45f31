// SPDX-License-Identifier: MIT
// Packed degree-minute values.
#include "common/degrees.hpp"

#include <cmath>

#include "common/numbers.hpp"

namespace sm::common {

// Text without a leading number gives 0 degrees, as ParseNumber returns 0 for it.
float DdmmToDegrees(std::string_view packed) noexcept { return DdmmToDegrees(ParseNumber(packed)); }

float DdmmToDegrees(float packedValue) noexcept {
  constexpr float kMinutesPerDegreeHundredths = 0.6f;
  const float v = packedValue / 100.0f;
  const float d = std::floor(v);
  // The fraction holds minutes as hundredths: 3530 gives v = 35.30, and 0.30 / 0.6 = 0.5, so 35.5
  // degrees.
  return d + (v - d) / kMinutesPerDegreeHundredths;
}

void DdmmToDegrees(std::string_view packedLat, std::string_view packedLon, float& lat, float& lon) noexcept {
  lat = DdmmToDegrees(packedLat);
  lon = DdmmToDegrees(packedLon);
}

}  // namespace sm::common
