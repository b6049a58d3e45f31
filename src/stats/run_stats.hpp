// SPDX-License-Identifier: MIT
// --stats: the counts of a run as JSON, for scripts and the web, taken from the run's own
// statistics table (the one the print-out prints) and from the watches, outlook areas and
// verification of what it drew.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "reports/statistics.hpp"
#include "reports/tornado_counts.hpp"
#include "reports/year_files.hpp"
#include "scene/scene.hpp"
#include "verification/verifier.hpp"

namespace sm::stats {

/// Listens to a run for what the statistics table does not hold: the watches and outlook
/// areas drawn, and what the reports say of them (the verification of the export).
class RunStats final : public scene::Listener {
 public:
  /// The whole tornadoes are rated and their casualties counted by their whole tracks.
  [[nodiscard]] bool WantsTornadoTracks() const override { return true; }
  void Begin(const scene::RunInfo& run) override;
  void OutlookArea(const scene::OutlookAreaMark& area) override;
  void WatchBox(const scene::WatchMark& watch) override;
  void Report(const scene::ReportMark& report) override;

  [[nodiscard]] int Watches() const noexcept { return m_tornadoWatches + m_severeWatches + m_otherWatches; }
  [[nodiscard]] int OutlookAreas() const noexcept { return static_cast<int>(m_areaCategories.size()); }

  /// What the file says of the run beyond its counts.
  struct RunText {
    std::string commandLine;               ///< the line as the run read it
    std::vector<std::string> arguments;    ///< the program's arguments as typed
    std::string periodText;                ///< the period as the title line writes it
    std::string furtherSelection;          ///< what the named options selected beyond the line; empty for none
    reports::ReportFileKind reportFileKind = reports::ReportFileKind::Tornado;  ///< of the last year read
    std::string program;                   ///< "stormap 1.0"
  };

  /// The JSON text of the run: its period in CST and UTC, its line, the counts of the
  /// statistics table (tornado segments by rating, unrated ones apart, hail and wind by
  /// class, each with fatalities and injuries; the totals), the run's whole tornadoes (by
  /// the rating of their whole track, on the scale of their date) and what this listener heard.
  [[nodiscard]] std::string Json(const reports::StatisticsTable& table, const RunText& text) const;

 private:
  const common::RunSettings* m_settings = nullptr;
  const reports::TornadoTally* m_tornadoes = nullptr;
  int m_tornadoWatches = 0, m_severeWatches = 0, m_otherWatches = 0;
  std::vector<std::string> m_areaCategories;  ///< of every area drawn, as its header names it
  std::optional<verification::Verifier> m_verifier;
};

/// Writes text to path, replacing the file only once complete. Returns false with the
/// reason in error when it cannot be written.
[[nodiscard]] bool WriteStatsFile(const std::string& path, const std::string& text, std::string& error);

}  // namespace sm::stats
