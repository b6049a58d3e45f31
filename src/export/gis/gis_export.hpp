// SPDX-License-Identifier: MIT
// The export through GDAL/OGR: the listener that the export library gives (LoadExporter).
#pragma once

#include <memory>
#include <ostream>
#include <string>

#include "export/exporter.hpp"
#include "scene/scene.hpp"

namespace sm::exports {

/// Hears a run and writes its export. Layers are filled as the marks come, reports one by
/// one into one transaction, so memory does not grow with the number of reports; the files
/// are written beside their place and moved there when all are complete (Finish). A failure
/// to write is one line on the diagnostics and leaves every earlier file as it was; the
/// verification summary goes to summary, one line each beginning "stormap verification: ".
/// Holds no state shared with other exports: several may run at once, on different threads.
class ExportListener final : public scene::Listener {
 public:
  ExportListener(ExportRequest request, platform::Diagnostics& diag, std::ostream& summary);
  ~ExportListener() override;
  ExportListener(const ExportListener&) = delete;
  ExportListener& operator=(const ExportListener&) = delete;

  /// Each report's database values (exact positions, lengths, losses) go into its fields.
  [[nodiscard]] bool WantsDatabaseValues() const override { return true; }
  void Begin(const scene::RunInfo& run) override;
  void OutlookArea(const scene::OutlookAreaMark& area) override;
  void ProbabilityOutlook(const scene::ProbabilityOutlookMark& outlook) override;
  void WatchBox(const scene::WatchMark& watch) override;
  void Report(const scene::ReportMark& report) override;
  void GridCounts(const scene::GridMark& grid) override;
  void Finish(const platform::Screen& screen) override;

 private:
  class Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace sm::exports
