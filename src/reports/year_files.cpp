// SPDX-License-Identifier: MIT
// The yearly report files: which file of a year is read.
#include "reports/year_files.hpp"

#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>

#include "common/run_settings.hpp"
#include "common/years.hpp"
#include "platform/diagnostics.hpp"
#include "platform/file_set.hpp"
#include "platform/files.hpp"

namespace sm::reports {

namespace {

constexpr std::string_view kSevereFilePrefix = "SVR";
constexpr std::string_view kTornadoFilePrefix = "TORN";
constexpr std::string_view kNoFilePrefix = "///";  // names no file that can exist

bool HailOrWindMayBeWanted(const common::RunSettings& s) noexcept {
  return s.hailLower != 999 || s.windLower != 999 || s.fatalitiesLowerHail != 999 || s.fatalitiesLowerWind != 999 ||
         s.injuriesLowerHail != 999 || s.injuriesLowerWind != 999 || s.damageLowerHail != 999 ||
         s.damageLowerWind != 999;
}

/// Opens a file to learn whether it can be read: the file when it can, else null with the
/// reason added to reason.
platform::FilePtr TestOpen(const std::string& name, std::string& reason) {
  std::string error;
  platform::FilePtr file = platform::OpenForReading(name, error);
  if (file) return file;
  if (!reason.empty()) reason += "; ";
  reason += platform::ShownPath(name) + ": " + error;
  return nullptr;
}

}  // namespace

std::string YearFileName(std::string_view prefix, int fullYear) {
  return std::string(prefix) + common::YearFileText(fullYear);
}

void ChooseYearFile(const common::RunSettings& settings, int fullYear, ReportFileState& state) {
  platform::FilePtr opened;
  ChooseAndOpenYearFile(settings, fullYear, state, opened);
}

void ChooseAndOpenYearFile(const common::RunSettings& settings, int fullYear, ReportFileState& state,
                           platform::FilePtr& opened) {
  // A pair of yearly files whose replacement an import did not finish (it was killed) is
  // completed first, so that the severe-report and tornado files never disagree.
  {
    const std::filesystem::path severe =
        platform::ReadingPath(YearFileName(settings.dataDirectory + std::string(kSevereFilePrefix), fullYear));
    std::ostringstream unheard;
    platform::Diagnostics quiet("", &unheard);
    platform::CompleteLeftFileSet(platform::JournalBeside(severe), platform::DataDirectoryLock(severe.parent_path()), quiet,
                                  severe.parent_path().string());
  }
  state.currentYear = fullYear;
  state.missedFiles.clear();
  opened.reset();
  // The severe-report file when hail or wind may be wanted, else the tornado file; each kind
  // that cannot be opened falls back to the next.
  ReportFileKind kind = HailOrWindMayBeWanted(settings) ? ReportFileKind::Severe : ReportFileKind::Tornado;
  while (kind != ReportFileKind::None) {
    state.prefix = settings.dataDirectory + std::string(kind == ReportFileKind::Severe ? kSevereFilePrefix : kTornadoFilePrefix);
    opened = TestOpen(YearFileName(state.prefix, fullYear), state.missedFiles);
    if (opened) break;
    kind = FallbackFileKind(kind);
  }
  state.reportFileKind = kind;
  if (kind == ReportFileKind::None) state.prefix = std::string(kNoFilePrefix);
  state.fileName = YearFileName(state.prefix, fullYear);
}

}  // namespace sm::reports
