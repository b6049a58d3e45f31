// SPDX-License-Identifier: MIT
// The first-order weather stations and upper-air sites that no airport list holds (weather
// offices, radar and rawinsonde sites, military fields), with their positions, so that a
// station file made from airports alone still finds them.
#pragma once

#include <vector>

#include "import/station_import.hpp"

namespace sm::importer {

/// The first-order stations and upper-air sites of the key stations (IsKeyStation) that the
/// airports of vega-datasets (the default installation's list) do not hold: FWD, BMX, LZK and
/// the rest, 56 in all, in character-code order, each with its state, name, position and WMO
/// station number as the NCAR/AWC station list of January 2019 (stations.txt) gives them.
[[nodiscard]] std::vector<Station> KeySitesBeyondAirports();

}  // namespace sm::importer
