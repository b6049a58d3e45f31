// SPDX-License-Identifier: MIT
// A field of the grid as a map figure: classes of colour, the state borders, a legend.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "verify/conus_grid.hpp"
#include "verify/figure_canvas.hpp"
#include "verify/outputs.hpp"

namespace sm::verify {

/// One class of the colour scale: the values from lower up to the next class's lower bound.
struct ColourClass {
  double lower = 0;
  Colour colour;
  std::string label;
};

/// An area drawn over the field: an outline, optionally hatched (the significant and
/// intensity areas of the outlooks), optionally filled.
struct MapArea {
  std::vector<LatLon> points;  ///< closed: the last point joins the first
  Colour colour;
  bool filled = false;
  bool hatched = false;
};

struct MapFigure {
  std::string title;
  std::string subtitle;
  std::string legendCaption;  ///< what the colours are ("daily probability, %")
  std::vector<std::string> notes;  ///< lines under the map, right-aligned
  std::vector<double> values;      ///< per cell; empty for no field
  std::vector<ColourClass> classes;  ///< ascending; values below the first are not coloured
  /// Between the cell centres the field is interpolated (a smooth field); else each cell is
  /// one square of its class.
  bool smooth = true;
  std::vector<LatLon> points;    ///< marks (the reports), drawn as small dots
  std::vector<MapArea> areas;    ///< drawn in order over the field
  std::vector<std::string> areaLegend;  ///< labels of the areas' legend, with their colours in areaLegendColours
  std::vector<Colour> areaLegendColours;
  std::vector<bool> areaLegendHatched;
};

/// Draws the figure to path (a staged file) in the format; borders are the state borders.
/// Throws VerifyError naming shownName on failure.
void DrawMapFigure(const std::filesystem::path& path, Format format, const MapFigure& figure, const ConusGrid& grid,
                   const std::vector<std::vector<LatLon>>& borders, const std::string& shownName);

}  // namespace sm::verify
