// SPDX-License-Identifier: MIT
// The command line of stormap: its fixed columns and keywords, turned into the run settings.
#pragma once

#include <string_view>

namespace sm::common {
struct RunSettings;
}
namespace sm::platform {
class Diagnostics;
}
namespace sm::reports {
struct ReportFileState;
}

namespace sm::stormap {

/// How parsing ended.
enum class ParseOutcome {
  Run,       ///< the settings are complete; the run goes on
  Usage,     ///< an empty line or HELP: the usage text is to be shown and the program ends
  TooShort,  ///< a line shorter than 5 characters: the program ends without a message
};

/// Fills the run settings from the command-line text (the text after the program name).
/// The three directory fields must already hold the configuration. Reads the attribute file
/// of a MAPLOAD= image, creates the grid file of GRID=, and chooses the begin year's report
/// file (reportFile) on the way.
[[nodiscard]] ParseOutcome ParseRunSettings(std::string_view text, common::RunSettings& settings,
                                            reports::ReportFileState& reportFile, platform::Diagnostics& diag);

}  // namespace sm::stormap
