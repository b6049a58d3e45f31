// SPDX-License-Identifier: MIT
// Outlook areas on the judging plane.
#include "verify/outlook_regions.hpp"

#include <algorithm>
#include <limits>
#include <ostream>

#include "verification/verifier.hpp"
#include "verify/installation.hpp"

namespace sm::verify {

namespace {

// EarthToPlane takes the longitude positive to the west, LatLon holds it positive to the east.
geometry::PlanePoint PlaneOf(const LatLon& p) noexcept { return verification::EarthToPlane(p.latitude, -p.longitude); }

}  // namespace

verification::NationalBorder LoadBorder(const Installation& installation, std::ostream& err) {
  verification::NationalBorder border =
      verification::LoadNationalBorder(installation.File(verification::kNationalOutlineFile).string());
  // A note does not stop the run: the border that comes with it is still returned and used.
  if (!border.note.empty()) err << "stormap-verify: " << border.note << "; the open outlook lines are closed along a frame\n";
  return border;
}

// Sorts the areas by kind: a closed one becomes a ring with its bounding box, the open ones are
// gathered by rank. The grid is kept by reference and has to outlive this object.
OutlookRegions::OutlookRegions(const Outlook& outlook, const ConusGrid& grid, const verification::NationalBorder& border)
    : m_grid(grid), m_territory(border.ring, verification::kOnOutlineKm) {
  std::vector<std::vector<std::vector<geometry::PlanePoint>>> lines;  // per level, as m_levels
  for (const OutlookArea& a : outlook.areas) {
    std::vector<geometry::PlanePoint> points;
    for (const LatLon& p : a.points) points.push_back(PlaneOf(p));
    // Fewer than two points make no line. The test comes before the rank is noted, so Ranks() does
    // not list a level on account of such an area.
    if (points.size() < 2) continue;
    if (std::find(m_ranks.begin(), m_ranks.end(), a.rank) == m_ranks.end()) m_ranks.push_back(a.rank);
    if (!a.closed) {
      std::size_t level = 0;
      while (level < m_levels.size() && m_levels[level].rank != a.rank) ++level;
      if (level == m_levels.size()) {
        m_levels.push_back({a.rank, std::nullopt});
        lines.emplace_back();
      }
      lines[level].push_back(std::move(points));
      continue;
    }
    Area area;
    area.rank = a.rank;
    // Starting from the infinities lets the first point set all four sides.
    area.left = area.top = std::numeric_limits<double>::infinity();
    area.right = area.bottom = -std::numeric_limits<double>::infinity();
    for (const geometry::PlanePoint& q : points) {
      area.left = std::min(area.left, q.x);
      area.right = std::max(area.right, q.x);
      area.top = std::min(area.top, q.y);
      area.bottom = std::max(area.bottom, q.y);
    }
    area.points = std::move(points);
    m_areas.push_back(std::move(area));
  }
  // Built once all areas are sorted, because the open lines of a level bound its area together and
  // cannot be judged one by one.
  for (std::size_t level = 0; level < m_levels.size(); ++level) {
    m_levels[level].openLines.emplace(lines[level], border.ring, verification::kOnOutlineKm);
  }
  // HighestRankPlane walks this list from the back and relies on the ascending order.
  std::sort(m_ranks.begin(), m_ranks.end());
}

bool OutlookRegions::HoldsPlane(int rank, geometry::PlanePoint p, bool drawn) const {
  using verification::kOnOutlineKm;
  for (const Area& area : m_areas) {
    // The box spares most ring tests. It is widened by the tolerance RingContains is given;
    // otherwise a point just outside the outline, which still counts as held, would be dropped
    // here.
    if (area.rank != rank || p.x < area.left - kOnOutlineKm || p.x > area.right + kOnOutlineKm ||
        p.y < area.top - kOnOutlineKm || p.y > area.bottom + kOnOutlineKm) {
      continue;
    }
    if (geometry::RingContains(area.points, p, kOnOutlineKm)) return true;
  }
  // Placed after the rings, so that for a map the border cuts off the open lines' area and leaves
  // the rings whole.
  if (drawn && !m_levels.empty() && !m_territory.Contains(p)) return false;
  for (const Level& level : m_levels) {
    // A rank has one Level at most, so its answer is final.
    if (level.rank == rank) return level.openLines->Holds(p) == geometry::Containment::Inside;
  }
  return false;
}

int OutlookRegions::HighestRankPlane(geometry::PlanePoint p, int limit, bool drawn) const {
  // From the highest rank down, so the first hit is the answer. A limit of 100 passes over SIGN
  // and the CIG levels and finds the percent beneath them.
  for (auto rank = m_ranks.rbegin(); rank != m_ranks.rend(); ++rank) {
    if (*rank < limit && HoldsPlane(*rank, p, drawn)) return *rank;
  }
  return -1;
}

bool OutlookRegions::Holds(int rank, const LatLon& point) const { return HoldsPlane(rank, PlaneOf(point), false); }

int OutlookRegions::HighestRank(const LatLon& point, int limit) const { return HighestRankPlane(PlaneOf(point), limit, false); }

bool OutlookRegions::HoldsAt(int rank, double x, double y) const {
  LatLon point;
  // A position that has no latitude and longitude is held by nothing.
  return m_grid.ToLatLon(x, y, point) && HoldsPlane(rank, PlaneOf(point), true);
}

int OutlookRegions::HighestRankAt(double x, double y, int limit) const {
  LatLon point;
  return m_grid.ToLatLon(x, y, point) ? HighestRankPlane(PlaneOf(point), limit, true) : -1;
}

}  // namespace sm::verify
