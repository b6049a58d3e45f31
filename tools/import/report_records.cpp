// SPDX-License-Identifier: MIT
// The 80-byte report records of the yearly severe-report and tornado files, and the files.
#include "import/report_records.hpp"

#include <algorithm>
#include <cmath>
#include <set>
#include <tuple>

#include "common/numbers.hpp"
#include "common/years.hpp"

namespace sm::importer {

namespace {

void Put(std::string& record, std::size_t column, std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) record[column - 1 + i] = text[i];
}

struct StateCode {
  const char* postal;
  int fips;
};

// FIPS 5-2 state numbers.
constexpr StateCode kStates[] = {
    {"AL", 1},  {"AK", 2},  {"AZ", 4},  {"AR", 5},  {"CA", 6},  {"CO", 8},  {"CT", 9},  {"DE", 10},
    {"DC", 11}, {"FL", 12}, {"GA", 13}, {"HI", 15}, {"ID", 16}, {"IL", 17}, {"IN", 18}, {"IA", 19},
    {"KS", 20}, {"KY", 21}, {"LA", 22}, {"ME", 23}, {"MD", 24}, {"MA", 25}, {"MI", 26}, {"MN", 27},
    {"MS", 28}, {"MO", 29}, {"MT", 30}, {"NE", 31}, {"NV", 32}, {"NH", 33}, {"NJ", 34}, {"NM", 35},
    {"NY", 36}, {"NC", 37}, {"ND", 38}, {"OH", 39}, {"OK", 40}, {"OR", 41}, {"PA", 42}, {"RI", 44},
    {"SC", 45}, {"SD", 46}, {"TN", 47}, {"TX", 48}, {"UT", 49}, {"VT", 50}, {"VA", 51}, {"WA", 53},
    {"WV", 54}, {"WI", 55}, {"WY", 56}, {"AS", 60}, {"GU", 66}, {"MP", 69}, {"PR", 72}, {"VI", 78},
};

// A record's place in a yearly file: month, day, time, then the whole text.
using SortKey = std::tuple<float, float, float, std::string>;

SortKey KeyOf(const std::string& record) {
  return {common::ParseNumber(common::Columns(record, 8, 2)), common::ParseNumber(common::Columns(record, 10, 2)),
          common::ParseNumber(common::Columns(record, 12, 4)), record};
}

// A yearly file of the real database holds some 40,000 records at most.
constexpr std::size_t kLargestYearFile = std::size_t{64} << 20;

void ReadRecords(const std::string& path, std::vector<std::string>& out) {
  std::string bytes;
  if (!ReadFileIfPresent(path, bytes, kLargestYearFile)) return;
  if (bytes.size() % kReportRecordBytes != 0) {
    throw ImportError(path + ": holds " + Counted(static_cast<long>(bytes.size()), "byte", "bytes") + ", not whole " +
                      std::to_string(kReportRecordBytes) + "-byte records; left unchanged");
  }
  for (std::size_t at = 0; at < bytes.size(); at += kReportRecordBytes) out.push_back(bytes.substr(at, kReportRecordBytes));
}

}  // namespace

std::string FormatReportRecord(const ReportFields& f) {
  std::string record(kReportRecordBytes - 1, ' ');
  Put(record, 1, TwoDigitYear(f.year));
  Put(record, 3, Fitted(f.stateCode, 2));
  Put(record, 6, Padded(f.stateNumber, 2));
  Put(record, 8, Padded(f.month, 2));
  Put(record, 10, Padded(f.day, 2));
  Put(record, 12, Padded(f.timeHhmm, 4));
  Put(record, 18, std::to_string(f.kind));
  Put(record, 19, f.note.substr(0, 4));
  Put(record, 23, Padded(f.startLatDdmm, 4));
  Put(record, 27, Padded(f.startLonDdmm, 5));
  Put(record, 32, Padded(f.endLatDdmm, 4));
  Put(record, 36, Padded(f.endLonDdmm, 5));
  if (f.sourceNumber >= 0 && f.sourceNumber <= 999999) Put(record, 42, RightAligned(f.sourceNumber, 6));
  Put(record, 52, Padded(f.fatalities, 3));
  // A reader of the three columns sees the cap; the whole count stands in columns the
  // layout leaves blank, right before the fatalities.
  if (f.injuries > kLargestCount) Put(record, 48, RightAligned(f.injuries, 4));
  Put(record, 56, Padded(std::min(f.injuries, kLargestCount), 3));
  Put(record, 59, std::to_string(f.damageClass));
  for (std::size_t i = 0; i < 4; ++i) Put(record, 63 + 3 * i, Padded(f.counties[i], 3));
  if (f.kind == kKindTornado) {
    Put(record, 75, std::to_string(f.fScale));
  } else {
    Put(record, 77, Padded(f.magnitude, 3));
  }
  record.push_back('\n');
  return record;
}

int RecordFullYear(std::string_view record) {
  return common::FullYear(common::ParseNumber(common::Columns(record, 1, 2)));
}

int RecordKind(std::string_view record) {
  return common::RoundToWhole(common::ParseNumber(common::Columns(record, 18, 1)));
}

int DamageClassOfDollars(double dollars) noexcept {
  if (!(dollars > 0)) return 0;
  if (dollars < 50) return 1;
  const int cls = static_cast<int>(std::floor(std::log10(dollars / 50.0) + 1e-9)) + 2;
  return std::clamp(cls, 1, 9);
}

int StateNumberOf(std::string_view postal) noexcept {
  for (const StateCode& s : kStates) {
    if (postal == s.postal) return s.fips;
  }
  return 0;
}

std::string YearFileName(std::string_view prefix, int fullYear) {
  return std::string(prefix) + common::YearFileText(fullYear);
}

ReportSource SourceOf(std::string_view record) {
  if (!common::TrimBlanks(common::Columns(record, 42, 6)).empty()) return ReportSource::kDatabase;
  if (common::TrimBlanks(common::Columns(record, 19, 4)).empty()) return ReportSource::kDaily;
  return ReportSource::kOther;
}

namespace {

// A report of the database: its kind and database number (the year is that of the file
// being merged; the database numbers its reports anew each year). Several rows may share a
// number (the state segments of a tornado, now and then two reports of one day).
using DatabaseKey = std::pair<int, std::string>;

DatabaseKey DatabaseKeyOf(std::string_view record) {
  return {RecordKind(record), std::string(common::TrimBlanks(common::Columns(record, 42, 6)))};
}

int Number(std::string_view record, std::size_t first, std::size_t width) {
  return common::RoundToWhole(common::ParseNumber(common::Columns(record, first, width)));
}

// A convective day starts at 12Z, which is 06:00 CST.
constexpr long kConvectiveDayStartCstMinutes = 6 * 60;
constexpr long kMinutesPerDay = 24 * 60;

// The convective day of a daily record: the date of its CST time 6 hours back.
DateTime ConvectiveDayOf(std::string_view record) {
  const int hhmm = Number(record, 12, 4);
  DateTime t{RecordFullYear(record), Number(record, 8, 2), Number(record, 10, 2), hhmm / 100, hhmm % 100};
  t = AddMinutes(t, -kConvectiveDayStartCstMinutes);
  return {t.year, t.month, t.day, 0, 0};
}

bool SameDay(const DateTime& a, const DateTime& b) { return a.year == b.year && a.month == b.month && a.day == b.day; }

}  // namespace

std::vector<std::string> MergeReportRecords(int year, const std::vector<std::string>& existing,
                                            const std::vector<ReportBatch>& batches) {
  std::vector<std::string> merged = existing;
  for (const ReportBatch& batch : batches) {
    if (batch.source == ReportSource::kDatabase) {
      const bool wholeYear = !batch.excerpt && batch.databaseYears.count(year) != 0;
      std::set<DatabaseKey> keys;
      for (const std::string& r : batch.records) keys.insert(DatabaseKeyOf(r));
      std::erase_if(merged, [&](const std::string& r) {
        if (SourceOf(r) != ReportSource::kDatabase) return false;
        return wholeYear ? RecordKind(r) == batch.databaseKind : keys.count(DatabaseKeyOf(r)) != 0;
      });
    } else if (batch.source == ReportSource::kDaily) {
      std::erase_if(merged, [&](const std::string& r) {
        return SourceOf(r) == ReportSource::kDaily &&
               std::find(batch.dailyKinds.begin(), batch.dailyKinds.end(), RecordKind(r)) != batch.dailyKinds.end() &&
               SameDay(ConvectiveDayOf(r), batch.dailyDay);
      });
    }
    merged.insert(merged.end(), batch.records.begin(), batch.records.end());
  }
  std::set<int> kindsInDatabase;
  for (const std::string& r : merged) {
    if (SourceOf(r) == ReportSource::kDatabase) kindsInDatabase.insert(RecordKind(r));
  }
  std::erase_if(merged, [&](const std::string& r) {
    return SourceOf(r) == ReportSource::kDaily && kindsInDatabase.count(RecordKind(r)) != 0;
  });

  std::set<std::string> unique(merged.begin(), merged.end());
  std::vector<SortKey> keys;
  keys.reserve(unique.size());
  for (const std::string& r : unique) keys.push_back(KeyOf(r));
  std::sort(keys.begin(), keys.end());
  std::vector<std::string> out;
  out.reserve(keys.size());
  for (SortKey& key : keys) out.push_back(std::move(std::get<3>(key)));
  return out;
}

std::vector<YearFileSummary> MergeIntoYearFiles(const std::string& dataDir, const std::vector<ReportBatch>& batches) {
  // The batches split by year. A daily file also touches the years of its convective day,
  // which runs from 06:00 CST of its date to 06:00 CST of the next, even where it has no rows.
  std::map<int, std::vector<ReportBatch>> byYear;
  for (std::size_t i = 0; i < batches.size(); ++i) {
    const ReportBatch& batch = batches[i];
    auto slot = [&](int year) -> ReportBatch& {
      std::vector<ReportBatch>& list = byYear[year];
      // The batch's description is copied once, when its year first takes one of its records,
      // not for every record.
      if (list.size() < i + 1) {
        list.resize(i + 1);
        ReportBatch& b = list[i];
        b.source = batch.source;
        b.dailyDay = batch.dailyDay;
        b.dailyKinds = batch.dailyKinds;
        b.databaseKind = batch.databaseKind;
        b.databaseYears = batch.databaseYears;
        b.excerpt = batch.excerpt;
      }
      return list[i];
    };
    for (const std::string& r : batch.records) slot(RecordFullYear(r)).records.push_back(r);
    if (batch.source == ReportSource::kDaily) {
      slot(batch.dailyDay.year);
      slot(AddMinutes(batch.dailyDay, kMinutesPerDay + kConvectiveDayStartCstMinutes - 1).year);
    }
  }

  std::vector<YearFileSummary> summaries;
  YearFileReplacements replacements;
  // A year that stops the import does so with the years before it in place.
  try {
    for (auto& [year, yearBatches] : byYear) {
      if (year < 1950 || year > 2049) continue;  // a daily day at the window's edge
      const std::string svrPath = JoinPath(dataDir, YearFileName("SVR", year));
      const std::string tornPath = JoinPath(dataDir, YearFileName("TORN", year));
      // A pair that a killed import left half replaced is completed before it is read.
      CompleteYearFiles(svrPath);
      std::vector<std::string> existing;
      ReadRecords(svrPath, existing);
      ReadRecords(tornPath, existing);
      const std::set<std::string> before(existing.begin(), existing.end());
      if (before.empty() && std::all_of(yearBatches.begin(), yearBatches.end(), [](const ReportBatch& b) { return b.records.empty(); })) {
        continue;  // nothing there and nothing to add: no empty files are made
      }
      const std::vector<std::string> merged = MergeReportRecords(year, {before.begin(), before.end()}, yearBatches);

      YearFileSummary summary;
      summary.year = year;
      const std::set<std::string> after(merged.begin(), merged.end());
      std::set<DatabaseKey> keptKeys;
      std::set<std::string_view> imported;
      for (const ReportBatch& b : yearBatches) imported.insert(b.records.begin(), b.records.end());
      // Each record written was new, imported again, or kept from before without being imported.
      for (const std::string& r : after) {
        if (before.count(r) == 0) {
          ++summary.added;
        } else if (imported.count(r) != 0) {
          ++summary.unchanged;
        } else {
          ++summary.kept;
        }
        if (SourceOf(r) == ReportSource::kDatabase) keptKeys.insert(DatabaseKeyOf(r));
      }
      for (const std::string& r : before) {
        if (after.count(r) != 0) continue;
        ++summary.removed;
        if (SourceOf(r) == ReportSource::kDatabase && keptKeys.count(DatabaseKeyOf(r)) == 0) ++summary.withdrawn;
      }
      // An excerpt leaves the other reports of its kinds as they were: counted, so that the
      // summary says what the excerpt did not replace.
      std::set<int> excerptKinds;
      std::set<DatabaseKey> excerptKeys;
      for (const ReportBatch& b : yearBatches) {
        if (b.source != ReportSource::kDatabase || !b.excerpt) continue;
        for (const std::string& r : b.records) {
          excerptKinds.insert(RecordKind(r));
          excerptKeys.insert(DatabaseKeyOf(r));
        }
      }
      for (const std::string& r : after) {
        if (SourceOf(r) == ReportSource::kDatabase && excerptKinds.count(RecordKind(r)) != 0 &&
            excerptKeys.count(DatabaseKeyOf(r)) == 0) {
          ++summary.notInExcerpt;
        }
      }
      for (const ReportBatch& b : yearBatches) {
        for (const std::string& r : b.records) {
          summary.supersededDaily += b.source == ReportSource::kDaily && after.count(r) == 0 ? 1 : 0;
        }
      }
      std::string svr;
      std::string torn;
      svr.reserve(merged.size() * kReportRecordBytes);
      for (const std::string& r : merged) {
        svr += r;
        ++summary.severeRecords;
        const int kind = RecordKind(r);
        if (kind == 1 || kind == 4 || kind == 5) {
          torn += r;
          ++summary.tornadoRecords;
        }
      }
      replacements.Replace(svrPath, svr, tornPath, torn);
      summaries.push_back(summary);
    }
  } catch (...) {
    replacements.Finish();
    throw;
  }
  replacements.Finish();
  return summaries;
}

std::vector<YearFileSummary> MergeIntoYearFiles(const std::string& dataDir, const std::vector<std::string>& records) {
  ReportBatch batch;
  batch.records = records;
  return MergeIntoYearFiles(dataDir, std::vector<ReportBatch>{batch});
}

}  // namespace sm::importer
