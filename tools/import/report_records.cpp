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

void ReadRecords(const std::string& path, std::vector<std::string>& out) {
  std::string bytes;
  if (!ReadFileIfPresent(path, bytes)) return;
  if (bytes.size() % kReportRecordBytes != 0) {
    throw ImportError(path + ": holds " + std::to_string(bytes.size()) + " bytes, not whole " +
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

std::vector<YearFileSummary> MergeIntoYearFiles(const std::string& dataDir, const std::vector<std::string>& records) {
  std::map<int, std::vector<const std::string*>> byYear;
  for (const std::string& r : records) byYear[RecordFullYear(r)].push_back(&r);

  std::vector<YearFileSummary> summaries;
  for (const auto& [year, fresh] : byYear) {
    const std::string svrPath = JoinPath(dataDir, YearFileName("SVR", year));
    const std::string tornPath = JoinPath(dataDir, YearFileName("TORN", year));
    std::vector<std::string> existing;
    ReadRecords(svrPath, existing);
    ReadRecords(tornPath, existing);
    std::set<std::string> known(existing.begin(), existing.end());

    YearFileSummary summary;
    summary.year = year;
    std::set<std::string> all = known;
    for (const std::string* r : fresh) {
      if (known.count(*r) != 0) {
        ++summary.duplicates;
      } else if (all.insert(*r).second) {
        ++summary.added;
      } else {
        ++summary.duplicates;
      }
    }
    std::vector<SortKey> keys;
    keys.reserve(all.size());
    for (const std::string& r : all) keys.push_back(KeyOf(r));
    std::sort(keys.begin(), keys.end());

    std::string svr;
    std::string torn;
    svr.reserve(keys.size() * kReportRecordBytes);
    for (const SortKey& key : keys) {
      const std::string& r = std::get<3>(key);
      svr += r;
      ++summary.severeRecords;
      const int kind = RecordKind(r);
      if (kind == 1 || kind == 4 || kind == 5) {
        torn += r;
        ++summary.tornadoRecords;
      }
    }
    WriteWholeFile(svrPath, svr);
    WriteWholeFile(tornPath, torn);
    summaries.push_back(summary);
  }
  return summaries;
}

}  // namespace sm::importer
