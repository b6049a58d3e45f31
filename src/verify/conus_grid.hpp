// SPDX-License-Identifier: MIT
// The 80 km grid of the conterminous United States on its equal-area projection (EPSG:5070,
// NAD83 / Conus Albers), cells aligned to multiples of 80 km, on which hindcasts, scores and
// climatologies are counted.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/iso_time.hpp"
#include "geometry/sphere.hpp"

namespace sm::verify {

/// A point in decimal degrees, north and EAST positive.
using common::LatLon;

/// A straight track on the earth: a report's start and end (the same for a single point).
struct Track {
  LatLon start;
  LatLon end;
};

class ConusGrid {
 public:
  /// The side of a cell, in metres of the projection plane.
  static constexpr double kCellMetres = 80000;
  /// The grid's west edge and north edge, in cells from the projection's origin (96 W, 23 N):
  /// x from -2,560 km, y down from 3,360 km. The conterminous states reach x -2,354 to 2,258 km
  /// and y 256 to 3,170 km (Cape Mendocino, West Quoddy Head, Key West, the Northwest Angle);
  /// two cells more on every side hold what a smoothing spreads beyond the coasts.
  static constexpr int kWestCell = -32;
  static constexpr int kNorthCell = 42;
  static constexpr int kColumns = 63;
  static constexpr int kRows = 41;
  static constexpr int kCells = kColumns * kRows;
  /// The coordinate system of the grid, for GIS files.
  static constexpr const char* kCrsName = "EPSG:5070";

  /// Sets up the projection through PROJ. Throws std::runtime_error when PROJ cannot (its
  /// database missing).
  ConusGrid();
  ~ConusGrid();
  ConusGrid(const ConusGrid&) = delete;
  ConusGrid& operator=(const ConusGrid&) = delete;

  /// The plane position in metres of a point; false when it cannot be projected.
  bool ToPlane(const LatLon& point, double& x, double& y) const noexcept;
  /// The point of a plane position; false when it cannot be.
  bool ToLatLon(double x, double y, LatLon& point) const noexcept;

  /// The cell (row-major from the north-west: row * kColumns + column) that holds a plane
  /// position, nullopt outside the grid. A cell holds its west and south edges: a position on
  /// an edge belongs to the cell east or north of it.
  [[nodiscard]] static std::optional<int> CellAt(double x, double y) noexcept;
  /// The cell that holds a point, nullopt outside the grid or unprojectable.
  [[nodiscard]] std::optional<int> CellOf(const LatLon& point) const noexcept;

  [[nodiscard]] static int Column(int cell) noexcept { return cell % kColumns; }
  [[nodiscard]] static int Row(int cell) noexcept { return cell / kColumns; }
  /// The plane position of a cell's centre, metres.
  [[nodiscard]] static double CentreX(int column) noexcept { return (kWestCell + column + 0.5) * kCellMetres; }
  [[nodiscard]] static double CentreY(int row) noexcept { return (kNorthCell - row - 0.5) * kCellMetres; }
  /// The point of a cell's centre, and its unit vector.
  [[nodiscard]] const LatLon& Centre(int cell) const noexcept { return m_centres[static_cast<std::size_t>(cell)]; }
  [[nodiscard]] const geometry::UnitVector& CentreVector(int cell) const noexcept {
    return m_vectors[static_cast<std::size_t>(cell)];
  }

  /// Appends the cells whose centre lies within km (great-circle) of some point of the track.
  void CellsWithin(const Track& track, double km, std::vector<int>& cells) const;

 private:
  struct Proj;
  std::unique_ptr<Proj> m_proj;
  std::vector<LatLon> m_centres;
  std::vector<geometry::UnitVector> m_vectors;
};

}  // namespace sm::verify
