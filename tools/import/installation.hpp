// SPDX-License-Identifier: MIT
// The fixed files of an installation: the projection parameters and the configuration.
#pragma once

#include <string>

namespace sm::importer {

/// Projection parameters of the installation: the reference latitude and central meridian
/// under which the count grid (map x -26 to 26, y 38 to 75) covers the conterminous United
/// States with about 1.7 map units to spare on its tightest side, and the scale value.
constexpr float kReferenceLatitude = 45.0f;
constexpr float kReferenceLongitude = 97.5f;
constexpr float kMapUnitKm = 100.0f;

/// PCCARTO.DAT text: RefLat, RefLon; MapUnitKm; and, on the two lines the program reads
/// but does not use, the map-plane corners of the count grid (-26, 38 and 26, 75).
[[nodiscard]] std::string ProjectionParameterText();

/// stormap.cfg text: the three directory prefixes, one a line (each should end in '/').
[[nodiscard]] std::string ConfigurationText(const std::string& dataDir, const std::string& gridDir, const std::string& imageDir);

}  // namespace sm::importer
