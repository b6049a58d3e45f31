// SPDX-License-Identifier: MIT
// Places by station or by coordinates.
#include "verify/place_option.hpp"

#include <algorithm>
#include <cmath>

#include "common/iso_time.hpp"
#include "common/numbers.hpp"
#include "common/station_list.hpp"
#include "verify/boundaries.hpp"
#include "verify/installation.hpp"
#include "verify/report_source.hpp"
#include "verify/run_common.hpp"

namespace sm::verify {

// Gathers every ring of one county, then derives a centre and a radius that DistanceKm uses to
// dismiss far tracks cheaply.
CountyPlace ReadCountyPlace(const std::string& text, const Installation& installation) {
  // Exactly five digits means std::stoi can neither throw nor overflow. A leading zero is lost in
  // the number ("01001" becomes 1001) but kept in the place's name, which uses the text.
  if (text.size() != 5 || text.find_first_not_of("0123456789") != std::string::npos) {
    throw UsageError("--county " + text + ": write the county's five-digit FIPS code: state and county (40109)");
  }
  CountyPlace county;
  county.fips = std::stoi(text);
  std::string name;
  for (CountyRing& ring : ReadCountyRings(installation)) {
    if (ring.fips != county.fips) continue;
    name = ring.name;
    // Copied before the next line moves the ring's points away.
    county.outline.insert(county.outline.end(), ring.ring.begin(), ring.ring.end());
    county.rings.push_back(std::move(ring.ring));
  }
  // Also stops an unmatched code before the average below would divide by zero.
  if (county.rings.empty()) throw UsageError("--county " + text + ": no county of that FIPS code in " + installation.File("CNTYMAP.DAT").string());
  // The centre is the plain mean of the outline's vertices, so densely drawn stretches pull it
  // towards them.
  double lat = 0, lon = 0;
  for (const LatLon& p : county.outline) {
    lat += p.latitude;
    lon += p.longitude;
  }
  const double n = static_cast<double>(county.outline.size());
  county.centre.name = name + " " + text;
  county.centre.point = {lat / n, lon / n};
  const geometry::UnitVector centre =
      geometry::ToUnitVector(county.centre.point.latitude, county.centre.point.longitude);
  // The radius reaches the farthest vertex of any ring, measured from that same centre; the two
  // must change together.
  for (const LatLon& p : county.outline) {
    county.radiusKm =
        std::max(county.radiusKm, geometry::GreatCircleKm(centre, geometry::ToUnitVector(p.latitude, p.longitude)));
  }
  return county;
}

// Tries the cheapest answers first: a listed county code or a track end inside a ring gives 0, and
// only then are distances to the edges measured. nullopt means not near.
std::optional<double> CountyPlace::DistanceKm(const Report& report, double withinKm) const {
  for (const int c : report.counties) {
    if (c == fips) return 0.0;
  }
  for (const auto& ring : rings) {
    if (RingContainsPoint(ring, report.track.start) || RingContainsPoint(ring, report.track.end)) return 0.0;
  }
  // Without a positive distance, only the two tests above can match.
  if (withinKm <= 0) return std::nullopt;
  const geometry::UnitVector a = geometry::ToUnitVector(report.track.start.latitude, report.track.start.longitude);
  const geometry::UnitVector b = geometry::ToUnitVector(report.track.end.latitude, report.track.end.longitude);
  // A track farther from the centre than the outline reaches and the distance cannot be near.
  const geometry::UnitVector c = geometry::ToUnitVector(centre.point.latitude, centre.point.longitude);
  // With a radius of 40 km and a limit of 10 km, a track 55 km from the centre is beyond 50 and
  // skips the edge loop.
  if (geometry::DistanceToArcKm(c, a, b) > radiusKm + withinKm) return std::nullopt;
  // Starting at the limit makes one comparison serve as both cutoff and minimum: with a limit of
  // 10, edges at 12, 8 and 9 km give 8. An edge at exactly 10 counts, and near tells that apart
  // from no match.
  double nearest = withinKm;
  bool near = false;
  for (const auto& ring : rings) {
    // j trails i and starts at the last vertex, so the closing edge is included: four vertices
    // give 3-0, 0-1, 1-2, 2-3. An empty ring never enters the loop.
    for (std::size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
      const double km = geometry::ArcToArcKm(a, b, geometry::ToUnitVector(ring[j].latitude, ring[j].longitude),
                                             geometry::ToUnitVector(ring[i].latitude, ring[i].longitude));
      if (km <= nearest) {
        nearest = km;
        near = true;
      }
    }
  }
  if (!near) return std::nullopt;
  return nearest;
}

Place ReadPlace(const std::string& text, const Installation& installation) {
  Place place;
  if (common::LooksLikeLatLon(text)) {
    std::string error;
    const std::optional<common::LatLon> point = common::ParseLatLon(text, error);
    // Text that looks like coordinates but does not parse is an error here; it is not tried as a
    // station name.
    if (!point) throw UsageError("--at " + text + ": " + error + " (" + std::string(common::kLatLonForm) + ")");
    place.name = text;
    place.point = *point;
    return place;
  }
  const std::string wanted = common::UpperCase(common::TrimBlanks(text));
  // The -999 pair marks "not found": if both values are still there after the lookup, the station
  // is unknown.
  float lat = -999, lon = -999;
  const std::string file = installation.File("STANDARD.STN").string();
  common::FindStation(wanted, common::LoadLetterStartTable(), lat, lon, nullptr, file);
  if (lat == -999 && lon == -999) {
    throw UsageError("--at " + text + ": no station " + wanted + " in " + file + " (or give LAT,LON, " +
                     std::string(common::kLatLonForm) + ")");
  }
  // Rounding removes the float's error once widened: a latitude near 35.33 becomes 3533, then
  // 35.33 as a double. The longitude's sign is flipped to east positive, so 97.28 becomes -97.28.
  place.name = wanted;
  // The station file holds hundredths of a degree, west positive: their exact value.
  place.point = {std::round(static_cast<double>(lat) * 100) / 100, -std::round(static_cast<double>(lon) * 100) / 100};
  return place;
}

}  // namespace sm::verify
