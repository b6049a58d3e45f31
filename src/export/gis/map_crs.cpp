// SPDX-License-Identifier: MIT
// The map plane as a PROJ coordinate reference system.
#include "export/gis/map_crs.hpp"

#include <cmath>
#include <cstdio>

#include "map/carto2/projection.hpp"

namespace sm::exports {

// Expresses the map plane in terms GIS software can use: a PROJ text, its scale in metres, and
// screen positions turned back into plane points.
std::string MapPlaneProjDefinition(const map::ProjectionState& state) {
  char text[200];
  // RefLon counts west as positive, so 105 is written -105; adding 0.0 turns a negative zero into
  // plain 0.
  std::snprintf(text, sizeof text, "+proj=stere +lat_0=90 +lat_ts=%.9g +lon_0=%.9g +x_0=0 +y_0=0 +R=%.0f +units=m +no_defs",
                static_cast<double>(state.RefLat), -static_cast<double>(state.RefLon) + 0.0, kEarthRadiusMetres);
  return text;
}

double MetresPerMapUnit(const map::ProjectionState& state) { return map::PlaneMetresPerMapUnit(state); }

void ScreenToMapPlane(const map::ProjectionState& state, double sx, double sy, double& x, double& y) {
  x = (sx - static_cast<double>(state.MapWidth) / 2) / static_cast<double>(state.PixPerUnitX) +
      static_cast<double>(state.CentreX);
  // Screen y and map y both grow downwards: sy = MapHeight / 2 gives CentreY.
  y = static_cast<double>(state.CentreY) - (static_cast<double>(state.MapHeight) / 2 - sy) / static_cast<double>(state.PixPerUnitY);
}

}  // namespace sm::exports
