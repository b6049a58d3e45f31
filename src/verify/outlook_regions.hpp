// SPDX-License-Identifier: MIT
// Which areas of an outlook hold a point of the earth, judged as the run's verification judges
// them: on the one fixed judging plane, the open lines closed along the national border.
#pragma once

#include <optional>
#include <vector>

#include "verification/earth.hpp"
#include "geometry/containment.hpp"
#include "verification/open_lines.hpp"
#include "verify/conus_grid.hpp"
#include "verify/outlook_files.hpp"

namespace sm::verify {

/// The areas of one outlook on the judging plane (verification::EarthToPlane), ready to be
/// asked of points. A ring holds what lies inside it. The open lines of one level bound its
/// area together: what lies to their right, closed along the national border
/// (verification::OpenLineArea), as the run's verification judges them.
class OutlookRegions {
 public:
  OutlookRegions(const Outlook& outlook, const ConusGrid& grid, const verification::NationalBorder& border);

  /// True when an area of this rank holds the point.
  [[nodiscard]] bool Holds(int rank, const LatLon& point) const;
  /// The highest rank below limit (exclusive) whose area holds the point; -1 for none.
  [[nodiscard]] int HighestRank(const LatLon& point, int limit = 1000) const;
  /// The ranks that have areas, ascending.
  [[nodiscard]] const std::vector<int>& Ranks() const noexcept { return m_ranks; }

  /// The same, for a position of the grid's plane (EPSG:5070 metres), as a map draws the areas:
  /// the open lines' area inside the national border only (the pieces they close, as stormap's
  /// figures and exports give them), the rings wherever they reach. Beyond the border the open
  /// lines' side still judges a report, not the sea a map would paint.
  [[nodiscard]] bool HoldsAt(int rank, double x, double y) const;
  [[nodiscard]] int HighestRankAt(double x, double y, int limit = 1000) const;

 private:
  struct Area {
    int rank = -1;
    std::vector<geometry::PlanePoint> points;  // a ring, in the judging plane
    double left = 0, right = 0, top = 0, bottom = 0;
  };
  struct Level {
    int rank = -1;
    std::optional<verification::OpenLineArea> openLines;  // its open lines closed along the border
  };
  /// drawn: open lines hold nothing beyond the border.
  [[nodiscard]] bool HoldsPlane(int rank, geometry::PlanePoint p, bool drawn) const;
  [[nodiscard]] int HighestRankPlane(geometry::PlanePoint p, int limit, bool drawn) const;
  const ConusGrid& m_grid;
  std::vector<Area> m_areas;  // the rings
  std::vector<Level> m_levels;
  std::vector<int> m_ranks;
  geometry::IndexedRing m_territory;  // the border's inside
};

/// The national border of an installation (its FIGMAP.DAT), said on err when it is missing
/// (a fixed frame then stands in for it).
[[nodiscard]] verification::NationalBorder LoadBorder(const Installation& installation, std::ostream& err);

}  // namespace sm::verify
