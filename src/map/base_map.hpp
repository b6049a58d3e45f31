// SPDX-License-Identifier: MIT
// The base map: outline layer, county or section detail layer, road layer.
#pragma once

namespace sm::common {
struct RunSettings;
}
namespace sm::platform {
class Machine;
}

namespace sm::map {

class Projection;

/// Draws every base-map layer the settings ask for, in order: PCMAP.DAT or STANDARD.MAP,
/// then CNTYMAP.DAT or the political-boundary sections, then the road sections.
/// A missing or malformed file skips (the rest of) its layer and says so on standard error.
void DrawBaseMap(const common::RunSettings& settings, const Projection& projection, platform::Machine& machine);

}  // namespace sm::map
