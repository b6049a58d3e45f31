// SPDX-License-Identifier: MIT
// Cutting the territory by the open lines of an outlook level, and judging points by the pieces.
#include "verification/open_lines.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace sm::verification {

using geometry::PlanePoint;
using geometry::TwiceSignedArea;
using geometry::IndexedRing;
using geometry::SquaredDistanceToLine;
using geometry::RightOfOpenLine;
using geometry::Containment;

namespace {

// Two places on the border or a line closer than this (plane units) are one.
constexpr double kSamePlace = 1e-9;
// A line through a corner of the border meets both edges there: a hair of slack on each edge,
// so that the rounding of the corner's two edges lets it through at least one.
constexpr double kSlack = 1e-9;

/// Where segment a-b meets segment c-d: the parameters along each (0 to 1); false when they do
/// not meet or are parallel.
bool Meet(PlanePoint a, PlanePoint b, PlanePoint c, PlanePoint d, double& s, double& u) noexcept {
  const double rx = b.x - a.x, ry = b.y - a.y, qx = d.x - c.x, qy = d.y - c.y;
  const double denominator = rx * qy - ry * qx;
  if (denominator == 0) return false;
  const double wx = c.x - a.x, wy = c.y - a.y;
  s = (wx * qy - wy * qx) / denominator;
  u = (wx * ry - wy * rx) / denominator;
  if (!(s >= -kSlack && s <= 1 + kSlack && u >= -kSlack && u <= 1 + kSlack)) return false;
  s = std::clamp(s, 0.0, 1.0);
  u = std::clamp(u, 0.0, 1.0);
  return true;
}

/// (b - a) x (p - a): which side of a -> b the point p lies on (0 on the line through them).
double Cross(PlanePoint a, PlanePoint b, PlanePoint p) noexcept {
  return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
}

bool OnSegment(PlanePoint a, PlanePoint b, PlanePoint p) noexcept {
  return std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= p.y && p.y <= std::max(a.y, b.y);
}

/// True when the closed segments a-b and c-d have a point in common.
bool Touch(PlanePoint a, PlanePoint b, PlanePoint c, PlanePoint d) noexcept {
  const double d1 = Cross(c, d, a), d2 = Cross(c, d, b), d3 = Cross(a, b, c), d4 = Cross(a, b, d);
  if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) return true;
  return (d1 == 0 && OnSegment(c, d, a)) || (d2 == 0 && OnSegment(c, d, b)) || (d3 == 0 && OnSegment(a, b, c)) ||
         (d4 == 0 && OnSegment(a, b, d));
}

bool Near(PlanePoint a, PlanePoint b) noexcept { return std::hypot(a.x - b.x, a.y - b.y) < kSamePlace; }

/// A place where a line crosses the border: t along the line (segment index + fraction), key
/// along the border (edge index + fraction).
struct Crossing {
  double t = 0;
  double key = 0;
  PlanePoint at;
};

/// A piece of a line inside the territory, from the border to the border.
struct Chord {
  std::uint32_t line = 0;
  double startKey = 0, endKey = 0;
  std::vector<PlanePoint> points;  // from its first crossing to its last
};

/// The place on the border of an edge's fraction, as a key (an end of an edge is the next
/// edge's start).
double KeyOf(std::size_t edge, double u, std::size_t n) noexcept {
  if (u >= 1) return static_cast<double>((edge + 1) % n);
  return static_cast<double>(edge) + u;
}

PlanePoint PointAt(const std::vector<PlanePoint>& line, double t) noexcept {
  const std::size_t i = std::min(static_cast<std::size_t>(t), line.size() - 2);
  const double f = t - static_cast<double>(i);
  return {line[i].x + f * (line[i + 1].x - line[i].x), line[i].y + f * (line[i + 1].y - line[i].y)};
}

/// The first place where the ray from an end, along the direction, meets the border.
bool FirstMeeting(const IndexedRing& border, PlanePoint end, double dx, double dy, Crossing& hit) {
  const std::vector<PlanePoint>& ring = border.Points();
  const std::size_t n = ring.size();
  double best = std::numeric_limits<double>::infinity();
  for (std::size_t j = 0; j < n; ++j) {
    const PlanePoint c = ring[j], d = ring[(j + 1) % n];
    const double qx = d.x - c.x, qy = d.y - c.y;
    const double denominator = dx * qy - dy * qx;
    if (denominator == 0) continue;
    const double wx = c.x - end.x, wy = c.y - end.y;
    const double s = (wx * qy - wy * qx) / denominator;  // along the ray, in lengths of (dx, dy)
    const double u = (wx * dy - wy * dx) / denominator;
    if (s < 0 || u < -kSlack || u > 1 + kSlack || s >= best) continue;
    best = s;
    const double uc = std::clamp(u, 0.0, 1.0);
    hit.key = KeyOf(j, uc, n);
    hit.at = {c.x + uc * qx, c.y + uc * qy};
  }
  return std::isfinite(best);
}

/// Appends the border's points met going forward from one place on it to another (neither
/// place itself); all the way round when the two are one.
void AppendBorder(const std::vector<PlanePoint>& ring, double from, double to, std::vector<PlanePoint>& out) {
  const std::size_t n = ring.size();
  std::size_t v = static_cast<std::size_t>(std::floor(from)) + 1;
  if (to > from) {
    for (; v < n && static_cast<double>(v) < to; ++v) out.push_back(ring[v]);
    return;
  }
  for (; v < n; ++v) out.push_back(ring[v]);
  for (v = 0; static_cast<double>(v) < to; ++v) out.push_back(ring[v]);
}

}  // namespace

OpenLineArea::OpenLineArea(const std::vector<std::vector<PlanePoint>>& lines, const std::vector<PlanePoint>& border,
                           double tolerance)
    : m_tolerance(tolerance) {
  Build(lines, border, false);
}

OpenLineArea::OpenLineArea(const std::vector<PlanePoint>& line, const std::vector<PlanePoint>& border, double tolerance,
                           bool single)
    : m_tolerance(tolerance) {
  Build({line}, border, single);
}

void OpenLineArea::Build(const std::vector<std::vector<PlanePoint>>& lines, const std::vector<PlanePoint>& borderPoints,
                         bool single) {
  // The lines of two distinct points or more, each point once.
  std::vector<std::vector<PlanePoint>> drawn;
  for (const std::vector<PlanePoint>& line : lines) {
    std::vector<PlanePoint> points;
    bool finite = true;
    for (const PlanePoint& p : line) {
      finite = finite && std::isfinite(p.x) && std::isfinite(p.y);
      if (points.empty() || points.back().x != p.x || points.back().y != p.y) points.push_back(p);
    }
    if (finite && points.size() >= 2) drawn.push_back(std::move(points));
  }
  m_lines = drawn;
  // The border, each point once, turning so that the territory lies on its right.
  std::vector<PlanePoint> ring;
  for (const PlanePoint& p : borderPoints) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
    if (ring.empty() || ring.back().x != p.x || ring.back().y != p.y) ring.push_back(p);
  }
  while (ring.size() > 1 && ring.front().x == ring.back().x && ring.front().y == ring.back().y) ring.pop_back();
  if (drawn.empty() || ring.size() < 3) return;
  if (TwiceSignedArea(ring) < 0) std::reverse(ring.begin(), ring.end());
  const std::size_t n = ring.size();
  const IndexedRing border(ring, 0);

  // Each line carried on from an end inside the territory to where it first meets the border;
  // its crossings of the border in order along it; and its pieces inside, the chords.
  std::vector<Chord> chords;
  std::vector<std::uint32_t> seen(n, 0);
  std::uint32_t stamp = 0;
  for (std::uint32_t l = 0; l < drawn.size(); ++l) {
    std::vector<PlanePoint>& line = m_lines[l];
    const std::vector<PlanePoint>& points = drawn[l];
    std::vector<Crossing> crossings;
    Crossing first, last;
    const bool carriedFirst =
        border.Contains(points[0]) &&
        FirstMeeting(border, points[0], points[0].x - points[1].x, points[0].y - points[1].y, first);
    const std::size_t k = points.size();
    const bool carriedLast = border.Contains(points[k - 1]) &&
                             FirstMeeting(border, points[k - 1], points[k - 1].x - points[k - 2].x,
                                          points[k - 1].y - points[k - 2].y, last);
    const std::size_t offset = carriedFirst ? 1 : 0;
    line.clear();
    if (carriedFirst) {
      line.push_back(first.at);
      first.t = 0;
      crossings.push_back(first);
    }
    line.insert(line.end(), points.begin(), points.end());
    if (carriedLast) {
      line.push_back(last.at);
      last.t = static_cast<double>(line.size() - 1);
    }
    for (std::size_t i = 0; i + 1 < k; ++i) {
      const PlanePoint a = points[i], b = points[i + 1];
      ++stamp;
      for (std::size_t band = border.BandOf(std::min(a.y, b.y)); band <= border.BandOf(std::max(a.y, b.y)); ++band) {
        for (const std::uint32_t j : border.EdgesOfBand(band)) {
          if (seen[j] == stamp) continue;
          seen[j] = stamp;
          const PlanePoint c = ring[j], d = ring[(j + 1) % n];
          if (std::max(c.x, d.x) < std::min(a.x, b.x) || std::min(c.x, d.x) > std::max(a.x, b.x)) continue;
          double s = 0, u = 0;
          if (!Meet(a, b, c, d, s, u)) continue;
          crossings.push_back({static_cast<double>(i + offset) + s, KeyOf(j, u, n), {a.x + s * (b.x - a.x), a.y + s * (b.y - a.y)}});
        }
      }
    }
    if (carriedLast) crossings.push_back(last);
    std::sort(crossings.begin(), crossings.end(), [](const Crossing& a, const Crossing& b) { return a.t < b.t; });
    // A crossing at a point of the line or a corner of the border is met twice: once.
    std::vector<Crossing> distinct;
    for (const Crossing& c : crossings) {
      if (distinct.empty() || !Near(distinct.back().at, c.at)) distinct.push_back(c);
    }
    for (std::size_t i = 0; i + 1 < distinct.size(); ++i) {
      const Crossing& a = distinct[i];
      const Crossing& b = distinct[i + 1];
      if (!border.Contains(PointAt(line, (a.t + b.t) / 2))) continue;
      Chord chord{l, a.key, b.key, {a.at}};
      for (std::size_t v = static_cast<std::size_t>(std::floor(a.t)) + 1; static_cast<double>(v) < b.t; ++v) {
        chord.points.push_back(line[v]);
      }
      chord.points.push_back(b.at);
      chords.push_back(std::move(chord));
    }
  }

  // Lines that cross inside the territory (or meet the border at one place) cut no pieces
  // together: each is judged by itself.
  struct Segment {
    std::uint32_t chord, index;
    PlanePoint a, b;
  };
  std::vector<Segment> segments;
  for (std::uint32_t c = 0; c < chords.size(); ++c) {
    for (std::uint32_t i = 0; i + 1 < chords[c].points.size(); ++i) {
      segments.push_back({c, i, chords[c].points[i], chords[c].points[i + 1]});
    }
  }
  std::sort(segments.begin(), segments.end(), [](const Segment& a, const Segment& b) {
    return std::min(a.a.x, a.b.x) < std::min(b.a.x, b.b.x);
  });
  for (std::size_t i = 0; i < segments.size() && !m_tangled; ++i) {
    const Segment& s = segments[i];
    const double right = std::max(s.a.x, s.b.x);
    for (std::size_t j = i + 1; j < segments.size(); ++j) {
      const Segment& o = segments[j];
      if (std::min(o.a.x, o.b.x) > right) break;
      if (std::max(o.a.y, o.b.y) < std::min(s.a.y, s.b.y) || std::min(o.a.y, o.b.y) > std::max(s.a.y, s.b.y)) continue;
      const bool neighbours = s.chord == o.chord && (s.index + 1 == o.index || o.index + 1 == s.index);
      if (!neighbours && Touch(s.a, s.b, o.a, o.b)) {
        m_tangled = true;
        break;
      }
    }
  }
  if (m_tangled) {
    JudgeEachAlone(drawn, borderPoints, single);
    return;
  }

  // The pieces: from each stretch of the border between two chord ends, forward to the next
  // end, along its chord to the chord's other end, and on along the border, until the stretch
  // it began with. The border keeps the territory on its right, and so does each piece's
  // outline: a chord followed as its line runs has the piece on its right.
  if (chords.empty()) {
    m_pieces.push_back({IndexedRing(ring, m_tolerance), Verdict::Mixed, {}, {}});
    return;
  }
  struct End {
    double key;
    std::uint32_t chord;
    bool start;
  };
  std::vector<End> ends;
  for (std::uint32_t c = 0; c < chords.size(); ++c) {
    ends.push_back({chords[c].startKey, c, true});
    ends.push_back({chords[c].endKey, c, false});
  }
  std::sort(ends.begin(), ends.end(), [](const End& a, const End& b) { return a.key < b.key; });
  const std::size_t m = ends.size();
  // Two chord ends at one place of the border leave the order of the pieces there open: the
  // lines are judged each by itself, as lines that cross.
  for (std::size_t e = 0; e < m; ++e) {
    const Chord& a = chords[ends[e].chord];
    const Chord& b = chords[ends[(e + 1) % m].chord];
    if (Near(ends[e].start ? a.points.front() : a.points.back(), ends[(e + 1) % m].start ? b.points.front() : b.points.back())) {
      m_tangled = true;
      break;
    }
  }
  if (m_tangled) {
    JudgeEachAlone(drawn, borderPoints, single);
    return;
  }
  std::vector<std::size_t> partner(m);
  {
    std::vector<std::size_t> startAt(chords.size()), endAt(chords.size());
    for (std::size_t e = 0; e < m; ++e) (ends[e].start ? startAt : endAt)[ends[e].chord] = e;
    for (std::size_t e = 0; e < m; ++e) partner[e] = ends[e].start ? endAt[ends[e].chord] : startAt[ends[e].chord];
  }
  std::vector<bool> used(m, false);
  for (std::size_t begin = 0; begin < m; ++begin) {
    if (used[begin]) continue;
    std::vector<PlanePoint> outline;
    Piece piece;
    std::size_t at = begin;
    for (std::size_t steps = 0; steps <= m; ++steps) {
      used[at] = true;
      const std::size_t next = (at + 1) % m;
      const Chord& stretchStart = chords[ends[at].chord];
      outline.push_back(ends[at].start ? stretchStart.points.front() : stretchStart.points.back());
      AppendBorder(ring, ends[at].key, ends[next].key, outline);
      const Chord& chord = chords[ends[next].chord];
      const std::uint8_t side = ends[next].start ? 1 : 2;
      if (ends[next].start) {
        outline.insert(outline.end(), chord.points.begin(), chord.points.end() - 1);
      } else {
        outline.insert(outline.end(), chord.points.rbegin(), chord.points.rend() - 1);
      }
      const auto known = std::find(piece.lines.begin(), piece.lines.end(), chord.line);
      if (known == piece.lines.end()) {
        piece.lines.push_back(chord.line);
        piece.sides.push_back(side);
      } else {
        piece.sides[static_cast<std::size_t>(known - piece.lines.begin())] |= side;
      }
      at = partner[next];
      if (at == begin) break;
    }
    bool right = true, left = true;
    for (const std::uint8_t side : piece.sides) {
      right = right && side == 1;
      left = left && side == 2;
    }
    piece.verdict = right ? Verdict::Inside : left ? Verdict::Outside : Verdict::Mixed;
    piece.ring = IndexedRing(std::move(outline), m_tolerance);
    m_pieces.push_back(std::move(piece));
  }
}

void OpenLineArea::JudgeEachAlone(const std::vector<std::vector<PlanePoint>>& drawn, const std::vector<PlanePoint>& border,
                                  bool single) {
  m_tangled = true;
  if (single) return;  // a line that crosses itself: its side alone
  for (const std::vector<PlanePoint>& line : drawn) m_single.push_back(OpenLineArea(line, border, m_tolerance, true));
}

std::size_t OpenLineArea::NearestLine(PlanePoint p, const std::vector<std::uint32_t>* among) const {
  std::size_t best = 0;
  double nearest = std::numeric_limits<double>::infinity();
  auto consider = [&](std::size_t i) {
    const double d = SquaredDistanceToLine(m_lines[i], p);
    if (d < nearest) {
      nearest = d;
      best = i;
    }
  };
  if (among != nullptr) {
    for (const std::uint32_t i : *among) consider(i);
  } else {
    for (std::size_t i = 0; i < m_lines.size(); ++i) consider(i);
  }
  return best;
}

const OpenLineArea::Piece* OpenLineArea::PieceHolding(PlanePoint p) const {
  for (const Piece& piece : m_pieces) {
    if (piece.ring.Contains(p)) return &piece;
  }
  return nullptr;
}

Containment OpenLineArea::Holds(PlanePoint p) const {
  if (m_lines.empty()) return Containment::Unknown;
  const double tolerance2 = m_tolerance * m_tolerance;
  for (const std::vector<PlanePoint>& line : m_lines) {
    if (SquaredDistanceToLine(line, p) <= tolerance2) return Containment::Inside;
  }
  if (m_tangled) {
    const std::size_t nearest = NearestLine(p, nullptr);
    if (m_single.empty()) return RightOfOpenLine(m_lines[nearest], p, m_tolerance);
    return m_single[nearest].Holds(p);
  }
  if (const Piece* piece = PieceHolding(p)) {
    if (piece->verdict == Verdict::Inside) return Containment::Inside;
    if (piece->verdict == Verdict::Outside) return Containment::Outside;
    const std::size_t nearest = NearestLine(p, piece->lines.empty() ? nullptr : &piece->lines);
    const Containment c = RightOfOpenLine(m_lines[nearest], p, m_tolerance);
    if (c != Containment::Unknown) return c;
    // Nearest at the line's end: the side of it that the piece lies on.
    for (std::size_t i = 0; i < piece->lines.size(); ++i) {
      if (piece->lines[i] != nearest) continue;
      if (piece->sides[i] == 1) return Containment::Inside;
      if (piece->sides[i] == 2) return Containment::Outside;
    }
    return Containment::Unknown;
  }
  // Outside the territory: the line where it is drawn, else the piece nearest.
  const Containment c = RightOfOpenLine(m_lines[NearestLine(p, nullptr)], p, m_tolerance);
  if (c != Containment::Unknown) return c;
  const Piece* nearestPiece = nullptr;
  double nearest = std::numeric_limits<double>::infinity();
  for (const Piece& piece : m_pieces) {
    const double d = piece.ring.SquaredDistanceTo(p);
    if (d < nearest) {
      nearest = d;
      nearestPiece = &piece;
    }
  }
  if (nearestPiece == nullptr || nearestPiece->verdict == Verdict::Mixed) return Containment::Unknown;
  return nearestPiece->verdict == Verdict::Inside ? Containment::Inside : Containment::Outside;
}

std::vector<std::vector<PlanePoint>> OpenLineArea::InsidePieces() const {
  std::vector<std::vector<PlanePoint>> pieces;
  for (const OpenLineArea& single : m_single) {
    for (std::vector<PlanePoint>& ring : single.InsidePieces()) pieces.push_back(std::move(ring));
  }
  for (const Piece& piece : m_pieces) {
    if (piece.verdict == Verdict::Inside) pieces.push_back(piece.ring.Points());
  }
  return pieces;
}

}  // namespace sm::verification
