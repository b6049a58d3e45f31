// SPDX-License-Identifier: MIT
// The base-map files written from outlines: PCMAP.DAT, STANDARD.MAP, CNTYMAP.DAT, FIGMAP.DAT
// and the high-resolution section files.
#include "import/outline_texts.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "import/import_common.hpp"

namespace sm::importer {

namespace {

// Turns outlines into the texts of the base-map files and leaves the writing of files to the
// caller. Each writer passes its points through Densify, so that long edges are split before they
// are rounded to the units of the format; PcMapText thins them with Simplify first. The formats
// with whole-number coordinates also drop a point that rounds to the same pair as the one before
// it.
constexpr double kDegreesToRadians = 3.14159265358979323846 / 180.0;

// Distance in degrees of latitude from p to the segment from a to b. Longitudes are scaled by the
// cosine of the mean latitude of a and b, because a degree of longitude shrinks toward the poles.
double PerpendicularDistance(const OutlinePoint& p, const OutlinePoint& a, const OutlinePoint& b) {
  const double k = std::cos((a.lat + b.lat) * 0.5 * kDegreesToRadians);
  const double ax = a.lonWest * k;
  const double bx = b.lonWest * k;
  const double px = p.lonWest * k;
  const double dx = bx - ax;
  const double dy = b.lat - a.lat;
  const double length2 = dx * dx + dy * dy;
  // With a and b in one place, as at the ends of a closed ring, there is no direction to project
  // on and the division below would be by zero.
  if (length2 <= 0) return std::hypot(px - ax, p.lat - a.lat);
  // The clamp keeps the nearest point on the segment, so a point beyond an end is measured to that
  // end.
  const double t = std::clamp(((px - ax) * dx + (p.lat - a.lat) * dy) / length2, 0.0, 1.0);
  return std::hypot(px - (ax + t * dx), p.lat - (a.lat + t * dy));
}

std::string Fixed(double value, int decimals) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  return buffer;
}

// Empty names are skipped, so no stray slash appears; a line without names still gets a word for
// its header.
std::string JoinedNames(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) {
    if (n.empty()) continue;
    if (!out.empty()) out += '/';
    out += n;
  }
  return out.empty() ? std::string("BORDER") : out;
}

// DDMMSS (or DDDMMSS) of decimal degrees, seconds rounded.
long PackSeconds(double degrees) {
  // Rounded as one total before it is split, so 60 seconds cannot appear: 29.99999 degrees is
  // 108000 seconds and gives 300000. The sign is dropped.
  long seconds = std::lround(std::fabs(degrees) * 3600.0);
  const long d = seconds / 3600;
  seconds -= d * 3600;
  const long m = seconds / 60;
  const long s = seconds - m * 60;
  return d * 10000 + m * 100 + s;
}

}  // namespace

// Douglas-Peucker thinning with a stack of index pairs instead of recursion, so a long line cannot
// exhaust the call stack. The ends are kept, and a line of three or more points keeps at least
// three.
std::vector<OutlinePoint> Simplify(const std::vector<OutlinePoint>& points, double tolerance) {
  if (points.size() <= 2 || tolerance <= 0) return points;
  std::vector<bool> keep(points.size(), false);
  keep.front() = true;
  keep.back() = true;
  std::vector<std::pair<std::size_t, std::size_t>> stack{{0, points.size() - 1}};
  while (!stack.empty()) {
    const auto [first, last] = stack.back();
    stack.pop_back();
    // Below any distance, so the first inner point is taken even at distance 0; at stays equal to
    // first only when there are no inner points.
    double worst = -1;
    std::size_t at = first;
    for (std::size_t i = first + 1; i < last; ++i) {
      const double d = PerpendicularDistance(points[i], points[first], points[last]);
      if (d > worst) {
        worst = d;
        at = i;
      }
    }
    // A closed ring has first == last in position: keep its farthest point at least.
    if (at != first && (worst > tolerance || (first == 0 && last == points.size() - 1))) {
      keep[at] = true;
      stack.emplace_back(first, at);
      stack.emplace_back(at, last);
    }
  }
  std::vector<OutlinePoint> out;
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (keep[i]) out.push_back(points[i]);
  }
  return out;
}

// Keeps all given points and adds new ones on the straight line in latitude and longitude between
// them.
std::vector<OutlinePoint> Densify(const std::vector<OutlinePoint>& points, double maxStepDegrees) {
  if (points.size() < 2 || !(maxStepDegrees > 0)) return points;
  std::vector<OutlinePoint> out;
  out.reserve(points.size());
  out.push_back(points.front());
  for (std::size_t i = 1; i < points.size(); ++i) {
    const OutlinePoint& a = points[i - 1];
    const OutlinePoint& b = points[i];
    const double span = std::max(std::fabs(b.lat - a.lat), std::fabs(b.lonWest - a.lonWest));
    // Steps of equal length, none longer than the limit (a tolerance keeps an edge of just
    // the limit from being cut in two by rounding).
    const auto steps = static_cast<long>(std::ceil(span / maxStepDegrees - 1e-9));
    // A span of 1 degree with a limit of 0.25 gives 4 steps and 3 new points. Two equal points
    // give 0 steps, and the second is still copied.
    for (long k = 1; k < steps; ++k) {
      const double t = static_cast<double>(k) / static_cast<double>(steps);
      out.push_back({a.lat + (b.lat - a.lat) * t, a.lonWest + (b.lonWest - a.lonWest) * t});
    }
    out.push_back(b);
  }
  return out;
}

std::string PcMapText(const std::vector<OutlineLine>& lines, double tolerance) {
  std::string text;
  for (const OutlineLine& line : lines) {
    // Thinning comes first, since it would take the added points out again. The count in the
    // header is that of the final list.
    const std::vector<OutlinePoint> points = Densify(Simplify(line.points, tolerance), kDensifyStepDegrees);
    text += JoinedNames(line.names) + "\r\n" + std::to_string(points.size()) + "\r\n";
    for (const OutlinePoint& p : points) text += Fixed(p.lat, 2) + "," + Fixed(p.lonWest, 2) + "\r\n";
  }
  return text;
}

std::string StandardMapText(const std::vector<OutlineLine>& lines) {
  std::string text = "0,0\r\n";  // the first pair is not read as a point
  for (const OutlineLine& line : lines) {
    text += "0,0\r\n";
    // Reset for each line, so a line that starts where the last one ended keeps its first point.
    long lastLat = -1;
    long lastLon = -1;
    for (const OutlinePoint& p : Densify(line.points, kDensifyStepDegrees)) {
      const long lat = std::lround(p.lat * 100.0);
      const long lon = std::lround(p.lonWest * 100.0);
      if (lat == lastLat && lon == lastLon) continue;
      if (lat <= 0) continue;  // a pair of latitude 0 or less would read as a break
      text += std::to_string(lat) + "," + std::to_string(lon) + "\r\n";
      lastLat = lat;
      lastLon = lon;
    }
  }
  return text;
}

std::string FigureMapText(const Outlines& countries, const Outlines& lakes) {
  std::string text = "FIGMAP 1\r\n";
  auto record = [&text](const char* kind, const std::string& id, const std::vector<OutlinePoint>& points) {
    // Densified as the other outline files are: an edge along a parallel stays on it.
    const std::vector<OutlinePoint> dense = Densify(points, kDensifyStepDegrees);
    // Densify returns a single point unchanged, so this drops outlines without an edge.
    if (dense.size() < 2) return;
    std::string shownId = id.empty() ? "-" : id;
    for (char& c : shownId) {
      // A blank inside the id would add a field to the header, so NEW YORK becomes NEW?YORK. Bytes
      // outside ASCII are replaced too.
      if (c <= ' ' || c > '~') c = '?';
    }
    text += std::string(kind) + " " + shownId + " " + std::to_string(dense.size()) + "\r\n";
    for (const OutlinePoint& p : dense) text += Fixed(p.lat, 4) + "," + Fixed(p.lonWest, 4) + "\r\n";
  };
  for (const OutlineLine& ring : countries.rings) record("COUNTRY", ring.id, ring.points);
  for (const OutlineLine& ring : lakes.rings) record("LAKE", "", ring.points);
  // An arc of two countries is a border between them; an arc of one lies on its coast.
  for (const OutlineLine& arc : countries.borders) record(arc.areaIds.size() >= 2 ? "BORDER" : "SHORE", "", arc.points);
  return text;
}

// One line per ring, with no point count: 5 columns of id, a blank, 51 of names, then 9 columns
// for each point.
std::string CountyMapText(const std::vector<OutlineLine>& rings) {
  std::string text;
  for (const OutlineLine& ring : rings) {
    std::string line = Fitted(ring.id, 5) + " " + Fitted(JoinedNames(ring.names), 51);
    int lastLat = -1;
    int lastLon = -1;
    for (const OutlinePoint& p : Densify(ring.points, kDensifyStepDegrees)) {
      const int lat = DegreesToDdmm(p.lat);
      const int lon = DegreesToDdmm(p.lonWest);
      // A number wider than its field would shift all the points after it.
      if (lat <= 0 || lat > 9999 || lon < 0 || lon > 99999) continue;
      if (lat == lastLat && lon == lastLon) continue;
      line += Padded(lat, 4) + Padded(lon, 5);
      lastLat = lat;
      lastLon = lon;
    }
    text += line + "\r\n";
  }
  return text;
}

// Numbers 5 columns from west to east in 3 rows from north to south, starting at 1. For 39 N, 95 W
// the column is 2 and the row 1, so the section is 1 * 5 + 2 + 1 = 8. The outer sections are
// open-ended, so positions off the map still get a number from 1 to 15.
int SectionOf(double lat, double lonWest) noexcept {
  int column = 4;
  if (lonWest >= 113) {
    column = 0;
  } else if (lonWest >= 101) {
    column = 1;
  } else if (lonWest >= 89) {
    column = 2;
  } else if (lonWest >= 77) {
    column = 3;
  }
  int row = 2;
  if (lat >= 41) {
    row = 0;
  } else if (lat >= 33) {
    row = 1;
  }
  return row * 5 + column + 1;
}

// Puts each line whole into one section, without cutting it at section edges. Element n - 1 of the
// result is section n, and a section without lines stays empty.
std::vector<std::string> SectionFiles(const std::vector<OutlineLine>& lines, int borderType, int otherType) {
  std::vector<std::string> files(kSectionCount);
  for (const OutlineLine& line : lines) {
    if (line.points.empty()) continue;
    std::vector<std::pair<long, long>> packed;
    for (const OutlinePoint& p : Densify(line.points, kDensifyStepDegrees)) {
      const std::pair<long, long> q{PackSeconds(p.lat), PackSeconds(p.lonWest)};
      // The limits are the widths of the two fields, 7 and 8 digits.
      if (q.first > 9999999 || q.second > 99999999) continue;
      if (packed.empty() || packed.back() != q) packed.push_back(q);
    }
    if (packed.empty()) continue;
    // The middle by index in the list as given, before points were added: with 5 points it is the
    // third.
    const OutlinePoint& middle = line.points[line.points.size() / 2];
    std::string& file = files[static_cast<std::size_t>(SectionOf(middle.lat, middle.lonWest) - 1)];
    const int type = line.stateBorder ? borderType : otherType;
    // Header: columns 8-9 type, 10-15 count; columns 16-18 blank; CR LF make 20 bytes.
    file += std::string(7, ' ') + RightAligned(type, 2) + RightAligned(static_cast<long>(packed.size()), 6) + "   \r\n";
    for (const auto& [lat, lon] : packed) file += RightAligned(lat, 7) + RightAligned(lon, 8) + "   \r\n";
  }
  return files;
}

}  // namespace sm::importer
