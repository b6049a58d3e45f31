// SPDX-License-Identifier: MIT
// The finished map's actions: printing it, printing the statistics, saving it; the key loop.
#pragma once

#include <string_view>

#include "reports/statistics.hpp"

namespace sm::common {
struct RunSettings;
}
namespace sm::platform {
class Machine;
}

namespace sm::stormap {

/// Has the printer print the whole screen as displayed now (palette included).
void PrintScreen(platform::Machine& machine);

/// The paper copy of the map: PrintTotals, the print palette, PrintScreen, then the default
/// palette again.
void PrintMapCopy(const common::RunSettings& settings, const reports::StatisticsTable& statistics,
                  platform::Machine& machine);

/// Polls the keyboard until a key other than the action keys comes: P / F1 / ';' prints the
/// map copy, S / F2 / '<' the statistics report (periodText is the title line's period),
/// M / F4 / '>' saves the screen as imageDirectory + "TEMP" with its attribute file.
/// An empty poll waits briefly for a key, so the loop never spins.
void WaitForKeys(const common::RunSettings& settings, reports::StatisticsTable& statistics,
                 std::string_view periodText, platform::Machine& machine);

}  // namespace sm::stormap
