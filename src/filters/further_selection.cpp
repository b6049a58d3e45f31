// SPDX-License-Identifier: MIT
// The further selection of a run's named options.
#include "filters/further_selection.hpp"

#include <algorithm>
#include <cstdio>

#include "common/us_states.hpp"
#include "geometry/sphere.hpp"
#include "reports/report_record.hpp"

namespace sm::filters {

namespace {

// A number as short as it is written: 3, 1.75, 0.5.
std::string Short(double value) {
  // The format drops trailing zeros and rounds to six significant digits, so 1.750 gives "1.75"
  // and 1234567 gives "1.23457e+06"; the longest such text fits the buffer.
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

// The scale only changes what is shown: with scale 100 and unit " in", 175 to 200 reads "1.75-2
// in", an open high end "1.75+ in", and equal ends "1.75 in".
std::string RangeText(const Range& range, double scale, const std::string& unit) {
  std::string text = Short(range.low / scale);
  if (!range.high) return text + "+" + unit;
  if (*range.high == range.low) return text + unit;
  return text + "-" + Short(*range.high / scale) + unit;
}

// Adds at most one part, and none for an empty selection, so no class name stands without limits.
// A tornado selection of magnitude from 2 and fatalities from 1, both open, gives "tornadoes:
// rated 2+, 1+ killed".
void AddClass(std::vector<std::string>& parts, const char* name, const ClassSelection& c, double magnitudeScale,
              const char* magnitudeUnit, const char* magnitudeWord) {
  if (c.Empty()) return;
  std::vector<std::string> limits;
  if (c.unratedOnly) limits.emplace_back("unrated (EFU) only");
  if (c.magnitude) limits.push_back(std::string(magnitudeWord) + RangeText(*c.magnitude, magnitudeScale, magnitudeUnit));
  if (c.fatalities) limits.push_back(RangeText(*c.fatalities, 1, "") + " killed");
  if (c.injuries) limits.push_back(RangeText(*c.injuries, 1, "") + " injured");
  if (c.damage) limits.push_back("damage class " + RangeText(*c.damage, 1, ""));
  std::string text = std::string(name) + ": ";
  for (std::size_t i = 0; i < limits.size(); ++i) text += (i == 0 ? "" : ", ") + limits[i];
  parts.push_back(text);
}

// The limits join by "and": the first one that fails rejects the record, and a limit that is not
// set rejects nothing.
bool KeepsClass(const ClassSelection& c, const reports::ReportRecord& record) noexcept {
  if (c.unratedOnly && !record.IsUnrated()) return false;
  if (c.magnitude) {
    // An unrated tornado has no F-scale to compare.
    if (record.IsTornadoClass() && record.IsUnrated()) return false;
    if (!c.magnitude->Holds(record.Magnitude())) return false;
  }
  if (c.fatalities && !c.fatalities->Holds(record.fatalities)) return false;
  if (c.injuries && !c.injuries->Holds(record.injuryCount)) return false;
  if (c.damage && !c.damage->Holds(record.damageClass)) return false;
  return true;
}

}  // namespace

std::string FurtherSelection::Description() const {
  std::vector<std::string> parts;
  if (!states.empty()) {
    std::string text = states.size() == 1 ? "state " : "states ";
    for (std::size_t i = 0; i < states.size(); ++i) {
      // A number the lookup does not know is written as the number itself, so no selected state
      // drops out of the text.
      const std::optional<common::UsState> state = common::UsStateOfFips(states[i]);
      text += (i == 0 ? "" : ", ") + (state ? std::string(state->postal) : std::to_string(states[i]));
    }
    parts.push_back(text);
  }
  if (radius) {
    char text[160];
    // The radius is held in kilometres whatever unit it was given in; the rounding in Short hides
    // small errors of converting back to miles.
    const double shown = radius->inMiles ? radius->kilometres / geometry::kKmPerMile : radius->kilometres;
    if (radius->centred) {
      std::snprintf(text, sizeof text, "within %s %s of %.2f N %.2f W on the ground", Short(shown).c_str(),
                    radius->inMiles ? "mi" : "km", radius->centreLatitude, radius->centreLongitudeWest);
    } else {
      std::snprintf(text, sizeof text, "within %s %s of the map centre on the ground", Short(shown).c_str(),
                    radius->inMiles ? "mi" : "km");
    }
    parts.emplace_back(text);
  }
  AddClass(parts, "tornadoes", tornado, 1, "", "rated ");
  AddClass(parts, "hail", hail, 100, " in", "");
  AddClass(parts, "wind", wind, 1, " kt", "");
  std::string text;
  for (std::size_t i = 0; i < parts.size(); ++i) text += (i == 0 ? "" : "; ") + parts[i];
  return text;
}

bool FurtherFilter::Keeps(const reports::ReportRecord& record, const reports::PlotValues& values) const noexcept {
  const FurtherSelection& s = m_selection;
  // Whole numbers as small as state numbers are exact as floats, so testing for equality is
  // reliable here.
  if (!s.states.empty() &&
      std::none_of(s.states.begin(), s.states.end(), [&](int state) { return record.stateNumber == static_cast<float>(state); })) {
    return false;
  }
  // Each record meets only its own class's limits; one that is neither tornado-class nor kind 6 or
  // 7 meets none, but still has to pass the state and radius tests.
  if (record.IsTornadoClass()) {
    if (!KeepsClass(s.tornado, record)) return false;
  } else if (record.kind == 6) {
    if (!KeepsClass(s.hail, record)) return false;
  } else if (record.kind == 7) {
    if (!KeepsClass(s.wind, record)) return false;
  }
  if (s.radius) {
    // A position already placed for plotting takes precedence; otherwise it is worked out from the
    // record.
    const reports::ReportPosition p = values.placed ? values.position : reports::PositionOf(record);
    const GroundRadius& r = *s.radius;
    bool inside =
        geometry::HaversineKm(r.centreLatitude, r.centreLongitudeWest, p.startLatitude, p.startLongitude) <= r.kilometres;
    // A zero in either end coordinate counts as no end, which leaves the start alone to decide.
    const bool hasEnd = record.IsTornadoClass() && p.endLatitude != 0 && p.endLongitude != 0;
    if (!inside && hasEnd) {
      inside =
          geometry::HaversineKm(r.centreLatitude, r.centreLongitudeWest, p.endLatitude, p.endLongitude) <= r.kilometres;
    }
    // Only the two ends are measured: with a 100 km radius, a track starting 120 km away and
    // ending 90 km away stays, while one that crosses the circle with both ends outside is
    // dropped.
    if (!inside) return false;
  }
  return true;
}

}  // namespace sm::filters
