// SPDX-License-Identifier: MIT
// The probabilistic outlook shown beside a run (--probabilities): read from the installation's
// PRB file, its open lines closed along the national border, and told to the run's listeners.
#pragma once

#include <string_view>

namespace sm::common {
struct RunSettings;
}
namespace sm::platform {
class Diagnostics;
}
namespace sm::scene {
class Listener;
}

namespace sm::stormap {

/// The hazards --probabilities takes: tornado, hail, wind, severe (any severe, days 2 and 3), in
/// any letter case.
[[nodiscard]] bool IsProbabilityHazard(std::string_view name) noexcept;

/// Reads the outlook of a hazard of the run's begin date at its OTLK= time and tells it to the
/// listener (ProbabilityOutlook), also when there is none to show: the reason is then said on
/// the diagnostics (the line has no OTLK=, the file cannot be read, the outlook has no section
/// of the hazard) and in the mark.
void TellProbabilityOutlook(const common::RunSettings& settings, std::string_view hazard, platform::Diagnostics& diag,
                            scene::Listener& listener);

}  // namespace sm::stormap
