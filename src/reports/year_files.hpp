// SPDX-License-Identifier: MIT
// The yearly report files: which file of a year is read, and the year-by-year reading.
#pragma once

#include <string>

namespace sm::common {
struct RunSettings;
}

namespace sm::reports {

/// Which file the reading of a year uses. reportFileKind: 1 severe-report file ("SVR"),
/// 0 tornado file ("TORN"), -1 none found (prefix "///", no file is read).
struct ReportFileState {
  std::string prefix;        ///< dataDirectory + "SVR", "TORN", or "///"
  float reportFileKind = 0;
  std::string fileName;      ///< the file of the current year
  int currentYear = 0;       ///< full year being read
};

/// Decides which file kind the year uses and tests that it can be opened.
void ChooseYearFile(const common::RunSettings& settings, int fullYear, ReportFileState& state);

}  // namespace sm::reports
