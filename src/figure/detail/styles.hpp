// SPDX-License-Identifier: MIT
// The colours and number forms of figures: the screen's palette, the outlook categories, the
// grid's colour scale.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "figure/marks.hpp"
#include "figure/theme.hpp"

namespace sm::figure::detail {

using figure::Rgb;

/// A screen colour number (0-15) as the screen's PNG shows it in the palette.
[[nodiscard]] Rgb PaletteColour(const platform::Palette& palette, int colour) noexcept;

/// The fill of an outlook category, as the forecasters' own categorical outlook maps colour it.
[[nodiscard]] Rgb CategoryColour(Category category) noexcept;
/// The outline of an outlook category's areas on a light ground: its colour darkened, so
/// that an area stays marked where its pale fill does not (in greyscale print).
[[nodiscard]] Rgb CategoryOutlineColour(Category category) noexcept;
/// The opacity of outlook fills: the base map and the marks under them stay visible.
constexpr double kCategoryFillOpacity = 0.6;
/// "Slight risk (SLGT)".
[[nodiscard]] std::string_view CategoryName(Category category) noexcept;

/// The classes of a GRID= figure's colour scale: each class holds the counts from its lower
/// bound up to the next class's lower bound (the last one has no upper end).
struct GridScale {
  std::vector<float> lowerBounds;  ///< ascending; the first is 1

  /// The class of a count, or -1 for an empty cell (a count below 1).
  [[nodiscard]] int ClassOf(float count) const noexcept;
  [[nodiscard]] Rgb ClassColour(int index) const noexcept;
  /// "5-9", "1000 or more": the counts of a class.
  [[nodiscard]] std::string ClassLabel(int index) const;
};

/// A scale of at most kGridClasses classes with bounds 1, 2, 5, 10, 20, 50 ... (or 1, 5, 10,
/// 50 ... or 1, 10, 100 ... when the counts reach too far for the finer steps) up to the
/// largest count.
[[nodiscard]] GridScale MakeGridScale(float largestCount);
constexpr std::size_t kGridClasses = 9;

/// A whole number with its thousands grouped by commas: 70012 gives "70,012".
[[nodiscard]] std::string GroupedNumber(float value);

/// Perceived lightness of a colour, 0 (black) to 1 (white).
[[nodiscard]] double Lightness(const Rgb& colour) noexcept;

}  // namespace sm::figure::detail
