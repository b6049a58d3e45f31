// SPDX-License-Identifier: MIT
// The place a point history is of: a station of the installation or a latitude and longitude.
#pragma once

#include <string>

#include "verify/conus_grid.hpp"

namespace sm::verify {

class Installation;

/// A named place.
struct Place {
  std::string name;  ///< the station ("OKC") or the point as given
  LatLon point;
};

/// Reads --at: LAT,LON in decimal degrees (west negative), or a station identifier (or
/// number) looked up in the installation's STANDARD.STN as stormap looks up its centre.
/// Throws UsageError for a point that is no point or a station that is not found.
[[nodiscard]] Place ReadPlace(const std::string& text, const Installation& installation);

}  // namespace sm::verify
