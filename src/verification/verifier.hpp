// SPDX-License-Identifier: MIT
// Verification of a run's watches and outlook by its reports: which watches in force contained
// each report, which outlook category it fell in, and the tallies of both.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "geometry/frame.hpp"
#include "verification/geometry.hpp"
#include "verification/product_fields.hpp"
#include "verification/report_fields.hpp"

namespace sm::scene {
struct OutlookAreaMark;
struct WatchMark;
struct ReportMark;
}  // namespace sm::scene

namespace sm::verification {

/// Points this close to an outline (in screen pixels) count as on it. The screen positions
/// are single precision: a report computed to lie on a box side may come out some
/// hundred-thousandths of a pixel beside it.
constexpr double kOnOutlinePixels = 1e-3;

/// Reports of each class: tornado-class, hail, wind.
struct ClassCounts {
  int tornadoes = 0;
  int hail = 0;
  int wind = 0;
  [[nodiscard]] int Total() const noexcept { return tornadoes + hail + wind; }
  void Add(ReportClass reportClass) noexcept;
};

/// One watch of the run with what its reports say of it.
struct VerifiedWatch {
  std::string line;  ///< the watch-file line, as read
  WatchFields fields;
  std::array<PlanePoint, 4> corners{};  ///< the box as drawn, screen pixels, P1-P4
  ClassCounts inside;                   ///< reports inside the box while the watch was in force
  std::optional<CstMinute> firstReport;  ///< the earliest of them
  /// Minutes from the start to the first report inside while in force; nullopt without one.
  [[nodiscard]] std::optional<std::int64_t> LeadMinutes() const noexcept;
};

/// One outlook area of the run.
struct VerifiedOutlookArea {
  std::string headerLine;
  OutlookFields fields;
  std::vector<PlanePoint> path;  ///< as drawn, screen pixels; a ring repeats its first point
  bool closed = false;
  /// For an open line, once the first report is judged: the area it stands for, closed along
  /// the map's frame as the figure fills it; empty when the line cannot close so.
  std::vector<PlanePoint> region;
};

/// The run's map area in screen pixels, both corners included.
struct MapArea {
  int left = 1;
  int top = 1;
  int right = 639;
  int bottom = 465;
};

/// One row of the table of reports per outlook category.
struct CategoryRow {
  std::string category;         ///< "HIGH" ... "TSTM", then "NONE" (in no area) and "UNKNOWN"
  std::optional<int> riskCode;  ///< nullopt for NONE and UNKNOWN
  ClassCounts reports;
};

/// The outlook category names that stand for no area and for an undecidable answer.
inline constexpr std::string_view kNoCategory = "NONE";
inline constexpr std::string_view kUnknownCategory = "UNKNOWN";

/// What the watches and the outlook say of one report.
struct Verdict {
  std::string watchNumbers;  ///< the numbers of the watches in force whose box holds it, comma-separated, in selection order
  std::string category;      ///< the category of the highest-risk area holding it, NONE or UNKNOWN
};

/// Collects the watches and outlook areas of a run (told before any report) and judges each
/// report as it comes. Memory grows with the watches and areas, never with the reports.
class Verifier {
 public:
  /// watches: the run selects watches (WT, WS); outlook: it draws an outlook (OTLK=). An
  /// outlook area given as an open line holds what lies to the right of the line as it is
  /// followed. The open lines of one category bound its area together (a line the product
  /// breaks at the border comes as several): the side of the nearest of them to the report
  /// decides, and where that nearest point is one of the line's ends, the line's area closed
  /// along the frame round the map area and the run's open lines, as the figure fills it. The
  /// answer is unknown there only beyond that frame or for a line that cannot be closed so.
  Verifier(bool watches, bool outlook, MapArea mapArea = {})
      : m_watches(watches), m_outlook(outlook), m_mapArea(mapArea) {}

  void AddOutlookArea(const scene::OutlookAreaMark& area);
  void AddWatch(const scene::WatchMark& watch);

  /// Judges one report (its screen start point and its decoded time and class) and adds it
  /// to the tallies. A report without a valid time is in no watch.
  void Verify(const scene::ReportMark& report, const ReportFields& fields, Verdict& verdict);

  [[nodiscard]] bool VerifiesWatches() const noexcept { return m_watches; }
  [[nodiscard]] bool VerifiesOutlook() const noexcept { return m_outlook; }
  [[nodiscard]] const std::vector<VerifiedWatch>& Watches() const noexcept { return m_watchList; }
  [[nodiscard]] const std::vector<VerifiedOutlookArea>& OutlookAreas() const noexcept { return m_areas; }
  /// The reports per category: the categories of the areas drawn, highest first, then NONE
  /// and UNKNOWN.
  [[nodiscard]] std::vector<CategoryRow> CategoryTable() const;
  /// Reports judged, and of them those inside at least one watch in force.
  [[nodiscard]] const ClassCounts& Judged() const noexcept { return m_judged; }
  [[nodiscard]] const ClassCounts& InAnyWatch() const noexcept { return m_inAnyWatch; }

  /// The summary, one line each beginning with prefix: the reports inside watches, each watch
  /// (at most maxWatchLines of them, then how many more), each category of the outlook.
  void WriteSummary(std::ostream& out, std::string_view prefix, std::size_t maxWatchLines) const;

 private:
  struct Box {
    double left, top, right, bottom;
  };
  void IndexWatches();
  void CloseOpenLines();
  std::string JudgeOutlook(PlanePoint p, ReportClass reportClass);

  bool m_watches;
  bool m_outlook;
  std::vector<VerifiedWatch> m_watchList;
  std::vector<Box> m_watchBoxes;
  // Watches that can be in force, by start; the longest time in force bounds the search back.
  std::vector<std::size_t> m_byStart;
  std::int64_t m_longestMinutes = 0;
  bool m_indexed = false;
  MapArea m_mapArea;
  std::vector<VerifiedOutlookArea> m_areas;
  std::vector<Box> m_areaBoxes;  // of the ring, or of an open line's region once closed
  geometry::Bounds m_frame{};    // what the open lines are closed along
  bool m_linesClosed = false;
  std::vector<std::size_t> m_nearestLine;  // per category, scratch of JudgeOutlook
  std::vector<double> m_nearestDistance;
  // The categories of the areas in table order, and their counts.
  std::vector<CategoryRow> m_categories;
  std::vector<int> m_categoryRanks;
  std::vector<std::size_t> m_areaCategory;  // area -> row of m_categories
  ClassCounts m_none, m_unknown;
  ClassCounts m_judged, m_inAnyWatch;
};

}  // namespace sm::verification
