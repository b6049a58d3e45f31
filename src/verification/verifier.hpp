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
#include <string_view>
#include <unordered_set>
#include <vector>

#include "verification/earth.hpp"
#include "geometry/containment.hpp"
#include "verification/open_lines.hpp"
#include "verification/product_fields.hpp"
#include "verification/report_fields.hpp"

namespace sm::scene {
struct OutlookAreaMark;
struct WatchMark;
struct ReportMark;
}  // namespace sm::scene

namespace sm::verification {

/// Points this close to an outline (in kilometres of the judging plane: a metre) count as on
/// it: the corners and positions come as single-precision degrees (some 0.6 m apart), far
/// finer than any position the products and the database give.
constexpr double kOnOutlineKm = 1e-3;

/// Reports of each class: tornado-class, hail, wind; and the whole tornadoes of the tornado
/// segments, each once.
struct ClassCounts {
  int tornadoes = 0;  ///< tornado segments (tornado-class reports)
  int hail = 0;
  int wind = 0;
  int wholeTornadoes = 0;  ///< the whole tornadoes those segments belong to
  [[nodiscard]] int Total() const noexcept { return tornadoes + hail + wind; }
  /// Adds a report; a tornado segment's whole tornado is counted once by its id (tornado, as
  /// ReportFields gives it; without one, a segment is a tornado of its own).
  void Add(ReportClass reportClass, std::string_view tornado = {});

 private:
  std::unordered_set<std::string> m_seen;
};

/// One watch of the run with what its reports say of it.
struct VerifiedWatch {
  std::string line;  ///< the watch-file line, as read
  WatchFields fields;
  /// Its area in the judging plane: the product's polygon, or where there is none the box its
  /// record describes, built on the earth (RecordAreaOf).
  std::vector<geometry::PlanePoint> area;
  bool fromProduct = false;  ///< the area is the product's polygon
  std::string forecaster;    ///< as the watch product signs it; empty where none is known
  ClassCounts inside;                   ///< reports inside the box while the watch was in force
  std::optional<common::CstMoment> firstReport;  ///< the earliest of them
  /// Minutes from the start to the first report inside while in force; nullopt without one.
  [[nodiscard]] std::optional<std::int64_t> LeadMinutes() const noexcept;
};

/// One outlook area of the run.
struct VerifiedOutlookArea {
  std::string headerLine;
  OutlookFields fields;
  std::vector<geometry::PlanePoint> path;  ///< its points in the judging plane; a ring repeats its first point
  bool closed = false;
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
  /// watches: the run selects watches (WT, WS); outlook: it draws an outlook (OTLK=). Every
  /// answer is found on the earth, in the judging plane (EarthToPlane), whatever map the run
  /// draws. A report is in a watch in force when the watch's area holds its position (the
  /// product's polygon, else the record's box built on the earth). A category holds a report
  /// that one of its rings holds, or that the area of its open lines holds: what lies to the
  /// right of the lines, closed along the border (the national outline; OpenLineArea). The
  /// answer is unknown only where a category's lines cannot tell.
  Verifier(bool watches, bool outlook, NationalBorder border = FrameBorder())
      : m_watches(watches), m_outlook(outlook), m_border(std::move(border)) {}

  void AddOutlookArea(const scene::OutlookAreaMark& area);
  void AddWatch(const scene::WatchMark& watch);

  /// Judges one report (its position, time and class: the start of fields, which holds the
  /// database's exact position where the values file gives it) and adds it to the tallies. A
  /// report without a valid time is in no watch.
  void Verify(const ReportFields& fields, Verdict& verdict);

  [[nodiscard]] bool VerifiesWatches() const noexcept { return m_watches; }
  [[nodiscard]] const NationalBorder& Border() const noexcept { return m_border; }
  [[nodiscard]] bool VerifiesOutlook() const noexcept { return m_outlook; }
  [[nodiscard]] const std::vector<VerifiedWatch>& Watches() const noexcept { return m_watchList; }
  [[nodiscard]] const std::vector<VerifiedOutlookArea>& OutlookAreas() const noexcept { return m_areas; }
  /// Closes the run's open lines along the border, each category's together, once: done when
  /// the first report is judged, or here for a run without reports.
  void CloseOpenLines();
  /// The area of the open lines of the category of an outlook area (closed by CloseOpenLines);
  /// null for a category without open lines.
  [[nodiscard]] const OpenLineArea* OpenLinesOf(std::size_t area) const noexcept;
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
  std::string JudgeOutlook(geometry::PlanePoint p, ReportClass reportClass, std::string_view tornado);

  bool m_watches;
  bool m_outlook;
  std::vector<VerifiedWatch> m_watchList;
  std::vector<Box> m_watchBoxes;
  // Watches that can be in force, by start; the longest time in force bounds the search back.
  std::vector<std::size_t> m_byStart;
  std::int64_t m_longestMinutes = 0;
  bool m_indexed = false;
  NationalBorder m_border;  // what the open lines are closed along
  std::vector<VerifiedOutlookArea> m_areas;
  std::vector<Box> m_areaBoxes;  // of each ring
  bool m_linesClosed = false;
  std::vector<std::optional<OpenLineArea>> m_openLines;  // per category: its open lines closed together
  // The categories of the areas in table order, and their counts.
  std::vector<CategoryRow> m_categories;
  std::vector<int> m_categoryRanks;
  std::vector<std::size_t> m_areaCategory;  // area -> row of m_categories
  ClassCounts m_none, m_unknown;
  ClassCounts m_judged, m_inAnyWatch;
};

}  // namespace sm::verification
