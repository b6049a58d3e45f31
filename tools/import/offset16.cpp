// SPDX-License-Identifier: MIT
// Moving a position a distance along one of the 16 compass points.
#include "import/offset16.hpp"

#include <string>

#include "geometry/sphere.hpp"
#include "import/import_common.hpp"

namespace sm::importer {

namespace {
// Turns a compass word into a bearing and moves a position along it; a word's place in this table,
// clockwise from north, gives its bearing, so the order must not change.
constexpr const char* kPoints[16] = {"N", "NNE", "NE", "ENE", "E", "ESE", "SE", "SSE",
                                     "S", "SSW", "SW", "WSW", "W", "WNW", "NW", "NNW"};
}  // namespace

std::optional<double> CompassBearing(std::string_view word) {
  const std::string w = Cleaned(word);
  for (int i = 0; i < 16; ++i) {
    // SW is entry 10, which gives 225 degrees.
    if (w == kPoints[i]) return 22.5 * i;
  }
  return std::nullopt;
}

bool OffsetPoint16(double miles, std::string_view word, double lat, double lonWest, double& lat2, double& lonWest2) {
  const std::optional<double> bearing = CompassBearing(word);
  // Leaves before the outputs are touched.
  if (!bearing) return false;
  geometry::Destination(lat, lonWest, *bearing, miles * geometry::kKmPerMile, lat2, lonWest2);
  return true;
}

}  // namespace sm::importer
