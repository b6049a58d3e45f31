// SPDX-License-Identifier: MIT
// The area that the open lines of one outlook level stand for: what lies to the right of the
// lines as they are followed, the lines carried on to the national border where they stop
// inside it, and the border closing the area where the lines leave it.
#pragma once

#include <cstdint>
#include <vector>

#include "geometry/containment.hpp"

namespace sm::verification {

/// The open lines of one level of an outlook (one category, one probability), closed along the
/// border, in the judging plane. The lines cut the territory (the inside of the border):
///  - an end that lies inside the border is carried on straight along its end segment to the
///    border, where it first meets it; an end on or beyond the border stays as it is;
///  - the lines so carried on cut the territory into pieces; a piece lies inside the area when
///    it lies to the right of every line that bounds it (the lines as they are followed), outside
///    when to the left of every one;
///  - where the lines that bound a piece disagree, or no line bounds it (lines that never enter
///    the territory), the side of the nearest of them decides, point by point;
///  - lines that cross each other or themselves inside the territory are judged each by itself:
///    the nearest line to a point decides, by the pieces that it alone cuts;
///  - a point outside the territory (off the coast, beyond the border) lies on the side of the
///    nearest line where its nearest point is not one of that line's ends; there, the piece
///    nearest to it decides.
/// A point on a line (within the tolerance) is inside.
class OpenLineArea {
 public:
  OpenLineArea() = default;
  /// lines: the level's open lines, each as the product gives it (repeated points are taken
  /// once; a line of fewer than two distinct points tells nothing). border: the national
  /// outline, a ring in either direction. tolerance: how near a line or outline a point lies
  /// on it (plane units).
  OpenLineArea(const std::vector<std::vector<geometry::PlanePoint>>& lines, const std::vector<geometry::PlanePoint>& border,
               double tolerance);

  /// Inside or Outside; Unknown where nothing decides (no line of two distinct points, or a
  /// point whose nearest line is nearest at an end, with no piece to tell).
  [[nodiscard]] geometry::Containment Holds(geometry::PlanePoint p) const;
  /// The pieces of the territory inside the area: rings, each once. A level whose lines cross
  /// gives each line's own pieces, which may overlap.
  [[nodiscard]] std::vector<std::vector<geometry::PlanePoint>> InsidePieces() const;
  /// The lines as they were carried on to the border (the ones of two distinct points or more).
  [[nodiscard]] const std::vector<std::vector<geometry::PlanePoint>>& Lines() const noexcept { return m_lines; }
  /// True when the lines cross each other or themselves inside the territory.
  [[nodiscard]] bool Tangled() const noexcept { return m_tangled; }

 private:
  enum class Verdict : std::uint8_t { Inside, Outside, Mixed };
  struct Piece {
    geometry::IndexedRing ring;
    Verdict verdict = Verdict::Mixed;
    std::vector<std::uint32_t> lines;  // the lines that bound it
    std::vector<std::uint8_t> sides;   // for each: 1 the piece lies right of it, 2 left, 3 both
  };
  OpenLineArea(const std::vector<geometry::PlanePoint>& line, const std::vector<geometry::PlanePoint>& border, double tolerance,
               bool single);
  void Build(const std::vector<std::vector<geometry::PlanePoint>>& lines, const std::vector<geometry::PlanePoint>& border,
             bool single);
  void JudgeEachAlone(const std::vector<std::vector<geometry::PlanePoint>>& drawn,
                      const std::vector<geometry::PlanePoint>& border, bool single);
  [[nodiscard]] std::size_t NearestLine(geometry::PlanePoint p, const std::vector<std::uint32_t>* among) const;
  [[nodiscard]] const Piece* PieceHolding(geometry::PlanePoint p) const;

  double m_tolerance = 0;
  std::vector<std::vector<geometry::PlanePoint>> m_lines;
  std::vector<Piece> m_pieces;
  bool m_tangled = false;
  std::vector<OpenLineArea> m_single;  // of each line alone, when tangled
};

}  // namespace sm::verification
