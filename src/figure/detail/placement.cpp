// SPDX-License-Identifier: MIT
// Marks and texts of a figure looked up by place.
#include "figure/detail/placement.hpp"

#include <algorithm>
#include <cmath>

#include "geometry/frame.hpp"

namespace sm::figure::detail {

namespace {

// A segment is put into the cells of its pieces, each at most a cell long, so that a long
// diagonal line takes the cells it passes and not every cell of its bounding box; a segment
// longer than this many cells is no mark of any figure.
constexpr double kMostPieces = 1 << 16;

}  // namespace

bool SegmentMeetsBox(double x1, double y1, double x2, double y2, double halfWidth, const Box& box) noexcept {
  // What is left of the segment cut to the grown box is where the two meet.
  const geometry::Bounds grown{box.left - halfWidth, box.top - halfWidth, box.right + halfWidth, box.bottom + halfWidth};
  return geometry::ClipSegment({static_cast<float>(x1), static_cast<float>(y1)}, {static_cast<float>(x2), static_cast<float>(y2)},
                               grown)
      .has_value();
}

Obstacles::Obstacles(double cell) : m_cell(cell > 0 && std::isfinite(cell) ? cell : 1) {}

long long Obstacles::CellOf(double v) const noexcept { return static_cast<long long>(std::floor(v / m_cell)); }

template <typename F>
void Obstacles::VisitCells(const Box& box, F f) const {
  if (!std::isfinite(box.left) || !std::isfinite(box.top) || !std::isfinite(box.right) || !std::isfinite(box.bottom)) return;
  if ((box.right - box.left) / m_cell > kMostPieces || (box.bottom - box.top) / m_cell > kMostPieces) return;
  for (long long y = CellOf(box.top); y <= CellOf(box.bottom); ++y) {
    for (long long x = CellOf(box.left); x <= CellOf(box.right); ++x) f((x << 32) ^ (y & 0xffffffffLL));
  }
}

void Obstacles::Insert(std::uint32_t index, const Box& reach) {
  for (long long y = CellOf(reach.top); y <= CellOf(reach.bottom); ++y) {
    for (long long x = CellOf(reach.left); x <= CellOf(reach.right); ++x) {
      std::vector<std::uint32_t>& cell = m_cells[(x << 32) ^ (y & 0xffffffffLL)];
      if (cell.empty() || cell.back() != index) cell.push_back(index);
    }
  }
}

void Obstacles::AddSegment(double x1, double y1, double x2, double y2, double halfWidth, double weight) {
  if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2) || !std::isfinite(halfWidth)) return;
  const double length = std::hypot(x2 - x1, y2 - y1);
  const double pieces = std::ceil(length / m_cell);
  if (pieces > kMostPieces) return;
  const auto index = static_cast<std::uint32_t>(m_items.size());
  m_items.push_back({true, x1, y1, x2, y2, std::max(0.0, halfWidth), weight});
  m_total += weight;
  const int n = std::max(1, static_cast<int>(pieces));
  for (int k = 0; k < n; ++k) {
    const double a = static_cast<double>(k) / n, b = static_cast<double>(k + 1) / n;
    const double ax = x1 + (x2 - x1) * a, ay = y1 + (y2 - y1) * a, bx = x1 + (x2 - x1) * b, by = y1 + (y2 - y1) * b;
    Insert(index, {std::min(ax, bx) - halfWidth, std::min(ay, by) - halfWidth, std::max(ax, bx) + halfWidth,
                   std::max(ay, by) + halfWidth});
  }
}

void Obstacles::AddBox(const Box& box, double weight) {
  if (!std::isfinite(box.left) || !std::isfinite(box.top) || !std::isfinite(box.right) || !std::isfinite(box.bottom)) return;
  if ((box.right - box.left) / m_cell > kMostPieces || (box.bottom - box.top) / m_cell > kMostPieces) return;
  const auto index = static_cast<std::uint32_t>(m_items.size());
  m_items.push_back({false, box.left, box.top, box.right, box.bottom, 0, weight});
  m_total += weight;
  Insert(index, box);
}

bool Obstacles::Meets(const Item& item, const Box& box) const noexcept {
  if (item.segment) return SegmentMeetsBox(item.x1, item.y1, item.x2, item.y2, item.halfWidth, box);
  return box.Overlaps({item.x1, item.y1, item.x2, item.y2});
}

bool Obstacles::Hits(const Box& box) const {
  bool hit = false;
  VisitCells(box, [&](long long key) {
    if (hit) return;
    const auto it = m_cells.find(key);
    if (it == m_cells.end()) return;
    for (std::uint32_t index : it->second) {
      if (Meets(m_items[index], box)) {
        hit = true;
        return;
      }
    }
  });
  return hit;
}

double Obstacles::Covered(const Box& box) const {
  if (m_seen.size() != m_items.size()) m_seen.assign(m_items.size(), 0);
  if (++m_query == 0) {
    std::fill(m_seen.begin(), m_seen.end(), 0);
    m_query = 1;
  }
  double covered = 0;
  VisitCells(box, [&](long long key) {
    const auto it = m_cells.find(key);
    if (it == m_cells.end()) return;
    for (std::uint32_t index : it->second) {
      if (m_seen[index] == m_query) continue;
      m_seen[index] = m_query;
      if (Meets(m_items[index], box)) covered += m_items[index].weight;
    }
  });
  return covered;
}

}  // namespace sm::figure::detail
