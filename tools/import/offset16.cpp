// SPDX-License-Identifier: MIT
// Moving a position a distance along one of the 16 compass points.
#include "import/offset16.hpp"

#include <cmath>
#include <string>

#include "import/import_common.hpp"

namespace sm::importer {

namespace {
// Finds a compass word's bearing from its place in a table, then uses that bearing to carry a
// position along a great circle, working in radians between degrees in and degrees out.
constexpr double kEarthRadiusKm = 6371.0;
constexpr double kKmPerStatuteMile = 1.609344;
constexpr double kPi = 3.14159265358979323846;
// The order carries the meaning: ESE is at index 5, so its bearing is 22.5 * 5 = 112.5 degrees.
constexpr const char* kPoints[16] = {"N", "NNE", "NE", "ENE", "E", "ESE", "SE", "SSE",
                                     "S", "SSW", "SW", "WSW", "W", "WNW", "NW", "NNW"};
}  // namespace

std::optional<double> CompassBearing(std::string_view word) {
  const std::string w = Cleaned(word);
  for (int i = 0; i < 16; ++i) {
    if (w == kPoints[i]) return 22.5 * i;
  }
  return std::nullopt;
}

bool OffsetPoint16(double miles, std::string_view word, double lat, double lonWest, double& lat2, double& lonWest2) {
  const std::optional<double> bearing = CompassBearing(word);
  if (!bearing) return false;
  const double r = kPi / 180.0;
  // The distance as an angle at the earth's centre: 75 miles are 120.7 km, and 120.7 / 6371 gives
  // about 0.0189 radians, or 1.09 degrees.
  const double delta = miles * kKmPerStatuteMile / kEarthRadiusKm;
  const double theta = *bearing * r;
  const double phi1 = lat * r;
  const double lambda1 = -lonWest * r;  // east positive for the formula
  const double phi2 = std::asin(std::sin(phi1) * std::cos(delta) + std::cos(phi1) * std::sin(delta) * std::cos(theta));
  const double lambda2 =
      lambda1 + std::atan2(std::sin(theta) * std::sin(delta) * std::cos(phi1), std::cos(delta) - std::sin(phi1) * std::sin(phi2));
  lat2 = phi2 / r;
  lonWest2 = -lambda2 / r;
  return true;
}

}  // namespace sm::importer
