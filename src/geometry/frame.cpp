// SPDX-License-Identifier: MIT
// Segments and polygons cut to a rectangle.
#include "geometry/frame.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace sm::geometry {

namespace {

bool Finite(const Point& p) noexcept { return std::isfinite(p.x) && std::isfinite(p.y); }

// In double: the difference of two far-apart floats is not a float.
Point At(const Point& a, const Point& b, double t) noexcept {
  const double ax = a.x, ay = a.y;
  return {static_cast<float>(ax + (b.x - ax) * t), static_cast<float>(ay + (b.y - ay) * t)};
}

/// Twice the signed area of a polygon in screen axes (y downward): positive when the inside
/// lies on the right of its corners' order.
double SignedArea(const std::vector<Point>& ring) noexcept {
  double sum = 0;
  for (std::size_t i = 0; i < ring.size(); ++i) {
    const Point& a = ring[i];
    const Point& b = ring[(i + 1) % ring.size()];
    sum += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
  }
  return sum;
}

double Cross(double ax, double ay, double bx, double by) noexcept { return ax * by - ay * bx; }

/// Whether the segments p1-p2 and q1-q2 cross or touch.
bool SegmentsMeet(const Point& p1, const Point& p2, const Point& q1, const Point& q2) noexcept {
  const double rx = static_cast<double>(p2.x) - p1.x, ry = static_cast<double>(p2.y) - p1.y;
  const double sx = static_cast<double>(q2.x) - q1.x, sy = static_cast<double>(q2.y) - q1.y;
  const double qpx = static_cast<double>(q1.x) - p1.x, qpy = static_cast<double>(q1.y) - p1.y;
  const double denominator = Cross(rx, ry, sx, sy);
  if (denominator == 0) {
    if (Cross(qpx, qpy, rx, ry) != 0) return false;  // parallel, apart
    // On one line: they meet where their extents along it overlap.
    const double length = rx * rx + ry * ry;
    if (length == 0) return qpx == 0 && qpy == 0;
    const double t0 = (qpx * rx + qpy * ry) / length, t1 = t0 + (sx * rx + sy * ry) / length;
    return std::max(t0, t1) >= 0 && std::min(t0, t1) <= 1;
  }
  const double t = Cross(qpx, qpy, sx, sy) / denominator, u = Cross(qpx, qpy, rx, ry) / denominator;
  return t >= 0 && t <= 1 && u >= 0 && u <= 1;
}

/// Where the ray from p in the direction d leaves the frame (p inside it, d not zero).
Point Exit(const Point& p, double dx, double dy, const Bounds& frame) noexcept {
  double t = std::numeric_limits<double>::infinity();
  if (dx > 0) t = std::min(t, (frame.right - p.x) / dx);
  if (dx < 0) t = std::min(t, (frame.left - p.x) / dx);
  if (dy > 0) t = std::min(t, (frame.bottom - p.y) / dy);
  if (dy < 0) t = std::min(t, (frame.top - p.y) / dy);
  Point e{static_cast<float>(p.x + dx * t), static_cast<float>(p.y + dy * t)};
  e.x = static_cast<float>(std::clamp<double>(e.x, frame.left, frame.right));
  e.y = static_cast<float>(std::clamp<double>(e.y, frame.top, frame.bottom));
  return e;
}

/// The point of the frame's edge nearest to p (p inside the frame).
Point NearestOnFrame(const Point& p, const Bounds& f) noexcept {
  const std::array<double, 4> distance = {p.x - f.left, f.right - p.x, p.y - f.top, f.bottom - p.y};
  const auto nearest = std::min_element(distance.begin(), distance.end()) - distance.begin();
  switch (nearest) {
    case 0:
      return {static_cast<float>(f.left), p.y};
    case 1:
      return {static_cast<float>(f.right), p.y};
    case 2:
      return {p.x, static_cast<float>(f.top)};
    default:
      return {p.x, static_cast<float>(f.bottom)};
  }
}

/// The position of a point of the frame's edge along it, clockwise on the screen from the top
/// left corner: 0-1 the top edge, 1-2 the right, 2-3 the bottom, 3-4 the left.
double AlongFrame(const Point& p, const Bounds& f) noexcept {
  const double w = f.right - f.left, h = f.bottom - f.top;
  if (p.y <= f.top) return w > 0 ? (p.x - f.left) / w : 0;
  if (p.x >= f.right) return 1 + (h > 0 ? (p.y - f.top) / h : 0);
  if (p.y >= f.bottom) return 2 + (w > 0 ? (f.right - p.x) / w : 0);
  return 3 + (h > 0 ? (f.bottom - p.y) / h : 0);
}

/// The polygon of the line's points, from the far end's exit around the frame to the near
/// end's exit, clockwise on the screen or not.
std::vector<Point> Around(std::vector<Point> ring, const Point& from, const Point& to, const Bounds& f, bool clockwise) {
  const std::array<Point, 4> corners = {
      Point{static_cast<float>(f.right), static_cast<float>(f.top)},
      Point{static_cast<float>(f.right), static_cast<float>(f.bottom)},
      Point{static_cast<float>(f.left), static_cast<float>(f.bottom)},
      Point{static_cast<float>(f.left), static_cast<float>(f.top)}};  // at 1, 2, 3 and 4 (= 0)
  const double start = AlongFrame(from, f);
  double end = AlongFrame(to, f);
  if (clockwise) {
    if (end <= start) end += 4;
    for (int k = 1; k <= 8; ++k) {
      if (k > start && k < end) ring.push_back(corners[static_cast<std::size_t>((k - 1) % 4)]);
    }
  } else {
    if (end >= start) end -= 4;
    for (int k = 4; k >= -4; --k) {
      if (k < start && k > end) ring.push_back(corners[static_cast<std::size_t>(((k - 1) % 4 + 4) % 4)]);
    }
  }
  return ring;
}

}  // namespace

std::vector<Point> CloseAlongFrame(const std::vector<Point>& line, const Bounds& frame) {
  std::vector<Point> points;
  for (const Point& p : line) {
    if (!Finite(p) || !Inside(p, frame)) return {};
    if (points.empty() || !(points.back() == p)) points.push_back(p);
  }
  if (points.size() < 2) return {};
  const std::size_t n = points.size();
  const Point& first = points[0];
  const Point& last = points[n - 1];
  // Whether the ends, carried to the frame at near and far, stay apart from the line (but
  // for the end each starts from) and from each other.
  auto apart = [&](const Point& near, const Point& far) {
    for (std::size_t i = 1; i < n; ++i) {
      if (i != 1 && SegmentsMeet(near, first, points[i - 1], points[i])) return false;
      if (i != n - 1 && SegmentsMeet(last, far, points[i - 1], points[i])) return false;
    }
    return !SegmentsMeet(near, first, last, far);
  };
  // Each end straight to the nearest edge, as a line cut by the border mostly is; else on in
  // the direction of its last segment.
  Point nearExit = NearestOnFrame(first, frame), farExit = NearestOnFrame(last, frame);
  if (!apart(nearExit, farExit)) {
    nearExit = Exit(first, static_cast<double>(first.x) - points[1].x, static_cast<double>(first.y) - points[1].y, frame);
    farExit = Exit(last, static_cast<double>(last.x) - points[n - 2].x, static_cast<double>(last.y) - points[n - 2].y,
                   frame);
    if (!apart(nearExit, farExit)) return {};
  }
  std::vector<Point> ring;
  ring.reserve(n + 6);
  if (!(nearExit == first)) ring.push_back(nearExit);
  ring.insert(ring.end(), points.begin(), points.end());
  if (!(farExit == last)) ring.push_back(farExit);
  for (bool clockwise : {true, false}) {
    std::vector<Point> closed = Around(ring, farExit, nearExit, frame, clockwise);
    if (SignedArea(closed) > 0) return closed;
  }
  return {};
}

bool Inside(const Point& p, const Bounds& b) noexcept {
  return p.x >= b.left && p.x <= b.right && p.y >= b.top && p.y <= b.bottom;
}

Bounds MapFrame(int left, int top, int right, int bottom) noexcept {
  return {left - 1.0, top - 1.0, right + 1.0, bottom + 1.0};
}

void GrowToHold(Bounds& frame, const std::vector<Point>& line) noexcept {
  for (const Point& p : line) {
    if (!Finite(p) || !Inside(p, kDrawable)) continue;
    frame = {std::min<double>(frame.left, p.x - 1.0), std::min<double>(frame.top, p.y - 1.0),
             std::max<double>(frame.right, p.x + 1.0), std::max<double>(frame.bottom, p.y + 1.0)};
  }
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

}  // namespace sm::geometry
