// SPDX-License-Identifier: MIT
// The configuration file "stormap.cfg" shared by both programs.
#pragma once

#include <string>
#include <string_view>

namespace sm::platform {
class Diagnostics;
}

namespace sm::common {

/// The three directory prefixes of "stormap.cfg", upper-cased and trimmed.
struct Configuration {
  std::string dataDirectory;   ///< line 1: yearly database files
  std::string gridDirectory;   ///< line 2: count grids and their attribute files
  std::string imageDirectory;  ///< line 3: saved screen images
  int linesRead = 0;           ///< how many of the three lines were present (0 when no file)
  bool fileFound = false;      ///< false when the file could not be opened
  std::string error;           ///< why the file could not be opened or read
};

/// Reads the first three lines of "stormap.cfg" in the working directory (or of fileName): one
/// item of each (leading blanks skipped; ends at a comma or the line end; a double-quoted item
/// may hold commas), upper-cased, blanks removed at both ends. A missing file or missing lines
/// leave fields empty; diag (when given) is told about a missing or unreadable file.
[[nodiscard]] Configuration ReadConfiguration(platform::Diagnostics* diag = nullptr,
                                              std::string_view fileName = "stormap.cfg");

}  // namespace sm::common
