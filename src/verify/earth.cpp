// SPDX-License-Identifier: MIT
// Great-circle distances through unit vectors: every angle is taken with atan2 of a sine and a
// cosine, which keeps short distances as exact as long ones.
#include "verify/earth.hpp"

#include <algorithm>
#include <cmath>

namespace sm::verify {

namespace {

constexpr double kRadiansPerDegree = 3.14159265358979323846 / 180.0;

UnitVector Cross(const UnitVector& a, const UnitVector& b) noexcept {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double Dot(const UnitVector& a, const UnitVector& b) noexcept { return a.x * b.x + a.y * b.y + a.z * b.z; }
double Length(const UnitVector& a) noexcept { return std::sqrt(Dot(a, a)); }

}  // namespace

UnitVector ToUnitVector(double latitude, double longitude) noexcept {
  const double phi = latitude * kRadiansPerDegree, lambda = longitude * kRadiansPerDegree;
  return {std::cos(phi) * std::cos(lambda), std::cos(phi) * std::sin(lambda), std::sin(phi)};
}

double GreatCircleKm(const UnitVector& a, const UnitVector& b) noexcept {
  return kEarthRadiusKm * std::atan2(Length(Cross(a, b)), Dot(a, b));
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

}  // namespace sm::verify
