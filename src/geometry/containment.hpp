// SPDX-License-Identifier: MIT
// Which side of a drawn outline a point lies on, in the plane the map is drawn in.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace sm::geometry {

/// A point of the drawing plane: screen pixels (or map-plane units), x to the right and y
/// DOWNWARD, so that "right of a line" is where the screen shows it.
struct PlanePoint {
  double x = 0;
  double y = 0;
};

/// The answer of a containment test that may not be decidable.
enum class Containment : std::uint8_t { Outside, Inside, Unknown };

/// How a self-crossing ring is filled: by the even-odd rule, or wherever its outline winds
/// round the point (as the figure fills an open line's area).
enum class FillRule : std::uint8_t { EvenOdd, NonZero };

/// True when p lies inside the closed ring or on its outline (within tolerance, in the plane's
/// units). The ring's last point may repeat its first; either way the ring is closed. Rings of
/// fewer than three distinct points contain only the points of their outline. Self-crossing
/// rings follow the fill rule.
[[nodiscard]] bool RingContains(std::span<const PlanePoint> ring, PlanePoint p, double tolerance,
                                FillRule rule = FillRule::EvenOdd) noexcept;

/// Twice the signed area of a closed ring: positive when it runs so that its inside lies on its
/// right (x right, y down: clockwise as the screen shows it).
[[nodiscard]] double TwiceSignedArea(std::span<const PlanePoint> ring) noexcept;

/// A ring prepared for many containment tests: its edges sorted into bands of y, so that a test
/// looks only at the edges of its point's band. Answers as RingContains with the even-odd rule
/// and the tolerance it was made with.
class IndexedRing {
 public:
  IndexedRing() = default;
  IndexedRing(std::vector<PlanePoint> ring, double tolerance);

  [[nodiscard]] bool Contains(PlanePoint p) const noexcept;
  /// The squared distance from p to the ring's outline (infinite for no points): the bands
  /// nearest p first, as far as the nearest edge found so far.
  [[nodiscard]] double SquaredDistanceTo(PlanePoint p) const noexcept;
  [[nodiscard]] const std::vector<PlanePoint>& Points() const noexcept { return m_ring; }
  /// The edges (from point i to point i + 1, the last back to the first) that may come within
  /// the tolerance of a point at height y; in no particular order.
  [[nodiscard]] std::span<const std::uint32_t> EdgesNear(double y) const noexcept;
  /// The band that holds height y (clamped to the ring's height), and the number of bands.
  [[nodiscard]] std::size_t BandOf(double y) const noexcept;
  [[nodiscard]] std::size_t Bands() const noexcept { return m_bandStarts.empty() ? 0 : m_bandStarts.size() - 1; }
  [[nodiscard]] std::span<const std::uint32_t> EdgesOfBand(std::size_t band) const noexcept;
  /// The ring's box, widened by the tolerance.
  double left = 0, top = 0, right = 0, bottom = 0;

 private:
  std::vector<PlanePoint> m_ring;
  double m_tolerance = 0;
  double m_bandTop = 0, m_bandHeight = 1;
  std::vector<std::uint32_t> m_bandStarts;  // band b's edges: m_edges[m_bandStarts[b] .. m_bandStarts[b + 1])
  std::vector<std::uint32_t> m_edges;
};

/// The squared distance from p to the nearest point of the line (infinite for no points).
[[nodiscard]] double SquaredDistanceToLine(std::span<const PlanePoint> line, PlanePoint p) noexcept;

/// For an area given as an open line with the area to its RIGHT as the line is followed (the
/// outlook products' convention; the line's ends meet the national border, which is not
/// given): Inside when p lies right of the line or on it (within tolerance), Outside when it
/// lies left of it, Unknown when the point nearest to p on the line is one of its two ends, so
/// that only the border the line runs to could tell, and for a line of fewer than two distinct
/// points. The side is taken at the nearest point of the line: across a segment by that
/// segment, at a bend by both segments that meet there (right of both where the line turns
/// right, right of either where it turns left).
[[nodiscard]] Containment RightOfOpenLine(std::span<const PlanePoint> line, PlanePoint p, double tolerance) noexcept;

}  // namespace sm::geometry
