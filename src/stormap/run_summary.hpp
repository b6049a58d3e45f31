// SPDX-License-Identifier: MIT
// The end-of-run summary: what the run plotted or counted, and the watches and outlook areas it drew.
#pragma once

#include <string>

#include "scene/scene.hpp"

namespace sm::stormap {

/// Counts the marks of a run as it draws them, kind by kind as the printed totals count
/// the reports (TOT=, TORN=, HAIL=, WIND=).
class RunSummary final : public scene::Listener {
 public:
  void Begin(const scene::RunInfo& run) override;
  void Report(const scene::ReportMark& report) override;
  void WatchBox(const scene::WatchMark& watch) override;
  void OutlookArea(const scene::OutlookAreaMark& area) override;

  /// The summary as one line: "12 reports plotted (5 tornado segments, 4 hail, 3 wind); 2 watches
  /// and 3 outlook areas drawn", "counted into the grid" for a GRID= run; reports of the
  /// other tornado-class kinds (4 and 5) are named when there are any, and the run's further
  /// selection when it has one ("; selected further: states TN, KY").
  [[nodiscard]] std::string Text() const;

 private:
  long m_reports = 0;  ///< every report plotted or counted (TOT=)
  long m_tornadoes = 0;
  long m_otherTornadoClass = 0;
  long m_hail = 0;
  long m_wind = 0;
  long m_watches = 0;
  long m_outlookAreas = 0;
  bool m_counted = false;
  std::string m_further;
};

}  // namespace sm::stormap
