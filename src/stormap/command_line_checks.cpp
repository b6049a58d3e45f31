// SPDX-License-Identifier: MIT
// What a command line may not say as its writer meant: the messages that tell how it was read.
#include "stormap/command_line_checks.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cctype>
#include <optional>

#include "common/calendar.hpp"
#include "common/numbers.hpp"
#include "common/run_settings.hpp"
#include "common/years.hpp"

namespace sm::stormap {

namespace {

using common::Columns;
using common::ParseNumber;

// Columns of the positional groups (1-based, inclusive) and the blanks between them.
constexpr std::size_t kStationFirst = 25, kStationLast = 27;
constexpr std::size_t kScaleFirst = 29, kScaleLast = 31;
constexpr std::array<std::size_t, 4> kGroupBlanks = {7, 12, 19, 24};
constexpr std::size_t kStationBlank = 28;
constexpr std::size_t kGroupsEnd = 23;  // the last column of the end time
// Words that start in the scale's last column or later are keywords (a one-character scale
// is followed by the keywords from column 31 on).
constexpr std::size_t kFirstKeywordColumn = kScaleLast;
constexpr std::size_t kLongestName = 8;
constexpr int kLastHour = 23, kLastMinute = 59;
constexpr float kLargestCounty = 999;
constexpr char kIcaoPrefix = 'K';  // ICAO identifiers of the contiguous United States
// The years a two-digit year stands for.
constexpr int kFirstWindowYear = 1950, kLastWindowYear = 2049;

constexpr std::array<const char*, 12> kMonthNames = {"January", "February", "March",     "April",   "May",      "June",
                                                     "July",    "August",   "September", "October", "November", "December"};

struct Word {
  std::string_view text;
  std::size_t first;  // 1-based columns, inclusive
  std::size_t last;
};

std::vector<Word> Words(std::string_view line) {
  std::vector<Word> words;
  std::size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ') {
      ++i;
      continue;
    }
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ') ++i;
    words.push_back({line.substr(start, i - start), start + 1, i});
  }
  return words;
}

// The word that covers a column, if any.
const Word* WordAt(const std::vector<Word>& words, std::size_t column) {
  for (const Word& w : words) {
    if (w.first <= column && column <= w.last) return &w;
  }
  return nullptr;
}

// The word typed where the station belongs (the first that reaches into columns 25-27), when
// it is not exactly there: it starts elsewhere or runs past column 27 (KOKC, " OKC").
const Word* MisplacedStation(const std::vector<Word>& words) {
  for (const Word& w : words) {
    if (w.last < kStationFirst || w.first > kStationLast) continue;
    return w.first != kStationFirst || w.last > kStationLast ? &w : nullptr;
  }
  return nullptr;
}

bool AllDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}
bool HasDigit(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}
bool Blank(char c) { return c == ' ' || c == '\t'; }

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// Edit distance of two short texts (insertions, deletions and substitutions).
std::size_t Distance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// The keyword a word that sets nothing was most likely meant to be, or empty.
std::string Suggestion(std::string_view word, std::span<const KeywordRead> reads) {
  std::string best;
  std::size_t bestDistance = 0;
  for (const KeywordRead& read : reads) {
    const std::string keyword(common::TrimBlanks(read.keyword));
    // A keyword with a value is compared with the word up to its own '=', or with its
    // leading letters and an '=' (TL3 for TL=).
    std::string compared(word);
    if (keyword.back() == '=') {
      const std::size_t equals = word.find('=');
      if (equals != std::string_view::npos) {
        compared = std::string(word.substr(0, equals + 1));
      } else {
        std::size_t letters = 0;
        while (letters < word.size() && word[letters] >= 'A' && word[letters] <= 'Z') ++letters;
        compared = std::string(word.substr(0, letters)) + "=";
      }
    }
    const std::size_t allowed = keyword.size() <= 4 ? 1 : 2;
    const std::size_t d = Distance(compared, keyword);
    if (d <= allowed && (best.empty() || d < bestDistance)) {
      best = keyword;
      bestDistance = d;
    }
  }
  return best;
}

/// One date/time group as typed: its six date characters and its four time characters.
struct Group {
  const char* name;  // "begin" or "end"
  std::string_view date;
  std::string_view time;
  std::string_view monthText, dayText, yearText;
};

// The messages about one group; true when it is a real date and time.
bool CheckGroup(const Group& g, std::vector<std::string>& out) {
  bool valid = true;
  const std::string date = std::string(g.name) + " date " + std::string(g.date);
  const bool yearOk = AllDigits(g.yearText) && g.yearText.size() == 2;
  if (!yearOk) {
    out.push_back("the " + date + " has the year " + Quoted(g.yearText) + "; years are two digits");
    valid = false;
  }
  const float month = ParseNumber(g.monthText);
  if (!AllDigits(g.monthText) || month < 1 || month > 12) {
    out.push_back("the " + date + " has the month " + Quoted(g.monthText) + "; months are 01 to 12");
    valid = false;
  } else if (yearOk) {
    const int fullYear = common::FullYear(ParseNumber(g.yearText));
    const int m = static_cast<int>(month);
    const int days = common::DaysInMonth(fullYear, m);
    const float day = ParseNumber(g.dayText);
    if (!AllDigits(g.dayText) || day < 1 || day > static_cast<float>(days)) {
      out.push_back("the " + date + " has the day " + Quoted(g.dayText) + "; " + kMonthNames[m - 1] + " " +
                    std::to_string(fullYear) + " has " + std::to_string(days) + " days");
      valid = false;
    }
  }
  const float time = ParseNumber(g.time);
  if (!AllDigits(g.time) || g.time.size() != 4 || time / 100 >= kLastHour + 1) {
    out.push_back("the " + std::string(g.name) + " time " + Quoted(g.time) + " is no time of day (0000 to 2359)");
    valid = false;
  } else if (std::fmod(time, 100.0f) > kLastMinute) {
    out.push_back("the " + std::string(g.name) + " time " + std::string(g.time) +
                  " is no time of day (the minutes run from 00 to 59)");
    valid = false;
  }
  return valid;
}

// The messages about the station and scale fields when the word there does not fit them.
void CheckStationAndScale(std::string_view line, const std::vector<Word>& words, const common::RunSettings& s,
                          const StationKnown& known, std::vector<std::string>& out) {
  const bool stationUsed = !s.centreLatitude && !s.centreLongitude && !s.loadImage;
  const Word* station = MisplacedStation(words);
  if (stationUsed && station != nullptr) {
    std::string text = "the station is read from columns 25-27 as " + Quoted(Columns(line, kStationFirst, 3)) +
                       ", but the word there is " + Quoted(station->text);
    const std::string_view typed = station->text;
    if (typed.size() == 4 && typed[0] == kIcaoPrefix && known && known(typed.substr(1))) {
      text += "; " + std::string(typed) + " is the ICAO identifier of " + std::string(typed.substr(1)) + ": write " +
              std::string(typed.substr(1));
    }
    out.push_back(text);
  }
  const Word* scale = WordAt(words, kScaleFirst);
  if (scale != nullptr && scale->first == kScaleFirst && scale->last > kScaleLast && HasDigit(scale->text)) {
    out.push_back("the scale is read from columns 29-31 as " + Quoted(Columns(line, kScaleFirst, 3)) +
                  ", but the word there is " + Quoted(scale->text));
  } else if (line.size() < kScaleFirst) {
    if (line.size() >= kStationFirst) out.push_back("the line ends before the scale (columns 29-31); it is read as 0");
  } else if (!HasDigit(Columns(line, kScaleFirst, 3))) {
    out.push_back("the scale (columns 29-31) " + Quoted(Columns(line, kScaleFirst, 3)) + " holds no number; it is read as 0");
  }
}

// The first blank between the groups that holds another character; returns its column, 0
// when there is none.
std::size_t CheckGroupBlanks(std::string_view line, const std::vector<Word>& words, const common::RunSettings& s,
                             std::vector<std::string>& out) {
  auto tell = [&](std::size_t column) {
    out.push_back("the line is read by columns (mmddyy hhmm mmddyy hhmm stn scl, one blank between the groups), but "
                  "column " + std::to_string(column) + " holds " + Quoted(line.substr(column - 1, 1)) +
                  " where a blank belongs");
    return column;
  };
  for (const std::size_t column : kGroupBlanks) {
    if (column <= line.size() && line[column - 1] != ' ') return tell(column);
  }
  // Column 28 is told about with the station when the station is used and its word runs
  // into it (KOKC, " OKC").
  const bool stationUsed = !s.centreLatitude && !s.centreLongitude && !s.loadImage;
  const Word* station = MisplacedStation(words);
  const bool stationRunsOver = station != nullptr && station->last >= kStationBlank;
  if (!(stationUsed && stationRunsOver) && kStationBlank <= line.size() && line[kStationBlank - 1] != ' ') return tell(kStationBlank);
  return 0;
}

// The period holds nothing: an end before the begin, or an IGN= window whose begin is after its end.
void CheckPeriod(const Group& begin, const Group& end, const common::RunSettings& s, std::vector<std::string>& out) {
  const bool anyIgnore = s.ignoreYear || s.ignoreMonth || s.ignoreDay || s.ignoreTime;
  const auto key = [](const Group& g) {
    return std::array<float, 4>{static_cast<float>(common::FullYear(ParseNumber(g.yearText))), ParseNumber(g.monthText),
                                ParseNumber(g.dayText), ParseNumber(g.time)};
  };
  if (!anyIgnore && key(end) < key(begin)) {
    out.push_back("the end " + std::string(end.date) + " " + std::string(end.time) + " comes before the begin " +
                  std::string(begin.date) + " " + std::string(begin.time) +
                  ", so nothing of the period is selected");
    return;
  }
  struct Window {
    bool ignored;
    const char* keyword;
    const char* what;
    std::string_view first, last;
  };
  const Window windows[] = {{s.ignoreMonth, "IGN=MO", "month", begin.monthText, end.monthText},
                            {s.ignoreDay, "IGN=DY", "day", begin.dayText, end.dayText},
                            {s.ignoreTime, "IGN=TM", "time", begin.time, end.time}};
  for (const Window& w : windows) {
    if (w.ignored && ParseNumber(w.first) > ParseNumber(w.last)) {
      out.push_back(std::string("with ") + w.keyword + " the begin " + w.what + " " + std::string(w.first) +
                    " is after the end " + w.what + " " + std::string(w.last) + ", so no report passes the " + w.what +
                    " window");
    }
  }
}

// Values longer than their keyword reads, values without a number, and values read as
// they stand but meaning nothing (a five-digit COUNTY=, RES= of neither HI nor VHI).
void CheckValues(std::string_view line, std::span<const KeywordRead> reads, const common::RunSettings& s,
                 std::vector<std::string>& out) {
  std::vector<std::string_view> told;
  for (const KeywordRead& read : reads) {
    if (read.position == 0 || std::find(told.begin(), told.end(), read.keyword) != told.end()) continue;
    const std::size_t valueStart = read.position + read.keyword.size();
    const std::string_view keyword = read.keyword;
    if (read.number) {
      const std::string_view value = Columns(line, valueStart, read.valueWidth);
      const std::size_t after = valueStart + read.valueWidth;  // first column past the value
      if (after <= line.size() && (std::isdigit(static_cast<unsigned char>(line[after - 1])) != 0 || line[after - 1] == '.')) {
        std::size_t wordEnd = after;
        while (wordEnd <= line.size() && !Blank(line[wordEnd - 1])) ++wordEnd;
        const std::string typed(line.substr(read.position - 1, wordEnd - read.position));
        const std::string width = std::to_string(read.valueWidth);
        out.push_back(typed + " is read as " + std::string(keyword) + std::string(value) + ": " + std::string(keyword) +
                      " takes " + width + (read.valueWidth == 1 ? " character" : " characters"));
        told.push_back(keyword);
      } else if (!HasDigit(value)) {
        out.push_back(std::string(keyword) + " is followed by no number; it is read as 0");
        told.push_back(keyword);
      }
    } else if (read.valueWidth == kLongestName && keyword.back() == '=') {
      const std::size_t after = valueStart + read.valueWidth;
      if (after <= line.size() && !Blank(line[after - 1])) {
        std::size_t wordEnd = after;
        while (wordEnd <= line.size() && !Blank(line[wordEnd - 1])) ++wordEnd;
        out.push_back(std::string(line.substr(read.position - 1, wordEnd - read.position)) + " is read as " +
                      std::string(keyword) + std::string(Columns(line, valueStart, read.valueWidth)) +
                      ": names have at most 8 characters");
        told.push_back(keyword);
      }
    } else if (keyword == "RES=" && read.valueWidth == 0) {
      std::size_t wordEnd = valueStart;
      while (wordEnd <= line.size() && !Blank(line[wordEnd - 1])) ++wordEnd;
      out.push_back(std::string(line.substr(read.position - 1, wordEnd - read.position)) +
                    " draws the standard outlines: RES= takes HI or VHI");
      told.push_back(keyword);
    }
  }
  if (s.countyFilter && *s.countyFilter > kLargestCounty) {
    const long number = std::lround(*s.countyFilter);
    std::string text = "COUNTY=" + std::to_string(number) +
                       " matches no report: county numbers have three digits and count within their state";
    if (number < 100000) {
      text += "; for county " + std::to_string(number % 1000) + " of state " + std::to_string(number / 1000) +
              " write STATE=" + std::to_string(number / 1000) + " COUNTY=" + std::to_string(number % 1000);
    }
    out.push_back(text);
  }
}

// How many characters of a number's field the number takes: blanks are passed over, and
// the number ends at the first character that cannot continue it (so "2 T" takes one).
std::size_t NumberExtent(std::string_view value) {
  std::size_t extent = 0;
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (c == ' ' || c == '\t' || c == '\n') continue;
    if (!std::isdigit(static_cast<unsigned char>(c)) && c != '.' && c != '+' && c != '-' && c != 'E' && c != 'D') break;
    extent = i + 1;
  }
  return extent;
}

// Every keyword word that no keyword read: misspelt or unknown keywords, repeated ones, WT
// or WS as the last word.
void CheckWords(std::string_view line, const std::vector<Word>& words, std::span<const KeywordRead> reads,
                std::vector<std::string>& out) {
  for (std::size_t i = 0; i < words.size(); ++i) {
    const Word& w = words[i];
    if (w.first < kFirstKeywordColumn) continue;
    bool read = false;
    std::string repeated;
    for (const KeywordRead& r : reads) {
      if (r.position == 0) continue;
      // What the keyword read, itself and its value (" WT " includes the blanks around WT).
      const std::size_t valueStart = r.position + r.keyword.size();
      const std::size_t width = r.number ? NumberExtent(Columns(line, valueStart, r.valueWidth)) : r.valueWidth;
      const std::size_t first = r.position, last = valueStart + width - 1;
      if (first <= w.last && last >= w.first) read = true;
      const std::string_view trimmed = common::TrimBlanks(r.keyword);
      if (trimmed.size() > repeated.size() && w.text.find(trimmed) != std::string_view::npos) repeated = trimmed;
    }
    if (read) continue;
    const std::string word(w.text);
    if ((word == "WT" || word == "WS") && i + 1 == words.size()) {
      out.push_back(Quoted(word) + " as the last word sets nothing: WT and WS are read only with another word after them");
    } else if (!repeated.empty()) {
      out.push_back(Quoted(word) + " sets nothing: only the first " + repeated + " of the line is read");
    } else {
      std::string text = Quoted(word) + " sets nothing: it holds no keyword";
      if (const std::string meant = Suggestion(w.text, reads); !meant.empty()) text += " (" + meant + "?)";
      out.push_back(text);
    }
  }
}

}  // namespace

std::vector<std::string> CheckCommandLine(const common::RunSettings& s, std::span<const KeywordRead> reads,
                                          const StationKnown& known) {
  std::vector<std::string> out;
  const std::string_view line = s.commandLine;
  const std::vector<Word> words = Words(line);
  // A date or time group out of its columns makes every group after it read wrongly: the
  // message about the columns says so once, instead of one message for each field.
  const std::size_t misplaced = CheckGroupBlanks(line, words, s, out);
  const bool groupsInColumns = misplaced == 0 || misplaced >= kGroupBlanks.back();
  if (line.size() < kGroupsEnd) {
    out.push_back("the line ends in column " + std::to_string(line.size()) +
                  ", before the end of the two date/time groups (columns 1-23)");
  } else if (groupsInColumns) {
    const Group begin{"begin", Columns(line, 1, 6), Columns(line, 8, 4), s.beginMonthText, s.beginDayText, s.beginYearText};
    const Group end{"end", Columns(line, 13, 6), Columns(line, 20, 4), s.endMonthText, s.endDayText, s.endYearText};
    const bool beginValid = CheckGroup(begin, out);
    const bool endValid = CheckGroup(end, out);
    if (beginValid && endValid) CheckPeriod(begin, end, s, out);
  }
  CheckStationAndScale(line, words, s, known, out);
  CheckValues(line, reads, s, out);
  CheckWords(line, words, reads, out);
  return out;
}

bool UtcGroupsToCst(std::string& text, std::string& error) {
  std::string line(common::TrimBlanks(text));
  std::string converted = line;
  for (const std::size_t start : {std::size_t{1}, std::size_t{13}}) {
    const std::string_view date = Columns(line, start, 6);
    const std::string_view time = Columns(line, start + 7, 4);
    const bool separated = line.size() >= start + 6 && line[start + 5] == ' ';
    const char* name = start == 1 ? "begin" : "end";
    if (!AllDigits(date) || date.size() != 6 || !AllDigits(time) || time.size() != 4 || !separated) {
      error = std::string("the ") + name + " group " + Quoted(Columns(line, start, 11)) + " is not mmddyy hhmm";
      return false;
    }
    const int month = static_cast<int>(ParseNumber(date.substr(0, 2)));
    const int day = static_cast<int>(ParseNumber(date.substr(2, 2)));
    const int year = common::FullYear(ParseNumber(date.substr(4, 2)));
    const int hhmm = static_cast<int>(ParseNumber(time));
    if (!common::ValidDate(year, month, day) || hhmm / 100 > kLastHour || hhmm % 100 > kLastMinute) {
      error = std::string("the ") + name + " group " + std::string(date) + " " + std::string(time) + " is no date and time";
      return false;
    }
    long minutes =
        common::DaysFromCivil(year, month, day) * 1440 + (hhmm / 100) * 60 + hhmm % 100 + common::kCstMinusUtcMinutes;
    const long days = minutes >= 0 ? minutes / 1440 : -((-minutes + 1439) / 1440);
    minutes -= days * 1440;
    int y = 0, m = 0, d = 0;
    common::CivilFromDays(days, y, m, d);
    if (y < kFirstWindowYear || y > kLastWindowYear) {
      error = std::string("the ") + name + " group " + std::string(date) + " " + std::string(time) +
              " falls before 1950 in CST, out of the years two digits can name";
      return false;
    }
    auto two = [](long v) { return std::string(1, static_cast<char>('0' + v / 10)) + static_cast<char>('0' + v % 10); };
    const std::string group = two(m) + two(d) + two(((y % 100) + 100) % 100) + " " + two(minutes / 60) + two(minutes % 60);
    converted.replace(start - 1, group.size(), group);
  }
  text = converted;
  return true;
}

}  // namespace sm::stormap
