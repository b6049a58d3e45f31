// SPDX-License-Identifier: MIT
// Storm report CSV files (the severe-weather database and the daily reports) into records.
#pragma once

#include <map>
#include <set>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "import/county_index.hpp"
#include "import/import_common.hpp"
#include "import/report_values.hpp"

namespace sm::importer {

/// How one CSV file is to be read.
struct ReportCsvOptions {
  /// "torn", "hail" or "wind" for database files; empty: told by the file name (which then
  /// must contain one of the three words) or, for daily reports, by the header.
  std::string kind;
  /// Date of a daily report file as YYMMDD or YYYYMMDD (the convective day that starts at
  /// 12Z of that date); empty: taken from a name that starts with YYMMDD.
  std::string dailyDate;
  /// County numbers of daily reports, which give county names; null: county numbers 0.
  const CountyIndex* counties = nullptr;
};

/// What reading one file gave.
struct ReportCsvSummary {
  long rows = 0;              ///< data rows read (headers not counted)
  long records = 0;           ///< records made
  long skipped = 0;           ///< rows reported as unusable
  long wholeTrackRows = 0;    ///< whole-track rows of multi-state tornadoes left out
  bool daily = false;         ///< the file was a daily report file
  DateTime dailyDay;          ///< daily: the convective day (from 12Z of this date)
  std::vector<int> dailyKinds;  ///< daily: the kinds whose header lines the file has
  int databaseKind = 0;         ///< database: the kind of its reports
  std::set<int> databaseYears;  ///< database: the years (its yr column) of the rows imported
  std::map<int, long> databaseYearRecords;  ///< database: the records made of each of those years
  /// database: the database's own values of each record made, in the order of the records;
  /// each tornado row with its tornado and track (ResolveTornadoes) once the file is read.
  std::vector<ValuesEntry> values;
  std::vector<WholeTrack> wholeTracks;  ///< database: the whole-track rows left out
};

/// The longest line of a report CSV that is read: a row of the database is some 200
/// characters, a daily report with its comment rarely over a thousand.
constexpr std::size_t kLongestCsvLine = 65536;

class ReportCsvReader;

/// Reads one report CSV as ReadReportCsv does, from pieces of its bytes as they arrive (from
/// a file, or unpacked from an archive), holding no more than one line of it. A line longer
/// than kLongestCsvLine is reported and skipped.
class ReportCsvSink {
 public:
  /// name is used for messages, the kind and the date.
  ReportCsvSink(const std::string& name, const ReportCsvOptions& options, Reporter& reporter);
  ~ReportCsvSink();
  ReportCsvSink(const ReportCsvSink&) = delete;
  ReportCsvSink& operator=(const ReportCsvSink&) = delete;
  /// The next piece of the file. Throws ImportError as ReadReportCsv does.
  void Add(std::string_view piece);
  /// The end of the file: appends the records made to records (only now, so that a file that
  /// fails half way adds nothing) and returns what was read.
  ReportCsvSummary Finish(std::vector<std::string>& records);
  /// The file cannot be read to its end: the messages about the rows given so far are told
  /// (as they are while the rows are read), and nothing is added.
  void Stop() noexcept;

 private:
  std::unique_ptr<ReportCsvReader> m_reader;
  LineSplitter m_lines;
};

/// Reads a database CSV (header "om,yr,mo,..." or none, with or without the fc column) or a
/// daily report CSV (header "Time,F_Scale|Size|Speed,..."), converts each usable row to a
/// report record (times in CST, positions ddmm/dddmm west positive, hail in hundredths of
/// an inch, wind in knots) and appends it to records. Every row that cannot be used is
/// reported as file:line: reason; values changed to fit a column are reported too.
/// Throws ImportError when the file cannot be read or its kind or date cannot be told.
ReportCsvSummary ReadReportCsv(const std::string& path, const ReportCsvOptions& options,
                               std::vector<std::string>& records, Reporter& reporter);

/// The same for the text of a file (name is used for messages, the kind and the date).
ReportCsvSummary ReadReportCsvText(const std::string& name, const std::string& bytes, const ReportCsvOptions& options,
                                   std::vector<std::string>& records, Reporter& reporter);

}  // namespace sm::importer
