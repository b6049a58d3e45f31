// SPDX-License-Identifier: MIT
// Text of a figure as an SVG keeps it: lines of text written as text elements, with their
// family, size, weight and colours, so that an editor finds, restyles and rewrites them.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <string>
#include <vector>

#include "figure/theme.hpp"

namespace sm::figure::svg {

/// Which point of a line lies at its x: its start, its middle or its end.
enum class Anchor : std::uint8_t { Start, Middle, End };

/// A run of one colour within a line.
struct TextSpan {
  std::string text;  ///< UTF-8
  Rgb colour;
  double opacity = 1;
};

/// One line of text as a painter would draw it.
struct TextLine {
  double x = 0, y = 0;  ///< the anchor on the baseline
  Anchor anchor = Anchor::Start;
  std::string family;
  bool bold = false;
  double size = 0;  ///< the font's size, in the same units as x and y
  std::vector<TextSpan> spans;
  /// Room added after each character (text of a fixed pitch set in wider cells).
  double letterSpacing = 0;
};

using TextLines = std::vector<TextLine>;

/// Adds line, given in the user units of cr (its position, size and spacing), to lines in the
/// units of cr's surface, that is the document's.
void RecordText(cairo_t* cr, TextLines& lines, TextLine line);

/// The lines as SVG text elements, one a line, in their order; a line of several colours
/// holds one tspan a colour after the first.
[[nodiscard]] std::string TextElements(const TextLines& lines);

/// Text for an SVG element's content or attribute: the markup characters escaped.
[[nodiscard]] std::string XmlText(std::string_view text);

}  // namespace sm::figure::svg
