// SPDX-License-Identifier: MIT
// The 80 km EPSG:5070 grid.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "geometry/sphere.hpp"
#include "verify/conus_grid.hpp"

namespace sm::verify {
namespace {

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
    const geometry::UnitVector a = geometry::ToUnitVector(start.latitude, start.longitude),
                               b = geometry::ToUnitVector(end.latitude, end.longitude);
    for (int cell = 0; cell < ConusGrid::kCells; ++cell) {
      if (geometry::DistanceToArcKm(grid.CentreVector(cell), a, b) <= km) expected.push_back(cell);
    }
    ASSERT_EQ(found, expected) << start.latitude << " " << start.longitude;
  }
}

}  // namespace
}  // namespace sm::verify
