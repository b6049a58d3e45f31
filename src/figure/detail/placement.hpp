// SPDX-License-Identifier: MIT
// Where text and boxes may go on a figure: the marks and texts already there, as segments of
// a width and rectangles, looked up by the cells of a coarse grid, so that a label, the legend
// or the scale bar is put where it covers nothing, or the fewest marks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sm::figure::detail {

/// A rectangle: left <= right, top <= bottom (y grows downward).
struct Box {
  double left = 0, top = 0, right = 0, bottom = 0;
  /// The two share some area (touching edges share none).
  [[nodiscard]] bool Overlaps(const Box& o) const noexcept {
    return left < o.right && o.left < right && top < o.bottom && o.top < bottom;
  }
  [[nodiscard]] bool Holds(double x, double y) const noexcept { return x >= left && x <= right && y >= top && y <= bottom; }
  /// o lies wholly inside.
  [[nodiscard]] bool Contains(const Box& o) const noexcept {
    return o.left >= left && o.right <= right && o.top >= top && o.bottom <= bottom;
  }
  [[nodiscard]] double Width() const noexcept { return right - left; }
  [[nodiscard]] double Height() const noexcept { return bottom - top; }
};

/// Whether the segment from (x1, y1) to (x2, y2) meets box grown by halfWidth on every side:
/// a line of twice that width (of any ends) never touches a box for which this is false.
[[nodiscard]] bool SegmentMeetsBox(double x1, double y1, double x2, double y2, double halfWidth, const Box& box) noexcept;

/// Marks and texts on a figure, each a segment of a width or a rectangle with a weight (how
/// much covering it counts), within a region of the figure (the map's frame): what lies
/// outside it is neither kept nor found. Positions are in any one unit; cell is the side of
/// the grid's cells in that unit, about the size of what is looked for.
class Obstacles {
 public:
  Obstacles(const Box& region, double cell);

  /// Room for count more obstacles.
  void Reserve(std::size_t count) { m_items.reserve(m_items.size() + count); }
  void AddSegment(double x1, double y1, double x2, double y2, double halfWidth, double weight = 1);
  void AddBox(const Box& box, double weight = 1);

  /// Some obstacle shares area with box.
  [[nodiscard]] bool Hits(const Box& box) const;
  /// The weights of the obstacles that share area with box, each counted once; once they
  /// pass enough, the sum so far.
  [[nodiscard]] double Covered(const Box& box, double enough = 1e300) const;
  /// The weights of all obstacles.
  [[nodiscard]] double Total() const noexcept { return m_total; }
  [[nodiscard]] bool Empty() const noexcept { return m_items.empty(); }

 private:
  /// Single precision holds a figure's positions to a thousandth of a pixel, and keeps the
  /// many marks of a whole record small.
  struct Item {
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0, halfWidth = 0;  ///< a segment, or the box's corners
    float weight = 1;
    bool segment = false;
  };
  [[nodiscard]] bool Meets(const Item& item, const Box& box) const noexcept;
  void Insert(std::uint32_t index, const Box& reach);
  /// The columns and rows of the grid's cells, first to last, that a box reaches.
  struct Range {
    std::size_t left = 0, right = 0, top = 0, bottom = 0;
  };
  /// The cells box reaches within the region; false for none.
  [[nodiscard]] bool CellsOf(const Box& box, Range& range) const noexcept;

  Box m_region;
  double m_cell;
  std::size_t m_columns = 0, m_rows = 0;
  double m_total = 0;
  std::vector<Item> m_items;
  std::vector<std::vector<std::uint32_t>> m_cells;  ///< row by row
  mutable std::vector<std::uint32_t> m_seen;  ///< the last query that looked at each item
  mutable std::uint32_t m_query = 0;
};

}  // namespace sm::figure::detail
