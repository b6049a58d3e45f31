// SPDX-License-Identifier: MIT
// The daily report files (header "Time,F_Scale|Size|Speed,..." before each kind's section):
// UTC times of a convective day from 12Z of its date to 12Z of the next, hail in hundredths
// of an inch, wind in miles per hour, counties by name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "import/county_index.hpp"
#include "import/import_common.hpp"
#include "import/report_csv_fields.hpp"

namespace sm::importer {

struct ReportCsvSummary;

/// Converts the rows of a daily report file of one date into records.
class DailyReader {
 public:
  DailyReader(const std::string& file, int year, int month, int day, const CountyIndex* counties, Reporter& reporter)
      : m_file(file), m_year(year), m_month(month), m_day(day), m_counties(counties), m_reporter(reporter) {}

  /// The kind of the rows from here on (the section's header).
  void Header(int kind) { m_kind = kind; }

  /// Converts one row; appends a record or reports why not.
  void Take(const Fields& fields, long line, std::vector<std::string>& records, ReportCsvSummary& sum);

 private:
  std::string m_file;
  int m_year;
  int m_month;
  int m_day;
  const CountyIndex* m_counties;
  Reporter& m_reporter;
  int m_kind = 0;
};

/// The kind named by a daily header's second column, 0 when the line is no daily header.
[[nodiscard]] int DailyHeaderKind(const Fields& fields);

/// The date of a daily report file, YYMMDD or YYYYMMDD; false for anything else or a day that
/// does not exist.
[[nodiscard]] bool ParseDailyDate(std::string_view text, int& year, int& month, int& day);

/// Knots of a speed in miles per hour, to the nearest knot.
[[nodiscard]] int KnotsOfMph(double mph) noexcept;

}  // namespace sm::importer
