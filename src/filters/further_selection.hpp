// SPDX-License-Identifier: MIT
// What a run's named options select beyond what the command line can say: several states, a
// distance on the ground, unrated tornadoes alone, and limits of one kind of report that the
// line could only join by "or".
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "reports/report_selection.hpp"

namespace sm::filters {

/// An inclusive range of a report's number; an absent high end is open.
struct Range {
  double low = 0;
  std::optional<double> high;
  [[nodiscard]] bool Holds(double value) const noexcept { return value >= low && (!high || value <= *high); }
  friend bool operator==(const Range&, const Range&) = default;
};

/// What the reports of one class (tornado-class, hail or wind) must further hold.
struct ClassSelection {
  std::optional<Range> magnitude;  ///< the F-scale (a rated tornado only), hail size in hundredths of an inch, wind in knots
  bool unratedOnly = false;        ///< tornado-class: only those without a rating (EFU)
  std::optional<Range> fatalities;
  std::optional<Range> injuries;   ///< the true count of the record
  std::optional<Range> damage;     ///< the damage class, 0-9
  [[nodiscard]] bool Empty() const noexcept {
    return !magnitude && !unratedOnly && !fatalities && !injuries && !damage;
  }
  friend bool operator==(const ClassSelection&, const ClassSelection&) = default;
};

/// A distance on the ground around the map centre: a report is inside when its start is at
/// that distance or nearer, a tornado track when either of its ends is.
struct GroundRadius {
  double kilometres = 0;
  bool inMiles = false;            ///< given in statute miles (else kilometres), for the description
  bool centred = false;            ///< the centre below is set (it is the run's map centre)
  double centreLatitude = 0;       ///< degrees north
  double centreLongitudeWest = 0;  ///< degrees west, positive
  friend bool operator==(const GroundRadius&, const GroundRadius&) = default;
};

/// The further selection of a run; empty when the line says everything.
struct FurtherSelection {
  std::vector<int> states;  ///< FIPS state numbers a report must have one of; empty for any
  std::optional<GroundRadius> radius;
  ClassSelection tornado, hail, wind;

  [[nodiscard]] bool Empty() const noexcept {
    return states.empty() && !radius && tornado.Empty() && hail.Empty() && wind.Empty();
  }
  /// What it selects, in words, as the summary, the legend and the export name it: "states
  /// TN, KY; within 100 mi of 36.12 N 86.68 W on the ground; tornadoes: unrated (EFU) only".
  /// Empty for an empty selection.
  [[nodiscard]] std::string Description() const;
  friend bool operator==(const FurtherSelection&, const FurtherSelection&) = default;
};

/// The further selection as the report selection applies it.
class FurtherFilter final : public reports::ReportFilter {
 public:
  explicit FurtherFilter(FurtherSelection selection) : m_selection(std::move(selection)) {}
  [[nodiscard]] bool Keeps(const reports::ReportRecord& record, const reports::PlotValues& values) const noexcept override;
  [[nodiscard]] const FurtherSelection& Selection() const noexcept { return m_selection; }

 private:
  FurtherSelection m_selection;
};

}  // namespace sm::filters
