// SPDX-License-Identifier: MIT
// The earth's distances and the 80 km EPSG:5070 grid.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "verify/conus_grid.hpp"
#include "verify/earth.hpp"

namespace sm::verify {
namespace {

TEST(DistanceToArcKm, AcrossAlongAndBeyondTheTrack) {
  // On the equator from 0 E to 10 E: a point 1 degree north of the middle is one degree of the
  // sphere away (6371 km x pi / 180 = 111.195 km), one 2 degrees east of the end two degrees, a
  // point on the track none; an arc of one point is the distance to it.
  const double degree = kEarthRadiusKm * 3.14159265358979323846 / 180;
  struct Case {
    LatLon point, start, end;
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

TEST(ConusGrid, CellsAndCentresAsPROJsCommandLineGivesThem) {
  const ConusGrid grid;
  // Positions from cs2cs EPSG:4269 EPSG:5070 (and -I for the centres): Oklahoma City's station
  // (35 23 N, 97 36 W) at x -144,098 m, y 1,370,907 m is in column 30, row 24; 35 N 96 W lies
  // on the grid's meridian x 0, the west edge of column 32 (row 25), and belongs to the cell
  // east of it.
  struct Case {
    LatLon point;
    int cell;
  };
  const Case cases[] = {{{35 + 23 / 60.0, -97.6}, 24 * 63 + 30},
                        {{35.0, -96.0}, 25 * 63 + 32},
                        {{36.25, -97.6}, 23 * 63 + 30},
                        {{61.2, -149.9}, -1},  // Anchorage is off the grid
                        {{21.3, -157.9}, -1}};
  for (const Case& c : cases) EXPECT_EQ(grid.CellOf(c.point).value_or(-1), c.cell) << c.point.latitude;
  const struct {
    int cell;
    LatLon centre;
  } centres[] = {{0, {48.70552268, -130.61908505}}, {24 * 63 + 30, {35.64649018, -97.33700502}},
                 {25 * 63 + 32, {34.93838402, -95.55844715}}};
  for (const auto& c : centres) {
    EXPECT_NEAR(grid.Centre(c.cell).latitude, c.centre.latitude, 1e-7);
    EXPECT_NEAR(grid.Centre(c.cell).longitude, c.centre.longitude, 1e-7);
  }
  // Every centre lies in its own cell.
  for (int cell = 0; cell < ConusGrid::kCells; ++cell) ASSERT_EQ(grid.CellOf(grid.Centre(cell)).value_or(-1), cell);
}

TEST(ConusGrid, CellsWithinFindsEveryCellABruteForceFinds) {
  // The box the search looks in never hides a cell: random tracks of every length and place,
  // against the distance of every cell's centre.
  const ConusGrid grid;
  std::mt19937 random(29);
  std::uniform_real_distribution<double> lat(24, 50), lon(-125, -66), step(-3, 3);
  for (int i = 0; i < 400; ++i) {
    const LatLon start{lat(random), lon(random)};
    const LatLon end = i % 4 == 0 ? start : LatLon{start.latitude + step(random) / 3, start.longitude + step(random)};
    const double km = i % 2 == 0 ? 40.2336 : 130;
    std::vector<int> found;
    grid.CellsWithin({start, end}, km, found);
    std::vector<int> expected;
    const UnitVector a = ToUnitVector(start.latitude, start.longitude), b = ToUnitVector(end.latitude, end.longitude);
    for (int cell = 0; cell < ConusGrid::kCells; ++cell) {
      if (DistanceToArcKm(grid.CentreVector(cell), a, b) <= km) expected.push_back(cell);
    }
    ASSERT_EQ(found, expected) << start.latitude << " " << start.longitude;
  }
}

}  // namespace
}  // namespace sm::verify
