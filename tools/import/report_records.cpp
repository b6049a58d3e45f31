// SPDX-License-Identifier: MIT
// The 80-byte report records of the yearly severe-report and tornado files, and the files.
#include "import/report_records.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>
#include <set>
#include <tuple>
#include <unordered_set>

#include "common/numbers.hpp"
#include "common/us_states.hpp"
#include "common/years.hpp"
#include "import/report_values.hpp"
#include "platform/file_set.hpp"
#include "platform/files.hpp"
#include "platform/kept_files.hpp"
#include "reports/database_values.hpp"

namespace sm::importer {

namespace {

void Put(std::string& record, std::size_t column, std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) record[column - 1 + i] = text[i];
}

// A yearly file of the real database holds some 40,000 records at most.
constexpr std::size_t kLargestYearFile = std::size_t{64} << 20;

// The file beside a year's report files that names the kinds whose database records of the
// year came from excerpts only: a line a kind ("torn", "hail", "wind").
constexpr std::string_view kExcerptFilePrefix = "EXCERPT";
constexpr std::size_t kLargestExcerptFile = 4096;

std::string_view KindWord(int kind) { return kind == kKindTornado ? "torn" : kind == kKindHail ? "hail" : "wind"; }

int KindOfExcerptLine(std::string_view line) {
  line = common::TrimBlanks(line);
  for (const int kind : {kKindTornado, kKindHail, kKindWind}) {
    if (line == KindWord(kind)) return kind;
  }
  return 0;
}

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

namespace {

// Puts Padded(value, width) at column: a value of width digits or fewer digit by digit, any
// other through Padded.
void PutPadded(std::string& record, std::size_t column, long value, int width) {
  static constexpr long kLimits[] = {1, 10, 100, 1000, 10000, 100000, 1000000};
  if (width >= 1 && width <= 6 && value >= 0 && value < kLimits[width]) {
    for (std::size_t i = static_cast<std::size_t>(width); i-- > 0; value /= 10) record[column - 1 + i] = static_cast<char>('0' + value % 10);
    return;
  }
  Put(record, column, Padded(value, width));
}

// Puts RightAligned(value, width) at column, the same way.
void PutRightAligned(std::string& record, std::size_t column, long value, int width) {
  static constexpr long kLimits[] = {1, 10, 100, 1000, 10000, 100000, 1000000};
  if (width >= 1 && width <= 6 && value > 0 && value < kLimits[width]) {
    for (std::size_t i = static_cast<std::size_t>(width); i-- > 0; value /= 10) {
      record[column - 1 + i] = value > 0 ? static_cast<char>('0' + value % 10) : ' ';
    }
    return;
  }
  Put(record, column, RightAligned(value, width));
}

// Puts std::to_string(value) at column.
void PutNumber(std::string& record, std::size_t column, int value) {
  if (value >= 0 && value <= 9) {
    record[column - 1] = static_cast<char>('0' + value);
  } else {
    Put(record, column, std::to_string(value));
  }
}

}  // namespace

std::string FormatReportRecord(const ReportFields& f) {
  // The columns are put in the order of the layout, each as its own text would be: a value
  // wider than its columns runs into the next as it always has.
  std::string record;
  record.reserve(kReportRecordBytes);
  record.assign(kReportRecordBytes - 1, ' ');
  PutPadded(record, 1, ((f.year % 100) + 100) % 100, 2);
  Put(record, 3, Fitted(f.stateCode, 2));
  PutPadded(record, 6, f.stateNumber, 2);
  PutPadded(record, 8, f.month, 2);
  PutPadded(record, 10, f.day, 2);
  PutPadded(record, 12, f.timeHhmm, 4);
  PutNumber(record, 18, f.kind);
  Put(record, 19, std::string_view(f.note).substr(0, 4));
  PutPadded(record, 23, f.startLatDdmm, 4);
  PutPadded(record, 27, f.startLonDdmm, 5);
  PutPadded(record, 32, f.endLatDdmm, 4);
  PutPadded(record, 36, f.endLonDdmm, 5);
  if (f.sourceNumber >= 0 && f.sourceNumber <= 999999) PutRightAligned(record, 42, f.sourceNumber, 6);
  PutPadded(record, 52, f.fatalities, 3);
  // A reader of the three columns sees the cap; the whole count stands in columns the
  // layout leaves blank, right before the fatalities.
  if (f.injuries > kLargestCount) PutRightAligned(record, 48, f.injuries, 4);
  PutPadded(record, 56, std::min(f.injuries, kLargestCount), 3);
  PutNumber(record, 59, f.damageClass);
  for (std::size_t i = 0; i < 4; ++i) PutPadded(record, 63 + 3 * i, f.counties[i], 3);
  if (f.kind == kKindTornado) {
    PutNumber(record, 75, f.fScale);
  } else {
    PutPadded(record, 77, f.magnitude, 3);
  }
  record.push_back('\n');
  return record;
}

namespace {

bool IsDigit(char c) noexcept { return c >= '0' && c <= '9'; }

}  // namespace

int RecordFullYear(std::string_view record) {
  // Two digits, as every record written here has them, are the number they spell.
  if (record.size() >= 2 && IsDigit(record[0]) && IsDigit(record[1])) {
    return common::FullYear(static_cast<float>((record[0] - '0') * 10 + (record[1] - '0')));
  }
  return common::FullYear(common::ParseNumber(common::Columns(record, 1, 2)));
}

int RecordKind(std::string_view record) {
  if (record.size() >= 18 && IsDigit(record[17])) return record[17] - '0';
  return common::RoundToWhole(common::ParseNumber(common::Columns(record, 18, 1)));
}

int DamageClassOfDollars(double dollars) noexcept {
  if (!(dollars > 0)) return 0;
  if (dollars < 50) return 1;
  const int cls = static_cast<int>(std::floor(std::log10(dollars / 50.0) + 1e-9)) + 2;
  return std::clamp(cls, 1, 9);
}

int StateNumberOf(std::string_view postal) noexcept {
  // The code as the importer stores it, two capital letters: neither a lower-case code nor a
  // FIPS number names a state here.
  for (const common::UsState& state : common::UsStates()) {
    if (postal == state.postal) return state.fips;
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
using DatabaseKey = std::pair<int, std::string_view>;

DatabaseKey DatabaseKeyOf(std::string_view record) {
  return {RecordKind(record), common::TrimBlanks(common::Columns(record, 42, 6))};
}

// The keys of records, sorted, each once.
class DatabaseKeys {
 public:
  void Add(std::string_view record) { m_keys.push_back(DatabaseKeyOf(record)); }
  void Seal() {
    std::sort(m_keys.begin(), m_keys.end());
    m_keys.erase(std::unique(m_keys.begin(), m_keys.end()), m_keys.end());
  }
  [[nodiscard]] bool Holds(std::string_view record) const {
    return std::binary_search(m_keys.begin(), m_keys.end(), DatabaseKeyOf(record));
  }

 private:
  std::vector<DatabaseKey> m_keys;
};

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

// The records of one year that a batch brings, and the batch, which says what they stand for.
// The records stay where the batch holds them.
struct YearBatch {
  const ReportBatch* batch = nullptr;
  std::vector<const std::string*> records;
};

// The names a data directory held when the merge began, upper-cased. The merge holds the
// directory's lock, and of the names it then adds, a year's own are only ever made by the
// replacement of that year: a year none of whose names is there in any letter case has
// nothing to complete or read, and its new files go where its names lead in that directory.
class DirectoryNames {
 public:
  explicit DirectoryNames(const std::string& dataDir)
      : m_dir(dataDir.empty() ? std::string() : platform::ResolvePath(dataDir).string()) {
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(m_dir.empty() ? "." : m_dir, ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
      m_names.insert(common::UpperCase(it->path().filename().string()));
    }
    m_listed = !ec;
  }
  /// Whether no name of the directory is name in any letter case (false when it could not
  /// be listed).
  [[nodiscard]] bool Lacks(std::string_view name) const { return m_listed && m_names.count(common::UpperCase(name)) == 0; }
  /// The path a name that the directory lacks is written at.
  [[nodiscard]] std::string PathOf(std::string_view name) const { return JoinPath(m_dir, name); }

 private:
  std::string m_dir;  // as the names in it are found; empty for the working directory
  std::unordered_set<std::string> m_names;
  bool m_listed = false;
};

// Whether a record of the database is of kind.
bool DatabaseOfKind(const std::string* r, int kind) { return SourceOf(*r) == ReportSource::kDatabase && RecordKind(*r) == kind; }

// What the database records of a year stand for, as the daily reports they supersede: a kind
// of which a release brought the whole year covers all of that year; a kind of which only
// excerpts brought records covers the state and convective day of each of them.
class DatabaseCover {
 public:
  DatabaseCover(const std::vector<const std::string*>& records, const std::set<int>& excerptOnly) : m_excerptOnly(excerptOnly) {
    for (const std::string* r : records) {
      if (SourceOf(*r) != ReportSource::kDatabase) continue;
      const int kind = RecordKind(*r);
      m_kinds.insert(kind);
      if (m_excerptOnly.count(kind) != 0) m_places.insert(PlaceOf(*r));
    }
  }
  /// The kinds of which the year holds database records.
  [[nodiscard]] const std::set<int>& Kinds() const noexcept { return m_kinds; }
  /// Whether the database holds what the daily report r stands for.
  [[nodiscard]] bool Covers(const std::string& r) const {
    const int kind = RecordKind(r);
    if (m_kinds.count(kind) == 0) return false;
    return m_excerptOnly.count(kind) == 0 || m_places.count(PlaceOf(r)) != 0;
  }

 private:
  // Kind, state number and convective day (yyyymmdd).
  using Place = std::tuple<int, int, long>;
  static Place PlaceOf(const std::string& r) {
    const DateTime day = ConvectiveDayOf(r);
    return {RecordKind(r), Number(r, 6, 2), day.year * 10000L + day.month * 100L + day.day};
  }
  const std::set<int>& m_excerptOnly;
  std::set<int> m_kinds;
  std::set<Place> m_places;
};

// MergeReportRecords on records that stay where they are: the result points at them.
// excerptOnly holds the kinds whose database records of the year came from excerpts only, as
// the year's files held them, and receives it for what the merge gives.
std::vector<const std::string*> Merged(int year, const std::vector<const std::string*>& existing,
                                       const std::vector<YearBatch>& batches, std::set<int>& excerptOnly) {
  std::vector<const std::string*> merged = existing;
  for (const YearBatch& yearBatch : batches) {
    const ReportBatch& batch = *yearBatch.batch;
    if (batch.source == ReportSource::kDatabase) {
      const bool wholeYear = !batch.excerpt && batch.databaseYears.count(year) != 0;
      if (wholeYear) {
        std::erase_if(merged, [&](const std::string* r) { return DatabaseOfKind(r, batch.databaseKind); });
        excerptOnly.erase(batch.databaseKind);
      } else {
        DatabaseKeys keys;
        std::set<int> kinds;
        for (const std::string* r : yearBatch.records) {
          keys.Add(*r);
          kinds.insert(RecordKind(*r));
        }
        keys.Seal();
        // An excerpt of a kind the year holds no database records of stands for no more than its own reports.
        if (batch.excerpt) {
          for (const int kind : kinds) {
            if (std::none_of(merged.begin(), merged.end(), [&](const std::string* r) { return DatabaseOfKind(r, kind); })) {
              excerptOnly.insert(kind);
            }
          }
        }
        std::erase_if(merged, [&](const std::string* r) { return SourceOf(*r) == ReportSource::kDatabase && keys.Holds(*r); });
      }
    } else if (batch.source == ReportSource::kDaily) {
      std::erase_if(merged, [&](const std::string* r) {
        return SourceOf(*r) == ReportSource::kDaily &&
               std::find(batch.dailyKinds.begin(), batch.dailyKinds.end(), RecordKind(*r)) != batch.dailyKinds.end() &&
               SameDay(ConvectiveDayOf(*r), batch.dailyDay);
      });
    }
    merged.insert(merged.end(), yearBatch.records.begin(), yearBatch.records.end());
  }
  const DatabaseCover cover(merged, excerptOnly);
  std::erase_if(excerptOnly, [&](int kind) { return cover.Kinds().count(kind) == 0; });
  std::erase_if(merged, [&](const std::string* r) { return SourceOf(*r) == ReportSource::kDaily && cover.Covers(*r); });

  // A record's place in a yearly file: month, day, time, then the whole text. Records of the
  // same text have the same place, so once sorted they stand side by side and are kept once.
  struct Placed {
    float month;
    float day;
    float time;
    const std::string* record;
  };
  std::vector<Placed> placed;
  placed.reserve(merged.size());
  for (const std::string* r : merged) {
    placed.push_back({common::ParseNumber(common::Columns(*r, 8, 2)), common::ParseNumber(common::Columns(*r, 10, 2)),
                      common::ParseNumber(common::Columns(*r, 12, 4)), r});
  }
  std::sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) {
    if (a.month != b.month) return a.month < b.month;
    if (a.day != b.day) return a.day < b.day;
    if (a.time != b.time) return a.time < b.time;
    return *a.record < *b.record;
  });
  merged.clear();
  for (const Placed& p : placed) {
    if (merged.empty() || *merged.back() != *p.record) merged.push_back(p.record);
  }
  return merged;
}

}  // namespace

std::vector<std::string> MergeReportRecords(int year, const std::vector<std::string>& existing,
                                            const std::vector<ReportBatch>& batches, std::set<int>* excerptOnly) {
  std::vector<const std::string*> before;
  before.reserve(existing.size());
  for (const std::string& r : existing) before.push_back(&r);
  std::vector<YearBatch> yearBatches;
  for (const ReportBatch& batch : batches) {
    YearBatch& yearBatch = yearBatches.emplace_back();
    yearBatch.batch = &batch;
    for (const std::string& r : batch.records) yearBatch.records.push_back(&r);
  }
  std::set<int> none;
  std::vector<std::string> out;
  for (const std::string* r : Merged(year, before, yearBatches, excerptOnly != nullptr ? *excerptOnly : none)) out.push_back(*r);
  return out;
}

namespace {

// The kinds named in the file of a year whose database records came from excerpts only.
std::set<int> ReadExcerptKinds(const std::string& path) {
  std::string bytes;
  std::set<int> kinds;
  if (!ReadFileIfPresent(path, bytes, kLargestExcerptFile)) return kinds;
  for (const std::string& line : SplitLines(bytes)) {
    if (const int kind = KindOfExcerptLine(line); kind != 0) kinds.insert(kind);
  }
  return kinds;
}

}  // namespace

std::set<int> ExcerptOnlyKinds(const std::string& dataDir, int year) {
  return ReadExcerptKinds(JoinPath(dataDir, YearFileName(kExcerptFilePrefix, year)));
}

namespace {

std::string ExcerptKindsText(const std::set<int>& kinds) {
  std::string text;
  for (const int kind : kinds) text += std::string(KindWord(kind)) + '\n';
  return text;
}

}  // namespace

std::vector<YearFileSummary> MergeIntoYearFiles(const std::string& dataDir, const std::vector<ReportBatch>& batches,
                                                const MergeOptions& options) {
  // The batches split by year, their records left where they are. A daily file also touches
  // the years of its convective day, which runs from 06:00 CST of its date to 06:00 CST of the
  // next, even where it has no rows.
  std::map<int, std::vector<YearBatch>> byYear;
  for (const ReportBatch& batch : batches) {
    auto slot = [&](int year) -> YearBatch& {
      std::vector<YearBatch>& list = byYear[year];
      if (list.empty() || list.back().batch != &batch) list.push_back({&batch, {}});
      return list.back();
    };
    for (const std::string& r : batch.records) slot(RecordFullYear(r)).records.push_back(&r);
    if (batch.source == ReportSource::kDaily) {
      slot(batch.dailyDay.year);
      slot(AddMinutes(batch.dailyDay, kMinutesPerDay + kConvectiveDayStartCstMinutes - 1).year);
    }
  }

  // The values the batches bring, by record: the last batch's where several bring a record.
  struct Brought {
    std::uint64_t hash;
    std::size_t order;
    const std::string* line;
  };
  std::vector<Brought> broughtValues;
  for (const ReportBatch& batch : batches) {
    for (const auto& [hash, line] : batch.values) broughtValues.push_back({hash, broughtValues.size(), &line});
  }
  std::sort(broughtValues.begin(), broughtValues.end(),
            [](const Brought& a, const Brought& b) { return a.hash != b.hash ? a.hash < b.hash : a.order < b.order; });
  auto brought = [&](std::uint64_t hash) -> const std::string* {
    const auto after = std::upper_bound(broughtValues.begin(), broughtValues.end(), hash,
                                        [](std::uint64_t h, const Brought& b) { return h < b.hash; });
    return after != broughtValues.begin() && std::prev(after)->hash == hash ? std::prev(after)->line : nullptr;
  };

  std::vector<YearFileSummary> summaries;
  // An undo that a kill interrupted is completed before the directory is looked at.
  if (options.write) (void)platform::CompleteFileSet(platform::WholeDirectoryJournal(platform::ResolvePath(dataDir.empty() ? "." : dataDir)));
  const DirectoryNames names(dataDir);
  YearFileReplacements replacements(options.generation != nullptr ? *options.generation : DataGeneration(dataDir));
  // A year that stops the import does so with the years before it in place.
  try {
    for (auto& [year, yearBatches] : byYear) {
      if (year < 1950 || year > 2049) continue;  // a daily day at the window's edge
      const std::string svrName = YearFileName("SVR", year);
      const std::string tornName = YearFileName("TORN", year);
      const std::string valuesName = reports::ValuesFileName(year);
      const std::string svrPath = JoinPath(dataDir, svrName);
      const std::string tornPath = JoinPath(dataDir, tornName);
      const std::string excerptName = YearFileName(kExcerptFilePrefix, year);
      const std::string excerptPath = JoinPath(dataDir, excerptName);
      const std::string valuesPath = JoinPath(dataDir, valuesName);
      const bool absent = names.Lacks(svrName) && names.Lacks(tornName) && names.Lacks(excerptName) &&
                          names.Lacks(valuesName) && names.Lacks(platform::JournalBeside(svrName).string());
      std::vector<std::string> existing;
      std::set<int> excerptOnly;
      ValuesLines existingValues;
      bool hadValues = false;
      if (!absent) {
        // A set that a killed import left half replaced is completed before it is read.
        if (options.write) CompleteYearFiles(svrPath);
        ReadRecords(svrPath, existing);
        ReadRecords(tornPath, existing);
        excerptOnly = ReadExcerptKinds(excerptPath);
        hadValues = ReadValuesLines(valuesPath, existingValues);
      }
      const std::set<int> excerptOnlyBefore = excerptOnly;
      // What the pair holds, each record once (a tornado is in both files).
      std::vector<const std::string*> before;
      before.reserve(existing.size());
      for (const std::string& r : existing) before.push_back(&r);
      std::sort(before.begin(), before.end(), [](const std::string* a, const std::string* b) { return *a < *b; });
      before.erase(std::unique(before.begin(), before.end(), [](const std::string* a, const std::string* b) { return *a == *b; }),
                   before.end());
      if (before.empty() && std::all_of(yearBatches.begin(), yearBatches.end(), [](const YearBatch& b) { return b.records.empty(); })) {
        continue;  // nothing there and nothing to add: no empty files are made
      }
      const std::vector<const std::string*> merged = Merged(year, before, yearBatches, excerptOnly);

      YearFileSummary summary;
      summary.year = year;
      using Texts = std::unordered_set<std::string_view>;
      // The records written, for looking up; made only when something asks.
      Texts after;
      auto written = [&]() -> const Texts& {
        if (after.empty() && !merged.empty()) {
          after.reserve(merged.size());
          for (const std::string* r : merged) after.insert(*r);
        }
        return after;
      };
      if (before.empty()) {
        summary.added = static_cast<long>(merged.size());  // every record written is new
      } else {
        Texts there;
        for (const std::string* r : before) there.insert(*r);
        Texts imported;
        for (const YearBatch& b : yearBatches) {
          for (const std::string* r : b.records) imported.insert(*r);
        }
        // Each record written was new, imported again, or kept from before without being imported.
        DatabaseKeys keptKeys;
        for (const std::string* r : merged) {
          if (there.count(*r) == 0) {
            ++summary.added;
          } else if (imported.count(*r) != 0) {
            ++summary.unchanged;
          } else {
            ++summary.kept;
          }
          if (SourceOf(*r) == ReportSource::kDatabase) keptKeys.Add(*r);
        }
        keptKeys.Seal();
        const Texts& now = written();
        for (const std::string* r : before) {
          if (now.count(*r) != 0) continue;
          ++summary.removed;
          if (SourceOf(*r) == ReportSource::kDatabase && !keptKeys.Holds(*r)) ++summary.withdrawn;
        }
      }
      // An excerpt leaves the other reports of its kinds as they were: counted, so that the
      // summary says what the excerpt did not replace.
      std::set<int> excerptKinds;
      DatabaseKeys excerptKeys;
      for (const YearBatch& b : yearBatches) {
        if (b.batch->source != ReportSource::kDatabase || !b.batch->excerpt) continue;
        for (const std::string* r : b.records) {
          excerptKinds.insert(RecordKind(*r));
          excerptKeys.Add(*r);
        }
      }
      excerptKeys.Seal();
      if (!excerptKinds.empty()) {
        for (const std::string* r : merged) {
          if (SourceOf(*r) == ReportSource::kDatabase && excerptKinds.count(RecordKind(*r)) != 0 && !excerptKeys.Holds(*r)) {
            ++summary.notInExcerpt;
          }
        }
      }
      for (const YearBatch& b : yearBatches) {
        if (b.batch->source != ReportSource::kDaily) continue;
        for (const std::string* r : b.records) {
          if (written().count(*r) != 0) continue;
          ++summary.supersededDaily;
          if (excerptOnly.count(RecordKind(*r)) != 0) summary.supersededByPlace = true;
        }
      }
      std::string svr;
      std::string torn;
      std::string values = reports::ValuesHeaderLine() + "\n";
      bool anyValues = false;
      svr.reserve(merged.size() * kReportRecordBytes);
      for (const std::string* r : merged) {
        svr += *r;
        ++summary.severeRecords;
        const int kind = RecordKind(*r);
        if (kind == 1 || kind == 4 || kind == 5) {
          torn += *r;
          ++summary.tornadoRecords;
        }
        const std::uint64_t hash = reports::RecordHash(*r);
        values += reports::HashText(hash);
        values += ',';
        if (const std::string* line = brought(hash)) {
          values += *line;
          anyValues = true;
        } else if (const auto there = existingValues.find(hash); there != existingValues.end()) {
          values += there->second;
          anyValues = anyValues || HoldsDatabaseValues(there->second);
        } else {
          values += EmptyValuesLineRest(kind);
        }
        values += '\n';
      }
      if (options.beforeWriting) options.beforeWriting(summary);
      if (options.write) {
        const bool exact = absent;
        const auto at = [&](const std::string& name, const std::string& path) { return exact ? names.PathOf(name) : path; };
        std::vector<YearFile> files;
        files.push_back({svrPath, at(svrName, svrPath), std::move(svr), false});
        files.push_back({tornPath, at(tornName, tornPath), std::move(torn), false});
        // The kinds known only from excerpts go with the records, so that the two never disagree.
        if (!excerptOnly.empty() || !excerptOnlyBefore.empty()) {
          files.push_back({excerptPath, at(excerptName, excerptPath), ExcerptKindsText(excerptOnly), excerptOnly.empty()});
        }
        // So do the database's own values of the records: a year without any has no values
        // file, unless it had one, which is then written again to stay the set's.
        if (anyValues || hadValues) files.push_back({valuesPath, at(valuesName, valuesPath), std::move(values), false});
        replacements.Replace(std::move(files), exact ? platform::NameLookup::Exact : platform::NameLookup::IgnoreCase);
      }
      summaries.push_back(summary);
    }
  } catch (...) {
    replacements.Finish();
    throw;
  }
  replacements.Finish();
  return summaries;
}

std::vector<YearFileSummary> MergeIntoYearFiles(const std::string& dataDir, const std::vector<std::string>& records,
                                                const MergeOptions& options) {
  ReportBatch batch;
  batch.records = records;
  return MergeIntoYearFiles(dataDir, std::vector<ReportBatch>{batch}, options);
}

}  // namespace sm::importer
