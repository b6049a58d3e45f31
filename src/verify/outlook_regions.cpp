// SPDX-License-Identifier: MIT
// Outlook areas on the equal-area plane.
#include "verify/outlook_regions.hpp"

#include <algorithm>
#include <limits>

namespace sm::verify {

namespace {
// A point within a metre of an outline is on it, and held.
constexpr double kOnOutlineMetres = 1.0;
}  // namespace

OutlookRegions::OutlookRegions(const Outlook& outlook, const ConusGrid& grid) : m_grid(grid) {
  for (const OutlookArea& a : outlook.areas) {
    Area area;
    area.rank = a.rank;
    area.closed = a.closed;
    area.west = area.south = std::numeric_limits<double>::infinity();
    area.east = area.north = -std::numeric_limits<double>::infinity();
    for (const LatLon& p : a.points) {
      verification::PlanePoint q;
      if (!ToPoint(p, q)) continue;
      area.points.push_back(q);
      area.west = std::min(area.west, q.x);
      area.east = std::max(area.east, q.x);
      area.south = std::min(area.south, q.y);
      area.north = std::max(area.north, q.y);
    }
    if (area.points.size() < 2) continue;
    m_areas.push_back(std::move(area));
    if (std::find(m_ranks.begin(), m_ranks.end(), a.rank) == m_ranks.end()) m_ranks.push_back(a.rank);
  }
  std::sort(m_ranks.begin(), m_ranks.end());
}

bool OutlookRegions::ToPoint(const LatLon& point, verification::PlanePoint& p) const {
  double x = 0, y = 0;
  if (!m_grid.ToPlane(point, x, y)) return false;
  p = {x, -y};
  return true;
}

bool OutlookRegions::Holds(int rank, const LatLon& point) const {
  verification::PlanePoint p;
  if (!ToPoint(point, p)) return false;
  return HoldsAt(rank, p.x, -p.y);
}

bool OutlookRegions::HoldsAt(int rank, double x, double y) const {
  const verification::PlanePoint p{x, -y};
  const Area* nearestLine = nullptr;
  double nearest = std::numeric_limits<double>::infinity();
  for (const Area& area : m_areas) {
    if (area.rank != rank) continue;
    if (area.closed) {
      if (p.x < area.west - kOnOutlineMetres || p.x > area.east + kOnOutlineMetres || p.y < area.south - kOnOutlineMetres ||
          p.y > area.north + kOnOutlineMetres) {
        continue;
      }
      if (verification::RingContains(area.points, p, kOnOutlineMetres)) return true;
      continue;
    }
    const double d = verification::SquaredDistanceToLine(area.points, p);
    if (d < nearest) {
      nearest = d;
      nearestLine = &area;
    }
  }
  return nearestLine != nullptr &&
         verification::RightOfOpenLine(nearestLine->points, p, kOnOutlineMetres) == verification::Containment::Inside;
}

int OutlookRegions::HighestRank(const LatLon& point, int limit) const {
  verification::PlanePoint p;
  if (!ToPoint(point, p)) return -1;
  return HighestRankAt(p.x, -p.y, limit);
}

int OutlookRegions::HighestRankAt(double x, double y, int limit) const {
  for (auto rank = m_ranks.rbegin(); rank != m_ranks.rend(); ++rank) {
    if (*rank < limit && HoldsAt(*rank, x, y)) return *rank;
  }
  return -1;
}

bool OutlookRegions::Bounds(double& west, double& south, double& east, double& north) const noexcept {
  // An open line's area runs on to the border, beyond any box of its points.
  if (m_areas.empty() || std::any_of(m_areas.begin(), m_areas.end(), [](const Area& a) { return !a.closed; })) return false;
  west = south = std::numeric_limits<double>::infinity();
  east = north = -std::numeric_limits<double>::infinity();
  for (const Area& a : m_areas) {
    west = std::min(west, a.west);
    east = std::max(east, a.east);
    // The areas keep y southward.
    south = std::min(south, -a.north);
    north = std::max(north, -a.south);
  }
  return true;
}

}  // namespace sm::verify
