// SPDX-License-Identifier: MIT
// A field of the grid as a map figure: classes of colour, the state borders, a legend.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "figure/base_layers.hpp"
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

/// Areas given by what holds each position of the plane (the outlooks' areas, judged as the
/// scores judge them): filled in the colour of their class, hatched where asked.
struct RegionLayer {
  std::function<int(double x, double y)> classAt;  ///< index into classes, -1 for none
  std::vector<ColourClass> classes;
  std::function<int(double x, double y)> hatchAt;  ///< index into hatches, -1 for none; may be empty
  std::vector<figure::HatchPattern> hatches;       ///< the patterns of the hatched classes (figure::HatchOf)
  double opacity = 0.75;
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
  /// The field is painted over the land of the United States only (when the base map is there).
  bool clipToLand = false;
  std::optional<RegionLayer> regions;  ///< drawn over the field
  std::vector<LatLon> points;    ///< marks (the reports), drawn as small dots
  std::vector<MapArea> areas;    ///< drawn in order over the field
  std::vector<std::string> areaLegend;  ///< labels of the areas' legend, with their colours in areaLegendColours
  std::vector<Colour> areaLegendColours;
  std::vector<std::optional<figure::HatchPattern>> areaLegendHatches;  ///< the pattern of a hatched label
};

class Installation;

/// What lies under every map: the state borders of PCMAP.DAT and the land, water and
/// neighbouring countries of FIGMAP.DAT (the figures' base map), each when the installation has it.
struct MapBackground {
  std::vector<std::vector<LatLon>> stateBorders;
  std::optional<figure::GeoBaseLayers> layers;
};

/// Reads the background; what is missing is said on err (the figure is drawn without it).
[[nodiscard]] MapBackground LoadMapBackground(const Installation& installation, std::ostream& err);

/// Draws the figure to path (a staged file) in the format. Throws VerifyError naming shownName
/// on failure.
void DrawMapFigure(const std::filesystem::path& path, Format format, const MapFigure& figure, const ConusGrid& grid,
                   const MapBackground& background, const std::string& shownName);

}  // namespace sm::verify
