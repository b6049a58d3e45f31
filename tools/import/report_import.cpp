// SPDX-License-Identifier: MIT
// Storm report CSV files (the severe-weather database and the daily reports) into records.
#include "import/report_import.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <exception>
#include <future>
#include <memory>
#include <optional>
#include <system_error>

#include "common/numbers.hpp"
#include "common/years.hpp"
#include "import/csv.hpp"
#include "import/outlines.hpp"
#include "import/report_records.hpp"
#include "reports/database_values.hpp"

namespace sm::importer {

namespace {

constexpr double kKnotsPerMph = 0.868976;  // 1 mile per hour = 1609.344 / 1852 knots
constexpr int kLargestField = 999;         // three-digit columns
constexpr double kLargestDatabaseNumber = 999999;  // columns 42-47

// The columns of the database layout, in the order of a file without a header.
const char* const kDatabaseColumns[] = {"om",  "yr",  "mo",  "dy",  "date", "time", "tz",  "st",  "stf", "stn",
                                        "mag", "inj", "fat", "loss", "closs", "slat", "slon", "elat", "elon", "len",
                                        "wid", "ns",  "sn",  "sg",  "f1",  "f2",  "f3",  "f4",  "fc",  "mt"};
// The same columns by name: a row's fields are found through the places of its header, looked
// up once per file instead of once per field.
enum class Column : std::size_t {
  om, yr, mo, dy, date, time, tz, st, stf, stn, mag, inj, fat, loss, closs, slat, slon, elat, elon, len,
  wid, ns, sn, sg, f1, f2, f3, f4, fc, mt, count
};
static_assert(static_cast<std::size_t>(Column::count) == std::size(kDatabaseColumns));
constexpr std::size_t kNoField = static_cast<std::size_t>(-1);
using ColumnPlaces = std::array<std::size_t, static_cast<std::size_t>(Column::count)>;

ColumnPlaces NoPlaces() {
  ColumnPlaces places;
  places.fill(kNoField);
  return places;
}

// Whether text, without the blanks around it, is word (lower case) in any letter case.
bool IsWord(std::string_view text, std::string_view word) {
  text = common::TrimBlanks(text);
  if (text.size() != word.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
    if (c != word[i]) return false;
  }
  return true;
}

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

int KindOfWord(std::string_view word) {
  if (word == "torn") return kKindTornado;
  if (word == "hail") return kKindHail;
  if (word == "wind") return kKindWind;
  return 0;
}

std::string KindNoun(int kind) { return kind == kKindTornado ? "tornadoes" : kind == kKindHail ? "hail" : "wind"; }

// The fields of one line, as views into it (or into the text of its quoted fields).
using Fields = std::vector<std::string_view>;

// Reads a row's fields by column.
class Row {
 public:
  Row(const Fields& fields, const ColumnPlaces& places) : m_fields(fields), m_places(places) {}
  [[nodiscard]] bool Has(Column column) const { return Place(column) < m_fields.size(); }
  /// The field without the blanks around it (empty when the row has no such field).
  [[nodiscard]] std::string_view View(Column column) const {
    return Has(column) ? common::TrimBlanks(m_fields[Place(column)]) : std::string_view();
  }
  [[nodiscard]] std::string Text(Column column) const { return std::string(View(column)); }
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

bool WholeNumber(double v) { return std::fabs(v - std::round(v)) < 1e-9; }

// Position fields: latitude north and longitude with west negative, in decimal degrees.
// Sets ddmm / dddmm (west positive) or returns a reason.
std::optional<std::string> PackPosition(double lat, double lon, int& latDdmm, int& lonDdmm) {
  if (!(lat > 0 && lat < 90)) return "latitude " + common::NumberText(static_cast<float>(lat)) + " is not north of the equator";
  if (!(lon < 0 && lon > -180)) {
    return "longitude " + common::NumberText(static_cast<float>(lon)) + " is not a west longitude";
  }
  latDdmm = DegreesToDdmm(lat);
  lonDdmm = DegreesToDdmm(-lon);
  return std::nullopt;
}

// Takes hh:mm[:ss] or hhmm; false for anything else.
bool ParseClock(std::string_view text, int& hour, int& minute) {
  // The database's own form, hh:mm:ss, read at once: what the general reading below makes of it.
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (text.size() == 8 && text[2] == ':' && text[5] == ':' && digit(text[0]) && digit(text[1]) && digit(text[3]) &&
      digit(text[4]) && digit(text[6]) && digit(text[7])) {
    hour = (text[0] - '0') * 10 + (text[1] - '0');
    minute = (text[3] - '0') * 10 + (text[4] - '0');
    return hour <= 23 && minute <= 59;
  }
  std::string digits;
  std::size_t colons = 0;
  for (const char c : text) {
    if (c >= '0' && c <= '9') {
      digits.push_back(c);
    } else if (c == ':') {
      ++colons;
    } else if (c != ' ') {
      return false;
    }
  }
  if (colons > 0) {
    const std::size_t first = text.find(':');
    const std::string h(common::TrimBlanks(text.substr(0, first)));
    const std::string m(text.substr(first + 1, 2));
    // Both parts are digits only: "1::" or "12: 5" is no time (and no number to convert).
    const auto digitsOnly = [](const std::string& t) { return t.find_first_not_of("0123456789") == std::string::npos; };
    if (h.empty() || h.size() > 2 || m.size() != 2 || !digitsOnly(h) || !digitsOnly(m)) return false;
    hour = std::stoi(h);
    minute = std::stoi(m);
  } else {
    if (digits.empty() || digits.size() > 4) return false;
    const int v = std::stoi(digits);
    hour = v / 100;
    minute = v % 100;
  }
  return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59;
}

// Takes a row's date: YYYY-MM-DD (the database's own form), M/D/YYYY or YYYYMMDD; false for
// anything else or a day that does not exist.
bool ParseRowDate(std::string_view text, int& year, int& month, int& day) {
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
  if (text.size() == 10 && text[4] == '-' && text[7] == '-') {
    read = number(text.substr(0, 4), year) && number(text.substr(5, 2), month) && number(text.substr(8, 2), day);
  } else if (const std::size_t first = text.find('/'); first != std::string_view::npos) {
    const std::size_t second = text.find('/', first + 1);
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
    const std::string shown = value < 1.0e15 ? std::to_string(std::llround(value)) : common::NumberText(static_cast<float>(value));
    reporter.Adjust(file, line, std::string(what) + " " + shown + " do not fit the record; stored as " + std::to_string(largest));
    return largest;
  }
  return static_cast<int>(std::lround(value));
}

// The texts of a row that its values line keeps.
DatabaseTexts TextsOf(const Row& row) {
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
  const auto whole = [](std::optional<double> v) {
    return v && WholeNumber(*v) && std::fabs(*v) < 100 ? static_cast<int>(*v) : -1;
  };
  return MakeValuesEntry(reports::RecordHash(record), RecordKind(record), TextsOf(row), databaseYear,
                         static_cast<long>(row.Number(Column::om).value_or(-1)), whole(row.Number(Column::sn)),
                         whole(row.Number(Column::sg)));
}

class DatabaseReader {
 public:
  DatabaseReader(const std::string& file, int kind, Reporter& reporter) : m_file(file), m_kind(kind), m_reporter(reporter) {}

  void Header(const Fields& names) {
    m_places = NoPlaces();
    // A name given twice is read from its last column.
    for (std::size_t i = 0; i < names.size(); ++i) {
      const std::string name = Lower(common::TrimBlanks(names[i]));
      for (std::size_t c = 0; c < std::size(kDatabaseColumns); ++c) {
        if (name == kDatabaseColumns[c]) m_places[c] = i;
      }
    }
  }
  void NoHeader() {
    // The tornado database's order; the magnitude type of the wind file (mt) comes only by name.
    for (std::size_t c = 0; c < std::size(kDatabaseColumns); ++c) m_places[c] = c;
    m_places[static_cast<std::size_t>(Column::mt)] = kNoField;
  }
  [[nodiscard]] const ColumnPlaces& Places() const noexcept { return m_places; }
  void SetPlaces(const ColumnPlaces& places) noexcept { m_places = places; }

  // Converts one row; appends a record or reports why not.
  void Take(const Fields& fields, long line, std::vector<std::string>& records, ReportCsvSummary& sum) {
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
      if (year != when.year || month != when.month || day != when.day) {
        return skip("yr " + row.Text(Column::yr) + ", mo " + row.Text(Column::mo) + ", dy " + row.Text(Column::dy) +
                    " and date " + std::string(date) + " disagree; the row is not imported");
      }
    }
    if (!ParseClock(row.View(Column::time), when.hour, when.minute)) return skip("time \"" + row.Text(Column::time) + "\" is not hh:mm:ss");
    const auto tz = row.Number(Column::tz);
    if (tz && *tz == 9) {
      when = AddMinutes(when, kCstMinusUtcMinutes);
    } else if (!tz || *tz != 3) {
      m_reporter.Adjust(m_file, line, "time zone " + row.Text(Column::tz) + " is neither 3 (CST) nor 9 (GMT); time taken as CST");
    }
    if (when.year < 1950 || when.year > 2049) return skip("year " + std::to_string(when.year) + " is outside 1950-2049");

    ReportFields f;
    f.year = when.year;
    f.month = when.month;
    f.day = when.day;
    f.timeHhmm = when.hour * 100 + when.minute;
    f.kind = m_kind;
    if (!StateLetters(row.View(Column::st), f.stateCode)) {
      m_reporter.Adjust(m_file, line, "state \"" + row.Text(Column::st) + "\" is no two-letter abbreviation; stored as " +
                                          std::string(kUnknownStateMark));
    }
    const auto stf = row.Number(Column::stf);
    f.stateNumber = stf && *stf >= 0 && *stf <= 99 ? static_cast<int>(*stf) : StateNumberOf(f.stateCode);

    const auto slat = row.Number(Column::slat);
    const auto slon = row.Number(Column::slon);
    if (!slat || !slon || *slat == 0 || *slon == 0) {
      return skip("no position (slat " + row.Text(Column::slat) + ", slon " + row.Text(Column::slon) + ")" +
                  (row.View(Column::sg) == "-9" ? ": a segment row (sg -9) without a track" : ""));
    }
    if (auto reason = PackPosition(*slat, *slon, f.startLatDdmm, f.startLonDdmm)) return skip(*reason);
    if (m_kind == kKindTornado) {
      const auto elat = row.Number(Column::elat);
      const auto elon = row.Number(Column::elon);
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
      const long packed = std::lround(value);
      if (packed < 0 || packed > kLargestField) return skip("magnitude " + row.Text(Column::mag) + " does not fit 3 columns");
      f.magnitude = static_cast<int>(packed);
    }

    const auto fat = row.Number(Column::fat);
    const auto inj = row.Number(Column::inj);
    if (!fat || !inj || *fat < 0 || *inj < 0) return skip("fatalities or injuries are not counts");
    f.fatalities = FitCount(*fat, kLargestCount, "fatalities", m_file, line, m_reporter);
    f.injuries = FitCount(*inj, kLargestInjuryCount, "injuries", m_file, line, m_reporter);

    const auto loss = row.Number(Column::loss);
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
    sum.values.push_back(ValuesOf(row, records.back(), static_cast<int>(*yr)));
    sum.databaseYears.insert(static_cast<int>(*yr));
    ++sum.databaseYearRecords[static_cast<int>(*yr)];
  }

 private:
  std::string m_file;
  int m_kind;
  Reporter& m_reporter;
  ColumnPlaces m_places = NoPlaces();  // no column is known before the header
};

// Daily report files: UTC times of a convective day from 12Z of its date to 12Z of the next.
class DailyReader {
 public:
  DailyReader(const std::string& file, int year, int month, int day, const CountyIndex* counties, Reporter& reporter)
      : m_file(file), m_year(year), m_month(month), m_day(day), m_counties(counties), m_reporter(reporter) {}

  void Header(int kind) { m_kind = kind; }

  void Take(const Fields& fields, long line, std::vector<std::string>& records, ReportCsvSummary& sum) {
    ++sum.rows;
    auto skip = [&](const std::string& reason) {
      ++sum.skipped;
      m_reporter.Skip(m_file, line, reason);
    };
    if (m_kind == 0) return skip("row before any header line");
    if (fields.size() < 7) return skip("fewer than 7 fields");
    int hour = 0;
    int minute = 0;
    if (!ParseClock(fields[0], hour, minute)) return skip("time \"" + std::string(fields[0]) + "\" is not hhmm");
    DateTime when{m_year, m_month, m_day, hour, minute};
    if (hour < 12) when = AddMinutes(when, 24 * 60);  // after midnight UTC: the next date
    when = AddMinutes(when, kCstMinusUtcMinutes);
    if (when.year < 1950 || when.year > 2049) return skip("year outside 1950-2049");

    ReportFields f;
    f.year = when.year;
    f.month = when.month;
    f.day = when.day;
    f.timeHhmm = when.hour * 100 + when.minute;
    f.kind = m_kind;
    if (!StateLetters(fields[4], f.stateCode)) {
      m_reporter.Adjust(m_file, line, "state \"" + std::string(fields[4]) + "\" is no two-letter abbreviation; stored as " +
                                          std::string(kUnknownStateMark) + ", state number 0");
    } else {
      f.stateNumber = StateNumberOf(f.stateCode);
      if (f.stateNumber == 0) m_reporter.Adjust(m_file, line, "state \"" + std::string(fields[4]) + "\" unknown; state number 0");
    }
    double lat = 0;
    double lon = 0;
    if (!ParseCsvNumber(fields[5], lat) || !ParseCsvNumber(fields[6], lon)) return skip("no position");
    if (auto reason = PackPosition(lat, lon, f.startLatDdmm, f.startLonDdmm)) return skip(*reason);
    if (m_counties != nullptr) {
      const auto it = m_counties->find({f.stateNumber, CountyKey(fields[3])});
      if (it != m_counties->end()) {
        f.counties[0] = it->second;
      } else {
        m_reporter.Adjust(m_file, line, "county \"" + std::string(fields[3]) + "\" of " + f.stateCode + " is in no county outline; county number 0");
      }
    }

    const std::string value = Cleaned(fields[1]);
    double number = 0;
    const bool known = value != "UNK" && ParseCsvNumber(value.rfind("EF", 0) == 0 ? value.substr(2) : value, number);
    if (m_kind == kKindTornado) {
      if (!known) {
        f.fScale = kUnknownFScale;
      } else if (number >= 0 && number <= 5 && WholeNumber(number)) {
        f.fScale = static_cast<int>(number);
      } else {
        return skip("F-scale \"" + std::string(fields[1]) + "\" is none of 0-5 or UNK");
      }
    } else if (m_kind == kKindHail) {
      if (!known || number < 0 || number > kLargestField) return skip("hail size \"" + std::string(fields[1]) + "\" is not hundredths of an inch");
      f.magnitude = static_cast<int>(std::lround(number));
    } else {
      if (known && (number < 0 || KnotsOfMph(number) > kLargestField)) return skip("wind speed \"" + std::string(fields[1]) + "\" out of range");
      f.magnitude = known ? KnotsOfMph(number) : 0;  // UNK: damage without a measured speed
    }
    records.push_back(FormatReportRecord(f));
    ++sum.records;
  }

 private:
  std::string m_file;
  int m_year;
  int m_month;
  int m_day;
  const CountyIndex* m_counties;
  Reporter& m_reporter;
  int m_kind = 0;
};

// The kind named by a daily header's second column, 0 when the line is no daily header.
int DailyHeaderKind(const Fields& fields) {
  if (fields.size() < 2 || Lower(common::TrimBlanks(fields[0])) != "time") return 0;
  const std::string second = Lower(common::TrimBlanks(fields[1]));
  if (second == "f_scale" || second == "ef_scale") return kKindTornado;
  if (second == "size") return kKindHail;
  if (second == "speed") return kKindWind;
  return 0;
}

bool ParseDailyDate(std::string_view text, int& year, int& month, int& day) {
  if (text.size() != 6 && text.size() != 8) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  const std::string t(text);
  if (t.size() == 6) {
    year = common::FullYear(static_cast<float>(std::stoi(t.substr(0, 2))));
    month = std::stoi(t.substr(2, 2));
    day = std::stoi(t.substr(4, 2));
  } else {
    year = std::stoi(t.substr(0, 4));
    month = std::stoi(t.substr(4, 2));
    day = std::stoi(t.substr(6, 2));
  }
  return ValidDate(year, month, day);
}

}  // namespace

std::string CountyKey(std::string_view name) {
  std::string key;
  for (const char c : common::UpperCase(name)) {
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) key.push_back(c);
  }
  return key;
}

CountyIndex ReadCountyIndex(const std::string& path) {
  CountyIndex index;
  for (const OutlineLine& ring : ReadOutlines(path, "counties", "").rings) {
    if (ring.id.size() != 5 || ring.names.empty() || ring.id.find_first_not_of("0123456789") != std::string::npos) continue;
    index.emplace(std::make_pair(std::stoi(ring.id.substr(0, 2)), CountyKey(ring.names.front())), std::stoi(ring.id.substr(2)));
  }
  return index;
}

int KnotsOfMph(double mph) noexcept {
  // Held within the integers before rounding: a speed past them has no whole number of knots.
  constexpr double kFastest = 1.0e9;
  return static_cast<int>(std::lround(std::clamp(mph * kKnotsPerMph, -kFastest, kFastest)));
}

/// The rows of a database file, converted a block of lines at a time on threads of their own
/// while the next lines are read. The records, counts and messages of each block are taken in
/// the order of the blocks, so that they come out as when the rows are converted one after
/// another. A file of fewer rows than a block, and a file read where no thread can be
/// started, is converted here.
class DatabaseBlocks {
 public:
  /// Records go to made, counts to summary, messages to reporter, as the blocks are taken.
  DatabaseBlocks(const std::string& file, int kind, Reporter& reporter, std::vector<std::string>& made,
                 ReportCsvSummary& summary)
      : m_file(file), m_kind(kind), m_reporter(reporter), m_made(made), m_summary(summary) {}
  DatabaseBlocks(const DatabaseBlocks&) = delete;
  DatabaseBlocks& operator=(const DatabaseBlocks&) = delete;

  /// The column places of the rows from here on (the file's header).
  void Places(const ColumnPlaces& places) {
    if (m_current != nullptr && !m_current->entries.empty()) Submit();
    m_places = places;
  }
  /// A row of the file.
  void Row(std::string_view line, long number) { Add(line, number, false); }
  /// A line too long to be read, in its place among the rows.
  void Overlong(long number) { Add({}, number, true); }
  /// Converts what is left and takes every block; on a failure, tells the messages of the
  /// blocks before it and throws it.
  void Finish() {
    if (m_failed) return;  // the rows after a failure are not taken
    if (m_current != nullptr && !m_current->entries.empty()) {
      Convert(*m_current);
      m_converting.push_back(std::move(m_current));
    }
    while (!m_converting.empty()) TakeOldest();
  }

 private:
  // Lines a block holds: enough to make a thread worth its start (some 450 KB of a database
  // file), few enough that a few blocks under way are a small part of the records.
  static constexpr std::size_t kBlockRows = 4096;
  static constexpr std::size_t kBlocksUnderWay = 4;

  struct Entry {
    std::size_t at;    // in the block's text
    std::size_t size;
    long number;
    bool overlong;
  };
  struct Block {
    ColumnPlaces places;
    std::string text;
    std::vector<Entry> entries;
    std::vector<std::string> records;
    ReportCsvSummary summary;
    Reporter reporter;  // collects the messages, writes none
    std::exception_ptr failure;
    std::future<void> done;  // last, so that the conversion is waited for before the rest goes
  };

  void Add(std::string_view line, long number, bool overlong) {
    if (m_current == nullptr) {
      m_current = std::make_unique<Block>();
      m_current->places = m_places;
      m_current->entries.reserve(kBlockRows);
    }
    m_current->entries.push_back({m_current->text.size(), line.size(), number, overlong});
    m_current->text.append(line);
    if (m_current->entries.size() >= kBlockRows) Submit();
  }

  // Converts the rows of a block into its own records, counts and messages.
  void Convert(Block& block) const noexcept {
    try {
      DatabaseReader reader(m_file, m_kind, block.reporter);
      reader.SetPlaces(block.places);
      Fields fields;
      std::string unquoted;
      for (const Entry& e : block.entries) {
        if (e.overlong) {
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
      block.failure = std::current_exception();
    }
  }

  void Submit() {
    std::unique_ptr<Block> block = std::move(m_current);
    Block& b = *block;
    try {
      b.done = std::async(std::launch::async, [this, &b] { Convert(b); });
    } catch (const std::system_error&) {
      Convert(b);  // no thread to spare: converted here
    }
    m_converting.push_back(std::move(block));
    while (m_converting.size() > kBlocksUnderWay) TakeOldest();
  }

  void TakeOldest() {
    const std::unique_ptr<Block> block = std::move(m_converting.front());
    m_converting.pop_front();
    if (block->done.valid()) block->done.get();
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
    for (const auto& [year, count] : s.databaseYearRecords) m_summary.databaseYearRecords[year] += count;
    m_summary.values.insert(m_summary.values.end(), std::make_move_iterator(block->summary.values.begin()),
                            std::make_move_iterator(block->summary.values.end()));
    m_summary.wholeTracks.insert(m_summary.wholeTracks.end(), std::make_move_iterator(block->summary.wholeTracks.begin()),
                                 std::make_move_iterator(block->summary.wholeTracks.end()));
  }

  std::string m_file;
  int m_kind;
  Reporter& m_reporter;
  std::vector<std::string>& m_made;
  ReportCsvSummary& m_summary;
  ColumnPlaces m_places = NoPlaces();
  std::unique_ptr<Block> m_current;                 // the block being filled
  std::deque<std::unique_ptr<Block>> m_converting;  // blocks given to threads, oldest first
  bool m_failed = false;                            // a block failed: no more are taken
};

/// Reads one CSV file line by line, as its lines arrive: the first line that is not blank
/// tells a daily report file from a database file.
class ReportCsvReader {
 public:
  ReportCsvReader(const std::string& path, const ReportCsvOptions& options, Reporter& reporter)
      : m_path(path), m_name(BaseName(path)), m_options(options), m_reporter(reporter) {}

  void Line(std::string_view line, long number) {
    if (common::TrimBlanks(line).empty()) return;
    if (m_blocks) {
      // A row of a database file goes to a block as it is; only a line that may be a header
      // (one whose first field is om, or holds a quote) is split here.
      const std::size_t stop = line.find_first_of(",\"");
      const bool quoted = stop != std::string_view::npos && line[stop] == '"';
      if (!quoted && !IsWord(line.substr(0, stop), "om")) {
        m_blocks->Row(line, number);
        return;
      }
    }
    SplitCsvLine(line, m_fields, m_unquoted);
    const Fields& fields = m_fields;
    if (!m_daily && !m_database) Start(fields, number);
    if (m_daily) {
      if (const int kind = DailyHeaderKind(fields); kind != 0) {
        CheckDailyKind(kind, number);
        m_headerFields = fields.size();
        m_daily->Header(kind);
        if (std::find(m_summary.dailyKinds.begin(), m_summary.dailyKinds.end(), kind) == m_summary.dailyKinds.end()) {
          m_summary.dailyKinds.push_back(kind);
        }
        return;
      }
      m_daily->Take(fields, number, m_made, m_summary);
    } else {
      if (!fields.empty() && IsWord(fields[0], "om")) {
        m_headerFields = fields.size();
        m_database->Header(fields);
        m_blocks->Places(m_database->Places());
        return;
      }
      m_blocks->Row(line, number);
    }
  }

  void Overlong(long number) {
    if (m_blocks) return m_blocks->Overlong(number);
    ++m_summary.rows;
    ++m_summary.skipped;
    m_reporter.Skip(m_name, number,
                    "line longer than " + std::to_string(kLongestCsvLine) + " characters, which no report row is; skipped");
  }

  /// The file ends before its end: the messages of the rows given so far are told.
  void Stop() noexcept {
    try {
      if (m_blocks) m_blocks->Finish();
    } catch (...) {  // a failure of its own is not the one that stops the file
    }
  }

  /// The file's bytes end inside line number (no line end after it): a row cut short is
  /// no row of the file, and the file is damaged. Throws ImportError for such a row.
  void Unended(std::string_view line, long number) {
    if (m_headerFields == 0 || common::TrimBlanks(line).empty()) return;
    std::vector<std::string> fields;
    SplitCsvLine(line, fields);
    const bool openQuote = std::count(line.begin(), line.end(), '"') % 2 != 0;
    if (fields.size() >= m_headerFields && !openQuote) return;
    throw ImportError(m_path + ":" + std::to_string(number) + ": the file ends inside this row (" +
                      (openQuote ? std::string("in a quoted field") : Counted(static_cast<long>(fields.size()), "field", "fields") + " of " +
                                                                       std::to_string(m_headerFields)) +
                      ", and no line end): it was cut short; it is not read, and nothing is imported");
  }

  /// The end of the file: the records go to the caller's list only now.
  ReportCsvSummary Finish(std::vector<std::string>& records) {
    if (m_blocks) m_blocks->Finish();
    ResolveTornadoes(m_summary.values, m_summary.wholeTracks);
    records.insert(records.end(), std::make_move_iterator(m_made.begin()), std::make_move_iterator(m_made.end()));
    return std::move(m_summary);
  }

 private:
  void Start(const Fields& fields, long number) {
    // A daily file is told by its header, which may come again before each section.
    if (DailyHeaderKind(fields) != 0) {
      m_summary.daily = true;
      int year = 0;
      int month = 0;
      int day = 0;
      const std::string dateText =
          !m_options.dailyDate.empty() ? m_options.dailyDate : m_name.substr(0, std::min<std::size_t>(6, m_name.size()));
      if (!ParseDailyDate(dateText, year, month, day)) {
        throw ImportError(m_path + ": cannot tell the date of this daily report file (name it YYMMDD_... or give --date)");
      }
      m_daily.emplace(m_name, year, month, day, m_options.counties, m_reporter);
      m_summary.dailyDay = {year, month, day, 0, 0};
      return;
    }
    const int kind = DatabaseKind();
    // A database file starts with its header or with a row, whose first field is its number;
    // anything else is a header of another kind of file, whose rows would all be misread.
    double first = 0;
    if (!fields.empty() && Lower(common::TrimBlanks(fields[0])) != "om" && !ParseCsvNumber(fields[0], first)) {
      std::string header(common::TrimBlanks(fields[0]));
      for (std::size_t i = 1; i < fields.size() && i < 4; ++i) header += "," + std::string(common::TrimBlanks(fields[i]));
      throw ImportError(m_path + ":" + std::to_string(number) + ": unknown header \"" + header.substr(0, 80) +
                        (fields.size() > 4 ? ",..." : "") +
                        "\": neither a database header (om,yr,mo,dy,...) nor a daily one (Time,F_Scale|Size|Speed,...); "
                        "the file is not read");
    }
    m_database.emplace(m_name, kind, m_reporter);
    m_database->NoHeader();
    m_headerFields = std::size(kDatabaseColumns) - 1;  // until a header says: the layout without fc
    m_blocks.emplace(m_name, kind, m_reporter, m_made, m_summary);
    m_blocks->Places(m_database->Places());
    m_summary.databaseKind = kind;
  }

  // The kinds the file's name says (the words torn, hail and wind in it).
  [[nodiscard]] std::vector<int> NamedKinds() const {
    std::vector<int> kinds;
    const std::string lowerName = Lower(m_name);
    for (const char* word : {"torn", "hail", "wind"}) {
      if (lowerName.find(word) != std::string::npos) kinds.push_back(KindOfWord(word));
    }
    return kinds;
  }

  // The kind of a database file: what its name says; --kind only for a name that does not
  // say, and never against it (the rows of one kind read as another would all be misread).
  [[nodiscard]] int DatabaseKind() const {
    const std::vector<int> named = NamedKinds();
    const int given = KindOfWord(Lower(m_options.kind));
    if (given != 0 && !named.empty() && std::find(named.begin(), named.end(), given) == named.end()) {
      throw ImportError(m_path + ": its name says it holds " + KindNoun(named.front()) + ", but --kind says " + KindNoun(given) +
                        "; the file is not read (--kind is for files whose name does not say)");
    }
    if (named.size() == 1) return named.front();
    if (given != 0) return given;
    if (named.size() > 1) throw ImportError(m_path + ": its name says more than one of torn, hail and wind (give --kind)");
    throw ImportError(m_path + ": cannot tell whether it holds tornadoes, hail or wind (give --kind)");
  }

  // A section of a daily file whose header says another kind than the file's name or --kind.
  void CheckDailyKind(int kind, long number) const {
    const std::vector<int> named = NamedKinds();
    const int given = KindOfWord(Lower(m_options.kind));
    if (named.size() == 1 && named.front() != kind) {
      throw ImportError(m_path + ":" + std::to_string(number) + ": a header of " + KindNoun(kind) + " in a file whose name says " +
                        KindNoun(named.front()) + "; the file is not read");
    }
    if (given != 0 && given != kind) {
      throw ImportError(m_path + ":" + std::to_string(number) + ": a header of " + KindNoun(kind) + ", but --kind says " +
                        KindNoun(given) + "; the file is not read");
    }
  }

  std::string m_path;
  std::string m_name;
  const ReportCsvOptions& m_options;
  Reporter& m_reporter;
  std::optional<DailyReader> m_daily;
  std::optional<DatabaseReader> m_database;  // its column places; its rows go to m_blocks
  std::optional<DatabaseBlocks> m_blocks;
  std::size_t m_headerFields = 0;  // the fields of a whole row, as its header has them (0: unknown)
  Fields m_fields;          // of the line being read
  std::string m_unquoted;  // the text of its fields in quotes
  ReportCsvSummary m_summary;
  std::vector<std::string> m_made;
};

ReportCsvSink::ReportCsvSink(const std::string& name, const ReportCsvOptions& options, Reporter& reporter)
    : m_reader(std::make_unique<ReportCsvReader>(name, options, reporter)),
      m_lines(
          kLongestCsvLine, [this](std::string_view line, long number) { m_reader->Line(line, number); },
          [this](long number) { m_reader->Overlong(number); }) {}

ReportCsvSink::~ReportCsvSink() = default;

void ReportCsvSink::Add(std::string_view piece) { m_lines.Add(piece); }

ReportCsvSummary ReportCsvSink::Finish(std::vector<std::string>& records) {
  if (m_lines.HasUnended()) m_reader->Unended(m_lines.Unended(), m_lines.Lines() + 1);
  m_lines.Finish();
  return m_reader->Finish(records);
}

void ReportCsvSink::Stop() noexcept { m_reader->Stop(); }

ReportCsvSummary ReadReportCsv(const std::string& path, const ReportCsvOptions& options, std::vector<std::string>& records,
                               Reporter& reporter) {
  ReportCsvSink sink(path, options, reporter);
  try {
    ReadFilePieces(path, [&](std::string_view piece) { sink.Add(piece); });
  } catch (...) {
    sink.Stop();
    throw;
  }
  return sink.Finish(records);
}

ReportCsvSummary ReadReportCsvText(const std::string& path, const std::string& bytes, const ReportCsvOptions& options,
                                   std::vector<std::string>& records, Reporter& reporter) {
  ReportCsvSink sink(path, options, reporter);
  sink.Add(bytes);
  return sink.Finish(records);
}

}  // namespace sm::importer
