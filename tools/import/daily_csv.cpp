// SPDX-License-Identifier: MIT
// The daily report files.
#include "import/daily_csv.hpp"

#include <algorithm>
#include <cmath>

#include "common/numbers.hpp"
#include "common/years.hpp"
#include "import/csv.hpp"
#include "import/report_import.hpp"
#include "import/report_records.hpp"

namespace sm::importer {

namespace {

// Turns rows of daily report files into report records. A header line tells the report kind by its
// second column, and a date parser yields checked calendar values; Take relies on the kind and
// date held in the reader, so both must be set before rows arrive. Each row ends either as one
// appended record or as a skip with a reason, while an unknown state or county is only noted and
// the row kept.
constexpr double kKnotsPerMph = 0.868976;  // 1 mile per hour = 1609.344 / 1852 knots

}  // namespace

void DailyReader::Take(const Fields& fields, long line, std::vector<std::string>& records, ReportCsvSummary& sum) {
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
  // The file's day starts at 1200 UTC, so earlier hours belong to the next date. In a May 20 file,
  // 0130 becomes May 21 01:30 UTC, then May 20 19:30 Central Standard Time. The year is checked
  // after both shifts, since either can cross New Year.
  if (hour < 12) when = AddMinutes(when, 24 * 60);  // after midnight UTC: the next date
  when = AddMinutes(when, kCstMinusUtcMinutes);
  if (when.year < 1950 || when.year > 2049) return skip("year outside 1950-2049");

  ReportFields f = ReportAt(when, m_kind);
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
    // The state number is part of the key because county names repeat between states.
    const auto it = m_counties->find({f.stateNumber, CountyKey(fields[3])});
    if (it != m_counties->end()) {
      f.counties[0] = it->second;
    } else {
      m_reporter.Adjust(m_file, line, "county \"" + std::string(fields[3]) + "\" of " + f.stateCode + " is in no county outline; county number 0");
    }
  }

  const std::string value = Cleaned(fields[1]);
  double number = 0;
  // "EF2" reads as 2. Text that is no number counts as unknown, just like UNK, and the kinds
  // differ in what follows: a tornado gets the unknown scale, hail is skipped, wind gets 0.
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
    // The limit is tested on the converted value, because the record holds knots.
    if (known && (number < 0 || KnotsOfMph(number) > kLargestField)) return skip("wind speed \"" + std::string(fields[1]) + "\" out of range");
    f.magnitude = known ? KnotsOfMph(number) : 0;  // UNK: damage without a measured speed
  }
  records.push_back(FormatReportRecord(f));
  ++sum.records;
}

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
    // With digits alone let through, the stoi calls below cannot throw.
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

int KnotsOfMph(double mph) noexcept {
  // Held within the integers before rounding: a speed past them has no whole number of knots.
  constexpr double kFastest = 1.0e9;
  // 60 mph gives 52.14 and so 52 knots; the bound fits an int, which keeps the cast from
  // overflowing.
  return static_cast<int>(std::lround(std::clamp(mph * kKnotsPerMph, -kFastest, kFastest)));
}

}  // namespace sm::importer
