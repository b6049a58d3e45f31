// SPDX-License-Identifier: MIT
// The hatching of the probabilistic outlooks' significant areas and intensity groups, drawn
// by every figure that shows them (stormap's figures in both themes, stormap-verify's maps).
#pragma once

#include <cairo.h>

#include <cmath>

#include "figure/theme.hpp"

namespace sm::figure::drawing {

/// Strokes the lines of a hatch pattern (HatchOf) over the box left..right, top..bottom (user
/// units), in the source as it stands: the caller clips to the area first. spacing is the
/// distance across the lines and width their width, both before the pattern's own factors.
/// The lines lie on a grid of the plane through its origin, so that areas hatched apart meet
/// as one hatching.
inline void StrokeHatch(cairo_t* cr, double left, double top, double right, double bottom, double spacing, double width,
                        const HatchPattern& pattern) {
  const double across = spacing * pattern.spacing;
  if (!(across > 0) || !(right > left) || !(bottom > top)) return;
  // Lines at 45 degrees: a step of `across` between them is across x sqrt(2) along x. A rising
  // line is x + y = c, a falling one x - y = c.
  const double step = across * std::sqrt(2.0);
  cairo_save(cr);
  cairo_new_path(cr);
  if (pattern.rising) {
    for (double c = std::floor((left + top) / step) * step; c <= right + bottom + step; c += step) {
      cairo_move_to(cr, c - top, top);
      cairo_line_to(cr, c - bottom, bottom);
    }
  }
  if (pattern.falling) {
    for (double c = std::floor((left - bottom) / step) * step; c <= right - top + step; c += step) {
      cairo_move_to(cr, c + top, top);
      cairo_line_to(cr, c + bottom, bottom);
    }
  }
  cairo_set_line_width(cr, width * pattern.width);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  cairo_stroke(cr);
  cairo_restore(cr);
}

}  // namespace sm::figure::drawing
