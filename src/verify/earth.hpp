// SPDX-License-Identifier: MIT
// Distances on the earth, taken as a sphere: between points, and from a point to a track.
#pragma once

namespace sm::verify {

/// The sphere of every distance: the earth's mean radius, as the importer's great-circle steps use.
constexpr double kEarthRadiusKm = 6371.0;
/// One statute mile.
constexpr double kKmPerMile = 1.609344;

/// A point of the sphere as a unit vector (x towards 0 N 0 E, z towards the north pole).
struct UnitVector {
  double x = 0;
  double y = 0;
  double z = 0;
};

/// The unit vector of a latitude and a longitude in degrees, north and EAST positive.
[[nodiscard]] UnitVector ToUnitVector(double latitude, double longitude) noexcept;

/// The great-circle distance in km between two points.
[[nodiscard]] double GreatCircleKm(const UnitVector& a, const UnitVector& b) noexcept;

/// The distance in km from p to the nearest point of the shorter great-circle arc from a to b
/// (a straight track on the earth); the distance to a when a and b are the same point.
[[nodiscard]] double DistanceToArcKm(const UnitVector& p, const UnitVector& a, const UnitVector& b) noexcept;

/// The distance in km between two short great-circle arcs a1-a2 and b1-b2: 0 when they cross,
/// else the least distance from an end of one to the other.
[[nodiscard]] double ArcToArcKm(const UnitVector& a1, const UnitVector& a2, const UnitVector& b1, const UnitVector& b2) noexcept;

}  // namespace sm::verify
