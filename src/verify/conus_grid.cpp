// SPDX-License-Identifier: MIT
// The 80 km equal-area grid: positions through PROJ, cells by plain arithmetic.
#include "verify/conus_grid.hpp"

#include <proj.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace sm::verify {

namespace {

// The reports' positions are NAD83 (the database and the products give no datum; the few
// metres of any other are far below a cell). EPSG:4269 to EPSG:5070 is the projection alone.
constexpr const char* kGeographic = "EPSG:4269";
// A ground distance D is at most D times the projection's largest scale on the plane: under
// 1.05 anywhere on the grid (at its northern edge, near 53 N). The cells whose centre lies in a
// track's box widened by that much are all the candidates.
constexpr double kPlaneStretch = 1.06;

}  // namespace

struct ConusGrid::Proj {
  PJ_CONTEXT* context = nullptr;
  PJ* transform = nullptr;
  ~Proj() {
    if (transform != nullptr) proj_destroy(transform);
    if (context != nullptr) proj_context_destroy(context);
  }
};

ConusGrid::ConusGrid() : m_proj(std::make_unique<Proj>()) {
  m_proj->context = proj_context_create();
  PJ* raw = proj_create_crs_to_crs(m_proj->context, kGeographic, kCrsName, nullptr);
  if (raw != nullptr) {
    // Longitude first, latitude second, whatever the authority's axis order.
    m_proj->transform = proj_normalize_for_visualization(m_proj->context, raw);
    proj_destroy(raw);
  }
  if (m_proj->transform == nullptr) {
    throw std::runtime_error(std::string("PROJ cannot set up EPSG:5070: ") +
                             proj_context_errno_string(m_proj->context, proj_context_errno(m_proj->context)));
  }
  m_centres.resize(kCells);
  m_vectors.resize(kCells);
  for (int cell = 0; cell < kCells; ++cell) {
    LatLon centre;
    if (!ToLatLon(CentreX(Column(cell)), CentreY(Row(cell)), centre)) {
      throw std::runtime_error("PROJ cannot find the centre of a cell of the grid");
    }
    m_centres[static_cast<std::size_t>(cell)] = centre;
    m_vectors[static_cast<std::size_t>(cell)] = geometry::ToUnitVector(centre.latitude, centre.longitude);
  }
}

ConusGrid::~ConusGrid() = default;

bool ConusGrid::ToPlane(const LatLon& point, double& x, double& y) const noexcept {
  PJ_COORD c = proj_coord(point.longitude, point.latitude, 0, 0);
  c = proj_trans(m_proj->transform, PJ_FWD, c);
  if (!std::isfinite(c.xy.x) || !std::isfinite(c.xy.y)) return false;
  x = c.xy.x;
  y = c.xy.y;
  return true;
}

bool ConusGrid::ToLatLon(double x, double y, LatLon& point) const noexcept {
  PJ_COORD c = proj_coord(x, y, 0, 0);
  c = proj_trans(m_proj->transform, PJ_INV, c);
  if (!std::isfinite(c.lp.lam) || !std::isfinite(c.lp.phi)) return false;
  point.longitude = c.lp.lam;
  point.latitude = c.lp.phi;
  return true;
}

std::optional<int> ConusGrid::CellAt(double x, double y) noexcept {
  const double column = std::floor(x / kCellMetres) - kWestCell;
  const double row = kNorthCell - 1 - std::floor(y / kCellMetres);
  if (!(column >= 0 && column < kColumns && row >= 0 && row < kRows)) return std::nullopt;
  return static_cast<int>(row) * kColumns + static_cast<int>(column);
}

std::optional<int> ConusGrid::CellOf(const LatLon& point) const noexcept {
  double x = 0, y = 0;
  if (!ToPlane(point, x, y)) return std::nullopt;
  return CellAt(x, y);
}

void ConusGrid::CellsWithin(const Track& track, double km, std::vector<int>& cells) const {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  if (!ToPlane(track.start, x1, y1) || !ToPlane(track.end, x2, y2)) return;
  // The great-circle track bows away from the straight plane line between its ends by far
  // less than a twentieth of its length on this projection.
  const double length = std::hypot(x2 - x1, y2 - y1);
  const double margin = km * 1000 * kPlaneStretch + 0.05 * length + 1000;
  const double west = std::min(x1, x2) - margin, east = std::max(x1, x2) + margin;
  const double south = std::min(y1, y2) - margin, north = std::max(y1, y2) + margin;
  // Centres at (kWestCell + c + 0.5) * 80 km: the columns whose centre can lie in the box.
  const int firstColumn = std::max(0, static_cast<int>(std::ceil(west / kCellMetres - 0.5)) - kWestCell);
  const int lastColumn = std::min(kColumns - 1, static_cast<int>(std::floor(east / kCellMetres - 0.5)) - kWestCell);
  const int firstRow = std::max(0, kNorthCell - 1 - static_cast<int>(std::floor(north / kCellMetres - 0.5)));
  const int lastRow = std::min(kRows - 1, kNorthCell - 1 - static_cast<int>(std::ceil(south / kCellMetres - 0.5)));
  const geometry::UnitVector a = geometry::ToUnitVector(track.start.latitude, track.start.longitude);
  const geometry::UnitVector b = geometry::ToUnitVector(track.end.latitude, track.end.longitude);
  for (int row = firstRow; row <= lastRow; ++row) {
    for (int column = firstColumn; column <= lastColumn; ++column) {
      const int cell = row * kColumns + column;
      if (geometry::DistanceToArcKm(CentreVector(cell), a, b) <= km) cells.push_back(cell);
    }
  }
}

}  // namespace sm::verify
