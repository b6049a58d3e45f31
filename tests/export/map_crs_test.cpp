// SPDX-License-Identifier: MIT
// The map plane's coordinate system: PROJ, given its definition, reproduces the program's own
// map-plane coordinates (times the metres per map unit, northing for y); screen positions go
// back to the map plane exactly.
#include <gtest/gtest.h>
#include <proj.h>

#include <cmath>

#include "export/gis/map_crs.hpp"
#include "map/carto2/projection.hpp"

namespace sm::exports {
namespace {

TEST(MapPlaneCrs, ProjReproducesLatLonToMap) {
  struct Centre {
    float refLat, refLon, mapUnitKm;
  };
  const Centre kCentres[] = {{45.0f, 97.5f, 100.0f}, {35.0f, 97.5f, 100.0f}, {30.2f, 81.7f, 50.0f}};
  PJ_CONTEXT* context = proj_context_create();
  for (const Centre& c : kCentres) {
    map::Projection p;
    std::string error;
    ASSERT_TRUE(p.InitProjectionFromText(std::to_string(c.refLat) + "," + std::to_string(c.refLon) + "\n" +
                                             std::to_string(c.mapUnitKm) + "\n0,0\n0,0\n",
                                         c.refLat, c.refLon, 1, error));
    const std::string definition = MapPlaneProjDefinition(p.state);
    SCOPED_TRACE(definition);
    PJ* crs = proj_create(context, definition.c_str());
    ASSERT_NE(crs, nullptr);
    const double metres = MetresPerMapUnit(p.state);
    for (float lat = 25; lat <= 49; lat += 4) {
      for (float lon = 67; lon <= 125; lon += 8) {
        const PJ_COORD out = proj_trans(crs, PJ_FWD, proj_coord(proj_torad(-lon), proj_torad(lat), 0, 0));
        float x = 0, y = 0;
        p.LatLonToMap(lat, lon, x, y);
        // Single precision: a few roundings of a 24-bit mantissa of about 70 map units.
        EXPECT_NEAR(out.xy.x / metres, x, 2e-5) << lat << " N " << lon << " W";
        EXPECT_NEAR(-out.xy.y / metres, y, 2e-5) << lat << " N " << lon << " W";
      }
    }
    proj_destroy(crs);
  }
  proj_context_destroy(context);
}

TEST(MapPlaneCrs, ScreenPositionsGoBackToTheMapPlane) {
  map::Projection p;
  std::string error;
  ASSERT_TRUE(p.InitProjectionFromText("35,97.5\n100\n0,0\n0,0\n", 36.5f, 99.0f, 0, error));
  p.SetMapScale(3);
  for (float x : {-3.0f, 0.0f, 2.5f}) {
    for (float y : {60.0f, 66.2f, 70.0f}) {
      float sx = 0, sy = 0;
      p.MapToScreen(x, y, sx, sy);
      double bx = 0, by = 0;
      ScreenToMapPlane(p.state, sx, sy, bx, by);
      EXPECT_NEAR(bx, x, 1e-5);
      EXPECT_NEAR(by, y, 1e-5);
    }
  }
}

}  // namespace
}  // namespace sm::exports
