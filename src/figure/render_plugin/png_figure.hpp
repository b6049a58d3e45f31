// SPDX-License-Identifier: MIT
// A PNG figure: its rows drawn in bands side by side on the run's threads, then encoded.
#pragma once

#include <cairo.h>

#include <mutex>
#include <string>

#include "figure/figure.hpp"

namespace sm::figure::png {

/// Paints every layer of a figure onto cr, whose matrix maps the figure's pixels (moved for a
/// band of rows); fontLock is the band's held lock of the drawing library's fonts, to be let
/// go around the marks that use none.
using PaintFunction = void (*)(cairo_t* cr, const Marks& marks, const FigureOptions& options,
                               std::unique_lock<std::mutex>* fontLock);

/// The PNG of the figure into bytes (the whole file): its rows drawn by paint in bands (as
/// many as options.bands says, or as the height and options.runner's threads allow), side by
/// side on options.runner, each band with margin rows of its own that the drawing library may
/// cut, then written with the resolution dotsPerInch (0: none written). Every choice of bands
/// gives the same picture. False with error set when the drawing or the encoding failed.
[[nodiscard]] bool RenderPng(const Marks& marks, const FigureOptions& options, PaintFunction paint,
                             double marginScreenPixels, double dotsPerInch, std::string& bytes, std::string& error);

}  // namespace sm::figure::png
