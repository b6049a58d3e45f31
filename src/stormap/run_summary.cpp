// SPDX-License-Identifier: MIT
// The end-of-run summary.
#include "stormap/run_summary.hpp"

#include "common/run_settings.hpp"

namespace sm::stormap {

namespace {

std::string Counted(long count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

void RunSummary::Begin(const scene::RunInfo& run) {
  m_counted = run.settings.countGrid == 1;
  m_further = std::string(run.furtherSelection);
}

void RunSummary::Report(const scene::ReportMark& report) {
  ++m_reports;
  // As the statistics table counts them: by the record's kind, read as a number.
  const float kind = report.kind;
  if (kind == 1) {
    ++m_tornadoes;
  } else if (kind == 6) {
    ++m_hail;
  } else if (kind == 7) {
    ++m_wind;
  } else {
    ++m_otherTornadoClass;
  }
}

void RunSummary::WatchBox(const scene::WatchMark&) { ++m_watches; }

void RunSummary::OutlookArea(const scene::OutlookAreaMark&) { ++m_outlookAreas; }

std::string RunSummary::Text() const {
  std::string text = Counted(m_reports, "report", "reports") + (m_counted ? " counted into the grid (" : " plotted (") +
                     Counted(m_tornadoes, "tornado segment", "tornado segments");
  if (m_otherTornadoClass > 0) text += ", " + Counted(m_otherTornadoClass, "other tornado-class report", "other tornado-class reports");
  text += ", " + std::to_string(m_hail) + " hail, " + std::to_string(m_wind) + " wind); " +
          Counted(m_watches, "watch", "watches") + " and " + Counted(m_outlookAreas, "outlook area", "outlook areas") +
          " drawn";
  if (!m_further.empty()) text += "; selected further: " + m_further;
  return text;
}

}  // namespace sm::stormap
