// SPDX-License-Identifier: MIT
// Reading and projecting the base map of figures and its graticule.
#include "figure/base_layers.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "geometry/frame.hpp"
#include "geometry/sphere.hpp"
#include "map/carto2/projection.hpp"

namespace sm::figure {

namespace {

// Turns the text of a base map into shapes in degrees, and those into screen pixels through the
// projection the caller passes. Parsing is strict: the first malformed line ends it with an error
// and no layers. Projected rings are clipped and may vanish, whereas borders and shores keep all
// their points. The graticule goes through the same point-by-point projection, so it lines up with
// the base map. The scale at the map's centre is found numerically, by searching for the latitude
// that lies at the centre's distance from the pole.
constexpr std::string_view kHeader = "FIGMAP 1";
// A record holds at most this many points: more is no outline of a country.
constexpr long kMostPoints = 10'000'000;
// The great circle's kilometres a degree, on the earth's sphere.
constexpr double kKmPerDegree = geometry::kEarthRadiusKm * 3.14159265358979323846 / 180.0;

/// The next line of text (without its CR LF or LF), advancing pos; false at the end.
bool NextLine(std::string_view text, std::size_t& pos, std::string_view& line) {
  // A newline at the very end of the text leaves pos at its size, so no extra empty line follows
  // it.
  if (pos >= text.size()) return false;
  const std::size_t end = text.find('\n', pos);
  line = text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
  pos = end == std::string_view::npos ? text.size() : end + 1;
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return true;
}

bool Number(std::string_view text, double& value) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  // The whole text must be one finite number: "12x", an empty text, "inf" and "nan" are all
  // refused, so callers need only check ranges.
  return ec == std::errc() && ptr == end && std::isfinite(value);
}

Point Project(const map::Projection& projection, float lat, float lon) {
  float x = 0, y = 0;
  Point p;
  projection.LatLonToMap(lat, lon, x, y);
  projection.MapToScreen(x, y, p.x, p.y);
  return p;
}

std::vector<Point> ProjectLine(const map::Projection& projection, const std::vector<GeoPoint>& line) {
  std::vector<Point> out;
  out.reserve(line.size());
  for (const GeoPoint& g : line) out.push_back(Project(projection, g.latitude, g.longitude));
  return out;
}

/// The latitude of the map-plane distance from the pole rho (PoleDistance falls as the
/// latitude rises), by halving the interval.
double LatitudeOfPoleDistance(const map::Projection& projection, float k, double rho) {
  // The answer stays between the two bounds: a distance greater than rho means mid lies too far
  // south, so south moves up to it. A rho beyond either end converges on that end instead of
  // failing.
  double south = -89.0, north = 89.9;
  for (int i = 0; i < 60; ++i) {
    const double mid = (south + north) / 2;
    (projection.PoleDistance(static_cast<float>(mid), k) > rho ? south : north) = mid;
  }
  return (south + north) / 2;
}

}  // namespace

std::vector<std::vector<Point>> ProjectRings(const map::Projection& projection, const std::vector<std::vector<GeoPoint>>& rings) {
  std::vector<std::vector<Point>> out;
  for (const auto& ring : rings) {
    std::vector<Point> cut = geometry::ClipPolygon(ProjectLine(projection, ring), geometry::kDrawable);
    if (cut.size() >= 3) out.push_back(std::move(cut));
  }
  return out;
}

std::optional<GeoBaseLayers> ParseBaseLayers(std::string_view text, std::string& error) {
  GeoBaseLayers layers;
  std::size_t pos = 0;
  std::string_view line;
  long lineNumber = 1;
  if (!NextLine(text, pos, line) || line != kHeader) {
    error = "line 1: not a figure base map (it begins \"" + std::string(kHeader) + "\")";
    return std::nullopt;
  }
  while (NextLine(text, pos, line)) {
    ++lineNumber;
    if (line.empty()) continue;
    // Reads lineNumber when called, so a bad point is reported at its own line and not at its
    // record's header.
    auto fail = [&](const std::string& why) {
      error = "line " + std::to_string(lineNumber) + ": " + why;
      return std::nullopt;
    };
    // KIND ID COUNT
    const std::size_t a = line.find(' ');
    // When the first space is missing, b is npos too, so the test below covers both. In "COUNTRY
    // USA 5", a is 7 and b is 11.
    const std::size_t b = a == std::string_view::npos ? a : line.find(' ', a + 1);
    double count = 0;
    if (b == std::string_view::npos || !Number(line.substr(b + 1), count) || count < 2 || count > kMostPoints ||
        count != std::floor(count)) {
      return fail("expected a record header: KIND ID COUNT");
    }
    // A view into text, not into line's own storage, so it stays valid while the loop below moves
    // line on to the points.
    const std::string_view kind = line.substr(0, a);
    const std::string id(line.substr(a + 1, b - a - 1));
    std::vector<GeoPoint> points;
    // The count is the file's word: room is made as the points come.
    points.reserve(std::min<std::size_t>(static_cast<std::size_t>(count), std::size_t{1} << 12));
    // Blank lines are skipped between records only; inside one, a blank line has no comma and
    // fails as a point.
    for (long i = 0; i < static_cast<long>(count); ++i) {
      if (!NextLine(text, pos, line)) return fail("the file ends inside a record");
      ++lineNumber;
      const std::size_t comma = line.find(',');
      double lat = 0, lon = 0;
      if (comma == std::string_view::npos || !Number(line.substr(0, comma), lat) || !Number(line.substr(comma + 1), lon) ||
          std::fabs(lat) > 90 || lon < -360 || lon > 360) {
        return fail("expected a point: latitude,longitude in degrees");
      }
      points.push_back({static_cast<float>(lat), static_cast<float>(lon)});
    }
    if (kind == "COUNTRY") {
      // Consecutive records with the same ID become rings of one country, which are filled
      // together. The same ID after another country's record starts a new entry, so a country's
      // records must stand together.
      if (layers.countries.empty() || layers.countries.back().id != id) layers.countries.push_back({id, {}});
      layers.countries.back().rings.push_back(std::move(points));
    } else if (kind == "LAKE") {
      layers.lakes.push_back(std::move(points));
    } else if (kind == "BORDER") {
      layers.borders.push_back(std::move(points));
    } else if (kind == "SHORE") {
      layers.shores.push_back(std::move(points));
    } else {
      return fail("unknown kind " + std::string(kind) + " (COUNTRY, LAKE, BORDER or SHORE)");
    }
  }
  return layers;
}

BaseMap ProjectBaseLayers(const GeoBaseLayers& layers, const map::Projection& projection) {
  BaseMap base;
  for (const GeoBaseLayers::Country& c : layers.countries) {
    BaseMap::Area area{c.id == "USA", ProjectRings(projection, c.rings)};
    // A country wholly outside the clipping rectangle is left out, so BaseMap::Empty can be true
    // even when countries were read.
    if (!area.rings.empty()) base.countries.push_back(std::move(area));
  }
  base.lakes = ProjectRings(projection, layers.lakes);
  for (const auto& line : layers.borders) base.borders.push_back(ProjectLine(projection, line));
  for (const auto& line : layers.shores) base.shores.push_back(ProjectLine(projection, line));
  return base;
}

std::vector<GraticuleLine> Graticule(const map::Projection& projection, float stepDegrees) {
  std::vector<GraticuleLine> lines;
  // Written as a negated comparison so that NaN gives no lines either.
  if (!(stepDegrees > 0)) return lines;
  constexpr int kSouthmost = 10, kNorthmost = 80;
  const int step = static_cast<int>(std::lround(stepDegrees));
  for (int lat = kSouthmost; lat <= kNorthmost; lat += step) {
    GraticuleLine line{false, static_cast<float>(lat), {}};
    // Both 0 and 360 are included, so the 361 points close the parallel on its starting point.
    for (int lon = 0; lon <= 360; ++lon) line.points.push_back(Project(projection, static_cast<float>(lat), static_cast<float>(lon)));
    lines.push_back(std::move(line));
  }
  // Stops short of 360, which would repeat the meridian of 0. A step of 10 gives 36 meridians.
  for (int lon = 0; lon < 360; lon += step) {
    GraticuleLine line{true, static_cast<float>(lon), {}};
    for (int lat = kSouthmost; lat <= kNorthmost; ++lat) {
      line.points.push_back(Project(projection, static_cast<float>(lat), static_cast<float>(lon)));
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

float GraticuleStep(float mapWidthKm) noexcept {
  constexpr float kRegionalKm = 2500;
  // A width of exactly 2500 km still gets the 5 degree step.
  return mapWidthKm <= kRegionalKm ? 5.0f : 10.0f;
}

float KmPerPixelAtCentre(const map::Projection& projection) {
  const map::ProjectionState& s = projection.state;
  if (!(s.PixPerUnitX > 0) || !(s.MapUnitKm > 0)) return 0;
  const float k = projection.PlaneFactor();
  // The pole is the origin of the map plane, so the centre's distance from it is the length of its
  // coordinates.
  const double rho = std::hypot(static_cast<double>(s.CentreX), static_cast<double>(s.CentreY));
  const double lat = LatitudeOfPoleDistance(projection, k, rho);
  // The projection is conformal: its scale at the centre is that along the meridian.
  constexpr double kDelta = 0.05;
  const double rhoSouth = projection.PoleDistance(static_cast<float>(lat - kDelta), k);
  const double rhoNorth = projection.PoleDistance(static_cast<float>(lat + kDelta), k);
  // Map units between two latitudes 0.1 degree apart, divided by the kilometres between them on
  // the sphere.
  const double unitsPerKm = std::fabs(rhoSouth - rhoNorth) / (2 * kDelta * kKmPerDegree);
  if (!(unitsPerKm > 0)) return 0;
  // For example, 0.02 units per km at 10 pixels per unit is 0.2 pixels per km, or 5 km per pixel.
  return static_cast<float>(1.0 / (unitsPerKm * s.PixPerUnitX));
}

}  // namespace sm::figure
