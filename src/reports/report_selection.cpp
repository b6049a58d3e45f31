// SPDX-License-Identifier: MIT
// Which reports of the period are plotted: period rules, class limits, map frame, radius.
#include "reports/report_selection.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <type_traits>

#include "common/degrees.hpp"
#include "common/numbers.hpp"
#include "common/run_settings.hpp"
#include "common/years.hpp"
#include "map/carto2/projection.hpp"
#include "platform/screen.hpp"
#include "scene/scene.hpp"
#include "reports/detail/column_fields.hpp"

namespace sm::reports {

namespace {

// Reports are plotted only one pixel inside the map area (1,1)-(639,465).
constexpr float kFrameLeft = 1, kFrameTop = 1, kFrameRight = 638, kFrameBottom = 464;
constexpr int kTornadoColour = 12, kHailColour = 2, kWindColour = 9;
// Map-plane units per radius-limit unit in the ring, the inverse of RangeAndBearing's scale.
constexpr float kRingUnitsFactor = 1.15f;

/// The ranges of one report class; every range includes both ends.
struct ClassLimits {
  // Magnitude range in the class's own scale. PassesLimitsAt fills this struct by position, so the
  // order of the fields must stay in step with its three brace lists.
  float lower, upper;
  float fatalitiesLower, fatalitiesUpper;
  float injuriesLower, injuriesUpper;
  float damageLower, damageUpper;
};

// A value that is not a number fails both comparisons and so lies in no range; a lower limit above
// the upper one accepts nothing.
bool InRange(float value, float lower, float upper) noexcept { return lower <= value && value <= upper; }

/// The magnitude range, or any one of the fatality, injury and damage ranges.
/// rated false: the report has no magnitude (an unrated tornado), which passes the magnitude
/// range only when the range takes in the whole F-scale, as it does without limits.
bool PassesClass(const ClassLimits& l, float magnitude, float fatalities, float injuries, float damage,
                 bool rated = true) noexcept {
  // For an unrated tornado the magnitude is not looked at: with limits 0 to 5 it passes here, with
  // 1 to 5 it does not.
  bool pass = rated ? InRange(magnitude, l.lower, l.upper) : l.lower <= 0 && l.upper >= kHighestFScale;
  // From here on each range can only add a report, not remove one. An F1 tornado with 2 deaths
  // fails magnitude limits 3 to 5 but is kept by a fatality range of 1 to 10. A fatality range
  // that takes in 0 therefore admits reports without deaths, whatever their magnitude.
  if (InRange(fatalities, l.fatalitiesLower, l.fatalitiesUpper)) pass = true;
  if (InRange(injuries, l.injuriesLower, l.injuriesUpper)) pass = true;
  if (InRange(damage, l.damageLower, l.damageUpper)) pass = true;
  return pass;
}

/// Written as "not inside" so that a position the projection cannot place (not a number)
/// counts as outside and is never drawn.
bool OutsideFrame(const scene::Point& p) noexcept {
  return !(p.x >= kFrameLeft && p.x <= kFrameRight && p.y >= kFrameTop && p.y <= kFrameBottom);
}

}  // namespace

// Settings and projection are held by reference and must outlive the selection. The period numbers
// are parsed once here, while PassesPeriodRules also reads the period texts in the settings, so
// changing those texts later would set the two apart.
ReportSelection::ReportSelection(const common::RunSettings& settings, const map::Projection& projection,
                                 float radiusLimit, const ReportFilter* further)
    : m_settings(settings),
      m_projection(projection),
      m_radiusLimit(radiusLimit),
      m_further(further),
      m_beginYear(common::FullYear(common::ParseNumber(settings.beginYearText))),
      m_endYear(common::FullYear(common::ParseNumber(settings.endYearText))),
      m_beginMonth(common::ParseNumber(settings.beginMonthText)),
      m_beginDay(common::ParseNumber(settings.beginDayText)),
      m_endMonth(common::ParseNumber(settings.endMonthText)),
      m_endDay(common::ParseNumber(settings.endDayText)) {}

// Without the ignore flags the period is one unbroken span: the month counts only in the first and
// last year, the day only in the first and last month, the time only on the first and last day.
// With a flag set, that part becomes a window each report must meet by itself. For March 1995 to
// June 1997, a report of January 1996 passes, but with ignoreMonth it fails, as 1 is below 3.
bool ReportSelection::PassesPeriodRules(const ReportRecord& r) const noexcept {
  const common::RunSettings& s = m_settings;
  if (s.stateFilter && r.stateNumber != *s.stateFilter) return false;
  // One matching county is enough; a report with no county equal to the filter is dropped.
  if (s.countyFilter &&
      std::none_of(r.countyNumbers.begin(), r.countyNumbers.end(), [&](float c) { return c == *s.countyFilter; })) {
    return false;
  }
  if (!s.ignoreYear) {
    const int year = common::FullYear(r.yearNumber);
    if (year > m_endYear || year < m_beginYear) return false;
  }

  // Found even when ignoreYear is set, so a report whose year text matches a boundary year still
  // gets the month, day and time checks of that boundary.
  const bool beginYear = detail::SameText(r.yearText, s.beginYearText);
  const bool endYear = detail::SameText(r.yearText, s.endYearText);
  // The window in the else branch does not wrap round the end of the year: from 11 to 2 keeps no
  // month, since 12 is above 2 and 1 is below 11.
  if (!s.ignoreMonth) {
    if (beginYear && r.monthNumber < m_beginMonth) return false;
    if (endYear && r.monthNumber > m_endMonth) return false;
  } else if (r.monthNumber < m_beginMonth || r.monthNumber > m_endMonth) {
    return false;
  }

  // Built on beginYear and endYear, so that the day limits bind in the boundary month of the
  // boundary year and not in the same month of other years.
  const bool beginMonth = beginYear && detail::SameText(r.monthText, s.beginMonthText);
  const bool endMonth = endYear && detail::SameText(r.monthText, s.endMonthText);
  if (!s.ignoreDay) {
    if (beginMonth && r.dayNumber < m_beginDay) return false;
    if (endMonth && r.dayNumber > m_endDay) return false;
  } else if (r.dayNumber < m_beginDay || r.dayNumber > m_endDay) {
    return false;
  }

  // The day texts are compared only here, as the time limits bind on the very first and last day.
  // The window form does not cross midnight: from 2200 to 200 keeps neither 2300 nor 100.
  if (!s.ignoreTime) {
    if (beginMonth && detail::SameText(r.dayText, s.beginDayText) && r.timeHhmm < s.beginTime) return false;
    if (endMonth && detail::SameText(r.dayText, s.endDayText) && r.timeHhmm > s.endTime) return false;
  } else if (r.timeHhmm < s.beginTime || r.timeHhmm > s.endTime) {
    return false;
  }
  return true;
}

bool ReportSelection::PassesLimits(const ReportRecord& record, const ReportPosition& position, float magnitude,
                                   float fatalities, float injuries, float damageClass, PlotValues& values) const {
  scene::Point mapStart, mapEnd;
  m_projection.LatLonToMap(position.startLatitude, position.startLongitude, mapStart.x, mapStart.y);
  // A 0 in either coordinate means there is no end point; mapEnd then stays unplaced and is handed
  // on as a null pointer.
  const bool hasEnd = position.endLatitude != 0 && position.endLongitude != 0;
  if (hasEnd) m_projection.LatLonToMap(position.endLatitude, position.endLongitude, mapEnd.x, mapEnd.y);
  return PassesLimitsAt(record, mapStart, hasEnd ? &mapEnd : nullptr, magnitude, fatalities, injuries, damageClass,
                        values);
}

bool ReportSelection::PassesLimitsAt(const ReportRecord& record, const scene::Point& mapStart, const scene::Point* mapEnd,
                                     float magnitude, float fatalities, float injuries, float damageClass,
                                     PlotValues& values) const {
  const common::RunSettings& s = m_settings;
  const map::Projection& proj = m_projection;
  const bool radiusGiven = s.radiusMiles.has_value();

  // Collected in a local copy, so that the caller's values stay as they were when the report
  // fails.
  PlotValues v;
  v.magnitude = magnitude;
  v.mapStart = mapStart;
  proj.MapToScreen(v.mapStart.x, v.mapStart.y, v.start.x, v.start.y);
  // Without a separate end point the end stays equal to the start, which lets the frame test below
  // treat both cases alike.
  v.end = v.start;
  float distance = 0;
  if (radiusGiven) distance = proj.RangeDistance(proj.state.CentreX, proj.state.CentreY, v.mapStart.x, v.mapStart.y);

  // Stays false for a kind that is neither tornado-class, 6 nor 7, so such a report is not
  // selected.
  bool pass = false;
  if (record.IsTornadoClass()) {
    v.colour = kTornadoColour;
    v.plotKind = 1;
    pass = PassesClass({s.tornadoLower, s.tornadoUpper, s.fatalitiesLowerTornado, s.fatalitiesUpperTornado,
                        s.injuriesLowerTornado, s.injuriesUpperTornado, s.damageLowerTornado, s.damageUpperTornado},
                       magnitude, fatalities, injuries, damageClass, !record.IsUnrated());
    v.unrated = record.IsUnrated();
    if (mapEnd != nullptr) {
      proj.MapToScreen(mapEnd->x, mapEnd->y, v.end.x, v.end.y);
      if (radiusGiven) {
        // The nearer end decides: with the start at 60, the end at 40 and a limit of 50, the track
        // passes. Points between the two ends are not measured.
        distance = std::min(distance, proj.RangeDistance(proj.state.CentreX, proj.state.CentreY, mapEnd->x, mapEnd->y));
      }
    }
    // Unlike the radius, the frame needs both ends inside. This must follow the placing of v.end
    // above.
    if (OutsideFrame(v.start) || OutsideFrame(v.end)) pass = false;
  } else if (record.kind == 6) {
    v.colour = kHailColour;
    v.plotKind = 6;
    pass = PassesClass({s.hailLower, s.hailUpper, s.fatalitiesLowerHail, s.fatalitiesUpperHail, s.injuriesLowerHail,
                        s.injuriesUpperHail, s.damageLowerHail, s.damageUpperHail},
                       magnitude, fatalities, injuries, damageClass);
    if (OutsideFrame(v.start)) pass = false;
  } else if (record.kind == 7) {
    v.colour = kWindColour;
    v.plotKind = 7;
    pass = PassesClass({s.windLower, s.windUpper, s.fatalitiesLowerWind, s.fatalitiesUpperWind, s.injuriesLowerWind,
                        s.injuriesUpperWind, s.damageLowerWind, s.damageUpperWind},
                       magnitude, fatalities, injuries, damageClass);
    if (OutsideFrame(v.start)) pass = false;
  }
  // Applied after the class ranges, so no range can bring back a report beyond the radius; a
  // distance equal to the limit still passes.
  if (radiusGiven && distance > m_radiusLimit) pass = false;
  if (pass) values = v;
  return pass;
}

ReportPosition PositionOf(const ReportRecord& record) noexcept {
  ReportPosition p;
  // The record holds the ParseNumber values of the packed columns; the conversion is that of
  // common::DdmmToDegrees from there on.
  p.startLatitude = common::DdmmToDegrees(record.startLatitude);
  p.startLongitude = common::DdmmToDegrees(record.startLongitude);
  // For other kinds the end stays 0, which PassesLimits reads as no end point.
  if (record.IsTornadoClass()) {
    p.endLatitude = common::DdmmToDegrees(record.endLatitude);
    p.endLongitude = common::DdmmToDegrees(record.endLongitude);
  }
  return p;
}

// The period rules come first, which spares rejected reports the conversion and projection. When
// the further filter drops a report, values has already been overwritten, so use it only after a
// true result.
bool ReportSelection::SelectReport(const ReportRecord& record, PlotValues& values) const {
  if (!PassesPeriodRules(record)) return false;
  if (!PassesLimits(record, PositionOf(record), record.Magnitude(), record.fatalities, record.injuryCount,
                    record.damageClass, values)) {
    return false;
  }
  return m_further == nullptr || m_further->Keeps(record, values);
}

// The memo places points with its own projection, so it must have been made from the one this
// selection uses.
bool ReportSelection::SelectReport(const ReportRecord& record, PositionMemo& memo, PlotValues& values) const {
  if (!PassesPeriodRules(record)) return false;
  // As PositionOf and LatLonToMap would place it, through the values the memo keeps.
  scene::Point mapStart, mapEnd;
  ReportPosition position;
  memo.MapPoint(record.startLatitude, record.startLongitude, mapStart, position.startLatitude, position.startLongitude);
  bool hasEnd = false;
  if (record.IsTornadoClass()) {
    // Writes mapEnd and the end degrees even when it returns false; hasEnd then keeps them out of
    // the limits.
    hasEnd = memo.MapPoint(record.endLatitude, record.endLongitude, mapEnd, position.endLatitude, position.endLongitude);
  }
  if (!PassesLimitsAt(record, mapStart, hasEnd ? &mapEnd : nullptr, record.Magnitude(), record.fatalities,
                      record.injuryCount, record.damageClass, values)) {
    return false;
  }
  // Must come after PassesLimitsAt, whose assignment to values resets position and placed, and
  // before Keeps, so that the filter sees the position.
  values.position = position;
  values.placed = true;
  return m_further == nullptr || m_further->Keeps(record, values);
}

// Entries are kept once computed and the plane factor is read only here, so the projection must
// not change while the memo lives. The trailing () clears the bits, marking each key as unknown;
// rounding up gives 157 words for 10000 latitude keys.
PositionMemo::PositionMemo(const map::Projection& projection)
    : m_projection(projection),
      m_planeFactor(projection.PlaneFactor()),
      m_latitudeKnown(new std::uint64_t[(kLatitudeKeys + 63) / 64]()),
      m_longitudeKnown(new std::uint64_t[(kLongitudeKeys + 63) / 64]()) {}

// The memory comes from malloc and no constructor runs, so the default values in Latitude and
// Longitude do not apply to table entries. Only the known bits tell whether an entry may be read.
template <typename Entry>
Entry* PositionMemo::Table(std::unique_ptr<Entry[], Free>& table, std::size_t keys) {
  // Every value of an entry is set before it is first read.
  static_assert(std::is_aggregate_v<Entry> && std::is_trivially_destructible_v<Entry>);
  if (!table) {
    table.reset(static_cast<Entry*>(std::malloc(keys * sizeof(Entry))));
    if (!table) throw std::bad_alloc();
  }
  return table.get();
}

namespace {

/// Whether the bit of key is set in bits; sets it.
bool KnownBefore(std::uint64_t* bits, std::size_t key) noexcept {
  // Key 3530 falls in word 55 (55 x 64 = 3520), bit 10.
  std::uint64_t& word = bits[key / 64];
  const std::uint64_t bit = std::uint64_t{1} << (key % 64);
  const bool known = (word & bit) != 0;
  // The bit is set before the entry has its values, so a caller told false must fill the entry at
  // once.
  word |= bit;
  return known;
}

}  // namespace

// A keyed result stays valid as long as the memo; an unkeyed one is overwritten by the next
// unkeyed latitude.
const PositionMemo::Latitude& PositionMemo::LatitudeOf(float packed) {
  // 3530 is a key; 3530.5, -1, 10000 and not-a-number are not. This test also makes the cast to an
  // index below exact and within the table.
  const bool keyed = packed >= 0 && packed < static_cast<float>(kLatitudeKeys) && std::floor(packed) == packed;
  auto compute = [&](Latitude& entry) {
    entry.degrees = common::DdmmToDegrees(packed);
    entry.poleDistance = m_projection.PoleDistance(entry.degrees, m_planeFactor);
  };
  if (!keyed) {
    compute(m_unkeyedLatitude);
    return m_unkeyedLatitude;
  }
  const auto key = static_cast<std::size_t>(packed);
  Latitude& entry = Table(m_latitudes, kLatitudeKeys)[key];
  if (!KnownBefore(m_latitudeKnown.get(), key)) compute(entry);
  return entry;
}

// Works as LatitudeOf, with a table and an unkeyed entry of its own, so a latitude reference held
// by the caller is not disturbed.
const PositionMemo::Longitude& PositionMemo::LongitudeOf(float packed) {
  const bool keyed = packed >= 0 && packed < static_cast<float>(kLongitudeKeys) && std::floor(packed) == packed;
  auto compute = [&](Longitude& entry) {
    entry.degrees = common::DdmmToDegrees(packed);
    entry.turn = m_projection.Turn(entry.degrees);
  };
  if (!keyed) {
    compute(m_unkeyedLongitude);
    return m_unkeyedLongitude;
  }
  const auto key = static_cast<std::size_t>(packed);
  Longitude& entry = Table(m_longitudes, kLongitudeKeys)[key];
  if (!KnownBefore(m_longitudeKnown.get(), key)) compute(entry);
  return entry;
}

bool PositionMemo::MapPoint(float packedLatitude, float packedLongitude, scene::Point& point) {
  float latitude = 0, longitude = 0;
  return MapPoint(packedLatitude, packedLongitude, point, latitude, longitude);
}

bool PositionMemo::MapPoint(float packedLatitude, float packedLongitude, scene::Point& point, float& latitude,
                            float& longitude) {
  const Latitude& lat = LatitudeOf(packedLatitude);
  const float poleDistance = lat.poleDistance;
  latitude = lat.degrees;
  const Longitude& lon = LongitudeOf(packedLongitude);
  longitude = lon.degrees;
  // The latitude gives only the distance from the pole and the longitude only the turn, which is
  // why the two can be kept separately and joined here for any pair. The point is set even when
  // the result is false.
  map::Projection::PlaneFromParts(poleDistance, lon.turn, point.x, point.y);
  return latitude != 0 && longitude != 0;
}

void DrawRadiusRing(platform::Screen& screen, const map::Projection& projection, float cx, float cy,
                    float radiusLimit, int colour, scene::Listener* listener) {
  // A limit of 100 with a MapUnitKm of 10 gives 100 x 1.15 / 10 = 11.5 map-plane units.
  const float r = radiusLimit * kRingUnitsFactor / projection.state.MapUnitKm;
  float ax = 0, ay = 0, bx = 0, by = 0;
  projection.MapToScreen(cx, cy, ax, ay);
  // One point offset by r in both directions yields both half-axes, so the ring follows the
  // screen's scale in x and in y separately.
  projection.MapToScreen(cx + r, cy + r, bx, by);
  // The offset point may lie on either side of the centre on the screen; the half-axes need the
  // size of the difference without its sign.
  const float rx = std::fabs(ax - bx);
  const float ry = std::fabs(ay - by);
  constexpr float kCentreDot = 2;
  screen.Circle(ax, ay, kCentreDot, colour);
  screen.Ellipse(ax, ay, rx, ry, colour);
  if (listener != nullptr) listener->RadiusRing({ax, ay}, kCentreDot, rx, ry, colour);
}

}  // namespace sm::reports
