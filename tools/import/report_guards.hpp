// SPDX-License-Identifier: MIT
// What a report import may replace: the checks that refuse a damaged file and a database file
// that does not plainly stand for the years it would replace, before anything is written.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "import/report_import.hpp"
#include "import/report_records.hpp"

namespace sm::importer {

/// Rows of a file that may fail their checks before the file is taken as damaged: at most
/// this share of its rows, or fewer than kDamagedLeastRows rows.
constexpr long kDamagedShareDivisor = 20;  // 5 %
constexpr long kDamagedLeastRows = 3;

/// Throws ImportError when the rows of the file name that failed their checks (summary's
/// skipped) are beyond a small share of its rows (more than 1/kDamagedShareDivisor of them,
/// and at least kDamagedLeastRows): a file whose rows are misread on that scale is damaged or
/// of another kind than it was taken for, and nothing of it is imported.
void CheckNotDamaged(const std::string& name, const ReportCsvSummary& summary);

/// The database records that a data directory holds from releases: for each kind, the
/// records of each year (the year of the yearly file), without the kinds of a year that only
/// excerpts brought.
using HeldDatabase = std::map<int, std::map<int, long>>;

/// Counts the database records of every yearly file of dataDir (completing first what a
/// killed import left). Throws ImportError as MergeIntoYearFiles does for a broken file.
[[nodiscard]] HeldDatabase ReadHeldDatabase(const std::string& dataDir);

/// The database files of an import, in the order given, each of which replaces the whole
/// years it holds (batches that are no excerpts), are checked against what the directory
/// holds once the files before them are applied. Throws ImportError, naming the file, for
///  - a file that holds fewer than half the records of a year that the directory holds of
///    its kind from the database: it does not stand for the whole year (an excerpt, or a cut
///    file);
///  - a release older than what the directory holds: a file of several years that end before
///    the directory's database records of its kind end.
/// Nothing is checked with allowOlder.
void CheckReleases(const std::vector<ReportBatch>& batches, HeldDatabase held, bool allowOlder);

}  // namespace sm::importer
