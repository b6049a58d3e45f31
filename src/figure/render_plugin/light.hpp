// SPDX-License-Identifier: MIT
// The light theme's painting: a figure for print, laid out in points around the map's frame.
#pragma once

#include <cairo.h>

#include <mutex>

#include "figure/figure.hpp"

namespace sm::figure::light {

/// The layers of a figure, in the order they are painted; each is a group of its own in an SVG.
enum Layer : unsigned {
  kBaseMap = 1U << 0,
  kGrid = 1U << 1,
  kOutlooks = 1U << 2,
  kWatches = 1U << 3,
  kTracks = 1U << 4,
  kHail = 1U << 5,
  kWind = 1U << 6,
  kValues = 1U << 7,
  kFrame = 1U << 8,
  kTitle = 1U << 9,
  kLegend = 1U << 10,
  kAllLayers = (1U << 11) - 1,
};

/// The layers with the ids of their SVG groups, in painting order.
struct LayerId {
  Layer layer;
  const char* id;
};
inline constexpr LayerId kLayerIds[] = {{kBaseMap, "base-map"}, {kGrid, "grid"},     {kOutlooks, "outlooks"},
                                        {kWatches, "watches"},  {kTracks, "tracks"}, {kHail, "hail"},
                                        {kWind, "wind"},        {kValues, "values"}, {kFrame, "frame"},
                                        {kTitle, "title"},      {kLegend, "legend"}};

/// Paints the layers of mask of a light figure onto cr (whose matrix maps the figure's device
/// units, pixels or points, possibly moved for a band of rows). fontLock: the held lock of a
/// band drawn beside others, let go around the marks that use no font; null for one drawing.
void Paint(cairo_t* cr, const Marks& marks, const FigureOptions& options, unsigned mask,
           std::unique_lock<std::mutex>* fontLock);

}  // namespace sm::figure::light
