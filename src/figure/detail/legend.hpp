// SPDX-License-Identifier: MIT
// What a figure's legend says: one row per kind of mark, with its symbol and count.
#pragma once

#include <string>
#include <vector>

#include "figure/detail/styles.hpp"
#include "figure/marks.hpp"

namespace sm::figure::detail {

/// The symbol drawn in front of a legend row, as the map draws that kind of mark.
enum class LegendSymbol : std::uint8_t {
  None,
  Track,     ///< a tornado track
  Triangle,  ///< a tornado without an end point
  Dot,       ///< hail
  Plus,      ///< wind
  Value,     ///< a plotted value, as the row's sample text
  Box,       ///< a watch box
  Swatch,    ///< a filled square: an outlook category or a grid class
  Hatch,     ///< a hatched square: a significant area or intensity group of a probabilistic outlook
};

struct LegendRow {
  LegendSymbol symbol = LegendSymbol::None;
  LegendSymbol secondSymbol = LegendSymbol::None;  ///< drawn beside the first (tracks and points)
  int colour = 15;        ///< screen colour of the symbol (and of a Swatch's outline)
  std::string sample;     ///< the text of a Value symbol ("3", "175")
  Rgb fill;               ///< a Swatch's fill
  double fillOpacity = 1;
  std::string label;
  std::string count;      ///< right-aligned; may be empty
  bool heading = false;   ///< a line of its own in bold, starting a group
  bool spanning = false;  ///< a line of its own in regular type, from the left edge
  bool indented = false;  ///< a breakdown of the row above it
  int rating = -1;        ///< a row of tornadoes of one rating: 0-5, kUnratedRow for the unrated
  HatchPattern hatch;     ///< a Hatch symbol's pattern
};
inline constexpr int kUnratedRow = 6;

/// The rows of the legend of a run's marks, top to bottom: the period and keywords, the
/// reports plotted (tornado segments by F-scale with the unrated apart, other tornado-class
/// reports, hail, wind), the watches by kind, the outlook areas by category (or the
/// probabilistic outlook asked for, its probabilities filled in the palette's scale and its
/// hatched areas with their meaning), the grid's colour scale, and the casualties. The counts
/// are those of the printed totals and statistics of the same run.
[[nodiscard]] std::vector<LegendRow> LegendRows(const Marks& marks, const GridScale& gridScale,
                                                Palette palette = Palette::Inferno);

}  // namespace sm::figure::detail
