// SPDX-License-Identifier: MIT
// The title line of the map: the period on the left, what the map shows on the right.
#pragma once

#include <string>

namespace sm::common {
struct RunSettings;
}
namespace sm::platform {
class Screen;
}
namespace sm::scene {
class Listener;
}

namespace sm::reports {

struct ReportFileState;

/// The period as the title line shows it: "1200CST 05/20/90  -  0600CST 05/21/90".
[[nodiscard]] std::string PeriodText(const common::RunSettings& settings);

/// Writes the title line on text row 60 in colour 15: the period at column 1 and, ending in
/// column 80, the products (watches, outlook) when no reports were wanted, else the kind of
/// report file of the last year read. Returns the period text for the statistics report.
/// Each piece written is told to the listener, if any.
std::string DrawTitleLine(const common::RunSettings& settings, const ReportFileState& reportFile,
                          platform::Screen& screen, scene::Listener* listener = nullptr);

}  // namespace sm::reports
