// SPDX-License-Identifier: MIT
// The end-of-run summary.
#include "stormap/run_summary.hpp"

#include <cmath>

#include "common/run_settings.hpp"
#include "reports/tornado_counts.hpp"

namespace sm::stormap {

namespace {

// The number picks the word: 1 gives "1 report", while 0 and 2 give "0 reports" and "2 reports".
std::string Counted(long count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

// The statistics and the tornado tally are kept as a view and a pointer, not copied, so both must
// outlive the last call of Line(), which reads their values at that moment. The watch and area
// counters are not reset here.
void RunSummary::Begin(const scene::RunInfo& run) {
  m_counted = run.settings.countGrid;
  m_further = std::string(run.furtherSelection);
  m_statistics = run.statistics;
  m_tornadoes = run.tornadoes;
}

void RunSummary::WatchBox(const scene::WatchMark&) { ++m_watches; }

void RunSummary::OutlookArea(const scene::OutlookAreaMark&) { ++m_outlookAreas; }

std::string RunSummary::Line() const {
  // Entries of the statistics table: every report, tornado segments, hail, wind.
  auto entry = [&](std::size_t k) { return k < m_statistics.size() ? std::lround(m_statistics[k]) : 0L; };
  const long reports = entry(1), segments = entry(2), hail = entry(3), wind = entry(4);
  // What the three named kinds leave over: 14 reports with 5 segments, 4 hail and 3 wind leave 2.
  const long otherTornadoClass = reports - segments - hail - wind;
  std::string text = Counted(reports, "report", "reports") + (m_counted ? " counted into the grid (" : " plotted (") +
                     Counted(segments, "tornado segment", "tornado segments");
  // Without a tally or any segment, the "of N tornadoes" part is left out.
  if (m_tornadoes != nullptr && segments > 0) {
    text += " of " + Counted(std::lround(m_tornadoes->Counts().tornadoes), "tornado", "tornadoes");
  }
  if (otherTornadoClass > 0) {
    text += ", " + Counted(otherTornadoClass, "other tornado-class report", "other tornado-class reports");
  }
  text += ", " + std::to_string(hail) + " hail, " + std::to_string(wind) + " wind); " +
          Counted(m_watches, "watch", "watches") + " and " + Counted(m_outlookAreas, "outlook area", "outlook areas") +
          " drawn";
  if (!m_further.empty()) text += "; selected further: " + m_further;
  return text;
}

}  // namespace sm::stormap
