// SPDX-License-Identifier: MIT
// Our own "--" options of both programs, and the command-line text that follows them.
#pragma once

#include <optional>
#include <string>

namespace sm::platform {

enum class WindowMode { Automatic, Always, Never };

/// What the "--" options asked for. Everything after them (or after a lone "--") is
/// joined with single blanks into commandLineText, the text the programs parse by columns.
struct PlatformOptions {
  std::optional<std::string> png;       ///< --png FILE
  std::optional<std::string> keys;      ///< --keys TEXT
  std::optional<std::string> printer;   ///< --printer DEST (else STORMAP_PRINTER, else the default)
  std::optional<std::string> dir;       ///< --dir DIR
  std::optional<std::string> sections;  ///< --sections DIR (else STORMAP_SECTIONS, else the default)
  WindowMode window = WindowMode::Automatic;
  bool help = false;
  std::string commandLineText;
};

/// Parses argv. Returns the exit code when the program must end at once (2 for a usage
/// error, which has been printed on standard error); otherwise nullopt. With --help, sets
/// help and prints our options on standard output; the caller adds its own usage text.
[[nodiscard]] std::optional<int> ParseOptions(int argc, const char* const* argv, const std::string& program,
                                              PlatformOptions& options);

}  // namespace sm::platform
