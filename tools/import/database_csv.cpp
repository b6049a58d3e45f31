// SPDX-License-Identifier: MIT
// The rows of the severe-weather database's CSV files.
#include "import/database_csv.hpp"

#include <cmath>
#include <system_error>

#include "common/numbers.hpp"
#include "import/csv.hpp"
#include "import/report_records.hpp"
#include "reports/database_values.hpp"

namespace sm::importer {

namespace {

// Six digits fill those six columns. Take tests om against this bound before casting it to long,
// for whole-track rows and for records alike.
constexpr double kLargestDatabaseNumber = 999999;  // columns 42-47

// The columns of the database layout, in the order of a file without a header.
const char* const kDatabaseColumns[] = {"om",  "yr",  "mo",  "dy",  "date", "time", "tz",  "st",  "stf", "stn",
                                        "mag", "inj", "fat", "loss", "closs", "slat", "slon", "elat", "elon", "len",
                                        "wid", "ns",  "sn",  "sg",  "f1",  "f2",  "f3",  "f4",  "fc",  "mt"};
// This catches a column added to the enum or to the table alone, but not a different order: Header
// and NoHeader use the table's index as the Column value, so the two lists must also run alike.
static_assert(static_cast<std::size_t>(Column::count) == std::size(kDatabaseColumns));

// Reads a row's fields by column.
class Row {
 public:
  // Holds references only, so the fields and the places must outlive the Row; in Take they are the
  // argument and the reader's own member.
  Row(const Fields& fields, const ColumnPlaces& places) : m_fields(fields), m_places(places) {}
  // One comparison covers both a short row and a column the file has not, because kNoField is the
  // largest size_t and so is never below a field count. A blank field still counts as present.
  [[nodiscard]] bool Has(Column column) const { return Place(column) < m_fields.size(); }
  /// The field without the blanks around it (empty when the row has no such field).
  [[nodiscard]] std::string_view View(Column column) const {
    return Has(column) ? common::TrimBlanks(m_fields[Place(column)]) : std::string_view();
  }
  [[nodiscard]] std::string Text(Column column) const { return std::string(View(column)); }
  // A missing column and a text that is no number both come back as nullopt, so callers that tell
  // them apart ask Has as well. Has must be tested first, or the index would run past the row.
  [[nodiscard]] std::optional<double> Number(Column column) const {
    double v = 0;
    if (!Has(column) || !ParseCsvNumber(m_fields[Place(column)], v)) return std::nullopt;
    return v;
  }

 private:
  [[nodiscard]] std::size_t Place(Column column) const { return m_places[static_cast<std::size_t>(column)]; }
  const Fields& m_fields;
  const ColumnPlaces& m_places;
};

// Takes a row's date: YYYY-MM-DD (the database's own form), M/D/YYYY or YYYYMMDD; false for
// anything else or a day that does not exist.
bool ParseRowDate(std::string_view text, int& year, int& month, int& day) {
  // The limit of four digits keeps the sum far inside an int. Signs, blanks and empty parts are
  // refused, and out may hold a partial value after a refusal.
  const auto number = [](std::string_view digits, int& out) {
    if (digits.empty() || digits.size() > 4) return false;
    out = 0;
    for (const char c : digits) {
      if (c < '0' || c > '9') return false;
      out = out * 10 + (c - '0');
    }
    return true;
  };
  bool read = false;
  // The length is tested first, which makes positions 4 and 7 valid to read.
  if (text.size() == 10 && text[4] == '-' && text[7] == '-') {
    read = number(text.substr(0, 4), year) && number(text.substr(5, 2), month) && number(text.substr(8, 2), day);
  } else if (const std::size_t first = text.find('/'); first != std::string_view::npos) {
    const std::size_t second = text.find('/', first + 1);
    // The year must have exactly four characters: 5/3/1999 gives month 5, day 3, year 1999, while
    // 5/3/99 is refused. Month and day may have one digit.
    read = second != std::string_view::npos && text.size() - second - 1 == 4 && number(text.substr(0, first), month) &&
           number(text.substr(first + 1, second - first - 1), day) && number(text.substr(second + 1), year);
  } else if (text.size() == 8) {
    read = number(text.substr(0, 4), year) && number(text.substr(4, 2), month) && number(text.substr(6, 2), day);
  }
  return read && ValidDate(year, month, day);
}

// Holds a count within largest, saying so when it does not fit.
int FitCount(double value, int largest, const char* what, const std::string& file, long line, Reporter& reporter) {
  // Compared before it is rounded: a count beyond the integers has no rounded value.
  if (value >= largest + 0.5) {
    // llround has a defined result only within long long, so larger values are shown through the
    // float text instead.
    const std::string shown = value < 1.0e15 ? std::to_string(std::llround(value)) : common::NumberText(static_cast<float>(value));
    reporter.Adjust(file, line, std::string(what) + " " + shown + " do not fit the record; stored as " + std::to_string(largest));
    return largest;
  }
  // With a largest of 99, a value of 99.4 comes here and gives 99, while 99.5 would round to 100
  // and is caught above. Negative values are not held back here; Take refuses them before the
  // call.
  return static_cast<int>(std::lround(value));
}

// The texts of a row that its values line keeps.
DatabaseTexts TextsOf(const Row& row) {
  // Serves records and whole tracks alike. The texts come through View, so they are trimmed, and a
  // column the row lacks gives an empty one.
  DatabaseTexts t;
  t.om = row.View(Column::om), t.yr = row.View(Column::yr), t.mo = row.View(Column::mo), t.dy = row.View(Column::dy);
  t.date = row.View(Column::date), t.time = row.View(Column::time), t.tz = row.View(Column::tz);
  t.st = row.View(Column::st), t.stf = row.View(Column::stf), t.stn = row.View(Column::stn);
  t.mag = row.View(Column::mag), t.mt = row.View(Column::mt), t.inj = row.View(Column::inj);
  t.fat = row.View(Column::fat), t.loss = row.View(Column::loss), t.closs = row.View(Column::closs);
  t.slat = row.View(Column::slat), t.slon = row.View(Column::slon), t.elat = row.View(Column::elat);
  t.elon = row.View(Column::elon), t.len = row.View(Column::len), t.wid = row.View(Column::wid);
  t.ns = row.View(Column::ns), t.sn = row.View(Column::sn), t.sg = row.View(Column::sg);
  t.f1 = row.View(Column::f1), t.f2 = row.View(Column::f2), t.f3 = row.View(Column::f3), t.f4 = row.View(Column::f4);
  t.fc = row.View(Column::fc);
  return t;
}

// The values of the record made of a row of the database year databaseYear.
ValuesEntry ValuesOf(const Row& row, std::string_view record, int databaseYear) {
  // The bound of 100 is tested before the cast, so the cast cannot overflow. A segment mark of -9
  // passes as it is; a missing or fractional value becomes -1.
  const auto whole = [](std::optional<double> v) {
    return v && WholeNumber(*v) && std::fabs(*v) < 100 ? static_cast<int>(*v) : -1;
  };
  // The hash is taken from the finished record text, so the record has to be formatted before this
  // is called. Take has by then held om to 0-999999, which makes the cast to long fit.
  return MakeValuesEntry(reports::RecordHash(record), RecordKind(record), TextsOf(row), databaseYear,
                         static_cast<long>(row.Number(Column::om).value_or(-1)), whole(row.Number(Column::sn)),
                         whole(row.Number(Column::sg)));
}

}  // namespace

ColumnPlaces NoPlaces() {
  ColumnPlaces places;
  // The array's default initialisation leaves its elements indeterminate, and a zero would mean
  // the first field, so each place is set explicitly.
  places.fill(kNoField);
  return places;
}

void DatabaseReader::Header(const Fields& names) {
  // Starting from no places keeps a second header from inheriting columns that only the first one
  // had.
  m_places = NoPlaces();
  // A name given twice is read from its last column.
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Names match without regard to case or outer blanks, so " YR " finds yr. Names not in the
    // table are passed over.
    const std::string name = Lower(common::TrimBlanks(names[i]));
    for (std::size_t c = 0; c < std::size(kDatabaseColumns); ++c) {
      if (name == kDatabaseColumns[c]) m_places[c] = i;
    }
  }
}

void DatabaseReader::NoHeader() {
  // The tornado database's order; the magnitude type of the wind file (mt) comes only by name.
  for (std::size_t c = 0; c < std::size(kDatabaseColumns); ++c) m_places[c] = c;
  // Without this, a thirtieth field in a file without a header would be read as mt.
  m_places[static_cast<std::size_t>(Column::mt)] = kNoField;
}

// Each row that returns normally is counted in rows and in exactly one of records, skipped or
// wholeTrackRows. Most checks that refuse a row use skip and end the call; Adjust only reports a
// changed value and goes on.
void DatabaseReader::Take(const Fields& fields, long line, std::vector<std::string>& records, ReportCsvSummary& sum) {
  ++sum.rows;
  const Row row(fields, m_places);
  auto skip = [&](const std::string& reason) {
    ++sum.skipped;
    m_reporter.Skip(m_file, line, reason);
  };
  if (m_kind == kKindTornado && row.Has(Column::sn)) {
    // The whole track of a multi-state tornado (sn 0, sg 1) repeats what its state
    // segments (sn 1, sg 2, and sg -9 for further crossings) hold as rows of their own.
    const auto sn = row.Number(Column::sn);
    const auto sg = row.Number(Column::sg);
    if (sn && *sn == 0 && sg && *sg == 1) {
      ++sum.wholeTrackRows;
      // Not a record, but the values of its tornado: its rating, length, casualties, loss.
      const auto yr = row.Number(Column::yr);
      const auto om = row.Number(Column::om);
      // The ranges are tested before the casts below. A whole-track row that fails here is still
      // counted as one, but leaves no entry in wholeTracks.
      if (yr && om && WholeNumber(*yr) && WholeNumber(*om) && std::fabs(*yr) < 1.0e6 && *om >= 0 &&
          *om <= kLargestDatabaseNumber) {
        sum.wholeTracks.push_back({static_cast<int>(*yr), static_cast<long>(*om), TrackFields(TextsOf(row))});
      }
      return;
    }
  }
  const auto yr = row.Number(Column::yr);
  const auto mo = row.Number(Column::mo);
  const auto dy = row.Number(Column::dy);
  // Held in range before they become whole numbers: a year of 99999999999 is no year.
  const auto inRange = [](const std::optional<double>& v) { return v && std::fabs(*v) < 1.0e6; };
  if (!inRange(yr) || !inRange(mo) || !inRange(dy) || !WholeNumber(*yr) ||
      !ValidDate(static_cast<int>(*yr), static_cast<int>(*mo), static_cast<int>(*dy))) {
    return skip("no valid date (yr " + row.Text(Column::yr) + ", mo " + row.Text(Column::mo) + ", dy " + row.Text(Column::dy) + ")");
  }
  DateTime when;
  when.year = static_cast<int>(*yr);
  when.month = static_cast<int>(*mo);
  when.day = static_cast<int>(*dy);
  // The row's year decides which year of the database the file stands for: a date column
  // that says another day tells a damaged row, which is not taken for either.
  if (const std::string_view date = row.View(Column::date); !date.empty()) {
    int year = 0;
    int month = 0;
    int day = 0;
    if (!ParseRowDate(date, year, month, day)) {
      return skip("date \"" + std::string(date) + "\" is no date of the form YYYY-MM-DD; the row is not imported");
    }
    // Compared before any shift from GMT, so both sides are the day as the file writes it. A blank
    // or absent date column skips this check and leaves yr, mo and dy to decide.
    if (year != when.year || month != when.month || day != when.day) {
      return skip("yr " + row.Text(Column::yr) + ", mo " + row.Text(Column::mo) + ", dy " + row.Text(Column::dy) +
                  " and date " + std::string(date) + " disagree; the row is not imported");
    }
  }
  if (!ParseClock(row.View(Column::time), when.hour, when.minute)) return skip("time \"" + row.Text(Column::time) + "\" is not hh:mm:ss");
  const auto tz = row.Number(Column::tz);
  if (tz && *tz == 9) {
    // The shift can cross midnight and even the year: 0300 GMT on 1 January is 2100 CST on 31
    // December of the year before. The year range is therefore tested after it.
    when = AddMinutes(when, kCstMinusUtcMinutes);
  } else if (!tz || *tz != 3) {
    m_reporter.Adjust(m_file, line, "time zone " + row.Text(Column::tz) + " is neither 3 (CST) nor 9 (GMT); time taken as CST");
  }
  if (when.year < 1950 || when.year > 2049) return skip("year " + std::to_string(when.year) + " is outside 1950-2049");

  ReportFields f = ReportAt(when, m_kind);
  if (!StateLetters(row.View(Column::st), f.stateCode)) {
    m_reporter.Adjust(m_file, line, "state \"" + row.Text(Column::st) + "\" is no two-letter abbreviation; stored as " +
                                        std::string(kUnknownStateMark));
  }
  const auto stf = row.Number(Column::stf);
  // Falls back on the number belonging to the state letters, so it has to follow the StateLetters
  // call.
  f.stateNumber = stf && *stf >= 0 && *stf <= 99 ? static_cast<int>(*stf) : StateNumberOf(f.stateCode);

  const auto slat = row.Number(Column::slat);
  const auto slon = row.Number(Column::slon);
  // A coordinate of exactly 0 stands for a missing one here, as it does for the end point below.
  if (!slat || !slon || *slat == 0 || *slon == 0) {
    return skip("no position (slat " + row.Text(Column::slat) + ", slon " + row.Text(Column::slon) + ")" +
                (row.View(Column::sg) == "-9" ? ": a segment row (sg -9) without a track" : ""));
  }
  if (auto reason = PackPosition(*slat, *slon, f.startLatDdmm, f.startLonDdmm)) return skip(*reason);
  if (m_kind == kKindTornado) {
    const auto elat = row.Number(Column::elat);
    const auto elon = row.Number(Column::elon);
    // A missing end point is no error: the tornado keeps its start alone. An end that cannot be
    // packed is dropped with a message, whereas a bad start refuses the row.
    if (elat && elon && *elat != 0 && *elon != 0) {
      if (auto reason = PackPosition(*elat, *elon, f.endLatDdmm, f.endLonDdmm)) {
        m_reporter.Adjust(m_file, line, "end point dropped: " + *reason);
        f.endLatDdmm = 0;
        f.endLonDdmm = 0;
      }
    }
  }

  const auto mag = row.Number(Column::mag);
  if (!mag) return skip("magnitude \"" + row.Text(Column::mag) + "\" is not a number");
  if (m_kind == kKindTornado) {
    if (*mag == -9) {
      f.fScale = kUnknownFScale;
    } else if (*mag >= 0 && *mag <= 5 && WholeNumber(*mag)) {
      f.fScale = static_cast<int>(*mag);
    } else {
      return skip("F-scale " + row.Text(Column::mag) + " is none of 0-5 or -9");
    }
  } else {
    const double value = m_kind == kKindHail ? *mag * 100.0 : *mag;
    // Hail goes from inches to hundredths, so 1.75 becomes 175; wind is only rounded. Rounding
    // matters because 1.15 * 100.0 comes out just below 115 and a plain cast would store 114.
    const long packed = std::lround(value);
    if (packed < 0 || packed > kLargestField) return skip("magnitude " + row.Text(Column::mag) + " does not fit 3 columns");
    f.magnitude = static_cast<int>(packed);
  }

  const auto fat = row.Number(Column::fat);
  const auto inj = row.Number(Column::inj);
  // A missing count refuses the row too; it is not taken as zero.
  if (!fat || !inj || *fat < 0 || *inj < 0) return skip("fatalities or injuries are not counts");
  f.fatalities = FitCount(*fat, kLargestCount, "fatalities", m_file, line, m_reporter);
  f.injuries = FitCount(*inj, kLargestInjuryCount, "injuries", m_file, line, m_reporter);

  const auto loss = row.Number(Column::loss);
  // A missing, zero or negative loss leaves damageClass as ReportAt gave it. Otherwise the year
  // sets the unit: 0.25 in 2010 is passed on as 250000 dollars, and 25000 in 2018 as 25000.
  if (loss && *loss > 0) {
    if (f.year < 1996) {
      if (*loss > 9 || !WholeNumber(*loss)) {
        m_reporter.Adjust(m_file, line, "loss class " + row.Text(Column::loss) + " is not 0-9; stored as 0");
      } else {
        f.damageClass = static_cast<int>(*loss);
      }
    } else {
      // 1996-2015 give millions of dollars, 2016 on whole dollars.
      f.damageClass = DamageClassOfDollars(f.year <= 2015 ? *loss * 1.0e6 : *loss);
    }
  }
  const Column countyColumns[] = {Column::f1, Column::f2, Column::f3, Column::f4};
  for (std::size_t i = 0; i < 4; ++i) {
    const auto c = row.Number(countyColumns[i]);
    // Each number keeps its own slot: when f2 is 0, counties[1] is left alone and f3 still goes to
    // counties[2].
    if (c && *c > 0 && *c <= kLargestField && WholeNumber(*c)) f.counties[i] = static_cast<int>(*c);
  }
  // The database number tells a database record from a daily report and keys the
  // replacement of the row by a later release.
  const auto om = row.Number(Column::om);
  if (!om || *om < 0 || *om > kLargestDatabaseNumber || !WholeNumber(*om)) {
    return skip("database number om \"" + row.Text(Column::om) + "\" is no whole number of up to six digits");
  }
  f.sourceNumber = static_cast<long>(*om);
  records.push_back(FormatReportRecord(f));
  ++sum.records;
  // Reads the record just appended, so it must follow the push_back. Each record thus gets one
  // values entry, in the same order.
  sum.values.push_back(ValuesOf(row, records.back(), static_cast<int>(*yr)));
  sum.databaseYears.insert(static_cast<int>(*yr));
  // Counted under the row's own yr, not the CST year: a GMT row of early 1 January stays with the
  // database year it was listed in.
  ++sum.databaseYearRecords[static_cast<int>(*yr)];
}

void DatabaseBlocks::Finish() {
  if (m_failed) return;  // the rows after a failure are not taken
  if (m_current != nullptr && !m_current->entries.empty()) {
    // The last, partly filled block is converted on the calling thread and queued without a
    // future, behind the older ones, so its results still come out last.
    Convert(*m_current);
    m_converting.push_back(std::move(m_current));
  }
  while (!m_converting.empty()) TakeOldest();
}

void DatabaseBlocks::Add(std::string_view line, long number, bool overlong) {
  if (m_current == nullptr) {
    m_current = std::make_unique<Block>();
    // The block keeps its own copy of the places, so a header met later does not change how rows
    // already collected are read.
    m_current->places = m_places;
    m_current->entries.reserve(kBlockRows);
  }
  // Stores an offset rather than a view, since appending to the text can move its buffer. The
  // offset must be taken before the append below.
  m_current->entries.push_back({m_current->text.size(), line.size(), number, overlong});
  m_current->text.append(line);
  if (m_current->entries.size() >= kBlockRows) Submit();
}

void DatabaseBlocks::Convert(Block& block) const noexcept {
  try {
    // Runs on several threads at once without a lock: each call has its own reader and writes only
    // to its own block, and the file name and kind do not change after construction.
    DatabaseReader reader(m_file, m_kind, block.reporter);
    reader.SetPlaces(block.places);
    Fields fields;
    std::string unquoted;
    for (const Entry& e : block.entries) {
      if (e.overlong) {
        // Counted as a skipped row here because Take, which does the counting for other lines, is
        // not called for it.
        ++block.summary.rows;
        ++block.summary.skipped;
        block.reporter.Skip(m_file, e.number,
                            "line longer than " + std::to_string(kLongestCsvLine) + " characters, which no report row is; skipped");
        continue;
      }
      SplitCsvLine(std::string_view(block.text).substr(e.at, e.size), fields, unquoted);
      reader.Take(fields, e.number, block.records, block.summary);
    }
  } catch (...) {
    // Letting the exception out of a noexcept function would end the program, so it is kept for
    // TakeOldest to throw on the caller's thread.
    block.failure = std::current_exception();
  }
}

void DatabaseBlocks::Submit() {
  std::unique_ptr<Block> block = std::move(m_current);
  // The reference stays valid when the unique_ptr moves into the queue, because the Block itself
  // does not move on the heap.
  Block& b = *block;
  try {
    b.done = std::async(std::launch::async, [this, &b] { Convert(b); });
  } catch (const std::system_error&) {
    Convert(b);  // no thread to spare: converted here
  }
  // Once more than kBlocksUnderWay blocks are queued, the caller waits for the oldest, which
  // bounds the memory held. A failure in that block is therefore thrown from here, while rows are
  // still being added.
  m_converting.push_back(std::move(block));
  while (m_converting.size() > kBlocksUnderWay) TakeOldest();
}

void DatabaseBlocks::TakeOldest() {
  const std::unique_ptr<Block> block = std::move(m_converting.front());
  // Removed from the queue before anything below can throw, so a failed block is not taken a
  // second time.
  m_converting.pop_front();
  // Waits for the thread to finish; nothing in the block may be read before that. A block
  // converted on the calling thread has no future to wait for.
  if (block->done.valid()) block->done.get();
  // Replayed before the failure is looked at, so the messages of the rows ahead of the failure are
  // still told. The records and counts of that block are not taken.
  m_reporter.Replay(block->reporter);
  if (block->failure) {
    m_failed = true;
    std::rethrow_exception(block->failure);
  }
  m_made.insert(m_made.end(), std::make_move_iterator(block->records.begin()), std::make_move_iterator(block->records.end()));
  const ReportCsvSummary& s = block->summary;
  m_summary.rows += s.rows;
  m_summary.records += s.records;
  m_summary.skipped += s.skipped;
  m_summary.wholeTrackRows += s.wholeTrackRows;
  m_summary.databaseYears.insert(s.databaseYears.begin(), s.databaseYears.end());
  // A year can span blocks, so counts are added: 4096 rows in one block and 1000 in the next give
  // 5096.
  for (const auto& [year, count] : s.databaseYearRecords) m_summary.databaseYearRecords[year] += count;
  m_summary.values.insert(m_summary.values.end(), std::make_move_iterator(block->summary.values.begin()),
                          std::make_move_iterator(block->summary.values.end()));
  m_summary.wholeTracks.insert(m_summary.wholeTracks.end(), std::make_move_iterator(block->summary.wholeTracks.begin()),
                               std::make_move_iterator(block->summary.wholeTracks.end()));
}
}  // namespace sm::importer
