// SPDX-License-Identifier: MIT
// The map's coordinate system: a north-polar stereographic projection of a sphere of
// radius 6371 km, its map plane, the map area on the screen, distances and bearings.
#pragma once

#include <string>
#include <string_view>

namespace sm::map {

/// Latitudes are degrees north, longitudes degrees WEST (97.5 is 97.5 W). The map plane has
/// the North Pole at the origin, x to the east and y along the central meridian, growing
/// southward. Screen positions are pixels, x to the right and y downward. Bearings are
/// degrees clockwise from north, 0 to 360. Every stored value is single precision.
struct ProjectionState {
  float RefLat = 0;     ///< reference latitude (degrees N)
  float RefLon = 0;     ///< central meridian (degrees W)
  float MapUnitKm = 0;  ///< kilometres per map unit
  float CentreX = 0;    ///< map-plane position of the map centre
  float CentreY = 0;
  float MapWidth = 0;   ///< map area in pixels: 639 x 465
  float MapHeight = 0;
  float ViewUnit = 0;   ///< 190.5 / MapUnitKm x scale, map units
  float PixPerUnitX = 0;
  float PixPerUnitY = 0;
  float Line3[2] = {0, 0};  ///< the two numbers of line 3 of the parameter file (unused)
  float Line4[2] = {0, 0};  ///< the two numbers of line 4 (unused)
};

/// Metres on the map plane of one map unit, in double precision: 6371000 (1 + sin RefLat)^2 /
/// (2 MapUnitKm), from the map's distance to the pole, rho = 2 MapUnitKm tan(45 - lat/2) /
/// (1 + sin RefLat) map units, and the polar stereographic projection's true to scale at RefLat,
/// 6371 (1 + sin RefLat) tan(45 - lat/2) km. With RefLat 45 and MapUnitKm 100, 92,832 m.
[[nodiscard]] double PlaneMetresPerMapUnit(const ProjectionState& state) noexcept;
/// Kilometres on the ground of one map unit at a latitude (degrees N): the plane's, divided by
/// the projection's scale factor there, (1 + sin RefLat) / (1 + sin latitude). With RefLat 45
/// and MapUnitKm 100, 85.6 km at 35 N.
[[nodiscard]] double GroundKmPerMapUnit(const ProjectionState& state, double latitude) noexcept;

/// The turn of a longitude from the central meridian, as LatLonToMap uses it: the sine and
/// cosine of (RefLon - lon) in radians.
struct MeridianTurn {
  float sine = 0;
  float cosine = 1;
};

/// The projection: its state and every operation on it. Filled once by InitProjection and
/// SetMapScale, then only read.
class Projection {
 public:
  ProjectionState state;

  /// Reads "PCCARTO.DAT" from the working directory and places the map centre. With keep
  /// set to 1 the file's RefLat and RefLon stay and the centre is projected into them;
  /// otherwise the projection is re-based on the centre (CentreX becomes 0). Returns false
  /// and sets error (a one-line text naming the file) when the file is missing or unreadable,
  /// holds fewer than three numbers (RefLat, RefLon, MapUnitKm; the two pairs after them are
  /// optional and default to 0), or its MapUnitKm is not greater than 0. The state is then
  /// left as it was.
  bool InitProjection(float centreLat, float centreLon, float keep, std::string& error);
  /// The same from the text of a parameter file (for tests and tools).
  bool InitProjectionFromText(std::string_view fileText, float centreLat, float centreLon, float keep,
                              std::string& error);

  /// Map area 639 x 465 and the pixels per map unit for a map scale (0.5 to 10).
  void SetMapScale(float scale);

  void LatLonToMap(float lat, float lon, float& x, float& y) const;
  /// LatLonToMap in parts, for callers that project many points. PlaneFactor is the factor
  /// k = 1 / ((6371 / MapUnitKm) x (sin RefLat + 1)) that every point shares; PoleDistance the
  /// distance rho of a latitude from the pole in map units, given k; Turn that of a longitude.
  /// LatLonToMap(lat, lon) is x = Turn(lon).sine x PoleDistance(lat, k), y = Turn(lon).cosine
  /// x PoleDistance(lat, k), with exactly these values.
  [[nodiscard]] float PlaneFactor() const;
  [[nodiscard]] float PoleDistance(float lat, float planeFactor) const;
  [[nodiscard]] MeridianTurn Turn(float lon) const;
  /// The map-plane point of a pole distance and a turn.
  static void PlaneFromParts(float poleDistance, MeridianTurn turn, float& x, float& y) noexcept {
    x = turn.sine * poleDistance;
    y = turn.cosine * poleDistance;
  }
  void MapToLatLon(float x, float y, float& lat, float& lon) const;
  void MapToScreen(float x, float y, float& sx, float& sy) const;
  void ScreenToMap(float sx, float sy, float& x, float& y) const;
  /// Bearing (true, at the start point) and distance from (x1, y1) to (x2, y2).
  void RangeAndBearing(float x1, float y1, float x2, float y2, float& bearing, float& distance) const;
  /// The distance of RangeAndBearing alone, without the bearing.
  [[nodiscard]] float RangeDistance(float x1, float y1, float x2, float y2) const;
  /// Bearing of a displacement dx east, dy north: 0 for none, 360 for due north.
  [[nodiscard]] float GridBearing(float dx, float dy) const;
  [[nodiscard]] float GridToTrueBearing(float bearing, float lon) const;
  [[nodiscard]] float EastComponent(float bearing, float distance) const;
  [[nodiscard]] float NorthComponent(float bearing, float distance) const;
  /// Moves a point dist miles in one of the eight compass words; results are whole
  /// degrees x 100 + whole minutes.
  void OffsetPoint(float dist, std::string_view word, float lat, float lon, float& lat2, float& lon2) const;
  [[nodiscard]] float ScaleFactor(float lat) const;
};

}  // namespace sm::map
