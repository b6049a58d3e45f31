// SPDX-License-Identifier: MIT
// The light theme's painting: a figure for print, laid out in points around the map's frame.
#pragma once

#include <cairo.h>

#include <mutex>

#include "figure/figure.hpp"
#include "figure/render_plugin/drawing.hpp"
#include "figure/render_plugin/svg_text.hpp"

namespace sm::figure::light {

using drawing::Layer;

/// Paints the layers of mask of a light figure onto cr (whose matrix maps the figure's device
/// units, pixels or points, possibly moved for a band of rows). fontLock: the held lock of a
/// band drawn beside others, let go around the marks that use no font; null for one drawing.
/// texts: where given (an SVG), the lines of text are added there instead of being drawn.
void Paint(cairo_t* cr, const Marks& marks, const FigureOptions& options, unsigned mask,
           std::unique_lock<std::mutex>* fontLock, svg::TextLines* texts = nullptr);

}  // namespace sm::figure::light
