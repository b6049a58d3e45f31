// SPDX-License-Identifier: MIT
// The end-of-run summary: what the run plotted or counted, and the watches and outlook areas it drew.
#pragma once

#include <span>
#include <string>

#include "scene/scene.hpp"

namespace sm::stormap {

/// The end of a run in one line: the reports as the run's statistics table counts them (as the
/// printed totals TOT=, TORN=, HAIL=, WIND=), the whole tornadoes of its tornado segments, and
/// the watches and outlook areas it drew.
class RunSummary final : public scene::Listener {
 public:
  void Begin(const scene::RunInfo& run) override;
  void WatchBox(const scene::WatchMark& watch) override;
  void OutlookArea(const scene::OutlookAreaMark& area) override;

  /// The summary as one line: "12 reports plotted (5 tornado segments of 4 tornadoes, 4 hail,
  /// 3 wind); 2 watches and 3 outlook areas drawn", "counted into the grid" for a GRID= run;
  /// reports of the other tornado-class kinds (4 and 5) are named when there are any, and the
  /// run's further selection when it has one ("; selected further: states TN, KY").
  [[nodiscard]] std::string Line() const;

 private:
  std::span<const float> m_statistics;
  const reports::TornadoTally* m_tornadoes = nullptr;
  long m_watches = 0;
  long m_outlookAreas = 0;
  bool m_counted = false;
  std::string m_further;
};

}  // namespace sm::stormap
