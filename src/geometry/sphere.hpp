// SPDX-License-Identifier: MIT
// The earth taken as a sphere of its mean radius: distances between points and to tracks,
// bearings, and the point a distance away along a great circle. Every caller that measures on
// the ground in double precision measures here.
#pragma once

namespace sm::geometry {

/// The sphere of every distance on the ground: the earth's mean radius.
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

/// The great-circle distance in km between two points, as the atan2 of the sine and cosine of
/// their angle.
[[nodiscard]] double GreatCircleKm(const UnitVector& a, const UnitVector& b) noexcept;

/// The great-circle distance in km between two points in degrees, by the haversine form.
/// Longitudes may be east or west positive, as long as both are the same.
[[nodiscard]] double HaversineKm(double latitude1, double longitude1, double latitude2, double longitude2) noexcept;

/// The distance in km from p to the nearest point of the shorter great-circle arc from a to b
/// (a straight track on the earth); the distance to a when a and b are the same point.
[[nodiscard]] double DistanceToArcKm(const UnitVector& p, const UnitVector& a, const UnitVector& b) noexcept;

/// The distance in km between two short great-circle arcs a1-a2 and b1-b2: 0 when they cross,
/// else the least distance from an end of one to the other.
[[nodiscard]] double ArcToArcKm(const UnitVector& a1, const UnitVector& a2, const UnitVector& b1, const UnitVector& b2) noexcept;

/// The bearing (degrees clockwise from north, -180 to 180) at the first point of the great
/// circle towards the second; longitudes in degrees WEST positive.
[[nodiscard]] double InitialBearing(double latitude1, double longitudeWest1, double latitude2,
                                    double longitudeWest2) noexcept;

/// The point a distance (km) from a position along a great circle, at a bearing (degrees
/// clockwise from north): latitude and longitude, degrees WEST positive in and out.
void Destination(double latitude, double longitudeWest, double bearingDegrees, double km, double& lat2,
                 double& lonWest2) noexcept;

}  // namespace sm::geometry
