// SPDX-License-Identifier: MIT
// The pages of the PDF print-out, drawn with cairo. Built as a library of its own, loaded
// only when a run prints to a PDF.
#include <cairo-pdf.h>
#include <cairo.h>

#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "platform/pdf_canvas.hpp"

namespace sm::platform {

namespace {

// Called from inside cairo, which no exception may pass through: memory that runs out is
// cairo's own failure to write.
cairo_status_t AppendToString(void* closure, const unsigned char* data, unsigned int length) noexcept {
  try {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  } catch (const std::bad_alloc&) {
    return CAIRO_STATUS_NO_MEMORY;
  }
  return CAIRO_STATUS_SUCCESS;
}

// Documents being made: cairo's font caches are given back when the last one is done, so
// that nothing of the fonts stays allocated after printing.
int g_openDocuments = 0;

class CairoCanvas final : public PdfCanvas {
 public:
  CairoCanvas(const char* title, std::string* bytes, const PdfCanvasLayout& layout) {
    ++g_openDocuments;
    m_surface = cairo_pdf_surface_create_for_stream(AppendToString, bytes, layout.pageWidth, layout.pageHeight);
    cairo_pdf_surface_set_metadata(m_surface, CAIRO_PDF_METADATA_TITLE, title);
    m_cr = cairo_create(m_surface);
    cairo_select_font_face(m_cr, "monospace", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(m_cr, layout.fontSize);
    cairo_text_extents_t text{};
    cairo_text_extents(m_cr, "M", &text);
    // A proportional fallback font must still fit the columns on the page.
    m_advance = text.x_advance > 0 ? text.x_advance : layout.fontSize * 0.6;
    const double usable = layout.pageWidth - 2 * layout.margin;
    // With 612 points of page and margins of 36, 540 are usable. 80 columns of 6 points take 480
    // and fit; at 8.5 they would take 680, so a 10 point font shrinks to about 7.9 and the advance
    // becomes 6.75.
    if (m_advance * layout.columns > usable) {
      cairo_set_font_size(m_cr, layout.fontSize * usable / (m_advance * layout.columns));
      m_advance = usable / layout.columns;
    }
    cairo_font_extents_t font{};
    // Measured after any shrinking, so that the ascent belongs to the size really used.
    cairo_font_extents(m_cr, &font);
    m_ascent = font.ascent;
  }

  ~CairoCanvas() override {
    // The cairo objects must be gone before the static data is reset. After Finish this call does
    // nothing.
    Release();
    if (--g_openDocuments == 0) cairo_debug_reset_static_data();
  }

  CairoCanvas(const CairoCanvas&) = delete;
  CairoCanvas& operator=(const CairoCanvas&) = delete;

  [[nodiscard]] double Advance() const override { return m_advance; }
  [[nodiscard]] double Ascent() const override { return m_ascent; }

  void Character(double x, double baseline, const char* utf8) override {
    cairo_set_source_rgb(m_cr, 0, 0, 0);
    cairo_move_to(m_cr, x, baseline);
    cairo_show_text(m_cr, utf8);
  }

  void Picture(const std::uint8_t* rgb, int width, int height, double x, double y, double scale) override {
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_surface_flush(image);
    unsigned char* data = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    if (data != nullptr) {
      for (int row = 0; row < height; ++row) {
        // Rows are found by cairo's stride, which may be longer than the pixels of a row.
        auto* out = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(row) * stride);
        for (int col = 0; col < width; ++col) {
          const std::uint8_t* p = &rgb[(static_cast<std::size_t>(row) * static_cast<std::size_t>(width) +
                                        static_cast<std::size_t>(col)) *
                                       3];
          // RGB24 keeps a pixel in one native 32-bit word with red in bits 16 to 23: 255, 0, 128
          // becomes 0x00FF0080.
          out[col] = (static_cast<std::uint32_t>(p[0]) << 16) | (static_cast<std::uint32_t>(p[1]) << 8) | p[2];
        }
      }
    }
    // Cairo must be told that the pixels were changed behind its back before it uses the image
    // again.
    cairo_surface_mark_dirty(image);
    // The shift, scale and source set below would otherwise carry over to the characters drawn
    // later.
    cairo_save(m_cr);
    cairo_translate(m_cr, x, y);
    cairo_scale(m_cr, scale, scale);
    cairo_set_source_surface(m_cr, image, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(m_cr), CAIRO_FILTER_NEAREST);  // pixels stay sharp
    cairo_rectangle(m_cr, 0, 0, width, height);
    cairo_fill(m_cr);
    cairo_restore(m_cr);
    cairo_surface_destroy(image);
  }

  void ShowPage() override { cairo_show_page(m_cr); }

  bool Finish(std::string& error) override {
    cairo_surface_finish(m_surface);
    // Read before Release, which drops the surface; an earlier error sticks to the surface and
    // shows up here as well.
    const cairo_status_t status = cairo_surface_status(m_surface);
    Release();
    if (status != CAIRO_STATUS_SUCCESS) {
      error = cairo_status_to_string(status);
      return false;
    }
    return true;
  }

 private:
  void Release() {
    if (m_cr != nullptr) cairo_destroy(m_cr);
    if (m_surface != nullptr) cairo_surface_destroy(m_surface);
    // Cleared so that the destructor can call this again after Finish.
    m_cr = nullptr;
    m_surface = nullptr;
  }

  cairo_surface_t* m_surface = nullptr;
  cairo_t* m_cr = nullptr;
  double m_advance = 0;
  double m_ascent = 0;
};

}  // namespace

}  // namespace sm::platform

/// The library's one entry (MakePdfCanvasFunction).
extern "C" [[gnu::visibility("default")]] sm::platform::PdfCanvas* sm_platform_make_pdf_canvas(
    const char* title, std::string* bytes, const sm::platform::PdfCanvasLayout* layout) {
  // The caller owns the canvas and must delete it. The layout is read during this call alone,
  // while bytes stays in use.
  return new sm::platform::CairoCanvas(title, bytes, *layout);
}
