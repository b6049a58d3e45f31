// SPDX-License-Identifier: MIT
// Great-circle arithmetic in double precision. Distances through unit vectors take every angle
// with atan2 of a sine and a cosine, which keeps short distances as exact as long ones.
#include "geometry/sphere.hpp"

#include <algorithm>
#include <cmath>

namespace sm::geometry {

namespace {

constexpr double kRadiansPerDegree = 3.14159265358979323846 / 180.0;

UnitVector Cross(const UnitVector& a, const UnitVector& b) noexcept {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double Dot(const UnitVector& a, const UnitVector& b) noexcept { return a.x * b.x + a.y * b.y + a.z * b.z; }
double Length(const UnitVector& a) noexcept { return std::sqrt(Dot(a, a)); }

// True when the point x of the arc's great circle lies on the shorter arc from a to b.
bool OnArc(const UnitVector& x, const UnitVector& a, const UnitVector& b) noexcept {
  const UnitVector n = Cross(a, b);
  return Dot(Cross(a, x), n) >= 0 && Dot(Cross(x, b), n) >= 0 && Dot(x, a) + Dot(x, b) > 0;
}

}  // namespace

UnitVector ToUnitVector(double latitude, double longitude) noexcept {
  const double phi = latitude * kRadiansPerDegree, lambda = longitude * kRadiansPerDegree;
  return {std::cos(phi) * std::cos(lambda), std::cos(phi) * std::sin(lambda), std::sin(phi)};
}

double GreatCircleKm(const UnitVector& a, const UnitVector& b) noexcept {
  return kEarthRadiusKm * std::atan2(Length(Cross(a, b)), Dot(a, b));
}

double HaversineKm(double latitude1, double longitude1, double latitude2, double longitude2) noexcept {
  const double phi1 = latitude1 * kRadiansPerDegree, phi2 = latitude2 * kRadiansPerDegree;
  const double dPhi = phi2 - phi1;
  const double dLambda = (longitude2 - longitude1) * kRadiansPerDegree;
  const double h = std::sin(dPhi / 2) * std::sin(dPhi / 2) +
                   std::cos(phi1) * std::cos(phi2) * std::sin(dLambda / 2) * std::sin(dLambda / 2);
  return 2 * kEarthRadiusKm * std::asin(std::min(1.0, std::sqrt(h)));
}

double DistanceToArcKm(const UnitVector& p, const UnitVector& a, const UnitVector& b) noexcept {
  const UnitVector normal = Cross(a, b);
  const double normalLength = Length(normal);
  if (normalLength == 0) return GreatCircleKm(p, a);
  const UnitVector n{normal.x / normalLength, normal.y / normalLength, normal.z / normalLength};
  // The foot of p on the arc's great circle lies within the arc when it is on the inner side of
  // both ends: ahead of a and behind b as the arc runs.
  const double across = Dot(p, n);
  const UnitVector foot{p.x - across * n.x, p.y - across * n.y, p.z - across * n.z};
  if (Dot(Cross(a, foot), n) >= 0 && Dot(Cross(foot, b), n) >= 0 && Length(foot) > 0) {
    return kEarthRadiusKm * std::atan2(std::abs(across), Length(foot));
  }
  return std::min(GreatCircleKm(p, a), GreatCircleKm(p, b));
}

double ArcToArcKm(const UnitVector& a1, const UnitVector& a2, const UnitVector& b1, const UnitVector& b2) noexcept {
  const UnitVector n1 = Cross(a1, a2), n2 = Cross(b1, b2);
  const UnitVector line = Cross(n1, n2);
  const double length = Length(line);
  if (Length(n1) > 0 && Length(n2) > 0 && length > 0) {
    // The two great circles meet at two opposite points: the arcs cross when one of them lies on both.
    for (const double sign : {1.0, -1.0}) {
      const UnitVector x{sign * line.x / length, sign * line.y / length, sign * line.z / length};
      if (OnArc(x, a1, a2) && OnArc(x, b1, b2)) return 0;
    }
  }
  return std::min({DistanceToArcKm(a1, b1, b2), DistanceToArcKm(a2, b1, b2), DistanceToArcKm(b1, a1, a2),
                   DistanceToArcKm(b2, a1, a2)});
}

double InitialBearing(double latitude1, double longitudeWest1, double latitude2, double longitudeWest2) noexcept {
  const double phi1 = latitude1 * kRadiansPerDegree, phi2 = latitude2 * kRadiansPerDegree;
  const double dLambda = (longitudeWest1 - longitudeWest2) * kRadiansPerDegree;
  return std::atan2(std::sin(dLambda) * std::cos(phi2),
                    std::cos(phi1) * std::sin(phi2) - std::sin(phi1) * std::cos(phi2) * std::cos(dLambda)) /
         kRadiansPerDegree;
}

void Destination(double latitude, double longitudeWest, double bearingDegrees, double km, double& lat2,
                 double& lonWest2) noexcept {
  const double phi = latitude * kRadiansPerDegree, lambda = -longitudeWest * kRadiansPerDegree;
  const double theta = bearingDegrees * kRadiansPerDegree;
  const double delta = km / kEarthRadiusKm;
  const double phi2 = std::asin(std::sin(phi) * std::cos(delta) + std::cos(phi) * std::sin(delta) * std::cos(theta));
  const double lambda2 = lambda + std::atan2(std::sin(theta) * std::sin(delta) * std::cos(phi),
                                             std::cos(delta) - std::sin(phi) * std::sin(phi2));
  lat2 = phi2 / kRadiansPerDegree;
  lonWest2 = -lambda2 / kRadiansPerDegree;
}

}  // namespace sm::geometry
