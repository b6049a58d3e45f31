// SPDX-License-Identifier: MIT
// Places by station or by coordinates.
#include "verify/place_option.hpp"

#include <cmath>

#include "common/iso_time.hpp"
#include "common/numbers.hpp"
#include "stormap/station_list.hpp"
#include "verify/installation.hpp"
#include "verify/run_common.hpp"

namespace sm::verify {

Place ReadPlace(const std::string& text, const Installation& installation) {
  Place place;
  if (common::LooksLikeLatLon(text)) {
    std::string error;
    const std::optional<common::LatLon> point = common::ParseLatLon(text, error);
    if (!point) throw UsageError("--at " + text + ": " + error + " (" + std::string(common::kLatLonForm) + ")");
    place.name = text;
    place.point = {point->latitude, point->longitude};
    return place;
  }
  const std::string wanted = common::UpperCase(common::TrimBlanks(text));
  float lat = -999, lon = -999;
  const std::string file = installation.File("STANDARD.STN").string();
  stormap::FindStation(wanted, stormap::LoadLetterStartTable(), lat, lon, nullptr, file);
  if (lat == -999 && lon == -999) {
    throw UsageError("--at " + text + ": no station " + wanted + " in " + file + " (or give LAT,LON, " +
                     std::string(common::kLatLonForm) + ")");
  }
  place.name = wanted;
  // The station file holds hundredths of a degree, west positive: their exact value.
  place.point = {std::round(static_cast<double>(lat) * 100) / 100, -std::round(static_cast<double>(lon) * 100) / 100};
  return place;
}

}  // namespace sm::verify
