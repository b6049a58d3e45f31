// SPDX-License-Identifier: MIT
// The map plane as a coordinate reference system that GIS software understands: the north
// polar stereographic projection of the map, in metres.
#pragma once

#include <string>

namespace sm::map {
struct ProjectionState;
}

namespace sm::exports {

/// The sphere of the map's projection, in metres.
constexpr double kEarthRadiusMetres = 6371000.0;

/// The PROJ definition of the map plane: north polar stereographic on the sphere of 6371 km,
/// central meridian RefLon (written east positive), true scale at RefLat, in metres with the
/// usual axes (easting, northing). A map-plane point (x, y) of the program is the point
/// (x * m, -y * m) of this system, m = MetresPerMapUnit: the map's y grows away from the pole,
/// a northing towards it.
[[nodiscard]] std::string MapPlaneProjDefinition(const map::ProjectionState& state);

/// Metres of MapPlaneProjDefinition per map unit: 6371000 (1 + sin RefLat)^2 / (2 MapUnitKm),
/// from the map's distance to the pole, rho = 2 MapUnitKm tan(45 - lat/2) / (1 + sin RefLat),
/// and the projection's, 6371000 (1 + sin RefLat) tan(45 - lat/2).
[[nodiscard]] double MetresPerMapUnit(const map::ProjectionState& state);

/// The map-plane point of a screen position: the projection's ScreenToMap, in double precision.
void ScreenToMapPlane(const map::ProjectionState& state, double sx, double sy, double& x, double& y);

}  // namespace sm::exports
