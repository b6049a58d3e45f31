// SPDX-License-Identifier: MIT
// Moving a position a distance along one of the 16 compass points, as the watch products
// give their axis end points ("75W MHN", "35NNE ONL").
#pragma once

#include <optional>
#include <string_view>

namespace sm::importer {

/// The true bearing in degrees of a 16-point compass word (N 0, NNE 22.5, ... NNW 337.5),
/// in any case and with surrounding blanks; nullopt for any other word.
[[nodiscard]] std::optional<double> CompassBearing(std::string_view word);

/// The position miles statute miles from (lat, lonWest) along the compass word, on a
/// sphere of radius 6371 km (great-circle destination). Degrees north and degrees west.
/// False (outputs unchanged) for an unknown word.
bool OffsetPoint16(double miles, std::string_view word, double lat, double lonWest, double& lat2, double& lonWest2);

}  // namespace sm::importer
