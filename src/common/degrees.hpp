// SPDX-License-Identifier: MIT
// Packed degree-minute values (ddmm latitudes, dddmm longitudes) as decimal degrees.
#pragma once

#include <string_view>

namespace sm::common {

/// Packed degrees and minutes (ddmm latitude, dddmm longitude, west positive) to decimal
/// degrees: v = ParseNumber(text) / 100, d = floor(v), d + (v - d) / 0.6, all in single
/// precision. Minutes are not validated (875 gives 9.25) and a negative value is not
/// mirrored (-1 gives 0.65).
[[nodiscard]] float DdmmToDegrees(std::string_view packed) noexcept;

/// The same conversion of a packed value that has already been read as a number.
[[nodiscard]] float DdmmToDegrees(float packedValue) noexcept;

/// Both values of a pair, converted independently.
void DdmmToDegrees(std::string_view packedLat, std::string_view packedLon, float& lat, float& lon) noexcept;

}  // namespace sm::common
