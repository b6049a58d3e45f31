// SPDX-License-Identifier: MIT
// What a report import may replace: the checks that refuse a damaged file and a database file
// that does not plainly stand for the years it would replace, before anything is written.
#include "import/report_guards.hpp"

#include <filesystem>
#include <set>
#include <system_error>

#include "common/numbers.hpp"
#include "platform/files.hpp"

namespace sm::importer {

namespace {

// A yearly file of the real database holds some 40,000 records at most.
constexpr std::size_t kLargestYearFile = std::size_t{64} << 20;

std::string KindName(int kind) { return kind == kKindTornado ? "tornado" : kind == kKindHail ? "hail" : "wind"; }

std::string KindRecords(int kind, long count) { return Counted(count, KindName(kind) + " record", KindName(kind) + " records"); }

// The year of a name SVR<year> or TORN<year> in any letter case, else 0.
int YearOfName(const std::string& name, std::string_view prefix) {
  if (name.size() != prefix.size() + 4 || !platform::EqualIgnoringCase(name.substr(0, prefix.size()), prefix)) return 0;
  int year = 0;
  for (std::size_t i = prefix.size(); i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return 0;
    year = year * 10 + (name[i] - '0');
  }
  return year >= 1950 && year <= 2049 ? year : 0;
}

// Adds the database records of a yearly file to held, but those of kinds known from excerpts
// only (which are no release).
void CountDatabaseRecords(const std::string& path, int year, const std::set<int>& excerptOnly, HeldDatabase& held) {
  std::string bytes;
  if (!ReadFileIfPresent(path, bytes, kLargestYearFile)) return;
  if (bytes.size() % kReportRecordBytes != 0) {
    throw ImportError(path + ": holds " + Counted(static_cast<long>(bytes.size()), "byte", "bytes") + ", not whole " +
                      std::to_string(kReportRecordBytes) + "-byte records; left unchanged");
  }
  for (std::size_t at = 0; at < bytes.size(); at += kReportRecordBytes) {
    const std::string_view record(bytes.data() + at, kReportRecordBytes);
    if (SourceOf(record) == ReportSource::kDatabase && excerptOnly.count(RecordKind(record)) == 0) ++held[RecordKind(record)][year];
  }
}

}  // namespace

void CheckNotDamaged(const std::string& name, const ReportCsvSummary& summary) {
  if (summary.skipped < kDamagedLeastRows || summary.skipped * kDamagedShareDivisor <= summary.rows) return;
  throw ImportError(name + ": " + std::to_string(summary.skipped) + " of its " + Counted(summary.rows, "row", "rows") +
                    " cannot be used (more than 1 in " + std::to_string(kDamagedShareDivisor) +
                    "): the file is damaged or holds another kind of report than it was taken for; nothing is imported");
}

HeldDatabase ReadHeldDatabase(const std::string& dataDir) {
  // The years of the directory: SVR<year> holds every record of TORN<year> too, which is
  // read only where there is no SVR<year>.
  std::map<int, std::string> severe;
  std::map<int, std::string> tornado;
  const std::filesystem::path dir = platform::ResolvePath(dataDir.empty() ? "." : dataDir);
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator(dir, ec); !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (const int year = YearOfName(name, "SVR"); year != 0) severe[year] = name;
    if (const int year = YearOfName(name, "TORN"); year != 0) tornado[year] = name;
  }
  HeldDatabase held;
  for (const auto& [year, name] : tornado) {
    if (severe.count(year) == 0) severe[year] = name;
  }
  for (const auto& [year, name] : severe) {
    const std::string path = JoinPath(dataDir, name);
    CompleteYearFiles(JoinPath(dataDir, YearFileName("SVR", year)));
    CountDatabaseRecords(path, year, ExcerptOnlyKinds(dataDir, year), held);
  }
  return held;
}

void CheckReleases(const std::vector<ReportBatch>& batches, HeldDatabase held, bool allowOlder) {
  if (allowOlder) return;
  for (const ReportBatch& batch : batches) {
    if (batch.source != ReportSource::kDatabase || batch.excerpt || batch.databaseYears.empty()) continue;
    std::map<int, long>& years = held[batch.databaseKind];
    std::erase_if(years, [](const auto& entry) { return entry.second <= 0; });
    const int first = *batch.databaseYears.begin();
    const int last = *batch.databaseYears.rbegin();
    const std::string hint = " (give --allow-older to import it all the same); nothing is imported";
    for (const int year : batch.databaseYears) {
      const auto there = years.find(year);
      const auto brought = batch.databaseYearRecords.find(year);
      const long count = brought == batch.databaseYearRecords.end() ? 0 : brought->second;
      if (there != years.end() && count * 2 < there->second) {
        throw ImportError(batch.file + ": holds " + KindRecords(batch.databaseKind, count) + " of " + std::to_string(year) +
                          ", where the data directory (with the files given before it) holds " + std::to_string(there->second) +
                          " from the database: it does not stand for the whole year (give --excerpt to replace only the "
                          "reports it holds, or --allow-older to replace the year with it); nothing is imported");
      }
    }
    // A file of several years is a release; one that ends before the directory's database
    // records of its kind end is an older one.
    if (first < last && !years.empty() && years.rbegin()->first > last) {
      throw ImportError(batch.file + ": holds the " + KindName(batch.databaseKind) + " records of " +
                        std::to_string(first) + "-" + std::to_string(last) +
                        ", but the data directory (with the files given before it) holds them from the database up to " + std::to_string(years.rbegin()->first) +
                        ": an older release than the one imported before" + hint);
    }
    // The files after this one are checked against what it leaves.
    for (const int year : batch.databaseYears) {
      const auto brought = batch.databaseYearRecords.find(year);
      years[year] = brought == batch.databaseYearRecords.end() ? 0 : brought->second;
    }
  }
}

}  // namespace sm::importer
