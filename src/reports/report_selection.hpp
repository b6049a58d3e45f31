// SPDX-License-Identifier: MIT
// Which reports of the period are plotted: period rules, class limits, map frame, radius.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "map/carto2/projection.hpp"
#include "reports/report_record.hpp"
#include "scene/scene.hpp"

namespace sm::common {
struct RunSettings;
}
namespace sm::map {
class Projection;
}
namespace sm::platform {
class Screen;
}
namespace sm::scene {
class Listener;
}

namespace sm::reports {

/// The positions of one report in degrees (north, west positive), as the reader converts them.
struct ReportPosition {
  float startLatitude = 0;
  float startLongitude = 0;
  float endLatitude = 0;  ///< 0 (or endLongitude 0) means no separate end point
  float endLongitude = 0;
};

/// What plotting needs of a report that passed the limits.
struct PlotValues {
  int colour = 0;        ///< 12 tornado-class, 2 hail, 9 wind
  int plotKind = 0;      ///< 1 tornado-class, 6 hail, 7 wind
  float magnitude = 0;   ///< F-scale, hail size (hundredths of an inch) or wind speed (knots)
  scene::Point start;       ///< S, screen
  scene::Point end;         ///< E, screen; equal to start for a report without a separate end point
  scene::Point mapStart;    ///< P, map plane
  bool unrated = false;  ///< a tornado-class report without a rating (magnitude is then no F-scale)
  /// When placed is set, what PositionOf gives for the report, found by the selection as it
  /// placed the report; else the plotting converts the record's positions itself.
  ReportPosition position;
  bool placed = false;
};

/// The map-plane points of packed positions (ddmm latitude, dddmm longitude) as the
/// selection places them: DdmmToDegrees, then LatLonToMap. A year of reports names only a few
/// thousand distinct packed latitudes and longitudes, so each one's degrees and projection
/// parts are computed once and kept; every point comes out exactly as the direct computation
/// gives it. Keeps state: one memo per reader, never shared between threads.
class PositionMemo {
 public:
  explicit PositionMemo(const map::Projection& projection);

  /// The map-plane point of a packed position; returns whether both of its converted degrees
  /// differ from 0 (a track's end point exists only then).
  bool MapPoint(float packedLatitude, float packedLongitude, scene::Point& point);
  /// The same, with the position's converted degrees.
  bool MapPoint(float packedLatitude, float packedLongitude, scene::Point& point, float& latitude, float& longitude);

 private:
  // Whole packed values below these are kept: every four-digit ddmm and five-digit dddmm.
  static constexpr std::size_t kLatitudeKeys = 10000;
  static constexpr std::size_t kLongitudeKeys = 100000;
  struct Latitude {
    float degrees = 0;
    float poleDistance = 0;
  };
  struct Longitude {
    float degrees = 0;
    map::MeridianTurn turn;
  };
  const Latitude& LatitudeOf(float packed);
  const Longitude& LongitudeOf(float packed);

  const map::Projection& m_projection;
  float m_planeFactor;
  // Made on first use and left as the system gives it: it gives such memory a page at a time
  // as it is touched, and a run touches the few pages of its region's degrees. An entry is
  // read only once it is known, so that the first touch of a page is the write of an entry: a
  // page first read (as zero bytes) and then written costs a second fault, which takes the
  // page from every core the program runs on.
  struct Free {
    void operator()(void* p) const noexcept { std::free(p); }
  };
  template <typename Entry>
  static Entry* Table(std::unique_ptr<Entry[], Free>& table, std::size_t keys);
  std::unique_ptr<Latitude[], Free> m_latitudes;
  std::unique_ptr<Longitude[], Free> m_longitudes;
  // Which entries are known, a bit for each key.
  std::unique_ptr<std::uint64_t[]> m_latitudeKnown;
  std::unique_ptr<std::uint64_t[]> m_longitudeKnown;
  Latitude m_unkeyedLatitude;           // a value that is no key, computed each time
  Longitude m_unkeyedLongitude;
};

/// A selection beyond the command line's, asked for by the run's named options where the line
/// cannot say it (several states, a distance on the ground): told of each report that passed
/// the line's selection, with what the selection made of it, it keeps the report or drops
/// it, and a dropped report is as one the line did not select. Keeps is called on several
/// threads at once and must change nothing.
class ReportFilter {
 public:
  virtual ~ReportFilter() = default;
  [[nodiscard]] virtual bool Keeps(const ReportRecord& record, const PlotValues& values) const noexcept = 0;
};

/// The selection of one run: the settings and the numbers derived from them once.
class ReportSelection {
 public:
  /// radiusLimit is RAD= x 2.116 in RangeAndBearing's distance units (read only with RAD=).
  /// further, when given, is applied after the line's rules and must outlive the selection.
  ReportSelection(const common::RunSettings& settings, const map::Projection& projection, float radiusLimit,
                  const ReportFilter* further = nullptr);

  /// The state, county, year, month, day and time rules with the IGN= windows. Years are
  /// compared as full years of the century window; month, day and year texts as texts.
  [[nodiscard]] bool PassesPeriodRules(const ReportRecord& record) const noexcept;

  /// The magnitude, fatality, injury and damage ranges of the report's class, the map frame
  /// and the radius. magnitude, fatalities, injuries and damageClass are the record's; the
  /// end point is read for tornado-class kinds only. An unrated tornado (IsUnrated) passes
  /// the F-scale range only when TL= is 0 or less and TU= 5 or more (no TL= of 1 or more
  /// selects it); its fatality, injury and damage ranges apply as to any tornado. On success
  /// fills values.
  [[nodiscard]] bool PassesLimits(const ReportRecord& record, const ReportPosition& position, float magnitude,
                                  float fatalities, float injuries, float damageClass, PlotValues& values) const;

  /// Both steps (and the further selection, when there is one), with the positions converted
  /// from the record as the reader does.
  [[nodiscard]] bool SelectReport(const ReportRecord& record, PlotValues& values) const;
  /// The same, the positions placed through a memo (the same points, computed once each).
  [[nodiscard]] bool SelectReport(const ReportRecord& record, PositionMemo& memo, PlotValues& values) const;

  /// The projection the selection places reports with.
  [[nodiscard]] const map::Projection& Projection() const noexcept { return m_projection; }
  /// The settings it selects by, and its radius limit.
  [[nodiscard]] const common::RunSettings& Settings() const noexcept { return m_settings; }
  [[nodiscard]] float RadiusLimit() const noexcept { return m_radiusLimit; }
  /// The further selection, or nullptr.
  [[nodiscard]] const ReportFilter* Further() const noexcept { return m_further; }

 private:
  /// PassesLimits for map-plane points already placed; mapEnd is null for a report without a
  /// separate end point.
  [[nodiscard]] bool PassesLimitsAt(const ReportRecord& record, const scene::Point& mapStart, const scene::Point* mapEnd,
                                    float magnitude, float fatalities, float injuries, float damageClass,
                                    PlotValues& values) const;

  const common::RunSettings& m_settings;
  const map::Projection& m_projection;
  float m_radiusLimit;
  const ReportFilter* m_further;
  int m_beginYear, m_endYear;  // full years
  float m_beginMonth, m_beginDay, m_endMonth, m_endDay;
};

/// The positions of a record in degrees: the start always, the end for tornado-class kinds
/// (1, 4 and 5 alike take theirs from their own record).
[[nodiscard]] ReportPosition PositionOf(const ReportRecord& record) noexcept;

/// The radius ring of RAD=: a circle of 2 pixels at the map centre (cx, cy, map plane) and the
/// ellipse of the radius limit around it; told to the listener, if any.
void DrawRadiusRing(platform::Screen& screen, const map::Projection& projection, float cx, float cy,
                    float radiusLimit, int colour, scene::Listener* listener = nullptr);

}  // namespace sm::reports
