// SPDX-License-Identifier: MIT
// The base map: outline layer, county or section detail layer, road layer.
#include "map/base_map.hpp"

#include "common/run_settings.hpp"
#include "map/outline_layers.hpp"
#include "platform/machine.hpp"
#include "platform/screen.hpp"

namespace sm::map {

namespace {

// Values of the RES= setting.
constexpr float kResolutionHigh = 2;
constexpr float kResolutionVeryHigh = 3;

}  // namespace

void DrawBaseMap(const common::RunSettings& settings, const Projection& projection, platform::Machine& machine,
                 scene::Listener* listener) {
  const LayerTarget target{projection, machine.screen, machine.diag, listener};
  const int outlineWidth = OutlineWidth(settings);
  const int detailWidth = DetailWidth(outlineWidth);
  const bool veryHigh = settings.baseMapResolution == kResolutionVeryHigh;

  const LayerPen outlinePen{kBaseColour, platform::Screen::kSolid, outlineWidth};
  if (settings.baseMapResolution == kResolutionHigh || veryHigh) {
    DrawStandardMap(target, outlinePen);
  } else {
    DrawPcMap(target, outlinePen);
  }
  machine.Refresh();

  if (settings.countyOutlines == 1.0f) {
    const LayerPen detailPen{kBaseColour, platform::Screen::kSolid, detailWidth};
    if (veryHigh) {
      DrawSectionLayer(target, machine.Keys(), machine.SectionsDirectory(), kBoundarySuffix, detailPen);
    } else {
      DrawCountyOutlines(target, detailPen);
    }
    machine.Refresh();
  }

  if (settings.drawHighways == 1.0f && veryHigh) {
    const LayerPen roadPen{kRoadColour, platform::Screen::kSolid, detailWidth};
    DrawSectionLayer(target, machine.Keys(), machine.SectionsDirectory(), kRoadSuffix, roadPen);
    machine.Refresh();
  }
}

}  // namespace sm::map
