// SPDX-License-Identifier: MIT
// Segments and polygons cut to a rectangle.
#include "figure/detail/clip.hpp"

#include <array>
#include <cmath>

namespace sm::figure::detail {

namespace {

bool Finite(const Point& p) noexcept { return std::isfinite(p.x) && std::isfinite(p.y); }

// In double: the difference of two far-apart floats is not a float.
Point At(const Point& a, const Point& b, double t) noexcept {
  const double ax = a.x, ay = a.y;
  return {static_cast<float>(ax + (b.x - ax) * t), static_cast<float>(ay + (b.y - ay) * t)};
}

}  // namespace

bool Inside(const Point& p, const Bounds& b) noexcept {
  return p.x >= b.left && p.x <= b.right && p.y >= b.top && p.y <= b.bottom;
}

std::optional<std::pair<Point, Point>> ClipSegment(Point a, Point b, const Bounds& bounds) noexcept {
  if (!Finite(a) || !Finite(b)) return std::nullopt;
  if (Inside(a, bounds) && Inside(b, bounds)) return std::pair{a, b};
  const double dx = static_cast<double>(b.x) - a.x, dy = static_cast<double>(b.y) - a.y;
  // For each edge, p is the rate at which the segment leaves the rectangle, q the room left.
  const std::array<double, 4> p = {-dx, dx, -dy, dy};
  const std::array<double, 4> q = {a.x - bounds.left, bounds.right - a.x, a.y - bounds.top, bounds.bottom - a.y};
  double enter = 0, leave = 1;
  for (std::size_t i = 0; i < 4; ++i) {
    if (p[i] == 0) {
      if (q[i] < 0) return std::nullopt;  // parallel to this edge and outside it
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0) {
      enter = std::max(enter, t);
    } else {
      leave = std::min(leave, t);
    }
    if (enter > leave) return std::nullopt;
  }
  return std::pair{At(a, b, enter), At(a, b, leave)};
}

std::vector<Point> ClipPolygon(const std::vector<Point>& corners, const Bounds& bounds) {
  std::vector<Point> polygon;
  polygon.reserve(corners.size());
  for (const Point& p : corners) {
    if (Finite(p)) polygon.push_back(p);
  }
  bool allInside = true;
  for (const Point& p : polygon) allInside = allInside && Inside(p, bounds);
  if (allInside) return polygon;

  // One pass per edge: keep what lies on its inner side, adding the crossings.
  struct Edge {
    bool vertical;  // the edge is a line x = value (else y = value)
    double value;
    bool keepBelow;  // inside is where the coordinate is below the value
  };
  const std::array<Edge, 4> edges = {Edge{true, bounds.left, false}, Edge{true, bounds.right, true},
                                     Edge{false, bounds.top, false}, Edge{false, bounds.bottom, true}};
  for (const Edge& edge : edges) {
    if (polygon.empty()) break;
    auto coordinate = [&edge](const Point& p) { return static_cast<double>(edge.vertical ? p.x : p.y); };
    auto inside = [&](const Point& p) {
      return edge.keepBelow ? coordinate(p) <= edge.value : coordinate(p) >= edge.value;
    };
    std::vector<Point> kept;
    kept.reserve(polygon.size() + 4);
    for (std::size_t i = 0; i < polygon.size(); ++i) {
      const Point& current = polygon[i];
      const Point& previous = polygon[(i + polygon.size() - 1) % polygon.size()];
      const bool currentIn = inside(current), previousIn = inside(previous);
      if (currentIn != previousIn) {
        const double t = (edge.value - coordinate(previous)) / (coordinate(current) - coordinate(previous));
        kept.push_back(At(previous, current, t));
      }
      if (currentIn) kept.push_back(current);
    }
    polygon = std::move(kept);
  }
  return polygon;
}

}  // namespace sm::figure::detail
