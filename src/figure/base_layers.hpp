// SPDX-License-Identifier: MIT
// The land, water and neighbouring countries under a figure's map, and its graticule: read
// in degrees from the installation's FIGMAP.DAT and projected as the run's map projects.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scene/scene.hpp"

namespace sm::map {
class Projection;
}

namespace sm::figure {

using scene::GeoPoint;
using scene::Point;

/// The base map's file in the installation, made by stormap-import outlines --land.
inline constexpr std::string_view kBaseLayersFile = "FIGMAP.DAT";

/// What FIGMAP.DAT holds, in degrees north and degrees west.
struct GeoBaseLayers {
  struct Country {
    std::string id;  ///< ISO 3166 alpha-3 ("USA", "CAN", "MEX")
    std::vector<std::vector<GeoPoint>> rings;  ///< filled together, even-odd
  };
  std::vector<Country> countries;
  std::vector<std::vector<GeoPoint>> lakes;    ///< rings, filled together even-odd
  std::vector<std::vector<GeoPoint>> borders;  ///< lines between countries
  std::vector<std::vector<GeoPoint>> shores;   ///< coast lines
};

/// Reads the text of FIGMAP.DAT (its layout: stormap-import's FigureMapText). Returns nullopt
/// and sets error to a one-line reason (with the line number) for text that is not such a file.
[[nodiscard]] std::optional<GeoBaseLayers> ParseBaseLayers(std::string_view text, std::string& error);

/// The base map on the screen, in screen pixels with fractions kept.
struct BaseMap {
  struct Area {
    bool home = false;  ///< the United States (drawn in the land's colour; the rest as neighbours)
    std::vector<std::vector<Point>> rings;
  };
  std::vector<Area> countries;
  std::vector<std::vector<Point>> lakes;
  std::vector<std::vector<Point>> borders;
  std::vector<std::vector<Point>> shores;
  [[nodiscard]] bool Empty() const noexcept { return countries.empty(); }
};

/// The layers projected as the run's map projects (LatLonToMap, then MapToScreen), each
/// line and ring cut to a rectangle well around the screen.
[[nodiscard]] BaseMap ProjectBaseLayers(const GeoBaseLayers& layers, const map::Projection& projection);

/// Rings in degrees projected as ProjectBaseLayers projects them, each cut to a rectangle well
/// around the screen; a ring left with fewer than three points is dropped.
[[nodiscard]] std::vector<std::vector<Point>> ProjectRings(const map::Projection& projection,
                                                           const std::vector<std::vector<GeoPoint>>& rings);

/// One line of the graticule: a meridian (from 10 N to 80 N) or a parallel (all the way
/// round), projected, points a degree apart.
struct GraticuleLine {
  bool meridian = false;
  float degrees = 0;  ///< north for a parallel, west for a meridian
  std::vector<Point> points;
};

/// Parallels and meridians every stepDegrees (5 or 10), projected.
[[nodiscard]] std::vector<GraticuleLine> Graticule(const map::Projection& projection, float stepDegrees);

/// The step of the graticule for a map of the given width in kilometres: 5 degrees for
/// regional maps, 10 for the continent.
[[nodiscard]] float GraticuleStep(float mapWidthKm) noexcept;

/// Kilometres across one screen pixel at the map's centre, east-west (the screen's pixels are
/// not square in map units: the scale across and the scale down differ).
[[nodiscard]] float KmPerPixelAtCentre(const map::Projection& projection);

}  // namespace sm::figure
