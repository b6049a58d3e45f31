// SPDX-License-Identifier: MIT
// The yearly report files: which file of a year is read.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/files.hpp"

namespace sm::common {
struct RunSettings;
}

namespace sm::reports {

/// The kind of yearly file a year is read from: the severe-report file ("SVR"), the tornado
/// file ("TORN"), or none that could be opened (no file is read).
enum class ReportFileKind : std::uint8_t { Severe, Tornado, None };

/// The kind tried when a file of this kind cannot be opened: the tornado file after the
/// severe-report file, then none.
[[nodiscard]] constexpr ReportFileKind FallbackFileKind(ReportFileKind kind) noexcept {
  return kind == ReportFileKind::Severe ? ReportFileKind::Tornado : ReportFileKind::None;
}

/// Which file the reading of a year uses.
struct ReportFileState {
  std::string prefix;        ///< dataDirectory + "SVR", "TORN", or "///" for none
  ReportFileKind reportFileKind = ReportFileKind::Tornado;
  std::string fileName;      ///< the file of the current year: prefix + "1990"
  int currentYear = 0;       ///< full year being read
  /// Why the preferred file of the year was not taken ("SVR1990: No such file ..."), empty
  /// when it was. Reported by the reader for a year it reads.
  std::string missedFiles;
};

/// The name of a yearly file: prefix ("SVR", "TORN", "WW" after the data directory) and
/// the full year ("SVR1990", "SVR2005").
[[nodiscard]] std::string YearFileName(std::string_view prefix, int fullYear);

/// Decides which file kind the year uses and tests that it can be opened: the severe-report
/// file when hail or wind reports may be wanted (any of AL=, WL=, KLA=, KLW=, JLA=, JLW=,
/// DLA=, DLW= other than 999), else or failing that the tornado file, else none.
/// Sets every field of state; never fails.
void ChooseYearFile(const common::RunSettings& settings, int fullYear, ReportFileState& state);

/// ChooseYearFile, which keeps the file it chose open in opened (null when it chose none).
void ChooseAndOpenYearFile(const common::RunSettings& settings, int fullYear, ReportFileState& state,
                           platform::FilePtr& opened);

}  // namespace sm::reports
