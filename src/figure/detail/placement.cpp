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

// A segment that only comes near still counts: with halfWidth 2 a box from x = 10 to 20 is tested
// as 8 to 22, so a horizontal line ending at x = 9 level with the box meets it.
bool SegmentMeetsBox(double x1, double y1, double x2, double y2, double halfWidth, const Box& box) noexcept {
  // What is left of the segment cut to the grown box is where the two meet.
  const geometry::Bounds grown{box.left - halfWidth, box.top - halfWidth, box.right + halfWidth, box.bottom + halfWidth};
  return geometry::ClipSegment({static_cast<float>(x1), static_cast<float>(y1)}, {static_cast<float>(x2), static_cast<float>(y2)},
                               grown)
      .has_value();
}

// A cell size that is not positive and finite becomes 1. A region 100 wide with cells of 30 gets 3
// + 1 = 4 columns, so its right edge has a cell too.
Obstacles::Obstacles(const Box& region, double cell) : m_region(region), m_cell(cell > 0 && std::isfinite(cell) ? cell : 1) {
  const double width = region.right - region.left, height = region.bottom - region.top;
  // Written as a negated test so that NaN fails it as well. The grid then stays empty, and CellsOf
  // turns every query away.
  if (!(width >= 0 && height >= 0 && width / m_cell < kMostPieces && height / m_cell < kMostPieces)) return;
  m_columns = static_cast<std::size_t>(width / m_cell) + 1;
  m_rows = static_cast<std::size_t>(height / m_cell) + 1;
  m_cells.resize(m_columns * m_rows);
}

bool Obstacles::CellsOf(const Box& box, Range& range) const noexcept {
  if (m_cells.empty()) return false;
  // The cells of the box's part within the region (none where none is, or for no number).
  const double left = std::max(box.left, m_region.left), right = std::min(box.right, m_region.right);
  const double top = std::max(box.top, m_region.top), bottom = std::min(box.bottom, m_region.bottom);
  if (!(left <= right && top <= bottom)) return false;
  // Both ends are already cut to the region, so v - from is never negative and the cast is
  // defined. The cap at count - 1 keeps the index within the grid.
  auto cell = [this](double v, double from, std::size_t count) {
    return std::min(count - 1, static_cast<std::size_t>((v - from) / m_cell));
  };
  range = {cell(left, m_region.left, m_columns), cell(right, m_region.left, m_columns), cell(top, m_region.top, m_rows),
           cell(bottom, m_region.top, m_rows)};
  return true;
}

void Obstacles::Insert(std::uint32_t index, const Box& reach) {
  Range r;
  if (!CellsOf(reach, r)) return;
  for (std::size_t y = r.top; y <= r.bottom; ++y) {
    for (std::size_t x = r.left; x <= r.right; ++x) {
      std::vector<std::uint32_t>& cell = m_cells[y * m_columns + x];
      // An obstacle's pieces go in one after another, before any later index, so if this index is
      // already in the cell it is the last entry. Looking at back() is therefore enough to keep a
      // cell free of duplicates.
      if (cell.empty() || cell.back() != index) cell.push_back(index);
    }
  }
}

void Obstacles::AddSegment(double x1, double y1, double x2, double y2, double halfWidth, double weight) {
  if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2) || !std::isfinite(halfWidth)) return;
  const double length = std::hypot(x2 - x1, y2 - y1);
  const double pieces = std::ceil(length / m_cell);
  if (pieces > kMostPieces) return;
  // Wholly outside the region: never found.
  if (std::max(x1, x2) + halfWidth < m_region.left || std::min(x1, x2) - halfWidth > m_region.right ||
      std::max(y1, y2) + halfWidth < m_region.top || std::min(y1, y2) - halfWidth > m_region.bottom) {
    return;
  }
  // The cells refer to items by their position in m_items, so items may be appended but not
  // removed or reordered.
  const auto index = static_cast<std::uint32_t>(m_items.size());
  m_items.push_back({static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2), static_cast<float>(y2),
                     static_cast<float>(std::max(0.0, halfWidth)), static_cast<float>(weight), true});
  m_total += weight;
  // A length of 95 with cells of 30 gives 4 pieces. A segment of no length gives 0, raised to 1 so
  // that a single point is still entered and the divisions below are defined.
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
  if (box.right < m_region.left || box.left > m_region.right || box.bottom < m_region.top || box.top > m_region.bottom) return;
  const auto index = static_cast<std::uint32_t>(m_items.size());
  // The four corner values take the places of a segment's end points. The false flag is what makes
  // Meets read them as a rectangle.
  m_items.push_back({static_cast<float>(box.left), static_cast<float>(box.top), static_cast<float>(box.right),
                     static_cast<float>(box.bottom), 0, static_cast<float>(weight), false});
  m_total += weight;
  Insert(index, box);
}

bool Obstacles::Meets(const Item& item, const Box& box) const noexcept {
  if (item.segment) return SegmentMeetsBox(item.x1, item.y1, item.x2, item.y2, item.halfWidth, box);
  return box.Overlaps({item.x1, item.y1, item.x2, item.y2});
}

// The cells only narrow the search, as an obstacle may share a cell with box without touching it,
// so Meets decides. One that lies in several cells may be tested again, which cannot change a yes
// or no.
bool Obstacles::Hits(const Box& box) const {
  Range r;
  if (!CellsOf(box, r)) return false;
  for (std::size_t y = r.top; y <= r.bottom; ++y) {
    for (std::size_t x = r.left; x <= r.right; ++x) {
      for (std::uint32_t index : m_cells[y * m_columns + x]) {
        if (Meets(m_items[index], box)) return true;
      }
    }
  }
  return false;
}

// An obstacle spanning several cells must add its weight once, so each query has its own number,
// stamped on the items it has looked at. The stamps change although the method is const, so calls
// on one object must not run at the same time.
double Obstacles::Covered(const Box& box, double enough) const {
  if (m_seen.size() != m_items.size()) m_seen.assign(m_items.size(), 0);
  // When the counter wraps to 0, old stamps could equal coming query numbers, so all are cleared.
  // Numbering restarts at 1 because 0 means never looked at.
  if (++m_query == 0) {
    std::fill(m_seen.begin(), m_seen.end(), 0);
    m_query = 1;
  }
  double covered = 0;
  Range r;
  if (!CellsOf(box, r)) return covered;
  for (std::size_t y = r.top; y <= r.bottom; ++y) {
    for (std::size_t x = r.left; x <= r.right; ++x) {
      for (std::uint32_t index : m_cells[y * m_columns + x]) {
        if (m_seen[index] == m_query) continue;
        m_seen[index] = m_query;
        if (Meets(m_items[index], box)) covered += m_items[index].weight;
      }
      // Tested after a whole cell, so the result may pass enough by several weights: five marks of
      // weight 1 in the first cell give 5 even when enough is 2. Past enough, the sum is only a
      // lower bound.
      if (covered > enough) return covered;
    }
  }
  return covered;
}

}  // namespace sm::figure::detail
