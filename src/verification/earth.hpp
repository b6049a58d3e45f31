// SPDX-License-Identifier: MIT
// The one plane that verification judges reports in, whatever map the run draws: positions on
// the earth, watch areas and outlook areas there, and the national border that closes the
// outlook lines the products leave open.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "geometry/containment.hpp"

namespace sm::verification {

/// A position on the earth in the judging plane: the north polar stereographic projection on
/// the sphere of 6371 km, true to scale at 45 N, central meridian 97.5 W (the installation's
/// map plane), in kilometres, x east and y SOUTH (away from the pole at the central meridian),
/// as the geometry functions take a plane. latitude degrees north, longitude degrees WEST
/// positive. The plane is the same for every run, so that no answer depends on the map's
/// centre or scale.
[[nodiscard]] geometry::PlanePoint EarthToPlane(double latitude, double longitudeWest) noexcept;

/// The position of a point of the judging plane: degrees north and degrees WEST positive.
void PlaneToEarth(geometry::PlanePoint p, double& latitude, double& longitudeWest) noexcept;

struct WatchFields;

/// The area of a watch whose product gave no polygon, as its record describes it, built on the
/// earth: at each axis end point, half-width statute miles to either side (north and south,
/// east and west, or at right angles to the axis, by the side words' code; any other code as
/// at right angles), the corners in the order end 1 one side, end 2 that side, end 2, end 2 the
/// other side, end 1 the other side, end 1 (the sides through the ends hold them); in the
/// judging plane.
[[nodiscard]] std::vector<geometry::PlanePoint> RecordAreaOf(const WatchFields& watch);

/// The installation's file that holds the national outline (the land under a figure).
inline constexpr std::string_view kNationalOutlineFile = "FIGMAP.DAT";

/// The border that closes open outlook lines, in the judging plane: the national outline of
/// the conterminous United States (the largest ring of the United States in the installation's
/// FIGMAP.DAT), or, where the installation has none, a fixed frame far around it.
struct NationalBorder {
  std::vector<geometry::PlanePoint> ring;  ///< closed from the last point back to the first
  bool national = false;         ///< the national outline (false: the fixed frame)
  std::string note;              ///< why the frame stands in for the outline; empty otherwise
};

/// The national outline of a FIGMAP.DAT text (its COUNTRY USA rings: "COUNTRY USA n", then n
/// lines of latitude,longitude in degrees west positive); nullopt when it holds none.
[[nodiscard]] std::optional<std::vector<geometry::PlanePoint>> NationalOutlineOf(std::string_view figmapText);

/// The border of an installation: its FIGMAP.DAT (a path as the programs find files), or the
/// frame with a note saying why.
[[nodiscard]] NationalBorder LoadNationalBorder(const std::string& figmapPath);

/// The fixed frame that stands in for the national outline: 20 to 60 N, 50 to 140 W, in the
/// judging plane (its corners, and points along its sides).
[[nodiscard]] NationalBorder FrameBorder();

}  // namespace sm::verification
