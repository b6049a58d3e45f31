// SPDX-License-Identifier: MIT
// Figures through cairo's image, SVG and PDF surfaces.
#include "verify/figure_canvas.hpp"

#include <cairo-pdf.h>
#include <cairo-svg.h>

#include <cmath>
#include <string>

#include "verify/installation.hpp"

namespace sm::verify {

namespace {
// Vector figures hold their rasters (the fields) at this many pixels to the point.
constexpr double kVectorRasterScale = 3.0;
}  // namespace

// The status check comes before any drawing, because cairo hands back a surface in an error state
// rather than a null pointer. Both throws leave the constructor early, and a destructor does not
// run for an object that was never completed.
FigureCanvas::FigureCanvas(const std::filesystem::path& path, Format format, double width, double height,
                           std::string shownName, double pixelsPerPoint)
    : m_path(path), m_format(format), m_width(width), m_height(height), m_rasterScale(kVectorRasterScale),
      m_shownName(std::move(shownName)) {
  switch (format) {
    case Format::Png:
      m_rasterScale = pixelsPerPoint;
      // The image is sized in whole pixels, so the product is rounded: 792 x 612 points at 2.5
      // pixels to the point give 1980 x 1530.
      m_surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(std::lround(width * pixelsPerPoint)),
                                             static_cast<int>(std::lround(height * pixelsPerPoint)));
      break;
    case Format::Svg:
      m_surface = cairo_svg_surface_create(path.c_str(), width, height);
      break;
    case Format::Pdf:
      m_surface = cairo_pdf_surface_create(path.c_str(), width, height);
      break;
    default:
      throw VerifyError(m_shownName + ": " + std::string(FormatName(format)) + " is no figure format");
  }
  if (cairo_surface_status(m_surface) != CAIRO_STATUS_SUCCESS) {
    const std::string why = cairo_status_to_string(cairo_surface_status(m_surface));
    // Released by hand, since the throw below keeps the destructor from running.
    cairo_surface_destroy(m_surface);
    throw VerifyError(m_shownName + ": cannot be written: " + why);
  }
  m_cr = cairo_create(m_surface);
  // Only the image surface counts in pixels; the SVG and PDF surfaces already take points as their
  // unit.
  if (format == Format::Png) cairo_scale(m_cr, pixelsPerPoint, pixelsPerPoint);
  SetColour(style::kPaper);
  cairo_paint(m_cr);
}

FigureCanvas::~FigureCanvas() {
  if (m_cr != nullptr) cairo_destroy(m_cr);
  if (m_surface != nullptr) cairo_surface_destroy(m_surface);
}

void FigureCanvas::SetColour(const Colour& colour, double alpha) noexcept {
  cairo_set_source_rgba(m_cr, colour.red, colour.green, colour.blue, alpha);
}

void FigureCanvas::SelectFont(double size, bool bold) {
  const std::string family(style::Light().sansFamily);
  cairo_select_font_face(m_cr, family.c_str(), CAIRO_FONT_SLANT_NORMAL, bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(m_cr, size);
}

void FigureCanvas::Text(double x, double y, std::string_view text, double size, Align align, bool bold,
                        const Colour& colour) {
  // cairo wants a null-terminated string, which a string_view does not promise.
  const std::string owned(text);
  SelectFont(size, bold);
  cairo_text_extents_t extents;
  cairo_text_extents(m_cr, owned.c_str(), &extents);
  // The advance, not the inked width, sets the shift. With an advance of 40 and x at 100, centred
  // text starts at 80 and right-aligned text at 60.
  const double shift = align == Align::Left ? 0 : align == Align::Centre ? extents.x_advance / 2 : extents.x_advance;
  SetColour(colour);
  cairo_move_to(m_cr, x - shift, y);
  cairo_show_text(m_cr, owned.c_str());
  // cairo_show_text leaves a current point behind the last glyph; a following cairo_arc would draw
  // a line from there.
  cairo_new_path(m_cr);
}

double FigureCanvas::TextWidth(std::string_view text, double size, bool bold) {
  const std::string owned(text);
  SelectFont(size, bold);
  cairo_text_extents_t extents;
  cairo_text_extents(m_cr, owned.c_str(), &extents);
  return extents.x_advance;
}

// A PNG reaches the disk only here, and failures are reported only here, as the destructor just
// releases. The flag is set first, so a second call does nothing even after a throw. Afterwards
// m_cr is null and the canvas can't be drawn on.
void FigureCanvas::Finish() {
  if (m_finished) return;
  m_finished = true;
  cairo_status_t status = cairo_status(m_cr);
  cairo_destroy(m_cr);
  m_cr = nullptr;
  if (status == CAIRO_STATUS_SUCCESS && m_format == Format::Png) status = cairo_surface_write_to_png(m_surface, m_path.c_str());
  // Finishing writes out the rest of an SVG or PDF, so the surface's status is read after it and
  // before the surface is destroyed. The PNG has to be written earlier, as a finished surface
  // gives up its pixels.
  cairo_surface_finish(m_surface);
  if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(m_surface);
  cairo_surface_destroy(m_surface);
  m_surface = nullptr;
  if (status != CAIRO_STATUS_SUCCESS) throw VerifyError(m_shownName + ": cannot be written: " + cairo_status_to_string(status));
}

}  // namespace sm::verify
