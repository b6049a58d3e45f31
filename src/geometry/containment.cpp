// SPDX-License-Identifier: MIT
// Point-in-ring and side-of-line tests in the drawing plane (y downward).
#include "geometry/containment.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace sm::geometry {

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

double TwiceSignedArea(std::span<const PlanePoint> ring) noexcept {
  double sum = 0;
  for (std::size_t i = 0; i < ring.size(); ++i) {
    const PlanePoint& a = ring[i];
    const PlanePoint& b = ring[(i + 1) % ring.size()];
    sum += a.x * b.y - b.x * a.y;
  }
  return sum;
}

IndexedRing::IndexedRing(std::vector<PlanePoint> ring, double tolerance) : m_ring(std::move(ring)), m_tolerance(tolerance) {
  const std::size_t n = m_ring.size();
  if (n == 0) return;
  left = right = m_ring[0].x;
  top = bottom = m_ring[0].y;
  for (const PlanePoint& p : m_ring) {
    left = std::min(left, p.x);
    right = std::max(right, p.x);
    top = std::min(top, p.y);
    bottom = std::max(bottom, p.y);
  }
  left -= tolerance;
  right += tolerance;
  top -= tolerance;
  bottom += tolerance;
  // About four edges to a band, enough bands that a long outline is cut fine.
  const std::size_t bands = std::clamp<std::size_t>(n / 4, 1, 4096);
  m_bandTop = top;
  m_bandHeight = std::max((bottom - top) / static_cast<double>(bands), 1e-9);
  // Two passes: count each band's edges, then place them.
  std::vector<std::uint32_t> counts(bands + 1, 0);
  m_bandStarts.assign(bands + 1, 0);  // its size tells BandOf the number of bands
  auto span = [&](std::size_t i, std::size_t& first, std::size_t& last) {
    const PlanePoint a = m_ring[i], b = m_ring[(i + 1) % n];
    first = BandOf(std::min(a.y, b.y) - tolerance);
    last = BandOf(std::max(a.y, b.y) + tolerance);
  };
  for (std::size_t i = 0; i < n; ++i) {
    std::size_t first = 0, last = 0;
    span(i, first, last);
    for (std::size_t b = first; b <= last; ++b) ++counts[b + 1];
  }
  for (std::size_t b = 0; b < bands; ++b) counts[b + 1] += counts[b];
  m_bandStarts = counts;
  m_edges.resize(counts[bands]);
  for (std::size_t i = 0; i < n; ++i) {
    std::size_t first = 0, last = 0;
    span(i, first, last);
    for (std::size_t b = first; b <= last; ++b) m_edges[counts[b]++] = static_cast<std::uint32_t>(i);
  }
}

std::size_t IndexedRing::BandOf(double y) const noexcept {
  if (m_bandStarts.size() < 2) return 0;
  const double at = std::floor((y - m_bandTop) / m_bandHeight);
  const double last = static_cast<double>(m_bandStarts.size() - 2);
  return static_cast<std::size_t>(std::clamp(std::isfinite(at) ? at : 0.0, 0.0, last));
}

std::span<const std::uint32_t> IndexedRing::EdgesOfBand(std::size_t band) const noexcept {
  if (band + 1 >= m_bandStarts.size()) return {};
  return std::span<const std::uint32_t>(m_edges).subspan(m_bandStarts[band], m_bandStarts[band + 1] - m_bandStarts[band]);
}

std::span<const std::uint32_t> IndexedRing::EdgesNear(double y) const noexcept { return EdgesOfBand(BandOf(y)); }

bool IndexedRing::Contains(PlanePoint p) const noexcept {
  const std::size_t n = m_ring.size();
  if (n == 0 || p.x < left || p.x > right || p.y < top || p.y > bottom) return false;
  const double tolerance2 = m_tolerance * m_tolerance;
  bool inside = false;
  for (const std::uint32_t i : EdgesNear(p.y)) {
    const PlanePoint a = m_ring[i], b = m_ring[(i + 1) % n];
    double along = 0;
    if (SquaredDistance(a, b, p, along) <= tolerance2) return true;
    if ((a.y > p.y) != (b.y > p.y)) {
      const double x = a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y);
      if (x > p.x) inside = !inside;
    }
  }
  return inside;
}

double IndexedRing::SquaredDistanceTo(PlanePoint p) const noexcept {
  const std::size_t n = m_ring.size();
  if (n == 0) return std::numeric_limits<double>::infinity();
  double best = std::numeric_limits<double>::infinity();
  auto scan = [&](std::size_t band) {
    for (const std::uint32_t i : EdgesOfBand(band)) {
      double along = 0;
      best = std::min(best, SquaredDistance(m_ring[i], m_ring[(i + 1) % n], p, along));
    }
  };
  // An edge within distance d of p has a point within d of p's height, and is listed in that
  // point's band: the bands are taken outwards from p's until they lie farther than the best.
  const std::size_t bands = Bands(), first = BandOf(p.y);
  auto gap = [&](std::size_t band) {
    const double above = m_bandTop + static_cast<double>(band) * m_bandHeight, below = above + m_bandHeight;
    const double d = std::max({0.0, above - p.y, p.y - below});
    return d * d;
  };
  scan(first);
  for (std::size_t k = 1; k < bands; ++k) {
    const bool up = k <= first, down = first + k < bands;
    if (!up && !down) break;
    const double upGap = up ? gap(first - k) : std::numeric_limits<double>::infinity();
    const double downGap = down ? gap(first + k) : std::numeric_limits<double>::infinity();
    if (std::min(upGap, downGap) > best) break;
    if (upGap <= best) scan(first - k);
    if (downGap <= best) scan(first + k);
  }
  return best;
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

}  // namespace sm::geometry
