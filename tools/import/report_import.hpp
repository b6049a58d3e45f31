// SPDX-License-Identifier: MIT
// Storm report CSV files (the severe-weather database and the daily reports) into records.
#pragma once

#include <string>
#include <vector>

#include "import/import_common.hpp"

namespace sm::importer {

/// How one CSV file is to be read.
struct ReportCsvOptions {
  /// "torn", "hail" or "wind" for database files; empty: told by the file name (which then
  /// must contain one of the three words) or, for daily reports, by the header.
  std::string kind;
  /// Date of a daily report file as YYMMDD or YYYYMMDD (the convective day that starts at
  /// 12Z of that date); empty: taken from a name that starts with YYMMDD.
  std::string dailyDate;
};

/// What reading one file gave.
struct ReportCsvSummary {
  long rows = 0;              ///< data rows read (headers not counted)
  long records = 0;           ///< records made
  long skipped = 0;           ///< rows reported as unusable
  long wholeTrackRows = 0;    ///< whole-track rows of multi-state tornadoes left out
  bool daily = false;         ///< the file was a daily report file
};

/// Reads a database CSV (header "om,yr,mo,..." or none, with or without the fc column) or a
/// daily report CSV (header "Time,F_Scale|Size|Speed,..."), converts each usable row to a
/// report record (times in CST, positions ddmm/dddmm west positive, hail in hundredths of
/// an inch, wind in knots) and appends it to records. Every row that cannot be used is
/// reported as file:line: reason; values changed to fit a column are reported too.
/// Throws ImportError when the file cannot be read or its kind or date cannot be told.
ReportCsvSummary ReadReportCsv(const std::string& path, const ReportCsvOptions& options,
                               std::vector<std::string>& records, Reporter& reporter);

/// Knots of a speed in miles per hour, to the nearest knot.
[[nodiscard]] int KnotsOfMph(double mph) noexcept;

}  // namespace sm::importer
