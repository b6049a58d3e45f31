// SPDX-License-Identifier: MIT
// The judging plane of verification, the national border and the watch areas built on the earth.
#include "verification/earth.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "geometry/sphere.hpp"
#include "platform/files.hpp"
#include "verification/product_fields.hpp"

namespace sm::verification {

using geometry::Destination;
using geometry::kEarthRadiusKm;
using geometry::PlanePoint;
using geometry::TwiceSignedArea;

namespace {

constexpr double kRadians = std::numbers::pi / 180.0;
// The judging plane: true to scale at 45 N, central meridian 97.5 W.
constexpr double kPlaneTrueLatitude = 45.0;
constexpr double kPlaneCentralMeridianWest = 97.5;
// The fixed frame that stands in for the national outline.
constexpr double kFrameSouth = 20, kFrameNorth = 60, kFrameEast = 50, kFrameWest = 140;
// A FIGMAP.DAT of the default installation is some 2 MB.
constexpr std::size_t kLargestFigmap = std::size_t{256} << 20;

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
  const double km = w.halfWidthMiles * geometry::kKmPerMile;
  double side1 = 90, side2 = 90;  // the bearing of the first side at each end
  if (w.orientation == 1) {
    side1 = side2 = 0;
  } else if (w.orientation != 2) {
    // The bearing of the axis at each end (great circle), for the sides at right angles to it.
    side1 = geometry::InitialBearing(w.lat1, w.lonWest1, w.lat2, w.lonWest2) - 90;
    side2 = geometry::InitialBearing(w.lat2, w.lonWest2, w.lat1, w.lonWest1) + 90;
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
    const double area = std::fabs(TwiceSignedArea(ring));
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

}  // namespace sm::verification
