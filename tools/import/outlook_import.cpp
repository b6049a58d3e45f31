// SPDX-License-Identifier: MIT
// Convective outlook point products (PTS) into the areas of the yearly outlook files.
#include "import/outlook_import.hpp"

#include <map>
#include <tuple>

#include "common/numbers.hpp"
#include "common/years.hpp"
#include "import/product_text.hpp"
#include "import/report_records.hpp"

namespace sm::importer {

namespace {

// Eight nines end one area and start the next within a category's points. ParseOutlookProduct
// tests for this word before it calls ReadProductPoint, which would read it as latitude 99.99,
// answer NoLatitude and so damage the area that the mark closes.
constexpr const char* kBreak = "99999999";
constexpr int kPointsPerLine = 6;
// A year of outlook areas is a few megabytes; a product file (which may hold several
// products) some tens of kilobytes.
constexpr std::size_t kLargestOutlookFile = std::size_t{64} << 20;
constexpr std::size_t kLargestProductFile = std::size_t{16} << 20;

// The name must be upper case already, as the lines from UpperCaseLines are. An unknown name gives
// 0, which ReadOutlookHeading refuses as a month.
int MonthOf(const std::string& name) {
  static const char* const kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  for (int i = 0; i < 12; ++i) {
    if (name == kMonths[i]) return i + 1;
  }
  return 0;
}

// Minutes to add to UTC to get the zone's local time, so the zones west of Greenwich are negative.
// The caller subtracts the result to go from local time to UTC: 12:56 CDT less -300 minutes is
// 17:56 UTC.
int TimeZoneOffsetMinutes(const std::string& zone) {
  if (zone == "CDT" || zone == "EST") return -5 * 60;
  if (zone == "CST" || zone == "MDT") return -6 * 60;
  if (zone == "EDT") return -4 * 60;
  if (zone == "MST" || zone == "PDT") return -7 * 60;
  if (zone == "PST") return -8 * 60;
  return 0;  // UTC / GMT / Z
}

}  // namespace

// Text that is empty or all blanks gives an empty list. Tabs part words as spaces do, and no word
// is checked here: ReadProductPoint judges each one later.
std::vector<std::string> PointTokens(std::string_view text) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (true) {
    const std::size_t first = text.find_first_not_of(" \t", at);
    if (first == std::string::npos) break;
    const std::size_t last = text.find_first_of(" \t", first);
    out.emplace_back(text.substr(first, last == std::string::npos ? std::string::npos : last - first));
    if (last == std::string::npos) break;
    at = last;
  }
  return out;
}

// For example, 35109745 is 35.10 N 97.45 W, and 41230512 is 41.23 N 105.12 W. The length and digit
// test has to come first, because the lambda below indexes all eight characters and takes them for
// digits.
PointReading ReadProductPoint(std::string_view token, double& latitude, double& longitude) {
  if (token.size() != 8 || token.find_first_not_of("0123456789") != std::string_view::npos) return PointReading::NotEightDigits;
  const auto number = [&](std::size_t at) {
    return (token[at] - '0') * 1000 + (token[at + 1] - '0') * 100 + (token[at + 2] - '0') * 10 + (token[at + 3] - '0');
  };
  const double lat = number(0) / 100.0;
  double lon = number(4) / 100.0;
  // The longitudes that can result run from 50.00 to 149.99: 97.45 stays as it is, while 05.12
  // becomes 105.12.
  if (lon < 50) lon += 100;  // 100 degrees and more are written without their hundreds
  if (lat <= 0 || lat >= 90) return PointReading::NoLatitude;
  latitude = lat;
  longitude = lon;
  return PointReading::Point;
}

namespace {

using product::DigitsAt;
using product::NeedSpaces;
using product::SkipSpaces;
using product::UppersAt;
using product::WordAt;
constexpr std::size_t kNone = std::string_view::npos;

// "WUUS" two digits and the word "KWNS" at the start of the line: a product's WMO heading.
bool IsHeading(std::string_view line) {
  std::size_t at = SkipSpaces(line, 0);
  if (!WordAt(line, at, "WUUS") || !DigitsAt(line, at + 4, 2)) return false;
  at = NeedSpaces(line, at + 6);
  return at != kNone && WordAt(line, at, "KWNS") && product::WordEndsAt(line, at + 4);
}

// "DAY n[-m] CONVECTIVE OUTLOOK" at the start of the line: the day digit, and whether a
// range of days follows it.
struct DayLine {
  int day = 0;
  bool range = false;
};
// Gives {1, false} for "DAY 1 CONVECTIVE OUTLOOK" and {4, true} for "DAY 4-8 CONVECTIVE OUTLOOK".
// The last day of a range is stepped over and not kept, since the caller turns down a range
// whatever its end.
std::optional<DayLine> DayLineOf(std::string_view line) {
  std::size_t at = SkipSpaces(line, 0);
  if (!WordAt(line, at, "DAY")) return std::nullopt;
  at = NeedSpaces(line, at + 3);
  if (at == kNone || !DigitsAt(line, at, 1)) return std::nullopt;
  DayLine d{line[at] - '0', false};
  ++at;
  if (WordAt(line, at, "-") && DigitsAt(line, at + 1, 1)) {
    d.range = true;
    at += 2;
  }
  at = NeedSpaces(line, at);
  if (at == kNone || !WordAt(line, at, "CONVECTIVE OUTLOOK")) return std::nullopt;
  return d;
}

// "hhmm AM|PM ZONE Www Mmm d[d] yyyy" at the start of the line: the issue time.
struct IssueLine {
  int hhmm = 0;
  bool pm = false;
  std::string zone;
  std::string month;
  int day = 0;
  int year = 0;
};
// Checks only the shape of the line; ReadOutlookHeading checks that the numbers make a date and a
// time. "1256 PM CDT MON MAY 20 2024" gives hhmm 1256, pm true, zone CDT, month MAY, day 20 and
// year 2024. The line must be upper-cased first, or the three-letter words do not match.
std::optional<IssueLine> IssueLineOf(std::string_view line) {
  // Call this only where digits have been counted: std::stoi throws on text without a number. The
  // callers below pass at most four digits, so the value fits an int.
  auto number = [&](std::size_t at, std::size_t count) { return std::stoi(std::string(line.substr(at, count))); };
  std::size_t at = SkipSpaces(line, 0);
  const std::size_t timeDigits = product::SkipDigits(line, at) - at;
  // Three digits are a time without a leading zero: "730" becomes 730, which later splits into
  // hour 7 and minute 30.
  if (timeDigits < 3 || timeDigits > 4) return std::nullopt;
  IssueLine issue;
  issue.hhmm = number(at, timeDigits);
  at = NeedSpaces(line, at + timeDigits);
  if (at == kNone || !(WordAt(line, at, "AM") || WordAt(line, at, "PM"))) return std::nullopt;
  issue.pm = line[at] == 'P';
  std::string_view words[3];
  at += 2;
  for (std::string_view& word : words) {
    at = NeedSpaces(line, at);
    if (at == kNone || !UppersAt(line, at, 3)) return std::nullopt;
    word = line.substr(at, 3);
    at += 3;
  }
  issue.zone = words[0];
  issue.month = words[2];  // the second word is the weekday
  at = NeedSpaces(line, at);
  if (at == kNone) return std::nullopt;
  const std::size_t dayDigits = product::SkipDigits(line, at) - at;
  if (dayDigits < 1 || dayDigits > 2) return std::nullopt;
  issue.day = number(at, dayDigits);
  at = NeedSpaces(line, at + dayDigits);
  if (at == kNone || !DigitsAt(line, at, 4)) return std::nullopt;
  issue.year = number(at, 4);
  return issue;
}

// "VALID TIME ddhhmmZ - ddhhmmZ" anywhere in the line: the start's day, hour and minute.
std::optional<std::string> ValidStartOf(std::string_view line) {
  // When the words are not followed by a time range, the search goes on to their next occurrence
  // in the line. The 10 below is the length of "VALID TIME". The end of the range is matched, so
  // that a lone time does not count, but it is not returned.
  for (std::size_t at = line.find("VALID TIME"); at != kNone; at = line.find("VALID TIME", at + 1)) {
    const std::size_t times = NeedSpaces(line, at + 10);
    std::string_view from;
    std::string_view to;
    if (times != kNone && product::TimeRangeAt(line, times, from, to) != kNone) return std::string(from);
  }
  return std::nullopt;
}

// A category line: the category's words (upper-case letters and blanks), blanks, and the
// points, which start with a digit. The words are the shortest that such a line allows.
struct CategoryLine {
  std::string_view words;
  std::string_view points;
};
// In "SLGT   35109745" the first run of blanks leads to a digit, so the words are "SLGT". In "SEE
// TEXT 35109745" the first run leads to a letter and is taken into the words, and the second one
// ends them. A line that never reaches a digit after blanks gives nullopt. Both results are views
// into the line, which must outlive them.
std::optional<CategoryLine> CategoryLineOf(std::string_view line) {
  if (line.empty() || !product::IsUpper(line[0])) return std::nullopt;
  std::size_t at = 1;
  while (at < line.size()) {
    if (product::IsSpace(line[at])) {
      // Every position inside this run of blanks ends the words with the same blanks after it.
      const std::size_t runEnd = SkipSpaces(line, at);
      // This test comes before the one for tabs because tabs may part the words from the points,
      // though they may not stand between two words.
      if (runEnd < line.size() && product::IsDigit(line[runEnd])) return CategoryLine{line.substr(0, at), line.substr(runEnd)};
      for (std::size_t i = at; i < runEnd; ++i) {
        if (line[i] != ' ') return std::nullopt;  // the words cannot take a tab
      }
      at = runEnd;
      continue;
    }
    if (!product::IsUpper(line[at])) return std::nullopt;
    ++at;
  }
  return std::nullopt;
}

}  // namespace

std::vector<std::pair<std::string, long>> SplitOutlookProducts(const std::string& text) {
  std::vector<std::pair<std::string, long>> products;  // text, lines before it in the file
  std::string current;
  long first = 0;
  long lineNo = 0;
  bool sawHeading = false;
  for (const std::string& line : SplitLines(text)) {
    if (IsHeading(line)) {
      if (sawHeading) {
        products.emplace_back(std::move(current), first);
        // A moved-from string has an unspecified value, so it must be cleared before the next
        // product is gathered in it.
        current.clear();
        first = lineNo;
      }
      sawHeading = true;
    }
    current += line + "\n";
    ++lineNo;
  }
  products.emplace_back(std::move(current), first);
  return products;
}

namespace {

}  // namespace

std::optional<int> RiskCodeOf(const std::string& category) {
  if (category == "TSTM") return 0;
  if (category == "MRGL" || category == "SEE TEXT") return 5;
  if (category == "SLGT" || category == "ENH") return 6;
  if (category == "MDT") return 7;
  if (category == "HIGH") return 8;
  return std::nullopt;
}

// One pass over the lines, in which each item is taken from the first line that matches it,
// whatever their order. Both vectors must have the same length, because raw[i] is quoted in a
// message about lines[i]. Without a day line the day number keeps its default of 1.
std::optional<OutlookHeading> ReadOutlookHeading(const std::vector<std::string>& raw, const std::vector<std::string>& lines,
                                                 const LineReporter& reporter) {
  OutlookHeading h;
  bool haveDay = false;
  bool haveIssue = false;
  int validDay = -1;
  int validHour = 0;
  int validMinute = 0;
  // The line count stands for "not found", both in the tests of the loop and for the caller.
  h.categoricalLine = lines.size();
  h.probabilisticLine = lines.size();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::optional<DayLine> dayLine = haveDay ? std::nullopt : DayLineOf(lines[i]);
    if (dayLine) {
      haveDay = true;
      if (dayLine->range) {
        reporter(static_cast<long>(i + 1), "a day 4-8 outlook has no categorical areas");
        return std::nullopt;
      }
      h.dayNumber = dayLine->day;
    }
    const std::optional<IssueLine> issue = haveIssue ? std::nullopt : IssueLineOf(lines[i]);
    if (issue) {
      const int hhmm = issue->hhmm;
      // The remainder by 12 turns hour 12 into 0 before the afternoon's 12 is added: 1256 PM is
      // hour 12, 1256 AM is hour 0 and 730 PM is hour 19.
      int hour = hhmm / 100 % 12 + (issue->pm ? 12 : 0);
      const int minute = hhmm % 100;
      const int month = MonthOf(issue->month);
      const int day = issue->day;
      const int year = issue->year;
      if (month == 0 || !ValidDate(year, month, day) || minute > 59 || hhmm / 100 > 12) {
        reporter(static_cast<long>(i + 1), "issue time \"" + raw[i] + "\" is not a date");
        return std::nullopt;
      }
      const DateTime local{year, month, day, hour, minute};
      // Two steps in one sum: taking off the zone's offset gives UTC, and adding the CST offset
      // gives CST. 12:56 CDT is 17:56 UTC and so 11:56 CST. AddMinutes also carries the date when
      // this crosses midnight.
      h.issuedCst = AddMinutes(local, -TimeZoneOffsetMinutes(issue->zone) + kCstMinusUtcMinutes);
      haveIssue = true;
    }
    const std::optional<std::string> validStart = validDay < 0 ? ValidStartOf(lines[i]) : std::nullopt;
    if (validStart) {
      validDay = std::stoi(validStart->substr(0, 2));
      validHour = std::stoi(validStart->substr(2, 2));
      validMinute = std::stoi(validStart->substr(4, 2));
    }
    if (h.categoricalLine == lines.size() && lines[i].find("CATEGORICAL OUTLOOK POINTS") != std::string::npos) {
      h.categoricalLine = i;
    }
    if (h.probabilisticLine == lines.size() && lines[i].find("PROBABILISTIC OUTLOOK POINTS") != std::string::npos) {
      h.probabilisticLine = i;
    }
    if (!h.synthetic && lines[i].find("SYNTHETIC PRODUCT") != std::string::npos) h.synthetic = true;
  }
  if (!haveIssue || validDay < 0) {
    reporter(0, "no issue date line or no VALID TIME");
    return std::nullopt;
  }
  // The valid start lies on or after the issue date (UTC), within the next days.
  const DateTime issuedUtc = AddMinutes(h.issuedCst, -kCstMinusUtcMinutes);
  // VALID TIME holds a day but no month or year, so these come from the issue time. That time must
  // be in UTC like the valid time, since near midnight the CST date can lie a day, and even a
  // month, earlier.
  DateTime valid{issuedUtc.year, issuedUtc.month, validDay, validHour, validMinute};
  // A valid day more than 15 below the issue day belongs to the next month: issued on the 31st and
  // valid from the 1st, 1 is below 16, so the month moves on, and December runs into January of
  // the next year.
  if (validDay < issuedUtc.day - 15) {
    valid.month += 1;
    if (valid.month > 12) {
      valid.month = 1;
      ++valid.year;
    }
  }
  // The date is tested after the month is settled, because a day such as 31 may exist in one month
  // and not in the next.
  if (!ValidDate(valid.year, valid.month, valid.day) || validHour > 23 || validMinute > 59) {
    reporter(0, "VALID TIME is not a time of the month of issue");
    return std::nullopt;
  }
  h.validStartUtc = valid;
  return h;
}

// Keeps the number and order of the lines, so that one index names the same line in both vectors.
std::vector<std::string> UpperCaseLines(const std::vector<std::string>& raw) {
  std::vector<std::string> lines;
  lines.reserve(raw.size());
  for (const std::string& l : raw) lines.push_back(common::UpperCase(l));
  return lines;
}

// Works in two stages: the section's lines are first gathered into groups of point words by
// category, then each group is cut into areas at its break marks. Damage costs just the area or
// category it is in; the product is given up when its heading or section is missing or no area is
// left.
std::optional<OutlookProduct> ParseOutlookProduct(const std::string& text, const std::string& file, Reporter& outer,
                                                  long linesBefore) {
  // Messages name lines of the whole file, which may hold several products.
  class Shifted {
   public:
    Shifted(Reporter& r, long by) : m_r(r), m_by(by) {}
    void Skip(const std::string& f, long line, const std::string& why) { m_r.Skip(f, line > 0 ? line + m_by : 0, why); }
   private:
    Reporter& m_r;
    long m_by;
  } reporter(outer, linesBefore);
  const std::vector<std::string> raw = SplitLines(text);
  const std::vector<std::string> lines = UpperCaseLines(raw);

  const std::optional<OutlookHeading> heading =
      ReadOutlookHeading(raw, lines, [&](long line, const std::string& why) { reporter.Skip(file, line, why); });
  if (!heading) return std::nullopt;
  OutlookProduct p;
  p.dayNumber = heading->dayNumber;
  p.issuedCst = heading->issuedCst;
  p.validStartUtc = heading->validStartUtc;
  const std::size_t categorical = heading->categoricalLine;
  if (categorical == lines.size()) {
    reporter.Skip(file, 0, "no CATEGORICAL OUTLOOK POINTS");
    return std::nullopt;
  }

  // Category lines up to "&&"; continuation lines start with blanks.
  std::string category;
  std::vector<std::pair<std::string, long>> tokens;  // token, line
  // Each word keeps its line number so that a bad point can be reported where it stands, even on a
  // continuation line. A category that occurs twice makes two groups, in the order of the text.
  std::vector<std::pair<std::string, std::vector<std::pair<std::string, long>>>> groups;
  for (std::size_t i = categorical + 1; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.rfind("&&", 0) == 0) break;
    // Blank lines are passed over first, which also makes sure that line[0] exists below.
    if (common::TrimBlanks(line).empty() || line.find("...") != std::string::npos) continue;
    const std::optional<CategoryLine> categoryLine = line[0] != ' ' ? CategoryLineOf(line) : std::nullopt;
    if (categoryLine) {
      groups.emplace_back(std::string(common::TrimBlanks(categoryLine->words)), std::vector<std::pair<std::string, long>>{});
      for (const std::string& t : PointTokens(categoryLine->points)) groups.back().second.emplace_back(t, static_cast<long>(i + 1));
    } else if (line[0] == ' ' && !groups.empty()) {
      // Continuation points join the category begun last. Before any category there is nothing to
      // join, so an indented line there ends the section instead.
      for (const std::string& t : PointTokens(line)) groups.back().second.emplace_back(t, static_cast<long>(i + 1));
    } else {
      break;  // the section ended without its "&&": the product's text follows
    }
  }
  for (const auto& group : groups) {
    const std::string& word = group.first;  // named, not bound: lambdas below capture it
    const auto& list = group.second;
    const std::optional<int> code = RiskCodeOf(word);
    if (!code) {
      reporter.Skip(file, list.empty() ? 0 : list.front().second, "category \"" + word + "\" has no risk code");
      continue;
    }
    OutlookArea area;
    area.category = word;
    area.riskCode = *code;
    bool damaged = false;
    long areaLine = list.empty() ? 0 : list.front().second;
    // Ends the area being gathered and clears its points and damage mark for the next one, while
    // category and risk code carry over within the group. It runs at each break mark and once more
    // after the loop, since the last area need not have a mark behind it.
    auto finish = [&]() {
      if (damaged) {
        // already reported
      } else if (area.points.size() < 2) {
        reporter.Skip(file, areaLine, word + " area of fewer than two points");
      } else {
        // Exact comparison of doubles works here because equal words go through the same
        // arithmetic. The repeated point is then dropped: A B C A is kept as A B C with closed
        // set, and OutlookLines writes the 9999 mark in its place.
        area.closed = area.points.front() == area.points.back();
        if (area.closed) area.points.pop_back();
        p.areas.push_back(area);
      }
      area.points.clear();
      damaged = false;
    };
    for (const auto& [token, line] : list) {
      if (token == kBreak) {
        finish();
        areaLine = line;
        continue;
      }
      double lat = 0, lon = 0;
      const PointReading reading = ReadProductPoint(token, lat, lon);
      if (reading == PointReading::NotEightDigits) {
        // Just the first bad point of an area is reported. The rest of its words are still read,
        // so that the next break mark is found and the following area starts undamaged.
        if (!damaged) reporter.Skip(file, line, word + " area: point \"" + token + "\" is not eight digits; area left out");
        damaged = true;
        continue;
      }
      if (reading == PointReading::NoLatitude) {
        if (!damaged) reporter.Skip(file, line, word + " area: point \"" + token + "\" has no latitude; area left out");
        damaged = true;
        continue;
      }
      area.points.emplace_back(lat, lon);
    }
    finish();
  }
  if (p.areas.empty()) {
    reporter.Skip(file, 0, "no usable categorical area");
    return std::nullopt;
  }
  return p;
}

// The header layout is a contract with MergeOutlookYearFile, which reads the key back from these
// columns. Risk codes have one digit, so right-aligning them in two columns leaves a blank in
// column 1, and that blank is how a header is told from a point line.
std::vector<std::string> OutlookLines(const OutlookProduct& p) {
  const DateTime start = AddMinutes(p.validStartUtc, kCstMinusUtcMinutes);
  std::vector<std::string> out;
  for (const OutlookArea& a : p.areas) {
    std::string header(30, ' ');
    // Columns count from 1, as in the file's description. Text must have exactly the width of its
    // field and end by column 30, so that it overwrites blanks and shifts nothing.
    auto put = [&](std::size_t column, const std::string& s) { header.replace(column - 1, s.size(), s); };
    put(1, RightAligned(a.riskCode, 2));
    put(5, RightAligned(p.dayNumber, 2));
    put(8, TwoDigitYear(start.year));
    put(11, Padded(start.month, 2));
    put(14, Padded(start.day, 2));
    put(17, Padded(p.issuedCst.hour * 100 + p.issuedCst.minute, 4));
    put(22, Padded(start.hour * 100 + start.minute, 4));
    put(27, Fitted(a.category, 4));
    // The header is 30 characters long, so with this blank in column 31 the note starts in column
    // 32.
    if (!p.note.empty()) header += " " + p.note;
    out.push_back(header);
    std::vector<std::string> fields;
    // Five characters, a blank and five more make the 11 of a point. Hundredths of a degree become
    // minutes: 35.10 is 3506 and 97.45 is 9727. Latitude is left-aligned, so a point line does not
    // begin with the blank that marks a header.
    for (const auto& [lat, lon] : a.points) fields.push_back(Fitted(std::to_string(DegreesToDdmm(lat)), 5) + " " + Padded(DegreesToDdmm(lon), 5));
    // The mark takes up a field like any point, so a closed area of six points fills one line and
    // puts the mark alone on a second.
    if (a.closed) fields.push_back("9999  00000");
    for (std::size_t i = 0; i < fields.size(); i += kPointsPerLine) {
      std::string line;
      for (std::size_t j = i; j < fields.size() && j < i + kPointsPerLine; ++j) line += fields[j];
      out.push_back(line);
    }
  }
  return out;
}

// Reads the file into a map by key, lays the new outlooks over it and writes everything back. If
// the file does not exist the map starts empty and the new outlooks alone make the file.
void MergeOutlookYearFile(const std::string& path, std::map<OutlookKey, std::vector<std::string>> outlooks) {
  std::map<OutlookKey, std::vector<std::string>> all;
  std::string bytes;
  if (ReadFileIfPresent(path, bytes, kLargestOutlookFile)) {
    OutlookKey key{};
    bool have = false;
    for (const std::string& line : SplitLines(bytes)) {
      if (line.empty()) continue;
      if (line[0] == ' ') {
        auto num = [&](std::size_t c, std::size_t w) {
          return common::RoundToWhole(common::ParseNumber(common::Columns(line, c, w)));
        };
        // An outlook has one header per area, all with the same key, so its areas collect under
        // one entry in file order. The tuple's order of month, day, time and day number is also
        // the order in which outlooks are written.
        key = {num(11, 2), num(14, 2), num(22, 4), num(5, 2)};
        have = true;
      }
      // Lines ahead of the first header belong to no key and are not carried over.
      if (have) all[key].push_back(line);
    }
  }
  // This has to follow the reading of the file so that the new outlook wins. It replaces the whole
  // entry, so no area of the old outlook remains beside the new ones.
  for (auto& [key, lines] : outlooks) all[key] = std::move(lines);
  std::string text;
  for (const auto& [key, lines] : all) {
    for (const std::string& line : lines) text += line + "\r\n";
  }
  WriteDataFile(path, text);
}

// Groups the products by year first, so that each yearly file is read and written once however
// many products fall in it.
void MergeOutlooks(const std::string& dataDir, const std::vector<OutlookProduct>& products) {
  // year -> outlook key -> its lines
  std::map<int, std::map<OutlookKey, std::vector<std::string>>> fresh;
  for (const OutlookProduct& p : products) {
    const DateTime start = AddMinutes(p.validStartUtc, kCstMinusUtcMinutes);
    // Year and key come from the valid start in CST, the same time OutlookLines puts in the
    // header. A start at 0300 UTC on 1 January is 2100 CST on 31 December and goes into the file
    // of the year before. Of two products with the same key, the later one in the list stays.
    fresh[start.year][{start.month, start.day, start.hour * 100 + start.minute, p.dayNumber}] = OutlookLines(p);
  }
  for (auto& [year, outlooks] : fresh) MergeOutlookYearFile(JoinPath(dataDir, YearFileName("ACS", year)), std::move(outlooks));
}

// Gathers the products of all inputs before MergeOutlooks touches a yearly file. Each product
// counts either as an outlook or as skipped, so these two add up to the number of products. An
// outlook counts even if a later one with the same key replaces it.
OutlookImportSummary ImportOutlooks(const std::string& dataDir, const std::vector<std::string>& inputs, bool allDays,
                                    Reporter& reporter) {
  OutlookImportSummary summary;
  std::vector<OutlookProduct> products;
  for (const std::string& input : inputs) {
    const std::string file = BaseName(input);
    for (const auto& [text, linesBefore] : SplitOutlookProducts(ReadWholeFile(input, kLargestProductFile))) {
      ++summary.products;
      std::optional<OutlookProduct> p = ParseOutlookProduct(text, file, reporter, linesBefore);
      if (!p) {
        ++summary.skipped;
        continue;
      }
      if (p->dayNumber != 1 && !allDays) {
        reporter.Skip(file, 0, "a day " + std::to_string(p->dayNumber) + " outlook (import day 2 and 3 outlooks with --all-days)");
        ++summary.skipped;
        continue;
      }
      const DateTime start = AddMinutes(p->validStartUtc, kCstMinusUtcMinutes);
      // The header holds a two-digit year, and a span of 100 years keeps that unambiguous: 50 to
      // 99 are 1950 to 1999, and 00 to 49 are 2000 to 2049. The year tested is that of the valid
      // start in CST, which also picks the file.
      if (start.year < 1950 || start.year > 2049) {
        reporter.Skip(file, 0, "year outside 1950-2049");
        ++summary.skipped;
        continue;
      }
      ++summary.outlooks;
      summary.areas += static_cast<long>(p->areas.size());
      products.push_back(std::move(*p));
    }
  }
  MergeOutlooks(dataDir, products);
  return summary;
}

}  // namespace sm::importer
