// SPDX-License-Identifier: MIT
// The judging plane of verification and the closing of open outlook lines along the border.
#include "verification/earth.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "platform/files.hpp"
#include "verification/product_fields.hpp"

namespace sm::verification {

namespace {

constexpr double kRadians = std::numbers::pi / 180.0;
constexpr double kEarthRadiusKm = 6371.0;
// The judging plane: true to scale at 45 N, central meridian 97.5 W.
constexpr double kPlaneTrueLatitude = 45.0;
constexpr double kPlaneCentralMeridianWest = 97.5;
// How far an open line is carried on from its ends: beyond any border it can meet.
constexpr double kReachKm = 20000.0;
// The fixed frame that stands in for the national outline.
constexpr double kFrameSouth = 20, kFrameNorth = 60, kFrameEast = 50, kFrameWest = 140;
// A FIGMAP.DAT of the default installation is some 2 MB.
constexpr std::size_t kLargestFigmap = std::size_t{256} << 20;

/// Twice the signed area of a closed ring: positive when it runs so that its inside is on the
/// right (x east, y south).
double SignedArea(const std::vector<PlanePoint>& ring) noexcept {
  double sum = 0;
  for (std::size_t i = 0; i < ring.size(); ++i) {
    const PlanePoint& a = ring[i];
    const PlanePoint& b = ring[(i + 1) % ring.size()];
    sum += a.x * b.y - b.x * a.y;
  }
  return sum;
}

/// Where segment a-b meets segment c-d: the parameters along each (0 to 1); false when they do
/// not meet or are parallel.
bool Meet(PlanePoint a, PlanePoint b, PlanePoint c, PlanePoint d, double& s, double& u) noexcept {
  const double rx = b.x - a.x, ry = b.y - a.y, qx = d.x - c.x, qy = d.y - c.y;
  const double denominator = rx * qy - ry * qx;
  if (denominator == 0) return false;
  const double wx = c.x - a.x, wy = c.y - a.y;
  s = (wx * qy - wy * qx) / denominator;
  u = (wx * ry - wy * rx) / denominator;
  // A line through a corner of the border meets both edges there: a hair of slack on each, so
  // that the rounding of the corner's two edges lets it through at least one.
  constexpr double kSlack = 1e-9;
  if (!(s >= -kSlack && s <= 1 + kSlack && u >= -kSlack && u <= 1 + kSlack)) return false;
  s = std::clamp(s, 0.0, 1.0);
  u = std::clamp(u, 0.0, 1.0);
  return true;
}

/// The line carried on from an end along its end segment.
PlanePoint CarriedOn(PlanePoint from, PlanePoint end) noexcept {
  const double dx = end.x - from.x, dy = end.y - from.y;
  const double length = std::hypot(dx, dy);
  return {end.x + dx / length * kReachKm, end.y + dy / length * kReachKm};
}

struct Hit {
  double t;          // along the line carried on: segment index + fraction
  std::size_t edge;  // of the border, from point edge to edge + 1
  double u;          // along that edge
  PlanePoint at;
};

/// The border's points passed walking from one place on it to another, forward (in the
/// ring's order) or backward.
void Walk(const std::vector<PlanePoint>& border, const Hit& from, const Hit& to, bool forward,
          std::vector<PlanePoint>& out) {
  const std::size_t n = border.size();
  if (forward) {
    // From (from.edge, from.u) on to (to.edge, to.u): the starts of the edges after from.edge.
    const bool direct = to.edge == from.edge && to.u >= from.u;
    if (direct) return;
    std::size_t k = (from.edge + 1) % n;
    for (std::size_t steps = 0; steps < n; ++steps) {
      out.push_back(border[k]);
      if (k == to.edge) return;
      k = (k + 1) % n;
    }
    return;
  }
  const bool direct = to.edge == from.edge && to.u <= from.u;
  if (direct) return;
  std::size_t k = from.edge;
  for (std::size_t steps = 0; steps < n; ++steps) {
    out.push_back(border[k]);
    const std::size_t next = (k + n - 1) % n;
    if (k == (to.edge + 1) % n) return;
    k = next;
  }
}

}  // namespace

PlanePoint EarthToPlane(double latitude, double longitudeWest) noexcept {
  const double rho = kEarthRadiusKm * (1.0 + std::sin(kPlaneTrueLatitude * kRadians)) *
                     std::tan((45.0 - latitude / 2.0) * kRadians);
  const double turn = (kPlaneCentralMeridianWest - longitudeWest) * kRadians;
  return {rho * std::sin(turn), rho * std::cos(turn)};
}

void PlaneToEarth(PlanePoint p, double& latitude, double& longitudeWest) noexcept {
  const double rho = std::hypot(p.x, p.y);
  latitude = 90.0 - 2.0 * std::atan(rho / (kEarthRadiusKm * (1.0 + std::sin(kPlaneTrueLatitude * kRadians)))) / kRadians;
  longitudeWest = kPlaneCentralMeridianWest - std::atan2(p.x, p.y) / kRadians;
}

std::vector<PlanePoint> RecordAreaOf(const WatchFields& w) {
  constexpr double kKmPerMile = 1.609344;
  const double km = w.halfWidthMiles * kKmPerMile;
  // The bearing of the axis at each end (great circle), for the sides at right angles to it.
  auto bearing = [](double lat1, double lonWest1, double lat2, double lonWest2) {
    const double phi1 = lat1 * kRadians, phi2 = lat2 * kRadians, dLambda = (lonWest1 - lonWest2) * kRadians;
    return std::atan2(std::sin(dLambda) * std::cos(phi2),
                      std::cos(phi1) * std::sin(phi2) - std::sin(phi1) * std::cos(phi2) * std::cos(dLambda)) /
           kRadians;
  };
  double side1 = 90, side2 = 90;  // the bearing of the first side at each end
  if (w.orientation == 1) {
    side1 = side2 = 0;
  } else if (w.orientation != 2) {
    side1 = bearing(w.lat1, w.lonWest1, w.lat2, w.lonWest2) - 90;
    side2 = bearing(w.lat2, w.lonWest2, w.lat1, w.lonWest1) + 90;
  }
  double lat = 0, lon = 0;
  std::vector<PlanePoint> corners;
  Destination(w.lat1, w.lonWest1, side1, km, lat, lon);
  corners.push_back(EarthToPlane(lat, lon));
  Destination(w.lat2, w.lonWest2, side2, km, lat, lon);
  corners.push_back(EarthToPlane(lat, lon));
  // The sides through the end points hold them: a report at an end lies on the outline.
  corners.push_back(EarthToPlane(w.lat2, w.lonWest2));
  Destination(w.lat2, w.lonWest2, side2 + 180, km, lat, lon);
  corners.push_back(EarthToPlane(lat, lon));
  Destination(w.lat1, w.lonWest1, side1 + 180, km, lat, lon);
  corners.push_back(EarthToPlane(lat, lon));
  corners.push_back(EarthToPlane(w.lat1, w.lonWest1));
  return corners;
}

void Destination(double latitude, double longitudeWest, double bearingDegrees, double km, double& lat2,
                 double& lonWest2) noexcept {
  const double phi = latitude * kRadians, lambda = -longitudeWest * kRadians, theta = bearingDegrees * kRadians;
  const double delta = km / kEarthRadiusKm;
  const double phi2 = std::asin(std::sin(phi) * std::cos(delta) + std::cos(phi) * std::sin(delta) * std::cos(theta));
  const double lambda2 = lambda + std::atan2(std::sin(theta) * std::sin(delta) * std::cos(phi),
                                             std::cos(delta) - std::sin(phi) * std::sin(phi2));
  lat2 = phi2 / kRadians;
  lonWest2 = -lambda2 / kRadians;
}

std::optional<std::vector<PlanePoint>> NationalOutlineOf(std::string_view text) {
  std::optional<std::vector<PlanePoint>> largest;
  double largestArea = 0;
  std::size_t at = 0;
  auto nextLine = [&](std::string_view& line) {
    if (at >= text.size()) return false;
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    at = end + 1;
    return true;
  };
  std::string_view line;
  while (nextLine(line)) {
    // A record: "KIND ID COUNT", then COUNT lines of latitude,longitude.
    char kind[16] = {}, id[16] = {};
    long count = 0;
    const std::string header(line.substr(0, 64));
    if (std::sscanf(header.c_str(), "%15s %15s %ld", kind, id, &count) != 3 || count <= 0) continue;
    const bool usa = std::string_view(kind) == "COUNTRY" && std::string_view(id) == "USA";
    std::vector<PlanePoint> ring;
    for (long i = 0; i < count && nextLine(line); ++i) {
      if (!usa) continue;
      double lat = 0, lon = 0;
      const std::string pair(line.substr(0, 64));
      if (std::sscanf(pair.c_str(), "%lf,%lf", &lat, &lon) == 2) ring.push_back(EarthToPlane(lat, lon));
    }
    if (!usa || ring.size() < 3) continue;
    const double area = std::fabs(SignedArea(ring));
    if (!largest || area > largestArea) {
      largest = std::move(ring);
      largestArea = area;
    }
  }
  return largest;
}

NationalBorder FrameBorder() {
  NationalBorder frame;
  // The parallels are curves in the plane: points a degree apart along every side.
  for (double lon = kFrameWest; lon >= kFrameEast; lon -= 1) frame.ring.push_back(EarthToPlane(kFrameNorth, lon));
  for (double lat = kFrameNorth; lat >= kFrameSouth; lat -= 1) frame.ring.push_back(EarthToPlane(lat, kFrameEast));
  for (double lon = kFrameEast; lon <= kFrameWest; lon += 1) frame.ring.push_back(EarthToPlane(kFrameSouth, lon));
  for (double lat = kFrameSouth; lat <= kFrameNorth; lat += 1) frame.ring.push_back(EarthToPlane(lat, kFrameWest));
  return frame;
}

NationalBorder LoadNationalBorder(const std::string& figmapPath) {
  std::string error;
  const platform::FilePtr file = platform::OpenForReading(figmapPath, error);
  if (!file) {
    NationalBorder frame = FrameBorder();
    frame.note = figmapPath + ": " + error;
    return frame;
  }
  std::string text;
  char buffer[1 << 16];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0 && text.size() <= kLargestFigmap) {
    text.append(buffer, got);
  }
  std::optional<std::vector<PlanePoint>> outline = NationalOutlineOf(text);
  if (!outline) {
    NationalBorder frame = FrameBorder();
    frame.note = figmapPath + ": holds no outline of the United States";
    return frame;
  }
  return {std::move(*outline), true, {}};
}

std::vector<PlanePoint> CloseAlongBorder(const std::vector<PlanePoint>& line, const std::vector<PlanePoint>& border) {
  std::vector<PlanePoint> points;
  for (const PlanePoint& p : line) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return {};
    if (points.empty() || points.back().x != p.x || points.back().y != p.y) points.push_back(p);
  }
  if (points.size() < 2 || border.size() < 3) return {};
  std::vector<PlanePoint> carried;
  carried.reserve(points.size() + 2);
  carried.push_back(CarriedOn(points[1], points[0]));
  carried.insert(carried.end(), points.begin(), points.end());
  carried.push_back(CarriedOn(points[points.size() - 2], points.back()));

  std::vector<Hit> hits;
  for (std::size_t i = 0; i + 1 < carried.size(); ++i) {
    const PlanePoint a = carried[i], b = carried[i + 1];
    const double left = std::min(a.x, b.x), right = std::max(a.x, b.x);
    const double top = std::min(a.y, b.y), bottom = std::max(a.y, b.y);
    for (std::size_t j = 0; j < border.size(); ++j) {
      const PlanePoint c = border[j], d = border[(j + 1) % border.size()];
      if (std::max(c.x, d.x) < left || std::min(c.x, d.x) > right || std::max(c.y, d.y) < top ||
          std::min(c.y, d.y) > bottom) {
        continue;
      }
      double s = 0, u = 0;
      if (Meet(a, b, c, d, s, u)) hits.push_back({static_cast<double>(i) + s, j, u, {a.x + s * (b.x - a.x), a.y + s * (b.y - a.y)}});
    }
  }
  if (hits.size() < 2) return {};
  std::sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return a.t < b.t; });
  const Hit& first = hits.front();
  const Hit& last = hits.back();
  // One crossing met as two edges of a corner is still one.
  if (std::hypot(first.at.x - last.at.x, first.at.y - last.at.y) < 1e-6) return {};
  std::vector<PlanePoint> along = {first.at};
  for (std::size_t k = static_cast<std::size_t>(first.t) + 1; k <= static_cast<std::size_t>(last.t) && k < carried.size(); ++k) {
    along.push_back(carried[k]);
  }
  along.push_back(last.at);
  // Of the two ways back along the border, the one that keeps the area on the line's right.
  std::vector<PlanePoint> region = along;
  Walk(border, last, first, true, region);
  if (SignedArea(region) > 0) return region;
  region = along;
  Walk(border, last, first, false, region);
  return region;
}

}  // namespace sm::verification
