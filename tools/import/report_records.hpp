// SPDX-License-Identifier: MIT
// The 80-byte report records of the yearly severe-report and tornado files, and the files.
#pragma once

#include <array>
#include <functional>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "import/import_common.hpp"

namespace sm::importer {

/// Report kinds as the records hold them.
constexpr int kKindTornado = 1;
constexpr int kKindHail = 6;
constexpr int kKindWind = 7;

/// The largest count of the three-column fatality and injury fields, and of the four
/// columns 48-51 that keep a larger injury count whole.
constexpr int kLargestCount = 999;
constexpr int kLargestInjuryCount = 9999;

/// Length of a report record: 79 columns of fields and a line feed in column 80, so the
/// files also read as text.
constexpr std::size_t kReportRecordBytes = 80;

/// The F-scale column of a tornado whose rating is unknown (the database's -9).
constexpr int kUnknownFScale = 9;

/// The fields of one report before they are laid out in columns. Positions are packed
/// ddmm / dddmm, west positive; 0 means none (no end point).
struct ReportFields {
  int year = 0;          ///< full year (the record keeps its last two digits)
  int month = 0;
  int day = 0;
  int timeHhmm = 0;      ///< Central Standard Time
  std::string stateCode; ///< postal abbreviation, for the reader of the file only
  int stateNumber = 0;   ///< FIPS state number
  int kind = 0;          ///< 1 tornado, 6 hail, 7 wind
  int startLatDdmm = 0;
  int startLonDdmm = 0;
  int endLatDdmm = 0;
  int endLonDdmm = 0;
  long sourceNumber = -1;  ///< the database's own number of the report (om), -1 none
  int fatalities = 0;    ///< 0-999
  int injuries = 0;      ///< the true count, 0-9999: columns 56-58 hold at most 999, and a
                         ///< larger count also goes whole into columns 48-51
  int damageClass = 0;   ///< 0-9
  std::array<int, 4> counties{};  ///< county FIPS numbers, 0 none
  int fScale = 0;        ///< tornadoes: 0-5, or kUnknownFScale
  int magnitude = 0;     ///< hail: hundredths of an inch; wind: knots (0 not measured)
  std::string note;      ///< up to 4 characters at columns 19-22 (not read): "DEMO" marks made-up data
};

/// Lays the fields out in the record's columns (79 characters and a line feed):
///  1-2 year, 3-4 state abbreviation, 6-7 state number, 8-9 month, 10-11 day, 12-15 time,
///  18 kind, 19-22 note, 23-26/27-31 start ddmm/dddmm, 32-35/36-40 end, 42-47 database number,
///  48-51 the whole injury count when it exceeds 999 (blank otherwise), 52-54 fatalities,
///  56-58 injuries (999 at most), 59 damage class, 63-74 four counties, 75 F-scale
///  (tornadoes), 77-79 magnitude (hail and wind). Values must already be in range.
[[nodiscard]] std::string FormatReportRecord(const ReportFields& fields);

/// The full year of a record (century window on columns 1-2).
[[nodiscard]] int RecordFullYear(std::string_view record);
/// The kind of a record (column 18).
[[nodiscard]] int RecordKind(std::string_view record);

/// Damage class 1-9 of a loss in dollars, on the scale the database used before 1996:
/// 1 below $50, 2 from $50, 3 from $500, ... 9 from $500 million (so class k starts at
/// 5 x 10^(k-1) dollars); 0 for no loss.
[[nodiscard]] int DamageClassOfDollars(double dollars) noexcept;

/// FIPS state number of a postal abbreviation (50 states, DC, PR, VI and the Pacific
/// territories); 0 when unknown.
[[nodiscard]] int StateNumberOf(std::string_view postal) noexcept;

/// Where a record came from, as the merge tells it from the record itself: a database record
/// carries the database number (columns 42-47); a daily report has none and no note
/// (columns 19-22); anything else (the demonstration, marked DEMO) is another source.
enum class ReportSource { kDatabase, kDaily, kOther };
[[nodiscard]] ReportSource SourceOf(std::string_view record);

/// The records that one input file gave, and what the file stands for.
struct ReportBatch {
  std::string file;  ///< the input file it came from, for messages
  ReportSource source = ReportSource::kOther;
  std::vector<std::string> records;  ///< each kReportRecordBytes long
  /// Daily report files: the convective day (12Z of that date to 12Z of the next, in UTC)
  /// and the kinds whose header lines the file has; an earlier import of the same day and
  /// kind is replaced even by a section without rows.
  DateTime dailyDay;
  std::vector<int> dailyKinds;
  /// Database files: the kind of its reports, and the years of its rows (the database's own
  /// year column, before times are moved to CST). The file stands for the whole of those
  /// years of its kind, unless it is an excerpt (a sample, one state's rows), which stands
  /// only for the reports it holds.
  int databaseKind = 0;
  std::set<int> databaseYears;
  std::map<int, long> databaseYearRecords;  ///< the records of each of databaseYears
  bool excerpt = false;
  /// The database's own values of records (reports::RecordHash of the record, and its values
  /// line after the record column), for the values file of their year.
  std::vector<std::pair<std::uint64_t, std::string>> values;
};

/// The replacement rules of imports, on the records of one year (full year): existing (what
/// the yearly files hold) and the records of that year of the batches of this import, in the
/// order given. In turn, each batch
///  - of the database, when the year is one of its databaseYears, replaces every database
///    record of its kind in the year: the SPC releases the database in whole years, with
///    corrections (and now and then a report withdrawn or numbered anew), so a release
///    imported over an earlier one leaves exactly the new release. A row moved into the year
///    from another (a GMT time early on 1 January), and every row of an excerpt, replaces
///    only the database records of its kind and database number (the state segments of a
///    tornado share the number and are replaced together);
///  - of daily reports replaces every daily record of its convective day and kinds;
///  - of another source adds its records.
/// Last, database records supersede the daily records that the database covers (daily
/// reports are preliminary), whatever the order of the imports: a kind of which a release
/// brought the whole year covers all of that year; a kind of which only excerpts brought
/// database records (excerptOnly, as the year held them before, updated for the result)
/// covers the state and convective day of each of its records. Exact duplicates are
/// dropped. The result is ordered by month, day and time (then by the text), so the same
/// inputs give the same bytes whatever their order (the database releases in the order they
/// came out) and however often they are imported.
[[nodiscard]] std::vector<std::string> MergeReportRecords(int year, const std::vector<std::string>& existing,
                                                          const std::vector<ReportBatch>& batches,
                                                          std::set<int>* excerptOnly = nullptr);

/// What a merge into the yearly files did.
struct YearFileSummary {
  int year = 0;
  long severeRecords = 0;   ///< records of the SVR file written
  long tornadoRecords = 0;  ///< records of the TORN file written
  // added + unchanged + kept is severeRecords: every record written is one of the three.
  long added = 0;           ///< records that were not there before
  long unchanged = 0;       ///< imported records that were there already, byte for byte
  long kept = 0;            ///< records of earlier imports that this import does not hold, kept
  long removed = 0;         ///< records that were there before and were replaced or superseded
  /// Database records of earlier imports that the new release does not hold at all (no
  /// record of the same kind and database number): withdrawn, or numbered anew; removed.
  long withdrawn = 0;
  /// Database records of earlier imports, of a kind that an excerpt brings for the year,
  /// whose database number it does not hold: kept.
  long notInExcerpt = 0;
  /// Imported daily reports left out because the database holds their kind and year (or,
  /// where only excerpts brought database records of their kind, their state and day).
  long supersededDaily = 0;
  /// Some of them were left out for their state and day.
  bool supersededByPlace = false;
};

/// How MergeIntoYearFiles goes about it.
struct MergeOptions {
  /// false: a dry run: the files are read and merged and every summary is told, and nothing
  /// is written.
  bool write = true;
  /// The kept generation of the run, which every replaced file keeps its earlier state in;
  /// null: the run's generation of the data directory (DataGeneration).
  RunGeneration* generation = nullptr;
  /// Told each year's summary before its files are replaced, so that what a merge removes is
  /// said before it is removed.
  std::function<void(const YearFileSummary&)> beforeWriting;
};

/// Merges the batches into the yearly files of dataDir (MergeReportRecords for each year that
/// a batch has records of or whose daily reports it replaces): SVR<year> receives every
/// record (what SVR<year> and TORN<year> held before, merged), TORN<year> every tornado-class
/// record (kinds 1, 4, 5) of the same set, EXCERPT<year>, while there is anything to name,
/// the kinds whose database records came from excerpts only (a line "torn", "hail" or "wind"
/// each), and VALUES<year>.csv a line for each record of SVR<year>, in its order, with the
/// database's own values of the record (from the batch that brought it, the last one where
/// several did, or else from the values file there before), when any record has such values or
/// the year had a values file. Each year's files are replaced as one set, only once complete,
/// and not at all when they already hold what they would be given. Throws ImportError when an
/// existing file is not made of whole records or a file cannot be written.
std::vector<YearFileSummary> MergeIntoYearFiles(const std::string& dataDir, const std::vector<ReportBatch>& batches,
                                                const MergeOptions& options = {});

/// The same for records of another source (ReportSource::kOther): added to what is there.
std::vector<YearFileSummary> MergeIntoYearFiles(const std::string& dataDir, const std::vector<std::string>& records,
                                                const MergeOptions& options = {});

/// The kinds whose database records of year came from excerpts only, as EXCERPT<year> of
/// dataDir names them (none without that file).
[[nodiscard]] std::set<int> ExcerptOnlyKinds(const std::string& dataDir, int year);

/// File name of a yearly file: prefix ("SVR", "TORN", "WW", "ACS") and full year.
[[nodiscard]] std::string YearFileName(std::string_view prefix, int fullYear);

}  // namespace sm::importer
