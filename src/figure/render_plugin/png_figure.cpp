// SPDX-License-Identifier: MIT
// A PNG figure: its rows drawn in bands side by side on the run's threads, then encoded.
#include "figure/render_plugin/png_figure.hpp"

#include <png.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "figure/render_plugin/drawing.hpp"
#include "platform/screen.hpp"
#include "platform/task_runner.hpp"

namespace sm::figure::png {

namespace {

constexpr double kScreenWidth = platform::Screen::kWidth;
constexpr double kScreenHeight = platform::Screen::kHeight;
// A PNG is drawn in bands of rows side by side: at most this many, of at least this many rows.
constexpr int kMostBands = 4;
constexpr int kLeastBandRows = 256;
// The rows a band draws beyond its own and the widest mark's reach: some device pixels more.
constexpr int kBandMarginPixels = 16;

bool EncodePng(const std::vector<const unsigned char*>& rows, int width, double dotsPerInch, std::string& bytes,
               std::string& error);

/// The rows first to last - 1 of a PNG figure, drawn as a picture of their own with margin
/// rows more above and below: the drawing library cuts what it strokes to the picture, which
/// moves pixels next to its edges, so a band keeps only rows away from them.
struct Band {
  int first = 0, last = 0, top = 0;  ///< the band's rows, and the picture's first row
  int stride = 0;
  std::vector<unsigned char> pixels;
  cairo_status_t status = CAIRO_STATUS_SUCCESS;

  [[nodiscard]] const unsigned char* Row(int y) const {
    return pixels.data() + static_cast<std::ptrdiff_t>(y - top) * stride;
  }

  void Paint(const Marks& marks, const FigureOptions& options, PaintFunction paint, double marginScreenPixels) {
    const int width = options.size.width;
    const double scale = std::min(width / kScreenWidth, options.size.height / kScreenHeight);
    const int margin = static_cast<int>(std::ceil(marginScreenPixels * scale)) + kBandMarginPixels;
    const int bottom = std::min(options.size.height, last + margin);
    top = std::max(0, first - margin);
    stride = cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, width);
    try {
      pixels.resize(static_cast<std::size_t>(stride) * static_cast<std::size_t>(bottom - top));
    } catch (const std::bad_alloc&) {
      status = CAIRO_STATUS_NO_MEMORY;
      return;
    }
    cairo_surface_t* surface =
        cairo_image_surface_create_for_data(pixels.data(), CAIRO_FORMAT_RGB24, width, bottom - top, stride);
    std::unique_lock<std::mutex> fontLock(drawing::FontLock());
    cairo_t* cr = cairo_create(surface);
    cairo_translate(cr, 0, -top);
    paint(cr, marks, options, &fontLock);
    status = cairo_status(cr);
    cairo_destroy(cr);
    fontLock.unlock();
    cairo_surface_flush(surface);
    if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
  }
};

}  // namespace

bool RenderPng(const Marks& marks, const FigureOptions& options, PaintFunction paint, double marginScreenPixels,
               double dotsPerInch, std::string& bytes, std::string& error) {
  const int height = options.size.height;
  const int count = options.bands > 0
                        ? std::min(options.bands, height)
                        : std::clamp(height / kLeastBandRows, 1, std::min(kMostBands, std::max(1, options.runner.threads)));
  std::vector<Band> bands(static_cast<std::size_t>(count));
  for (int k = 0; k < count; ++k) {
    bands[static_cast<std::size_t>(k)].first = height * k / count;
    bands[static_cast<std::size_t>(k)].last = height * (k + 1) / count;
  }
  // Side by side on the run's threads.
  platform::RunParts(options.runner, bands.size(), [&](std::size_t k) noexcept {
    try {
      bands[k].Paint(marks, options, paint, marginScreenPixels);
    } catch (const std::bad_alloc&) {
      bands[k].status = CAIRO_STATUS_NO_MEMORY;
    }
  });
  std::vector<const unsigned char*> rows;
  rows.reserve(static_cast<std::size_t>(height));
  for (const Band& band : bands) {
    if (band.status != CAIRO_STATUS_SUCCESS) {
      error = band.status == CAIRO_STATUS_NO_MEMORY ? "no memory for the picture" : cairo_status_to_string(band.status);
      return false;
    }
    for (int y = band.first; y < band.last; ++y) rows.push_back(band.Row(y));
  }
  return EncodePng(rows, options.size.width, dotsPerInch, bytes, error);
}

namespace {

/// Where libpng writes a PNG: appended to bytes; a failure is kept in message.
struct PngSink {
  std::string* bytes = nullptr;
  std::array<char, 160> message{};
};

void AppendPng(png_structp png, png_bytep data, png_size_t length) {
  auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
  try {
    sink->bytes->append(reinterpret_cast<const char*>(data), length);
  } catch (const std::bad_alloc&) {
    png_error(png, "no memory for the PNG");
  }
}

void FlushPng(png_structp png) { (void)png; }

[[noreturn]] void PngFailed(png_structp png, png_const_charp message) {
  auto* sink = static_cast<PngSink*>(png_get_error_ptr(png));
  std::snprintf(sink->message.data(), sink->message.size(), "%s", message != nullptr ? message : "libpng failed");
  png_longjmp(png, 1);
}

/// The image as an RGB PNG, row by row straight from the drawing's pixels (0xXXRRGGBB words,
/// whose fourth byte libpng leaves out), without a copy. Maps of marks on a black ground
/// compress best, and many times faster, without row filters at a low compression level.
bool EncodePng(const std::vector<const unsigned char*>& rows, int width, double dotsPerInch, std::string& bytes,
               std::string& error) {
  const int height = static_cast<int>(rows.size());
  PngSink sink;
  sink.bytes = &bytes;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, PngFailed, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  if (png == nullptr || info == nullptr) {
    png_destroy_write_struct(&png, &info);
    error = "no memory for the PNG";
    return false;
  }
  // Only plain values live in this frame from here on: libpng's errors return by longjmp.
  if (setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_write_struct(&png, &info);
    bytes.clear();
    error = sink.message.data();
    return false;
  }
  png_set_write_fn(png, &sink, AppendPng, FlushPng);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
  if (dotsPerInch > 0) {
    // The resolution its sizes in points were drawn at, as a print layout reads it.
    constexpr double kInchesPerMetre = 39.37007874;
    const auto perMetre = static_cast<png_uint_32>(std::lround(dotsPerInch * kInchesPerMetre));
    png_set_pHYs(png, info, perMetre, perMetre, PNG_RESOLUTION_METER);
  }
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_compression_level(png, 3);
  png_write_info(png, info);
  if constexpr (std::endian::native == std::endian::little) {
    png_set_bgr(png);
    png_set_filler(png, 0, PNG_FILLER_AFTER);
  } else {
    png_set_filler(png, 0, PNG_FILLER_BEFORE);
  }
  for (const unsigned char* row : rows) png_write_row(png, row);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

}  // namespace sm::figure::png
