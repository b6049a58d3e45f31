// SPDX-License-Identifier: MIT
// The plotter's own "--" options beside ours: UTC times on the line, the export for GIS and
// the figure with its size, legend, theme and palette, and the probabilistic outlook beside them.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "platform/options.hpp"

namespace sm::stormap {

/// What the plotter's own options asked for.
struct StormapOptions {
  bool utc = false;                         ///< --utc: the date/time groups of the command line are UTC
  std::optional<std::string> exportPath;    ///< --export FILE: what the run selected, for GIS (absolute)
  std::optional<std::string> figure;        ///< --figure FILE (absolute)
  std::optional<std::string> figureSize;    ///< --figure-size WxH
  std::optional<std::string> figureLegend;  ///< --figure-legend on|outside|off
  std::optional<std::string> figureTheme;    ///< --figure-theme light|dark
  std::optional<std::string> figurePalette;  ///< --figure-palette inferno|viridis|greys
  /// --probabilities tornado|hail|wind|severe: the figure and the export show that hazard's
  /// probabilistic outlook of the OTLK= time
  std::optional<std::string> probabilities;
};

/// The plotter's own options, for ParseOptions (ProgramOptions::own), in the order of the help.
[[nodiscard]] std::span<const platform::ExtraOption> StormapOptionList();

/// The plotter's own options among those given (PlatformOptions::own).
[[nodiscard]] StormapOptions ReadStormapOptions(const platform::PlatformOptions& options);

}  // namespace sm::stormap
