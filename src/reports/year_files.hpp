// SPDX-License-Identifier: MIT
// The yearly report files: which file of a year is read.
#pragma once

#include <string>
#include <string_view>

#include "platform/files.hpp"

namespace sm::common {
struct RunSettings;
}

namespace sm::reports {

/// Which file the reading of a year uses. reportFileKind: 1 severe-report file ("SVR"),
/// 0 tornado file ("TORN"), -1 none found (prefix "///", no file is read).
struct ReportFileState {
  std::string prefix;        ///< dataDirectory + "SVR", "TORN", or "///"
  float reportFileKind = 0;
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
/// DLA=, DLW= other than 999), else or failing that the tornado file, else none (-1).
/// Sets every field of state; never fails.
void ChooseYearFile(const common::RunSettings& settings, int fullYear, ReportFileState& state);

/// ChooseYearFile, which keeps the file it chose open in opened (null when it chose none).
void ChooseAndOpenYearFile(const common::RunSettings& settings, int fullYear, ReportFileState& state,
                           platform::FilePtr& opened);

}  // namespace sm::reports
