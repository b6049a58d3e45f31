// SPDX-License-Identifier: MIT
// The map of a run as a figure: vector SVG or PDF, or a PNG of any size, with a legend.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "figure/marks.hpp"
#include "figure/theme.hpp"
#include "platform/task_runner.hpp"

namespace sm::platform {
class Diagnostics;
}

namespace sm::figure {

enum class Format : std::uint8_t { Svg, Pdf, Png };

/// The size of a figure: pixels for PNG, points (72 an inch) for SVG and PDF.
struct Size {
  int width = 0;
  int height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

/// The largest side a figure may have, pixels or points: 32768 pixels is what the image
/// surface can hold, and more points than that are no page any viewer shows.
constexpr int kLargestSide = 32767;

/// How a figure is drawn.
struct FigureOptions {
  Format format = Format::Png;
  Size size;
  bool legend = true;
  /// PNG: how many bands of rows are drawn; 0 lets the drawing choose (by the figure's height
  /// and the threads of the runner). Every choice gives the same picture.
  int bands = 0;
  Theme theme = Theme::Light;
  Palette palette = Palette::Inferno;
  bool legendOutside = false;  ///< the legend beside the map frame instead of inside it
  /// What the figure's files say of themselves (PDF metadata, the SVG's title): the run's
  /// line and the program's version.
  std::string subject;
  std::string creator;
  /// The threads the bands are drawn on, side by side: the run's pool. Without one (the
  /// default) every band is drawn on the caller.
  platform::TaskRunner runner;
};

/// A PNG figure's resolution in the light theme, where sizes are in points: 300 dots an
/// inch, as journals ask of pictures; written into the file.
constexpr double kPngDotsPerInch = 300;

/// The format a file name asks for by its ending (.svg, .pdf, .png in any letter case), or
/// nullopt for any other name.
[[nodiscard]] std::optional<Format> FormatOfName(std::string_view name) noexcept;

/// The size of a figure when none is given: the screen's 4:3 shape, large enough for print:
/// 2560 x 1920 pixels, or 792 x 594 points (11 x 8.25 inches).
[[nodiscard]] Size DefaultSize(Format format) noexcept;

/// Reads "WxH" (or "WXH"): two whole numbers from 1 to kLargestSide. Returns nullopt and
/// sets error to a one-line reason otherwise.
[[nodiscard]] std::optional<Size> ParseSize(std::string_view text, std::string& error);

/// The texts of the options beside --figure FILE, each empty when not given.
struct FigureOptionTexts {
  std::optional<std::string> size;     ///< --figure-size WxH
  std::optional<std::string> legend;   ///< --figure-legend on|outside|off
  std::optional<std::string> theme;    ///< --figure-theme light|dark
  std::optional<std::string> palette;  ///< --figure-palette inferno|viridis|greys
};

/// What --figure FILE and the options beside it ask for, checked: the format from FILE's
/// ending, the size (or the default), the legend, the theme and the palette. Returns nullopt
/// and sets error to a one-line reason naming the option when one is wrong.
[[nodiscard]] std::optional<FigureOptions> MakeFigureOptions(std::string_view file, const FigureOptionTexts& texts,
                                                             std::string& error);

/// Of the other files a run writes (pairs of an option and its path), the option whose file
/// is the figure's own, or empty when there is none: a figure written over the screen's
/// picture or the print-out would put one of them in place of the other. Paths are the same
/// when they name one entry of one directory (by . and .., or a directory's link).
[[nodiscard]] std::string OptionOfTheSameFile(const std::string& figure,
                                              const std::vector<std::pair<std::string, std::string>>& others);

/// Draws the marks of a run as a figure into bytes (the whole file). The screen's 640 x 480
/// pixels fill the figure at one scale that keeps their shape, centred; a screen position p
/// (pixel centres at whole numbers) lands at (p + 0.5) x scale. The drawing is done by the
/// figure library (kFigureLibrary), loaded on first use. Returns false and sets error when
/// that library cannot be loaded or fails. Uses no state beyond its arguments, so figures may
/// be drawn side by side.
[[nodiscard]] bool RenderFigure(const Marks& marks, const FigureOptions& options, std::string& bytes, std::string& error);

/// The figure library and its entry, of type RenderFigureFunction.
inline constexpr const char* kFigureLibrary = "stormap-figure";
inline constexpr const char* kRenderFigureSymbol = "sm_figure_render";
using RenderFigureFunction = bool (*)(const Marks* marks, const FigureOptions* options, std::string* bytes,
                                      std::string* error);

/// Records a run and, when it has drawn everything, writes its figure to a file (replacing
/// the file only once complete). A figure that cannot be made is reported through the
/// diagnostics and the run goes on; a run that ends before it has drawn its map (an unknown
/// station, the usage text) is told to have written no figure when the writer goes.
class FigureWriter final : public Recorder {
 public:
  FigureWriter(std::string path, FigureOptions options, platform::Diagnostics& diag)
      : Recorder(options.theme == Theme::Light), m_path(std::move(path)), m_options(std::move(options)), m_diag(diag) {}
  ~FigureWriter() override;
  FigureWriter(const FigureWriter&) = delete;
  FigureWriter& operator=(const FigureWriter&) = delete;

  void Finish(const platform::Screen& screen) override;

 private:
  std::string m_path;
  FigureOptions m_options;
  platform::Diagnostics& m_diag;
  bool m_finished = false;
};

}  // namespace sm::figure
