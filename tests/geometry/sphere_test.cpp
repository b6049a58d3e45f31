// SPDX-License-Identifier: MIT
// Distances, bearings and destinations on the sphere, against PROJ's geodesics on a sphere of
// the same radius and against closed forms of spherical trigonometry.
#include "geometry/sphere.hpp"

#include <geodesic.h>
#include <gtest/gtest.h>
#include <proj.h>

#include <cmath>
#include <string>

namespace sm::geometry {
namespace {

// PROJ's geodesic on the sphere, an implementation independent of ours; degrees west positive.
double ProjKilometres(double lat1, double lonWest1, double lat2, double lonWest2) {
  PJ_CONTEXT* context = proj_context_create();
  PJ* sphere = proj_create(context, "+proj=longlat +R=6371000");
  const double rad = std::acos(-1.0) / 180;
  const PJ_COORD a = proj_coord(-lonWest1 * rad, lat1 * rad, 0, 0);
  const PJ_COORD b = proj_coord(-lonWest2 * rad, lat2 * rad, 0, 0);
  const double metres = proj_lp_dist(sphere, a, b);
  proj_destroy(sphere);
  proj_context_destroy(context);
  return metres / 1000;
}

// A point in degrees, north and east positive.
struct Degrees {
  double latitude, longitude;
};

struct PointPair {
  double lat1, lonWest1, lat2, lonWest2;
};

// Short, long, nearly coincident and nearly antipodal pairs.
constexpr PointPair kPairs[] = {{35.39, 97.60, 36.12, 86.68}, {36.12, 86.68, 36.5167, 85.0833}, {40, 100, 40.5, 100},
                                {30, 90, 30, 90.001},         {25, 80, 49, 125},                  {0, 0, 0, 179.9},
                                {-33.9, -151.2, 51.5, 0.1},   {60, 150, 59.9, 149.5}};

TEST(HaversineKm, AgreesWithProjOnTheSphere) {
  for (const PointPair& c : kPairs) {
    SCOPED_TRACE(std::to_string(c.lat1) + " " + std::to_string(c.lonWest2));
    const double proj = ProjKilometres(c.lat1, c.lonWest1, c.lat2, c.lonWest2);
    EXPECT_NEAR(HaversineKm(c.lat1, c.lonWest1, c.lat2, c.lonWest2), proj, 1e-6);
    // The unit-vector form measures the same distance (east positive: the signs turn).
    EXPECT_NEAR(GreatCircleKm(ToUnitVector(c.lat1, -c.lonWest1), ToUnitVector(c.lat2, -c.lonWest2)), proj, 1e-6);
  }
}

TEST(Destination, LandsWherePROJsDirectGeodesicDoesAndBearingTurnsBack) {
  geod_geodesic sphere{};
  geod_init(&sphere, kEarthRadiusKm * 1000, 0);
  for (const PointPair& c : kPairs) {
    SCOPED_TRACE(std::to_string(c.lat1) + " " + std::to_string(c.lonWest2));
    // The bearing and distance PROJ finds from the first point to the second ...
    double metres = 0, azimuth = 0, back = 0;
    geod_inverse(&sphere, c.lat1, -c.lonWest1, c.lat2, -c.lonWest2, &metres, &azimuth, &back);
    EXPECT_NEAR(InitialBearing(c.lat1, c.lonWest1, c.lat2, c.lonWest2), azimuth, 1e-7);
    // ... lead from it back to the second.
    double lat = 0, lonWest = 0;
    Destination(c.lat1, c.lonWest1, azimuth, metres / 1000, lat, lonWest);
    EXPECT_NEAR(lat, c.lat2, 1e-7);
    EXPECT_NEAR(std::remainder(lonWest - c.lonWest2, 360.0), 0, 1e-7);
  }
  // A degree of latitude northward is 111.195 km; the meridian is kept.
  double lat = 0, lonWest = 0;
  Destination(35, 97, 0, 111.195, lat, lonWest);
  EXPECT_NEAR(lat, 36, 1e-4);
  EXPECT_NEAR(lonWest, 97, 1e-9);
}

TEST(DistanceToArcKm, AcrossAlongAndBeyondTheTrack) {
  // On the equator from 0 E to 10 E: a point 1 degree north of the middle is one degree of the
  // sphere away (6371 km x pi / 180 = 111.195 km), one 2 degrees east of the end two degrees, a
  // point on the track none; an arc of one point is the distance to it.
  const double degree = kEarthRadiusKm * 3.14159265358979323846 / 180;
  struct Case {
    Degrees point, start, end;
    double km;
  };
  const Case cases[] = {
      {{1, 5}, {0, 0}, {0, 10}, degree},
      {{-1, 5}, {0, 0}, {0, 10}, degree},
      {{0, 12}, {0, 0}, {0, 10}, 2 * degree},
      {{0, -3}, {0, 0}, {0, 10}, 3 * degree},
      {{0, 4}, {0, 0}, {0, 10}, 0},
      {{3, 0}, {0, 0}, {0, 0}, 3 * degree},
      // Along the meridian 97 W from 35 N to 36 N, a point at 35.5 N 1 degree of longitude west:
      // the cross-track distance asin(cos 35.5 sin 1) on the sphere.
      {{35.5, -98}, {35, -97}, {36, -97}, kEarthRadiusKm * std::asin(std::cos(35.5 * 3.14159265358979323846 / 180) *
                                                                     std::sin(3.14159265358979323846 / 180))},
  };
  for (const Case& c : cases) {
    const UnitVector p = ToUnitVector(c.point.latitude, c.point.longitude);
    const double km = DistanceToArcKm(p, ToUnitVector(c.start.latitude, c.start.longitude),
                                      ToUnitVector(c.end.latitude, c.end.longitude));
    EXPECT_NEAR(km, c.km, 1e-3) << c.point.latitude << " " << c.point.longitude;
  }
}

TEST(ArcToArcKm, CrossingArcsTouchAndOthersAreTheirEndsApart) {
  const double toRadians = 3.14159265358979323846 / 180;
  const auto v = [](double lat, double lon) { return ToUnitVector(lat, lon); };
  const UnitVector e1 = v(0, 0), e2 = v(0, 10);  // along the equator
  // A meridian crossing it; one stopping a degree short of it; one beyond its end, whose
  // nearest ends (1 N 12 E and 0 N 10 E) form a right angle at the equator: cos d = cos 1 cos 2.
  EXPECT_EQ(ArcToArcKm(e1, e2, v(-1, 5), v(1, 5)), 0.0);
  EXPECT_NEAR(ArcToArcKm(e1, e2, v(1, 5), v(2, 5)), kEarthRadiusKm * toRadians, 1e-6);
  EXPECT_NEAR(ArcToArcKm(e1, e2, v(1, 12), v(2, 12)),
              kEarthRadiusKm * std::acos(std::cos(1 * toRadians) * std::cos(2 * toRadians)), 1e-6);
  EXPECT_NEAR(ArcToArcKm(e1, e2, v(-1, 12), v(1, 12)), kEarthRadiusKm * 2 * toRadians, 1e-6);
}

}  // namespace
}  // namespace sm::geometry
