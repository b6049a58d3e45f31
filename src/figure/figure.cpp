// SPDX-License-Identifier: MIT
// What the figure options ask for, and writing the figure of a run to its file.
#include "figure/figure.hpp"

#include <charconv>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <system_error>

#include "platform/diagnostics.hpp"
#include "platform/files.hpp"
#include "platform/options.hpp"
#include "platform/plugins.hpp"

namespace sm::figure {

namespace {

// A PNG is held whole in memory while it is drawn, 4 bytes a pixel: at most 512 MB.
constexpr std::int64_t kLargestPngPixels = std::int64_t{1} << 27;

bool EndsWithIgnoringCase(std::string_view name, std::string_view ending) noexcept {
  // Without this test the subtraction below would wrap for a name shorter than the ending.
  if (name.size() < ending.size()) return false;
  return platform::EqualIgnoringCase(name.substr(name.size() - ending.size()), ending);
}

// The whole text must be the number: "12px", " 12" and "+12" are refused, as is a value too large
// for int. A minus sign is read, so callers have to check the range themselves.
std::optional<int> WholeNumber(std::string_view text) {
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end || text.empty()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<Format> FormatOfName(std::string_view name) noexcept {
  if (EndsWithIgnoringCase(name, ".svg")) return Format::Svg;
  if (EndsWithIgnoringCase(name, ".pdf")) return Format::Pdf;
  if (EndsWithIgnoringCase(name, ".png")) return Format::Png;
  return std::nullopt;
}

Size DefaultSize(Format format) noexcept {
  return format == Format::Png ? Size{2560, 1920} : Size{792, 594};
}

std::optional<Size> ParseSize(std::string_view text, std::string& error) {
  // The first x splits the text, so "10x20x30" fails because "20x30" is no whole number. With no
  // x, both sides are left unset; otherwise x + 1 would wrap to 0 and the whole text would be read
  // as the height.
  const std::size_t x = text.find_first_of("xX");
  const std::optional<int> width = x == std::string_view::npos ? std::nullopt : WholeNumber(text.substr(0, x));
  const std::optional<int> height = x == std::string_view::npos ? std::nullopt : WholeNumber(text.substr(x + 1));
  if (!width || !height) {
    error = "give the size as WIDTHxHEIGHT in whole numbers, for example 2560x1920";
    return std::nullopt;
  }
  if (*width < 1 || *height < 1 || *width > kLargestSide || *height > kLargestSide) {
    error = "each side must be from 1 to " + std::to_string(kLargestSide);
    return std::nullopt;
  }
  return Size{*width, *height};
}

// The format is settled first because the default size and the pixel limit depend on it. The
// options are then checked in a fixed order and the first wrong one ends the work, so error names
// a single option.
std::optional<FigureOptions> MakeFigureOptions(std::string_view file, const FigureOptionTexts& texts, std::string& error) {
  const std::optional<std::string>& size = texts.size;
  const std::optional<std::string>& legend = texts.legend;
  FigureOptions options;
  const std::optional<Format> format = FormatOfName(file);
  if (!format) {
    error = "--figure " + std::string(file) + ": the name must end in .svg, .pdf or .png";
    return std::nullopt;
  }
  options.format = *format;
  options.size = DefaultSize(*format);
  if (size) {
    std::string reason;
    const std::optional<Size> parsed = ParseSize(*size, reason);
    if (!parsed) {
      error = "--figure-size " + *size + ": " + reason;
      return std::nullopt;
    }
    // Both sides can be in range and the picture still too large: 16384x8192 is exactly the limit
    // of 134217728 pixels and passes, 16384x8193 does not. SVG and PDF are bound only by the limit
    // on each side.
    if (*format == Format::Png &&
        static_cast<std::int64_t>(parsed->width) * parsed->height > kLargestPngPixels) {
      error = "--figure-size " + *size + ": a PNG figure may have at most " + std::to_string(kLargestPngPixels) +
              " pixels (use SVG or PDF for larger prints)";
      return std::nullopt;
    }
    options.size = *parsed;
  }
  if (legend) {
    if (platform::EqualIgnoringCase(*legend, "on")) {
      options.legend = true;
    } else if (platform::EqualIgnoringCase(*legend, "off")) {
      options.legend = false;
    } else if (platform::EqualIgnoringCase(*legend, "outside")) {
      // The legend itself stays on by its default; only its place changes.
      options.legendOutside = true;
    } else {
      error = "--figure-legend " + *legend + ": give on, outside or off";
      return std::nullopt;
    }
  }
  if (texts.theme) {
    const std::optional<Theme> theme = ThemeOfName(*texts.theme);
    if (!theme) {
      error = "--figure-theme " + *texts.theme + ": give light or dark";
      return std::nullopt;
    }
    options.theme = *theme;
  }
  if (texts.palette) {
    const std::optional<Palette> palette = PaletteOfName(*texts.palette);
    if (!palette) {
      error = "--figure-palette " + *texts.palette + ": give inferno, viridis or greys";
      return std::nullopt;
    }
    options.palette = *palette;
  }
  return options;
}

std::string OptionOfTheSameFile(const std::string& figure,
                                const std::vector<std::pair<std::string, std::string>>& others) {
  namespace fs = std::filesystem;
  // Files are replaced by renaming a finished file onto their name: two paths write the same
  // file when they name the same entry of the same directory (a link is replaced, not followed).
  auto entry = [](const std::string& path) -> std::optional<fs::path> {
    std::error_code ec;
    // Made absolute first, so that a bare file name also has a parent directory to resolve.
    const fs::path absolute = fs::absolute(path, ec).lexically_normal();
    if (ec || !absolute.has_filename()) return std::nullopt;
    // Only the directory has its links resolved; the last name is joined on unresolved, as the
    // rename replaces that entry itself. The weak form also accepts a directory that does not
    // exist yet.
    const fs::path directory = fs::weakly_canonical(absolute.parent_path(), ec);
    if (ec) return std::nullopt;
    return directory / absolute.filename();
  };
  const std::optional<fs::path> mine = entry(figure);
  if (!mine) return {};
  for (const auto& [option, path] : others) {
    // A path that cannot be resolved gives nullopt, which never equals mine, so it is passed over.
    // The first match in the order of others is returned.
    if (entry(path) == mine) return option;
  }
  return {};
}

bool RenderFigure(const Marks& marks, const FigureOptions& options, std::string& bytes, std::string& error) {
  bytes.clear();
  void* entry = platform::PlatformLibraryFunction(kFigureLibrary, kRenderFigureSymbol, error);
  if (entry == nullptr) return false;
  // The cast is unchecked: the library's function must have exactly the type RenderFigureFunction.
  // Marks, options and strings are passed as C++ objects, so both sides must be built with the
  // same definitions of them.
  return reinterpret_cast<RenderFigureFunction>(entry)(&marks, &options, &bytes, &error);
}

// The diagnostics are used here, so they must outlive the writer.
FigureWriter::~FigureWriter() {
  if (!m_finished) m_diag.Skip(m_path, "figure not written: the run ended before it drew its map");
}

void FigureWriter::Finish(const platform::Screen& screen) {
  Recorder::Finish(screen);
  // Set before the drawing is tried, so that a figure that fails below is reported once, with its
  // own reason, and not again by the destructor.
  m_finished = true;
  // A note about the base map does not stop the figure; it is reported and the drawing goes on.
  if (!Recorded().baseMapNote.empty()) m_diag.Skip(std::string(kBaseLayersFile), Recorded().baseMapNote);
  std::string bytes, error;
  // The run's line and the program's version are filled into a copy, leaving m_options as it was
  // given.
  FigureOptions options = m_options;
  options.subject = Recorded().run.commandLine;
  options.creator = platform::VersionText("stormap");
  // The file is touched only after the whole figure is in bytes, so a failed drawing leaves an
  // existing file at m_path as it was.
  if (!RenderFigure(Recorded(), options, bytes, error)) {
    m_diag.OutputFailed(m_path, "figure not written: " + error);
    return;
  }
  // The path of --figure is the user's, used as given (no case-blind lookup).
  if (!platform::ReplaceFileContents(m_path, bytes, error, platform::NameLookup::Exact)) {
    m_diag.OutputFailed(m_path, "figure not written: " + error);
    return;
  }
  m_diag.Note("figure written to " + m_path);
}

}  // namespace sm::figure
