// SPDX-License-Identifier: MIT
// The base map: outline layer, county or section detail layer, road layer.
#include "map/base_map.hpp"

#include "common/run_settings.hpp"
#include "map/outline_layers.hpp"
#include "platform/machine.hpp"
#include "platform/screen.hpp"

namespace sm::map {

// Passes one shared target through up to three layer calls, outline first, then detail, then
// roads, so later layers land over earlier ones. The resolution picks the source of each layer,
// the settings' switches decide whether detail and roads run, and the machine is refreshed after
// each layer drawn.
void DrawBaseMap(const common::RunSettings& settings, const Projection& projection, platform::Machine& machine,
                 scene::Listener* listener) {
  const LayerTarget target{projection, machine.screen, machine.diag, listener};
  const int outlineWidth = OutlineWidth(settings);
  // Derived from the outline width and used for roads as well as boundaries, so a change here
  // alters both.
  const int detailWidth = DetailWidth(outlineWidth);
  const bool veryHigh = settings.baseMapResolution == common::BaseMapResolution::VeryHigh;

  const LayerPen outlinePen{kBaseColour, platform::Screen::kSolid, outlineWidth};
  if (settings.baseMapResolution == common::BaseMapResolution::High || veryHigh) {
    DrawStandardMap(target, outlinePen);
  } else {
    DrawPcMap(target, outlinePen);
  }
  machine.Refresh();

  if (settings.countyOutlines) {
    const LayerPen detailPen{kBaseColour, platform::Screen::kSolid, detailWidth};
    if (veryHigh) {
      DrawSectionLayer(target, machine.Keys(), machine.SectionsDirectory(), kBoundarySuffix, detailPen);
    } else {
      DrawCountyOutlines(target, detailPen);
    }
    machine.Refresh();
  }

  // Roads come only from section data, so at High resolution drawHighways has no effect, while
  // countyOutlines still draws through DrawCountyOutlines.
  if (settings.drawHighways && veryHigh) {
    const LayerPen roadPen{kRoadColour, platform::Screen::kSolid, detailWidth};
    DrawSectionLayer(target, machine.Keys(), machine.SectionsDirectory(), kRoadSuffix, roadPen);
    machine.Refresh();
  }
}

}  // namespace sm::map
