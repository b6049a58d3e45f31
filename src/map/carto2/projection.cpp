// SPDX-License-Identifier: MIT
// The north-polar stereographic map projection, the map area and the bearing rules.
#include "map/carto2/projection.hpp"

#include <cmath>
#include <functional>
#include <numbers>

#include "common/numbers.hpp"
#include "common/text_reader.hpp"

namespace sm::map {

namespace {

// The constants of the map's coordinate system, each as the single-precision number the
// formulas use.
constexpr float kDegToRad = 0.017453292f;
constexpr float kPi = 3.1415927f;
constexpr float kPiLatitudeStep = 3.1415925f;  // the slightly smaller pi of the inverse latitude step
constexpr float kEarthRadiusKm = 6371.0f;
constexpr float kEarthDiameterKm = 12742.0f;
constexpr float kViewUnitKm = 190.5f;          // map area spans 3 x 2 of these at scale 1
constexpr float kMapWidthPixels = 639.0f;
constexpr float kMapHeightPixels = 465.0f;
constexpr float kDistanceDivisor = 1.15f;      // RangeAndBearing's map distance divisor
constexpr float kMilesPerKm = 0.62f;           // OffsetPoint's miles to kilometres

constexpr const char* kParameterFileName = "PCCARTO.DAT";
// The file holds a few numbers; an item longer than this is no number.
constexpr std::size_t kLongestItem = 256;

// Trigonometry of a single-precision argument, evaluated in double and rounded back: every
// result the formulas keep is a single-precision number.
float Sin(float a) { return static_cast<float>(std::sin(static_cast<double>(a))); }
float Cos(float a) { return static_cast<float>(std::cos(static_cast<double>(a))); }
float Tan(float a) { return static_cast<float>(std::tan(static_cast<double>(a))); }
float Atan(float a) { return static_cast<float>(std::atan(static_cast<double>(a))); }
float Sqrt(float a) { return static_cast<float>(std::sqrt(static_cast<double>(a))); }

// The repeated "subtract 360 while above 360" of the component rules. A bearing so large
// that the subtraction would take more than a thousand rounds (or never end, once 360 is
// below the float spacing) is reduced by a remainder instead, to the same (0, 360] range.
float FoldBearing(float b) {
  constexpr float kFoldLimit = 360.0f * 1000.0f;
  if (b > kFoldLimit) {
    float r = static_cast<float>(std::fmod(static_cast<double>(b), 360.0));
    return r == 0.0f ? 360.0f : r;
  }
  while (b > 360.0f) b -= 360.0f;
  return b;
}

// Reads the numbers of a parameter file in order; next(value, text) gives false at the end.
bool ReadParameters(const std::function<bool(float&, std::string&)>& next, ProjectionState& state,
                    std::string& error) {
  float numbers[7] = {0, 0, 0, 0, 0, 0, 0};
  std::string texts[7];
  int count = 0;
  while (count < 7 && next(numbers[count], texts[count])) ++count;
  if (count < 3) {
    error = std::string(kParameterFileName) + ": holds " + std::to_string(count) +
            (count == 1 ? " number" : " numbers") +
            "; it needs at least three (reference latitude, reference longitude, map scale value)";
    return false;
  }
  const float scaleValue = numbers[2];
  if (!std::isfinite(scaleValue) || !(scaleValue > 0.0f)) {
    // The item as the file holds it: "inf" or "nan" read as 0, which alone would mislead.
    std::string shown = common::NumberText(scaleValue);
    if (common::TrimBlanks(texts[2]) != shown) shown = "\"" + texts[2].substr(0, 40) + "\", which reads as " + shown + ",";
    error = std::string(kParameterFileName) + ": the map scale value (third number) is " + shown +
            " but it must be a number greater than 0";
    return false;
  }
  state.RefLat = numbers[0];
  state.RefLon = numbers[1];
  state.MapUnitKm = scaleValue;
  state.Line3[0] = numbers[3];
  state.Line3[1] = numbers[4];
  state.Line4[0] = numbers[5];
  state.Line4[1] = numbers[6];
  return true;
}

// Keeps the file's reference point or re-bases the projection on the centre, then places
// the centre on the map plane.
void PlaceCentre(Projection& projection, float centreLat, float centreLon, float keep) {
  if (keep != 1.0f) {
    projection.state.RefLat = centreLat;
    projection.state.RefLon = centreLon;
  }
  projection.LatLonToMap(centreLat, centreLon, projection.state.CentreX, projection.state.CentreY);
}

}  // namespace

bool Projection::InitProjection(float centreLat, float centreLon, float keep, std::string& error) {
  common::TextReader reader;
  std::string openError;
  if (!reader.Open(kParameterFileName, openError, kLongestItem)) {
    error = std::string(kParameterFileName) + ": " + openError;
    return false;
  }
  ProjectionState read = state;
  const bool complete =
      ReadParameters([&](float& value, std::string& text) { return reader.ReadNumber(value, &text); }, read, error);
  if (reader.Failed() || reader.Overlong()) {
    error = std::string(kParameterFileName) + ": " + reader.StopReason();
    return false;
  }
  if (!complete) return false;
  state = read;
  PlaceCentre(*this, centreLat, centreLon, keep);
  return true;
}

bool Projection::InitProjectionFromText(std::string_view fileText, float centreLat, float centreLon, float keep,
                                        std::string& error) {
  // The same items as the file reader: separated by blanks, tabs, commas and line ends.
  std::size_t pos = 0;
  auto isSeparator = [](char c) { return c == ' ' || c == '\t' || c == ',' || c == '\n' || c == '\r'; };
  auto next = [&](float& value, std::string& text) {
    value = 0;
    while (pos < fileText.size() && isSeparator(fileText[pos])) ++pos;
    if (pos >= fileText.size()) return false;
    std::size_t start = pos;
    while (pos < fileText.size() && !isSeparator(fileText[pos])) ++pos;
    text = std::string(fileText.substr(start, pos - start));
    value = common::ParseNumber(text);
    return true;
  };
  ProjectionState read = state;
  if (!ReadParameters(next, read, error)) return false;
  state = read;
  PlaceCentre(*this, centreLat, centreLon, keep);
  return true;
}

void Projection::SetMapScale(float scale) {
  state.MapWidth = kMapWidthPixels;
  state.MapHeight = kMapHeightPixels;
  state.ViewUnit = kViewUnitKm / state.MapUnitKm * scale;
  state.PixPerUnitX = state.MapWidth / (3.0f * state.ViewUnit);
  state.PixPerUnitY = state.MapHeight / (2.0f * state.ViewUnit);
}

float Projection::PlaneFactor() const {
  return 1.0f / ((kEarthRadiusKm / state.MapUnitKm) * (Sin(state.RefLat * kDegToRad) + 1.0f));
}

float Projection::PoleDistance(float lat, float planeFactor) const {
  return planeFactor * kEarthDiameterKm * Tan((45.0f - lat / 2.0f) * kDegToRad);
}

MeridianTurn Projection::Turn(float lon) const {
  const float delta = (state.RefLon - lon) * kDegToRad;
  return {Sin(delta), Cos(delta)};
}

void Projection::LatLonToMap(float lat, float lon, float& x, float& y) const {
  PlaneFromParts(PoleDistance(lat, PlaneFactor()), Turn(lon), x, y);
}

void Projection::MapToLatLon(float x, float y, float& lat, float& lon) const {
  const float k = 1.0f / ((kEarthRadiusKm / state.MapUnitKm) * (Sin(state.RefLat * kDegToRad) + 1.0f));
  const float d = Atan(x / (-y)) / kDegToRad;
  const float t = Sqrt((x * x + y * y) / (4.0f * kEarthRadiusKm * kEarthRadiusKm * k * k));
  lat = (kPiLatitudeStep / 2.0f - 2.0f * Atan(t)) / kDegToRad;
  lon = d + state.RefLon;
}

void Projection::MapToScreen(float x, float y, float& sx, float& sy) const {
  sx = state.MapWidth / 2.0f + (x - state.CentreX) * state.PixPerUnitX;
  sy = state.MapHeight / 2.0f - (state.CentreY - y) * state.PixPerUnitY;
}

void Projection::ScreenToMap(float sx, float sy, float& x, float& y) const {
  x = (sx - state.MapWidth / 2.0f) / state.PixPerUnitX + state.CentreX;
  y = state.CentreY - (state.MapHeight / 2.0f - sy) / state.PixPerUnitY;
}

void Projection::RangeAndBearing(float x1, float y1, float x2, float y2, float& bearing, float& distance) const {
  distance = RangeDistance(x1, y1, x2, y2);
  float lat1 = 0;
  float lon1 = 0;
  MapToLatLon(x1, y1, lat1, lon1);
  // The map's y axis points south, so the northward displacement is y1 - y2.
  const float b = GridBearing(x2 - x1, y1 - y2);
  bearing = GridToTrueBearing(b, lon1);
}

float Projection::RangeDistance(float x1, float y1, float x2, float y2) const {
  const float dx = x2 - x1;
  const float dy = y2 - y1;
  return Sqrt(dx * dx + dy * dy) / kDistanceDivisor * state.MapUnitKm;
}

float Projection::GridBearing(float dx, float dy) const {
  if (dx == 0.0f) {
    if (dy > 0.0f) return 360.0f;
    if (dy < 0.0f) return 180.0f;
    return 0.0f;
  }
  const float a = Atan(dy / dx) / (kPi / 180.0f);
  return dx > 0.0f ? 90.0f - a : 270.0f - a;
}

float Projection::GridToTrueBearing(float bearing, float lon) const {
  float d = bearing + (state.RefLon - lon);
  if (d < 0.0f) d += 360.0f;
  if (d > 360.0f) d -= 360.0f;
  return d;
}

float Projection::EastComponent(float bearing, float distance) const {
  const float b = FoldBearing(bearing) * (kPi / 180.0f);
  return Sin(b) * distance;
}

float Projection::NorthComponent(float bearing, float distance) const {
  const float b = FoldBearing(bearing) * (kPi / 180.0f);
  return Cos(b) * distance;
}

void Projection::OffsetPoint(float dist, std::string_view word, float lat, float lon, float& lat2,
                             float& lon2) const {
  float x = 0;
  float y = 0;
  LatLonToMap(lat, lon, x, y);
  const std::string direction = common::UpperCase(common::TrimBlanks(word));
  struct Word {
    const char* text;
    float angle;
  };
  static constexpr Word kWords[] = {{"N", 0},    {"NE", 45},  {"E", 90},  {"SE", 135},
                                    {"S", 180},  {"SW", 225}, {"W", 270}, {"NW", 315}};
  float angle = 0;  // a word that is none of the eight moves due north
  for (const Word& w : kWords) {
    if (direction == w.text) angle = w.angle;
  }
  const float km = dist / kMilesPerKm;
  const float x2 = x + EastComponent(angle, km) / state.MapUnitKm;
  const float y2 = y - NorthComponent(angle, km) / state.MapUnitKm;
  float newLat = 0;
  float newLon = 0;
  MapToLatLon(x2, y2, newLat, newLon);
  // Whole degrees x 100 plus whole minutes, the minutes truncated.
  auto degreesMinutes = [](float v) {
    const float whole = std::floor(v);
    return std::floor(whole * 100.0f + (v - whole) * 60.0f);
  };
  lat2 = degreesMinutes(newLat);
  lon2 = degreesMinutes(newLon);
}

double PlaneMetresPerMapUnit(const ProjectionState& state) noexcept {
  const double s = 1.0 + std::sin(static_cast<double>(state.RefLat) * (std::numbers::pi / 180.0));
  return static_cast<double>(kEarthRadiusKm) * 1000.0 * s * s / (2.0 * static_cast<double>(state.MapUnitKm));
}

double GroundKmPerMapUnit(const ProjectionState& state, double latitude) noexcept {
  constexpr double kRadians = std::numbers::pi / 180.0;
  const double scale =
      (1.0 + std::sin(static_cast<double>(state.RefLat) * kRadians)) / (1.0 + std::sin(latitude * kRadians));
  return PlaneMetresPerMapUnit(state) / 1000.0 / scale;
}

float Projection::ScaleFactor(float lat) const {
  return (1.0f + Sin(state.RefLat * kDegToRad)) / (1.0f + Sin(lat * kDegToRad));
}

}  // namespace sm::map
