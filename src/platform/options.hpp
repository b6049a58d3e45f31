// SPDX-License-Identifier: MIT
// Our own "--" options of both programs, and the command-line text that follows them.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/places.hpp"

namespace sm::platform {

enum class WindowMode { Automatic, Always, Never };

/// An option a program adds to ours: parsed beside them, its value kept as typed for the
/// program to read (ProgramOptions).
struct ExtraOption {
  std::string name;         ///< "--from"
  std::string typeName;     ///< the value's form in the help ("DATE"); empty for a flag
  std::string description;  ///< one line of the help
};

/// One option as the help lists it: name, value form (empty for a flag) and description.
struct OptionInfo {
  std::string name;
  std::string typeName;
  std::string description;
};

/// What the "--" options asked for. Everything after them (or after a lone "--") is
/// joined with single blanks into commandLineText, the text the programs parse by columns.
struct PlatformOptions {
  std::optional<std::string> png;       ///< --png FILE
  std::optional<std::string> keys;      ///< --keys TEXT
  std::optional<std::string> printer;   ///< --printer DEST (else STORMAP_PRINTER, else the default)
  std::optional<std::string> dir;       ///< --dir DIR
  std::optional<std::string> sections;  ///< --sections DIR (else STORMAP_SECTIONS, else the default)
  std::optional<std::string> output;    ///< --output DIR: where the run writes
  std::optional<std::string> figure;        ///< stormap --figure FILE
  std::optional<std::string> figureSize;    ///< stormap --figure-size WxH
  std::optional<std::string> figureLegend;  ///< stormap --figure-legend on|outside|off
  std::optional<std::string> figureTheme;    ///< stormap --figure-theme light|dark
  std::optional<std::string> figurePalette;  ///< stormap --figure-palette inferno|viridis|greys
  std::optional<std::string> exportPath;  ///< --export FILE (stormap): what the run selected, for GIS
  WindowMode window = WindowMode::Automatic;
  bool help = false;
  bool utc = false;           ///< --utc (stormap): the date/time groups of the command line are UTC
  double dwellSeconds = 1.0;  ///< --dwell SECONDS (mapshow): how long a slide show shows each image
  RunPlaces places;           ///< where the run started, its installation and where it writes
  std::string commandLineText;
  /// The program's extra options that were given, in the order given: name and value as
  /// typed (empty for a flag).
  std::vector<std::pair<std::string, std::string>> extras;
  /// Every option the program takes, ours and its extras, in the order of the help.
  std::vector<OptionInfo> known;
};

/// What a program adds to our options: its extra options, and a check of everything given
/// that runs before the installation is entered. The check returns the exit status when the
/// program must end at once (having printed what it has to say), else nothing.
struct ProgramOptions {
  std::span<const ExtraOption> extras;
  std::function<std::optional<int>(const PlatformOptions&)> check;
};

/// The longest dwell a slide show accepts, in seconds (one day).
constexpr double kLongestDwellSeconds = 86400.0;

/// Parses argv. Returns the exit code when the program must end at once (2 for a usage
/// error, which has been printed on standard error; 0 after --version, which printed the
/// version on standard output); otherwise nullopt, with the installation entered and the
/// output place set (SetUpPlaces). With --help, sets help and prints our options on standard
/// output; the caller adds its own usage text. --utc belongs to stormap, --dwell to mapshow.
/// An extra option may be given once; an option that is neither ours nor an extra is a usage
/// error that names the option it most resembles.
[[nodiscard]] std::optional<int> ParseOptions(int argc, const char* const* argv, const std::string& program,
                                              PlatformOptions& options, const ProgramOptions& extras = {});

/// "PROGRAM VERSION", what --version prints (every program of the project has the same version).
[[nodiscard]] std::string VersionText(const std::string& program);

/// Checks an option's value against an inclusive range: empty when input is a number from
/// lowest to highest, else the message ("Value 99999 not in range 0 to 86400"), the bounds
/// written as short as they are (0, 86400, 0.01).
[[nodiscard]] std::string RangeCheck(const std::string& input, double lowest, double highest);

}  // namespace sm::platform
