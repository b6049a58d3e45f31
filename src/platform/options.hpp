// SPDX-License-Identifier: MIT
// The "--" options that come before a program's command line: ours, which every program
// of the screen takes, the program's own beside them, and the command-line text that follows.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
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
  /// The value names a file or directory: an empty one is a usage error, and it is kept made
  /// absolute from where the program was started (before --dir moves it).
  bool path = false;
  /// Checks the value as typed: empty when it is good, else what is wrong (as RangeCheck says).
  std::function<std::string(const std::string&)> check = {};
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
  WindowMode window = WindowMode::Automatic;
  bool help = false;
  RunPlaces places;  ///< where the run started, its installation and where it writes
  std::string commandLineText;
  /// The program's own options that were given (ProgramOptions::own), in the order of its
  /// list: name and value as typed, absolute for a path (empty for a flag).
  std::vector<std::pair<std::string, std::string>> own;
  /// The program's extra options that were given, in the order of its list: name and value
  /// as typed (empty for a flag).
  std::vector<std::pair<std::string, std::string>> extras;
  /// Every option the program takes, ours and its extras, in the order of the help.
  std::vector<OptionInfo> known;
};

/// What a program adds to our options: its own options, listed among ours (after --version)
/// and taken as ours are (a flag may come again; a value given twice is a usage error); its
/// extra options, listed after ours, each to be given once; and a check of everything given
/// that runs before the installation is entered. The check returns the exit status when the
/// program must end at once (having printed what it has to say), else nothing.
struct ProgramOptions {
  std::span<const ExtraOption> own = {};
  std::span<const ExtraOption> extras = {};
  std::function<std::optional<int>(const PlatformOptions&)> check = {};
};

/// Parses argv. Returns the exit code when the program must end at once (2 for a usage
/// error, which has been printed on standard error; 0 after --version, which printed the
/// version on standard output); otherwise nullopt, with the installation entered and the
/// output place set (SetUpPlaces). With --help, sets help and prints our options on standard
/// output; the caller adds its own usage text. An option of another program is unknown here.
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

/// The number of an option's value as RangeCheck reads it; nothing for a text that is none.
[[nodiscard]] std::optional<double> OptionNumber(const std::string& input);

/// The value of the option name among given (PlatformOptions::own or extras); nothing when it
/// was not given (an empty text for a flag that was).
[[nodiscard]] std::optional<std::string> GivenOption(const std::vector<std::pair<std::string, std::string>>& given,
                                                     std::string_view name);

}  // namespace sm::platform
