// SPDX-License-Identifier: MIT
// The watch pass, the outlook pass and the current files they leave behind.
#pragma once

#include <string_view>

namespace sm::common {
struct RunSettings;
}
namespace sm::platform {
class Machine;
class Diagnostics;
}  // namespace sm::platform
namespace sm::map {
class Projection;
}

namespace sm::watches {

/// Reads the yearly watch files of the period, copies each selected watch to
/// "CURWATCH.TXT" and draws its box.
void RunWatchPass(const common::RunSettings& settings, const map::Projection& projection,
                  platform::Machine& machine);

/// Draws the outlook areas of the begin date issued at the OTLK= time, copies their header
/// lines to "CUROTLK.TXT" and writes the risk label.
void RunOutlookPass(const common::RunSettings& settings, const map::Projection& projection,
                    platform::Machine& machine);

/// Creates a current file empty, replacing any earlier one of the same name in any case.
void CreateEmptyCurrentFile(std::string_view name, platform::Diagnostics& diag);

}  // namespace sm::watches
