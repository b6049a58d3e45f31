// SPDX-License-Identifier: MIT
// Which areas of an outlook hold a point of the earth.
#pragma once

#include <vector>

#include "verification/geometry.hpp"
#include "verify/conus_grid.hpp"
#include "verify/outlook_files.hpp"

namespace sm::verify {

/// The areas of one outlook on the plane of the grid (EPSG:5070), ready to be asked of points.
/// A ring holds what lies inside it. An open line holds what lies to its right as it is
/// followed; the open lines of one level bound its area together, so the side of the nearest
/// of them decides, and where the nearest point of the line is one of its ends (only the
/// border could tell) the point is held by none.
class OutlookRegions {
 public:
  OutlookRegions(const Outlook& outlook, const ConusGrid& grid);

  /// True when an area of this rank holds the point.
  [[nodiscard]] bool Holds(int rank, const LatLon& point) const;
  /// The highest rank below limit (exclusive) whose area holds the point; -1 for none.
  [[nodiscard]] int HighestRank(const LatLon& point, int limit = 1000) const;
  /// The ranks that have areas, ascending.
  [[nodiscard]] const std::vector<int>& Ranks() const noexcept { return m_ranks; }

  /// The same, for a position of the grid's plane (EPSG:5070 metres, y north).
  [[nodiscard]] bool HoldsAt(int rank, double x, double y) const;
  [[nodiscard]] int HighestRankAt(double x, double y, int limit = 1000) const;
  /// The plane box of every area, west, south, east, north; false when there is none or an
  /// area is an open line (whose area reaches beyond its points).
  bool Bounds(double& west, double& south, double& east, double& north) const noexcept;

 private:
  struct Area {
    int rank = -1;
    bool closed = false;
    std::vector<verification::PlanePoint> points;  // x east, y SOUTH (the geometry's convention)
    double west = 0, east = 0, north = 0, south = 0;
  };
  [[nodiscard]] bool ToPoint(const LatLon& point, verification::PlanePoint& p) const;
  const ConusGrid& m_grid;
  std::vector<Area> m_areas;
  std::vector<int> m_ranks;
};

}  // namespace sm::verify
