// SPDX-License-Identifier: MIT
// The place a point history is of: a station of the installation or a latitude and longitude.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "verify/conus_grid.hpp"

namespace sm::verify {

class Installation;

/// A named place.
struct Place {
  std::string name;  ///< the station ("OKC") or the point as given
  LatLon point;
};

struct Report;

/// A county as a place: its outline (every ring's points), its centre, and what counts as
/// near it.
struct CountyPlace {
  int fips = 0;
  Place centre;                 ///< named by the county ("OKLAHOMA 40109"), at the mean of its outline's points
  std::vector<LatLon> outline;  ///< every point of its rings
  std::vector<std::vector<LatLon>> rings;
  double radiusKm = 0;          ///< from the centre to the farthest point of the outline

  /// The distance of a report from the county, or nullopt when it is farther than withinKm: 0
  /// when its record names the county, its track starts or ends inside it or crosses its
  /// outline, else the great-circle distance from the track to the outline's nearest edge.
  [[nodiscard]] std::optional<double> DistanceKm(const Report& report, double withinKm) const;
};

/// Reads --county: a five-digit FIPS code of a county of the installation's CNTYMAP.DAT.
/// Throws UsageError for a code that is none or names no county there.
[[nodiscard]] CountyPlace ReadCountyPlace(const std::string& text, const Installation& installation);

/// Reads --at: LAT,LON in decimal degrees (west negative), or a station identifier (or
/// number) looked up in the installation's STANDARD.STN as stormap looks up its centre.
/// Throws UsageError for a point that is no point or a station that is not found.
[[nodiscard]] Place ReadPlace(const std::string& text, const Installation& installation);

}  // namespace sm::verify
