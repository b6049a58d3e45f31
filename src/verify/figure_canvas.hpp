// SPDX-License-Identifier: MIT
// A figure's drawing surface (cairo): PNG, SVG or PDF, drawn in points whatever the format, in
// the light theme of the figures.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "figure/theme.hpp"
#include "verify/outputs.hpp"

namespace sm::verify {

/// A colour with components from 0 to 1.
struct Colour {
  double red = 0;
  double green = 0;
  double blue = 0;
};
/// The colour of a hex triple (0xRRGGBB).
[[nodiscard]] constexpr Colour Hex(std::uint32_t rgb) noexcept {
  return {((rgb >> 16) & 0xff) / 255.0, ((rgb >> 8) & 0xff) / 255.0, (rgb & 0xff) / 255.0};
}
/// A colour of the figures' theme.
[[nodiscard]] constexpr Colour Of(const figure::Rgb& rgb) noexcept { return {rgb.red, rgb.green, rgb.blue}; }

/// The colours and type of every figure of the program: the light theme of the figures.
namespace style {
[[nodiscard]] inline const figure::ThemeStyle& Light() noexcept { return figure::StyleOf(figure::Theme::Light); }
inline const Colour kInk = Of(Light().text);                   ///< text
inline const Colour kMutedInk = Of(Light().mutedText);         ///< captions, notes
inline const Colour kBorder = Of(Light().stateLine);           ///< state borders
inline const Colour kFrame = Of(Light().graticule);            ///< grid lines of diagrams
inline const Colour kPaper = Of(Light().page);
}  // namespace style

/// How text is placed against its point.
enum class Align { Left, Centre, Right };

class FigureCanvas {
 public:
  /// A figure of width x height points. PNG pixels are pixelsPerPoint to the point.
  FigureCanvas(const std::filesystem::path& path, Format format, double width, double height, std::string shownName,
               double pixelsPerPoint = 2.5);
  ~FigureCanvas();
  FigureCanvas(const FigureCanvas&) = delete;
  FigureCanvas& operator=(const FigureCanvas&) = delete;

  [[nodiscard]] cairo_t* Cairo() noexcept { return m_cr; }
  [[nodiscard]] double Width() const noexcept { return m_width; }
  [[nodiscard]] double Height() const noexcept { return m_height; }
  /// Device pixels to the point: what a raster drawn into the figure should be sampled at.
  [[nodiscard]] double RasterScale() const noexcept { return m_rasterScale; }

  void SetColour(const Colour& colour, double alpha = 1.0) noexcept;
  /// Text with its baseline at y.
  void Text(double x, double y, std::string_view text, double size, Align align = Align::Left, bool bold = false,
            const Colour& colour = style::kInk);
  /// The width of a text.
  [[nodiscard]] double TextWidth(std::string_view text, double size, bool bold = false);

  /// Writes the figure; throws VerifyError naming the file on failure.
  void Finish();

 private:
  void SelectFont(double size, bool bold);
  std::filesystem::path m_path;
  Format m_format;
  double m_width, m_height, m_rasterScale;
  std::string m_shownName;
  cairo_surface_t* m_surface = nullptr;
  cairo_t* m_cr = nullptr;
  bool m_finished = false;
};

}  // namespace sm::verify
