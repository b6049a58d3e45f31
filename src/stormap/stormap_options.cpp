// SPDX-License-Identifier: MIT
// The plotter's own "--" options.
#include "stormap/stormap_options.hpp"

#include <vector>

namespace sm::stormap {

namespace {

// Each name is spelled once here and used by both the option list and the reader, so the two
// cannot drift apart.
constexpr const char* kUtc = "--utc";
constexpr const char* kExport = "--export";
constexpr const char* kFigure = "--figure";
constexpr const char* kFigureSize = "--figure-size";
constexpr const char* kFigureLegend = "--figure-legend";
constexpr const char* kFigureTheme = "--figure-theme";
constexpr const char* kFigurePalette = "--figure-palette";
constexpr const char* kProbabilities = "--probabilities";

}  // namespace

std::span<const platform::ExtraOption> StormapOptionList() {
  // The returned span only views this vector. Being static, it is built at the first call and
  // stays in place afterwards, so callers may keep the span; a plain local would leave it
  // dangling.
  static const std::vector<platform::ExtraOption> kOptions = {
      {kUtc, "",
       "The two date/time groups of the command line are UTC: they are turned into CST (UTC - 6 hours) before the run"},
      {kExport, "FILE",
       "At the end of the run, write what it selected for GIS; the format follows the name: .gpkg, .geojson, .csv, "
       ".kml or .shp",
       true},
      {kFigure, "FILE",
       "Also write the map as a figure: FILE.svg or FILE.pdf (vector graphics) or FILE.png, with a legend", true},
      {kFigureSize, "WxH",
       "Size of the figure: pixels for PNG (default 2560x1920), points for SVG and PDF (default 792x594, 11 x 8.25 "
       "inches)"},
      {kFigureLegend, "on|outside|off",
       "on (the default): the legend inside the map's frame where it covers the fewest marks; outside: beside the "
       "map; off: none"},
      {kFigureTheme, "light|dark",
       "light (the default): pale land, blue water and the neighbouring countries, sizes in points; dark: the "
       "screen's look drawn large"},
      {kFigurePalette, "inferno|viridis|greys",
       "the ordered colours of ratings, sizes and counts: inferno (the default), viridis, or greys for print without "
       "colour"},
      {kProbabilities, "tornado|hail|wind|severe",
       "The figure shows the probabilistic outlook of this hazard of the line's OTLK= time in place of its categories, "
       "the significant (SIGN) and intensity (CIG1-CIG3) areas hatched, and the export adds it as the layer "
       "outlook_probabilities"},
  };
  return kOptions;
}

// Looks up each name of the list among the options given and carries the results over without
// judging them: a size or theme is not checked against the forms in the help here. A new option
// needs its constant, its list entry, its field and a line here, or its value never reaches
// StormapOptions.
StormapOptions ReadStormapOptions(const platform::PlatformOptions& options) {
  StormapOptions s;
  // Only presence matters for this switch, so the lookup is reduced to a bool.
  s.utc = platform::GivenOption(options.own, kUtc).has_value();
  // An option that was not given stays nullopt rather than taking its default, so the caller can
  // tell "not asked for" from a value. Without --figure-size, for example, figureSize is empty,
  // not "2560x1920".
  s.exportPath = platform::GivenOption(options.own, kExport);
  s.figure = platform::GivenOption(options.own, kFigure);
  s.figureSize = platform::GivenOption(options.own, kFigureSize);
  s.figureLegend = platform::GivenOption(options.own, kFigureLegend);
  s.figureTheme = platform::GivenOption(options.own, kFigureTheme);
  s.figurePalette = platform::GivenOption(options.own, kFigurePalette);
  s.probabilities = platform::GivenOption(options.own, kProbabilities);
  return s;
}

}  // namespace sm::stormap
