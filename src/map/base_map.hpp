// SPDX-License-Identifier: MIT
// The base map: outline layer, county or section detail layer, road layer.
#pragma once

namespace sm::common {
struct RunSettings;
}
namespace sm::platform {
class Machine;
}
namespace sm::scene {
class Listener;
}

namespace sm::map {

class Projection;

/// Draws every base-map layer the settings ask for, in order: PCMAP.DAT or STANDARD.MAP,
/// then CNTYMAP.DAT or the political-boundary sections, then the road sections.
/// A missing or malformed file skips (the rest of) its layer and says so on standard error.
/// listener, when given, hears every outline drawn.
void DrawBaseMap(const common::RunSettings& settings, const Projection& projection, platform::Machine& machine,
                 scene::Listener* listener = nullptr);

}  // namespace sm::map
