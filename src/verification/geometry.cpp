// SPDX-License-Identifier: MIT
// Point-in-ring and side-of-line tests in the drawing plane (y downward).
#include "verification/geometry.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace sm::verification {

namespace {

/// (b - a) x (p - a): positive when p lies right of the direction a -> b, because y grows
/// downward (heading east, the south side is right).
double Cross(PlanePoint a, PlanePoint b, PlanePoint p) noexcept {
  return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
}

bool Same(PlanePoint a, PlanePoint b) noexcept { return a.x == b.x && a.y == b.y; }

/// The squared distance from p to the segment a-b, and where along it the nearest point lies
/// (0 at a, 1 at b).
double SquaredDistance(PlanePoint a, PlanePoint b, PlanePoint p, double& along) noexcept {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double length2 = dx * dx + dy * dy;
  along = length2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / length2, 0.0, 1.0) : 0.0;
  const double nx = a.x + along * dx - p.x, ny = a.y + along * dy - p.y;
  return nx * nx + ny * ny;
}

}  // namespace

bool RingContains(std::span<const PlanePoint> ring, PlanePoint p, double tolerance, FillRule rule) noexcept {
  const std::size_t n = ring.size();
  if (n == 0) return false;
  const double tolerance2 = tolerance * tolerance;
  bool inside = false;
  int winding = 0;
  for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
    const PlanePoint a = ring[j], b = ring[i];
    double along = 0;
    if (SquaredDistance(a, b, p, along) <= tolerance2) return true;
    // The crossings of a ray from p towards +x, counted even-odd and by their direction; each
    // edge counts once by the half-open rule on y, so a ray through a vertex is not counted twice.
    if ((a.y > p.y) != (b.y > p.y)) {
      const double x = a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y);
      if (x > p.x) {
        inside = !inside;
        winding += b.y > a.y ? 1 : -1;
      }
    }
  }
  return rule == FillRule::EvenOdd ? inside : winding != 0;
}

double SquaredDistanceToLine(std::span<const PlanePoint> line, PlanePoint p) noexcept {
  if (line.empty()) return std::numeric_limits<double>::infinity();
  double best = (line[0].x - p.x) * (line[0].x - p.x) + (line[0].y - p.y) * (line[0].y - p.y);
  for (std::size_t i = 1; i < line.size(); ++i) {
    double along = 0;
    best = std::min(best, SquaredDistance(line[i - 1], line[i], p, along));
  }
  return best;
}

Containment RightOfOpenLine(std::span<const PlanePoint> line, PlanePoint p, double tolerance) noexcept {
  // The distinct consecutive points: a repeated point makes no segment.
  std::size_t first = 0, last = line.size();
  if (last < 2) return Containment::Unknown;
  double best = std::numeric_limits<double>::infinity();
  std::size_t bestSegment = 0;  // index of the segment's start point
  double bestAlong = 0;
  std::size_t segments = 0;
  std::size_t previous = first;
  for (std::size_t i = first + 1; i < last; ++i) {
    if (Same(line[i], line[previous])) continue;
    double along = 0;
    const double d = SquaredDistance(line[previous], line[i], p, along);
    // A tie keeps the earlier segment; the bend rule below looks at both sides anyway.
    if (d < best) {
      best = d;
      bestSegment = previous;
      bestAlong = along;
    }
    ++segments;
    previous = i;
  }
  if (segments == 0) return Containment::Unknown;
  if (best <= tolerance * tolerance) return Containment::Inside;

  // The segment's end point within the distinct points.
  auto nextDistinct = [&](std::size_t from) {
    std::size_t i = from + 1;
    while (i < last && Same(line[i], line[from])) ++i;
    return i;
  };
  auto previousDistinct = [&](std::size_t from) {
    // from > first: the start of the segment that ends at line[from].
    std::size_t i = from;
    while (i > first) {
      --i;
      if (!Same(line[i], line[from])) return i;
    }
    return last;  // none
  };
  const std::size_t a = bestSegment, b = nextDistinct(bestSegment);
  const std::size_t lastDistinct = previous;
  if ((a == first && bestAlong <= 0) || (b == lastDistinct && bestAlong >= 1)) return Containment::Unknown;
  if (bestAlong > 0 && bestAlong < 1) return Cross(line[a], line[b], p) > 0 ? Containment::Inside : Containment::Outside;
  // Nearest at a bend: the vertex v between the segments u -> v and v -> w.
  const std::size_t v = bestAlong <= 0 ? a : b;
  const std::size_t u = previousDistinct(v), w = nextDistinct(v);
  const bool rightOfIn = Cross(line[u], line[v], p) > 0;
  const bool rightOfOut = Cross(line[v], line[w], p) > 0;
  const bool turnsRight = Cross(line[u], line[v], line[w]) > 0;
  const bool inside = turnsRight ? (rightOfIn && rightOfOut) : (rightOfIn || rightOfOut);
  return inside ? Containment::Inside : Containment::Outside;
}

}  // namespace sm::verification
