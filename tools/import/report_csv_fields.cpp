// SPDX-License-Identifier: MIT
// What the readers of both layouts of report CSV files read alike.
#include "import/report_csv_fields.hpp"

#include <cmath>
#include <string>

#include "common/numbers.hpp"

namespace sm::importer {

// Converts the values of a report row into the forms a record keeps, and refuses those that do not
// fit. The functions share no state and can be called in any order. Success reads in opposite
// ways: PackPosition returns nullopt when it worked and a reason otherwise, while ParseClock
// returns true. PackPosition leaves its outputs untouched on refusal, but ParseClock may already
// have set hour and minute, so use them only after true.
std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// 2.9999999999 counts as whole and 3.001 does not; NaN and infinity fail the comparison.
bool WholeNumber(double v) { return std::fabs(v - std::round(v)) < 1e-9; }

std::optional<std::string> PackPosition(double lat, double lon, int& latDdmm, int& lonDdmm) {
  // Written as a negated range so that NaN, which fails every comparison, is refused too.
  if (!(lat > 0 && lat < 90)) return "latitude " + common::NumberText(static_cast<float>(lat)) + " is not north of the equator";
  if (!(lon < 0 && lon > -180)) {
    return "longitude " + common::NumberText(static_cast<float>(lon)) + " is not a west longitude";
  }
  latDdmm = DegreesToDdmm(lat);
  lonDdmm = DegreesToDdmm(-lon);
  return std::nullopt;
}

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
    // At most two characters are taken, so seconds are ignored here; "7:05" passes and "12:5" is
    // refused.
    const std::string m(text.substr(first + 1, 2));
    // Both parts are digits only: "1::" or "12: 5" is no time (and no number to convert).
    const auto digitsOnly = [](const std::string& t) { return t.find_first_not_of("0123456789") == std::string::npos; };
    if (h.empty() || h.size() > 2 || m.size() != 2 || !digitsOnly(h) || !digitsOnly(m)) return false;
    hour = std::stoi(h);
    minute = std::stoi(m);
  } else {
    // Read as hhmm with leading zeros optional: "930" is 9:30 and "5" is 0:05, while "1260" fails
    // the range check below.
    if (digits.empty() || digits.size() > 4) return false;
    const int v = std::stoi(digits);
    hour = v / 100;
    minute = v % 100;
  }
  return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59;
}

ReportFields ReportAt(const DateTime& when, int kind) {
  ReportFields f;
  f.year = when.year;
  f.month = when.month;
  f.day = when.day;
  f.timeHhmm = when.hour * 100 + when.minute;
  f.kind = kind;
  return f;
}

}  // namespace sm::importer
