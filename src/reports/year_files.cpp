// SPDX-License-Identifier: MIT
// The yearly report files: which file of a year is read, and the year-by-year reading.
#include "reports/year_files.hpp"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/numbers.hpp"
#include "common/run_settings.hpp"
#include "common/years.hpp"
#include "map/carto2/projection.hpp"
#include "platform/files.hpp"
#include "platform/machine.hpp"
#include "reports/report_plotting.hpp"
#include "reports/report_record.hpp"
#include "reports/report_selection.hpp"

namespace sm::reports {

namespace {

constexpr std::string_view kSevereFilePrefix = "SVR";
constexpr std::string_view kTornadoFilePrefix = "TORN";
constexpr std::string_view kNoFilePrefix = "///";  // names no file that can exist
constexpr int kStatusRow = 60;
constexpr int kProgressColour = 15;  // the text colour of the screen set-up
// The years a two-digit year can stand for; a loop never runs outside them.
constexpr int kFirstWindowYear = 1950;
constexpr int kLastWindowYear = 2049;
// Records per block read: large reads keep the file system out of the per-record work.
constexpr std::size_t kRecordsPerBlock = 8192;

bool HailOrWindMayBeWanted(const common::RunSettings& s) noexcept {
  return s.hailLower != 999 || s.windLower != 999 || s.fatalitiesLowerHail != 999 || s.fatalitiesLowerWind != 999 ||
         s.injuriesLowerHail != 999 || s.injuriesLowerWind != 999 || s.damageLowerHail != 999 ||
         s.damageLowerWind != 999;
}

/// Opens and closes a file to learn whether it can be read; the reason when it cannot.
bool TestOpen(const std::string& name, std::string& reason) {
  std::string error;
  const platform::FilePtr file = platform::OpenForReading(name, error);
  if (file) return true;
  if (!reason.empty()) reason += "; ";
  reason += platform::ShownPath(name) + ": " + error;
  return false;
}

/// The progress line shows the date of the record being read; it is written again only when
/// that date changes, since writing the same text leaves the same screen.
class ProgressLine {
 public:
  explicit ProgressLine(platform::Screen& screen) : m_screen(screen) {}

  void Show(const ReportRecord& record) {
    const std::string_view text = record.Text();
    const std::array<char, 6> date = {text[7], text[8], text[9], text[10], text[0], text[1]};
    if (m_shown && date == m_date) return;
    m_shown = true;
    m_date = date;
    m_line.assign("Reading:  ");
    m_line += record.monthText;
    m_line += '/';
    m_line += record.dayText;
    m_line += '/';
    m_line += record.yearText;
    m_screen.Text(kStatusRow, 1, m_line, kProgressColour);
  }

 private:
  platform::Screen& m_screen;
  std::array<char, 6> m_date{};
  bool m_shown = false;
  std::string m_line;
};

/// Everything the reading of one file needs.
class YearReader {
 public:
  YearReader(const common::RunSettings& s, const ReportSelection& sel, StatisticsTable& table,
             platform::Machine& m)
      : settings(s),
        selection(sel),
        statistics(table),
        machine(m),
        progress(m.screen),
        positions(sel.Projection()),
        endYear(common::FullYear(s.endYear)),
        buffer(kRecordsPerBlock * kReportRecordSize) {}

  const common::RunSettings& settings;
  const ReportSelection& selection;
  StatisticsTable& statistics;
  platform::Machine& machine;
  ProgressLine progress;
  PositionMemo positions;
  int endYear;  // full year
  ReportRecord record;
  std::vector<char> buffer;

  /// One record: progress line, early stop in the end year's severe-report file, selection
  /// and plotting. Returns false when the reading of the file ends after this record.
  bool Process(std::string_view block, float reportFileKind) {
    ParseReportRecord(block, record);
    progress.Show(record);
    bool keepReading = true;
    if (reportFileKind == 1 && common::FullYear(record.yearNumber) == endYear) {
      if ((record.monthNumber == settings.endMonth && record.dayNumber > settings.endDay) ||
          record.monthNumber > settings.endMonth) {
        keepReading = false;
      }
    }
    PlotValues values;
    if (selection.SelectReport(record, positions, values)) PlotReport(record, values, settings, statistics, machine);
    return keepReading;
  }

  void ReadFile(const ReportFileState& state) {
    std::string error;
    const platform::FilePtr file = platform::OpenForReading(state.fileName, error);
    if (!file) {
      machine.diag.Skip(state.fileName, "cannot open: " + error + "; no reports read for " +
                                            std::to_string(state.currentYear));
      return;
    }
    std::size_t filled = 0, pos = 0;
    long records = 0;
    while (true) {
      if (filled - pos < kReportRecordSize) {
        const std::size_t rest = filled - pos;
        if (rest > 0) std::memmove(buffer.data(), buffer.data() + pos, rest);
        filled = rest;
        pos = 0;
        const std::size_t got = std::fread(buffer.data() + filled, 1, buffer.size() - filled, file.get());
        filled += got;
        if (got == 0) {
          if (std::ferror(file.get()) != 0) {
            machine.diag.Skip(state.fileName, "read failed after record " + std::to_string(records) + ": " +
                                                  platform::ErrnoText() + "; rest of the file skipped");
          } else if (rest > 0) {
            machine.diag.Skip(state.fileName, "ends in a fragment of " + std::to_string(rest) +
                                                  " bytes after record " + std::to_string(records) +
                                                  "; it is not read as a record");
          }
          return;
        }
        if (filled < kReportRecordSize) continue;
      }
      ++records;
      const bool keepReading = Process(std::string_view(buffer.data() + pos, kReportRecordSize), state.reportFileKind);
      pos += kReportRecordSize;
      if (!keepReading) return;
    }
  }
};

}  // namespace

std::string YearFileName(std::string_view prefix, int fullYear) {
  return std::string(prefix) + common::YearFileText(fullYear);
}

void ChooseYearFile(const common::RunSettings& settings, int fullYear, ReportFileState& state) {
  state.currentYear = fullYear;
  state.missedFiles.clear();
  state.reportFileKind = 0;
  if (HailOrWindMayBeWanted(settings)) {
    state.prefix = settings.dataDirectory + std::string(kSevereFilePrefix);
    state.reportFileKind = 1;
    if (!TestOpen(YearFileName(state.prefix, fullYear), state.missedFiles)) state.reportFileKind -= 1;
  }
  if (state.reportFileKind == 0) {
    state.prefix = settings.dataDirectory + std::string(kTornadoFilePrefix);
    if (!TestOpen(YearFileName(state.prefix, fullYear), state.missedFiles)) state.reportFileKind -= 1;
  }
  if (state.reportFileKind == -1) state.prefix = std::string(kNoFilePrefix);
  state.fileName = YearFileName(state.prefix, fullYear);
}

void ReadReportPeriod(const common::RunSettings& settings, ReportFileState& state, const map::Projection& projection,
                      float radiusLimit, StatisticsTable& statistics, platform::Machine& machine) {
  const ReportSelection selection(settings, projection, radiusLimit);
  const int beginYear = common::FullYear(common::ParseNumber(settings.beginYearText));
  const int endYear = common::FullYear(common::ParseNumber(settings.endYearText));
  YearReader reader(settings, selection, statistics, machine);
  const bool wanted = settings.AnyReportsWanted();
  const bool yearsInWindow = beginYear >= kFirstWindowYear && beginYear <= kLastWindowYear &&
                             endYear >= kFirstWindowYear && endYear <= kLastWindowYear;
  if (!yearsInWindow && wanted) {
    machine.diag.Skip("report files", "the period's years \"" + settings.beginYearText + "\" and \"" +
                                          settings.endYearText +
                                          "\" are not both two-digit years; only the begin year's file is looked for");
  }

  while (true) {
    if (state.reportFileKind == -1) {
      if (wanted) {
        machine.diag.Skip("reports of " + std::to_string(state.currentYear),
                          "no report file can be opened (" + state.missedFiles + "); year skipped");
      }
    } else if (wanted) {
      if (!state.missedFiles.empty()) {
        machine.diag.Skip(state.missedFiles, "tornado file " + platform::ShownPath(state.fileName) + " read instead");
      }
      reader.ReadFile(state);
    }
    const int next = state.currentYear + 1;
    if (!yearsInWindow || next > endYear || next < beginYear) break;
    ChooseYearFile(settings, next, state);
  }
}

}  // namespace sm::reports
