// SPDX-License-Identifier: MIT
// Watch approximation products (SAW) into the records of the yearly watch files.
#include "import/watch_import.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <tuple>

#include "common/numbers.hpp"
#include "common/years.hpp"
#include "import/offset16.hpp"
#include "import/product_text.hpp"
#include "import/report_records.hpp"
#include "platform/places.hpp"
#include "watches/watch_polygons.hpp"

namespace sm::importer {

namespace {

// The limit is inclusive and counts from the record time of the watch. It keeps an ending from
// reaching an older watch of the same number in the two years that ImportWatches searches.
constexpr long kMaxCancelLagMinutes = 3 * 24 * 60;  // a cancellation follows its watch within days
// Applied to the absolute difference, so the public product may be issued up to 90 minutes before
// or after the record time.
constexpr long kMaxSelLagMinutes = 90;               // a public watch product goes out with its SAW
// A year of watches is a few thousand records of 70 bytes; a product a few kilobytes.
constexpr std::size_t kLargestWatchFile = std::size_t{16} << 20;
// One limit serves both kinds of product, because ImportWatches reads the text before it knows
// which kind it has.
constexpr std::size_t kLargestProduct = std::size_t{1} << 20;
// The half-width has three columns.
constexpr int kLargestHalfWidth = 999;

// Overwrites characters from a column counted from 1, the way ParseWatchRecord reads them: four
// characters at column 62 fill indexes 61 to 64. The line is not grown, so it must already reach
// the last column written.
void Put(std::string& line, std::size_t column, std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) line[column - 1 + i] = text[i];
}

// A plain number without leading zeros: 18:05 gives 1805 and 00:07 gives 7. RecordMoment splits it
// again by 100.
int Hhmm(const DateTime& t) { return t.hour * 100 + t.minute; }

// A ddhhmm group in the month of the issue: a day well before the issue day lies in the
// next month, one well after it in the month before.
std::optional<DateTime> DayTime(const std::string& ddhhmm, int year, int month, int issueDay) {
  // An empty group ends here as well. ParseSawProduct relies on that when no line gave an issue
  // time. The other conversions below need digits in all six places.
  if (ddhhmm.size() != 6) return std::nullopt;
  const int day = std::stoi(ddhhmm.substr(0, 2));
  DateTime t{year, month, day, std::stoi(ddhhmm.substr(2, 2)), std::stoi(ddhhmm.substr(4, 2))};
  if (t.hour > 23 || t.minute > 59 || day < 1 || day > 31) return std::nullopt;
  // With issue day 31 and day 1, 1 is below 16, so the time moves to the next month, and from
  // December into January of the next year. With issue day 1 and day 31, 31 is above 16, so it
  // moves back a month. An issue day of 0 turns both shifts off, which is how an issue time itself
  // is read.
  if (issueDay > 0 && day < issueDay - 15) {
    ++t.month;
    if (t.month > 12) {
      t.month = 1;
      ++t.year;
    }
  } else if (issueDay > 0 && day > issueDay + 15) {
    --t.month;
    if (t.month < 1) {
      t.month = 12;
      --t.year;
    }
  }
  // Checked after the shift, because a day may exist in the given month and not in its neighbour:
  // day 31 in a product issued on 1 March would become 31 February and is refused.
  if (!ValidDate(t.year, t.month, t.day)) return std::nullopt;
  return t;
}

// "36990273": latitude 36.99, longitude 102.73 (a longitude below 50 means 100 more).
bool CornerOf(const std::string& token, double& lat, double& lonWest) {
  // The digit test comes first so that std::stoi cannot meet anything but digits.
  if (token.size() != 8 || token.find_first_not_of("0123456789") != std::string::npos) return false;
  lat = std::stoi(token.substr(0, 4)) / 100.0;
  lonWest = std::stoi(token.substr(4, 4)) / 100.0;
  // The token keeps two digits of whole degrees: 0273 reads as 2.73 and becomes 102.73, while 9850
  // stays 98.50.
  if (lonWest < 50) lonWest += 100;
  // A latitude of zero is refused. Both outputs are written by then, so a caller may use them only
  // when the result is true.
  return lat > 0;
}

using WatchKey = std::tuple<int, int, int, int, int>;  // year, month, day, record time, number

// The parts run from year to number, so a map with this key holds watches in order of issue.
// Reading the same watch again gives the same key and replaces its record instead of adding one.
// The type is not part of the key.
WatchKey KeyOf(const WatchFields& f) { return {f.year, f.month, f.day, f.recordTime, f.number}; }

DateTime RecordMoment(const WatchFields& f) { return {f.year, f.month, f.day, f.recordTime / 100, f.recordTime % 100}; }

std::string WatchFileOf(const std::string& dataDir, int year) { return JoinPath(dataDir, YearFileName("WW", year)); }

std::string PolygonFileOf(const std::string& dataDir, int year) {
  return JoinPath(dataDir, watches::WatchPolygonFileName(year));
}

// Brings one year's records and polygons into the shared map, at most once per run. WriteYear
// rewrites a year entirely from that map, so a year must be loaded before it is written, or the
// records already in its file would be lost.
void LoadYear(const std::string& dataDir, int year, std::map<WatchKey, WatchFields>& all, std::set<int>& loaded) {
  // The year is marked before its file is opened, so a year without a file is not tried again and
  // simply starts empty.
  if (!loaded.insert(year).second) return;
  std::string bytes;
  if (!ReadFileIfPresent(WatchFileOf(dataDir, year), bytes, kLargestWatchFile)) return;
  for (const std::string& line : SplitLines(bytes)) {
    if (common::TrimBlanks(line).empty()) continue;
    WatchFields f = ParseWatchRecord(line);
    f.year = year;  // the file's year: the record holds only its last two digits
    // emplace leaves an entry with the same key alone, so of two lines with one key the first
    // stays.
    all.emplace(KeyOf(f), f);
  }
  // The polygons and forecasters kept beside the records, each with the record it ties to.
  std::string polygons;
  if (!ReadFileIfPresent(PolygonFileOf(dataDir, year), polygons, kLargestWatchFile)) return;
  for (const watches::WatchPolygon& p : watches::ParseWatchPolygons(polygons)) {
    // issueHhmm is compared with recordTime because WriteYear stores the one from the other. A
    // polygon whose record is gone finds nothing and is dropped at the next write.
    const auto it = all.find({p.year, p.month, p.day, p.issueHhmm, p.number});
    // The key lacks the type, so it is compared here. A polygon of another type does not attach to
    // the record.
    if (it == all.end() || it->second.type != p.type) continue;
    it->second.corners = p.corners;
    it->second.forecaster = p.forecaster;
  }
}

// Rebuilds both files of one year from the map, in key order. The map may hold several years, and
// records of the others are passed over.
void WriteYear(const std::string& dataDir, int year, const std::map<WatchKey, WatchFields>& all) {
  std::string text;
  std::string polygons = std::string(watches::kWatchPolygonHeader) + "\n";
  bool anyPolygon = false;
  for (const auto& [key, f] : all) {
    if (std::get<0>(key) != year) continue;
    text += FormatWatchRecord(f) + "\r\n";
    // A line is written when there is a polygon of three or more corners or a forecaster. A watch
    // with just a forecaster still gets one, since the fixed-column record has no place for the
    // name.
    if (f.corners.size() < 3 && f.forecaster.empty()) continue;
    watches::WatchPolygon p;
    p.type = f.type;
    p.number = f.number;
    p.year = f.year;
    p.month = f.month;
    p.day = f.day;
    p.issueHhmm = f.recordTime;
    p.corners = f.corners;
    p.forecaster = f.forecaster;
    polygons += watches::WatchPolygonLine(p) + "\n";
    anyPolygon = true;
  }
  // The records and the polygons of their watches are one set: never found apart.
  const std::string path = WatchFileOf(dataDir, year), polygonPath = PolygonFileOf(dataDir, year);
  const std::filesystem::path at = platform::WritingPath(path);
  YearFileReplacements replacement(DataGeneration(at.has_parent_path() ? at.parent_path().string() : std::string()));
  std::vector<YearFile> files;
  files.push_back({path, path, std::move(text), false});
  std::string there;
  // The old content is not used, just whether the file exists. If it does, it is rewritten even
  // when no watch has a polygon or forecaster left, down to the header line, so that no stale rows
  // remain.
  const bool had = ReadFileIfPresent(polygonPath, there, kLargestWatchFile);
  if (anyPolygon || had) files.push_back({polygonPath, polygonPath, std::move(polygons), false});
  replacement.Replace(std::move(files), platform::NameLookup::IgnoreCase);
  replacement.Finish();
}

using product::DigitsAt;
using product::NeedSpaces;
using product::SkipDigits;
using product::SkipSpaces;
using product::WordAt;
using product::WordEndsAt;
// Besides a failed find, this is what NeedSpaces is tested against in the parsers below when the
// required blanks are missing.
constexpr std::size_t kNone = std::string_view::npos;

// "WWUS" two digits, "KWNS" and six digits at the start of the line: the issue time ddhhmm.
std::optional<std::string> WmoIssue(std::string_view line) {
  // Example: "WWUS30 KWNS 272100" gives "272100". The offsets step over the four letters and two
  // digits of the first group, then over the four letters of the second.
  std::size_t at = SkipSpaces(line, 0);
  if (!WordAt(line, at, "WWUS") || !DigitsAt(line, at + 4, 2)) return std::nullopt;
  at = NeedSpaces(line, at + 6);
  if (at == kNone || !WordAt(line, at, "KWNS")) return std::nullopt;
  at = NeedSpaces(line, at + 4);
  if (at == kNone || !DigitsAt(line, at, 6)) return std::nullopt;
  return std::string(line.substr(at, 6));
}

// "SPC AWW" and six digits anywhere in the line.
std::optional<std::string> AwwIssue(std::string_view line) {
  // A "SPC AWW" without six digits behind it does not end the search; the next one in the line is
  // tried.
  for (std::size_t at = line.find("SPC AWW"); at != kNone; at = line.find("SPC AWW", at + 1)) {
    const std::size_t digits = NeedSpaces(line, at + 7);
    if (digits != kNone && DigitsAt(line, digits, 6)) return std::string(line.substr(digits, 6));
  }
  return std::nullopt;
}

// "WW number TORNADO|SEVERE TSTM ..." at the start of the line.
struct WatchLineParts {
  std::string_view number;  // all its digits
  int type = 0;             // 1 tornado, 2 severe thunderstorm
  std::string_view rest;    // what follows the type word
};
// The number and the rest are views into the caller's line, so that string must outlive the
// result. ParseSawProduct keeps its own upper-case copy for this.
std::optional<WatchLineParts> WatchLineOf(std::string_view line) {
  std::size_t at = SkipSpaces(line, 0);
  if (!WordAt(line, at, "WW")) return std::nullopt;
  at = NeedSpaces(line, at + 2);
  if (at == kNone) return std::nullopt;
  const std::size_t digitsEnd = SkipDigits(line, at);
  if (digitsEnd == at) return std::nullopt;
  WatchLineParts parts;
  parts.number = line.substr(at, digitsEnd - at);
  at = NeedSpaces(line, digitsEnd);
  if (at == kNone) return std::nullopt;
  // These type values go into the record unchanged. The check of the word's end keeps a longer
  // word that merely starts with one of the two from counting.
  for (const auto& [word, type] : {std::pair<std::string_view, int>{"TORNADO", 1}, {"SEVERE TSTM", 2}}) {
    if (WordAt(line, at, word) && WordEndsAt(line, at + word.size())) {
      parts.type = type;
      parts.rest = line.substr(at + word.size());
      return parts;
    }
  }
  return std::nullopt;
}

// "AXIS.." half-width "STATUTE MILES" side words "OF LINE": the half-width's digits and the
// side words, from the first "AXIS.." that is followed by the whole phrase.
struct AxisParts {
  std::string_view miles;
  std::string_view sides;
};
// Example: "AXIS..70 STATUTE MILES NORTH AND SOUTH OF LINE" gives miles "70" and sides "NORTH AND
// SOUTH". Both are views into the line, which must outlive them.
std::optional<AxisParts> AxisOf(std::string_view line) {
  for (std::size_t axis = line.find("AXIS.."); axis != kNone; axis = line.find("AXIS..", axis + 1)) {
    const std::size_t digits = SkipSpaces(line, axis + 6);
    const std::size_t digitsEnd = SkipDigits(line, digits);
    // No digits after this "AXIS..", so the search goes on with the next one in the line.
    if (digitsEnd == digits) continue;
    std::size_t at = NeedSpaces(line, digitsEnd);
    if (at == kNone || !WordAt(line, at, "STATUTE MILES") || NeedSpaces(line, at + 13) == kNone) continue;
    // The side words start after the blanks that follow MILES and end at the blanks before
    // the first "OF LINE" after them; with none, "OF LINE" right after two or more blanks
    // leaves no side words.
    const std::size_t first = at + 13;
    const std::size_t words = SkipSpaces(line, first);
    const std::string_view miles = line.substr(digits, digitsEnd - digits);
    // Starting one past the first side word character leaves at least one character for the side
    // words. An "OF LINE" without a blank before it is part of another word and is passed over.
    for (std::size_t of = line.find("OF LINE", words + 1); of != kNone; of = line.find("OF LINE", of + 1)) {
      if (!product::IsSpace(line[of - 1])) continue;
      std::size_t end = of;
      while (end > words && product::IsSpace(line[end - 1])) --end;
      return AxisParts{miles, line.substr(words, end - words)};
    }
    // Empty side words are returned rather than no result, so ParseSawProduct sees an axis phrase,
    // finds no known side in it and reports the product.
    if (words >= first + 2 && WordAt(line, words, "OF LINE")) return AxisParts{miles, {}};
    return std::nullopt;  // no later "AXIS.." can be followed by an "OF LINE" either
  }
  return std::nullopt;
}

// One end of the axis: "[distance direction ]station", the station three letters or digits.
std::optional<SawProduct::AxisEnd> AxisEndOf(std::string_view text) {
  static constexpr std::string_view kDirections[] = {"NNE", "ENE", "ESE", "SSE", "SSW", "WSW", "WNW", "NNW",
                                                     "NE",  "SE",  "SW",  "NW",  "N",   "E",   "S",   "W"};
  // Accepts exactly three capitals or digits that end a word, so "MHN/MULLEN NE/" gives MHN while
  // a longer run of letters gives nothing.
  auto stationAt = [&](std::size_t at) -> std::optional<std::string_view> {
    if (at + 3 > text.size()) return std::nullopt;
    for (std::size_t i = at; i < at + 3; ++i) {
      if (!product::IsUpper(text[i]) && !product::IsDigit(text[i])) return std::nullopt;
    }
    if (!WordEndsAt(text, at + 3)) return std::nullopt;
    return text.substr(at, 3);
  };
  const std::size_t start = SkipSpaces(text, 0);
  const std::size_t digitsEnd = SkipDigits(text, start);
  if (digitsEnd > start) {
    // Blanks between distance and direction are optional, so "75W MHN" and "75 W MHN" read alike.
    const std::size_t word = SkipSpaces(text, digitsEnd);
    for (const std::string_view direction : kDirections) {
      if (!WordAt(text, word, direction)) continue;
      // Blanks must follow the direction. This is what stops W from matching the start of a longer
      // word, whatever the order of the table.
      const std::size_t at = NeedSpaces(text, word + direction.size());
      if (at == kNone) continue;
      if (const auto station = stationAt(at)) {
        // At most the first six digits are converted, which bounds the number however long the run
        // of digits is.
        const std::string miles(text.substr(start, std::min<std::size_t>(digitsEnd - start, 6)));
        return SawProduct::AxisEnd{std::stod(miles), std::string(direction), std::string(*station)};
      }
    }
  }
  // Reached without a leading distance, and also when the digits turn out to belong to the
  // station: "3OI" has a digit but no direction after it, and is read whole as an identifier. The
  // empty direction tells WatchRecordOf to use the station's own position.
  if (const auto station = stationAt(start)) return SawProduct::AxisEnd{0.0, {}, std::string(*station)};
  return std::nullopt;
}

// "REPLACES WW" and a number anywhere in the line: the number's digits.
std::optional<std::string_view> ReplacedWatch(std::string_view line) {
  // Example: "REPLACES WW 512" gives "512". A "REPLACES" that is not followed by WW and a number
  // is passed over, and the search continues behind it.
  for (std::size_t at = line.find("REPLACES"); at != kNone; at = line.find("REPLACES", at + 1)) {
    std::size_t ww = NeedSpaces(line, at + 8);
    if (ww == kNone || !WordAt(line, ww, "WW")) continue;
    const std::size_t digits = NeedSpaces(line, ww + 2);
    if (digits == kNone) continue;
    const std::size_t digitsEnd = SkipDigits(line, digits);
    if (digitsEnd > digits) return line.substr(digits, digitsEnd - digits);
  }
  return std::nullopt;
}

// The watch number a record holds: its four columns keep the last four digits.
constexpr std::size_t kNumberDigits = 4;
// Both "0512" and "10512" give 512. At least one digit is required, since std::stoi throws on an
// empty string; the line parsers return a number only when they found digits.
int StoredWatchNumber(std::string_view digits) {
  return std::stoi(std::string(digits.substr(digits.size() > kNumberDigits ? digits.size() - kNumberDigits : 0)));
}

// A count of miles as its digits say, held at a value past every column (the digits of a
// damaged product may be many).
constexpr int kLargestMiles = 1000000;
// Leading zeros go first, so "000070" is 70 and does not count as long. More than six remaining
// digits give the fixed large value without a conversion, which keeps std::stoi from overflowing.
int MilesOf(std::string_view digits) {
  const std::size_t first = digits.find_first_not_of('0');
  if (first == std::string_view::npos) return 0;
  if (digits.size() - first > 6) return kLargestMiles;
  return std::stoi(std::string(digits.substr(first)));
}

}  // namespace

// A first pass finds the issue time, the watch line and the SAW marker; a second reads axis,
// corners and replacement from the lines after the watch line. The year and month come from the
// caller because the text has just ddhhmm groups. Times stay in UTC here, and WatchRecordOf
// converts them. Apart from a cancellation, a result has usable axis ends or at least four
// corners.
std::optional<SawProduct> ParseSawProduct(const std::string& text, const std::string& file, int year, int month,
                                          Reporter& reporter) {
  const std::vector<std::string> lines = SplitLines(text);

  SawProduct p;
  std::string issue;
  // The number of lines stands for "not found", since it is one past the last valid index.
  std::size_t watchLine = lines.size();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string line = common::UpperCase(lines[i]);
    // The first line that carries either form settles the issue time. If one line had both, "SPC
    // AWW" would win.
    if (issue.empty()) issue = AwwIssue(line).value_or(std::string());
    if (issue.empty()) issue = WmoIssue(line).value_or(std::string());
    if (watchLine == lines.size() && WatchLineOf(line)) watchLine = i;
  }
  bool isSaw = false;
  for (const std::string& line : lines) {
    if (common::UpperCase(line).rfind("SAW", 0) == 0) isSaw = true;
  }
  if (!isSaw) {
    reporter.Skip(file, 0, "not a watch approximation (SAW) product");
    return std::nullopt;
  }
  if (watchLine == lines.size()) {
    reporter.Skip(file, 0, "no \"WW number TORNADO|SEVERE TSTM\" line");
    return std::nullopt;
  }
  const long lineNo = static_cast<long>(watchLine + 1);
  // Issue day 0 means there is no day to compare with yet, so the issue time stays in the month
  // given. The valid times below are then placed relative to it.
  const std::optional<DateTime> issued = DayTime(issue, year, month, 0);
  if (!issued) {
    reporter.Skip(file, 0, "no issue time (SPC AWW ddhhmm) in the month given");
    return std::nullopt;
  }
  p.issued = *issued;
  const std::string watch = common::UpperCase(lines[watchLine]);
  // The dereference holds because the first pass stored this index only after the same line had
  // matched.
  const WatchLineParts parts = *WatchLineOf(watch);
  p.number = StoredWatchNumber(parts.number);
  // Reports just a loss that changes the number: "00512" loses a zero and passes quietly, while
  // "10512" has a nonzero digit before its last four and is reported as stored as 512.
  if (parts.number.size() > kNumberDigits && parts.number.find_first_not_of('0') < parts.number.size() - kNumberDigits) {
    reporter.Adjust(file, lineNo, "watch number " + std::string(parts.number) + " does not fit 4 columns; stored as " +
                                      std::to_string(p.number));
  }
  p.type = parts.type;
  const std::string_view rest = parts.rest;
  // A cancellation returns before times and axis are looked for, so its result carries no more
  // than the number, type and issue time. Callers must test the flag before using anything else.
  if (rest.find("CANCELLED") != std::string_view::npos) {
    p.cancellation = true;
    return p;
  }
  std::string_view validFrom;
  std::string_view validTo;
  if (!product::FindTimeRange(rest, validFrom, validTo)) {
    reporter.Skip(file, lineNo, "no valid times ddhhmmZ - ddhhmmZ");
    return std::nullopt;
  }
  // Placed around the issue day: with an issue on 31 May, a valid time of 010400 falls on 1 June.
  const std::optional<DateTime> start = DayTime(std::string(validFrom), p.issued.year, p.issued.month, p.issued.day);
  const std::optional<DateTime> end = DayTime(std::string(validTo), p.issued.year, p.issued.month, p.issued.day);
  if (!start || !end || MinutesOf(*end) < MinutesOf(*start)) {
    reporter.Skip(file, lineNo, "valid times are no dates of the month given, or end before they start");
    return std::nullopt;
  }
  p.start = *start;
  p.end = *end;
  for (std::size_t i = watchLine + 1; i < lines.size(); ++i) {
    const std::string line = common::UpperCase(lines[i]);
    // Once both axis ends are read, later "AXIS.." phrases are ignored. While they are not, a
    // later phrase may still supply them and replaces the half-width and orientation.
    const std::optional<AxisParts> axisParts = p.hasAxis ? std::nullopt : AxisOf(line);
    if (axisParts) {
      p.halfWidthMiles = MilesOf(axisParts->miles);
      if (p.halfWidthMiles > kLargestHalfWidth) {
        reporter.Adjust(file, static_cast<long>(i + 1), "half-width of " + std::string(axisParts->miles) +
                                                            " statute miles does not fit 3 columns; stored as " +
                                                            std::to_string(kLargestHalfWidth));
        p.halfWidthMiles = kLargestHalfWidth;
      }
      const std::string sides(axisParts->sides);
      // The codes 1, 2 and 0 are what the record stores in its one orientation column. Words that
      // fit none of them have no code, so the product is skipped rather than given a guessed side.
      if (sides.find("NORTH AND SOUTH") != std::string::npos) {
        p.orientation = 1;
      } else if (sides.find("EAST AND WEST") != std::string::npos) {
        p.orientation = 2;
      } else if (sides.find("EITHER SIDE") != std::string::npos) {
        p.orientation = 0;
      } else {
        reporter.Skip(file, static_cast<long>(i + 1), "side words \"" + sides + "\" are none of NORTH AND SOUTH, EAST AND WEST, EITHER SIDE");
        return std::nullopt;
      }
      // The axis end points follow on the next line: "75W MHN/MULLEN NE/ - 35NNE ONL/O'NEILL NE/".
      if (i + 1 < lines.size()) {
        const std::string axis = common::UpperCase(lines[i + 1]);
        // The blanks around the dash matter: a hyphen within a place name does not split the line.
        const std::size_t dash = axis.find(" - ");
        if (dash != std::string::npos) {
          const std::string_view ends[2] = {std::string_view(axis).substr(0, dash), std::string_view(axis).substr(dash + 3)};
          bool ok = true;
          // Stops at the first end that cannot be read, so ends[0] may be filled while hasAxis
          // stays false. The ends count only when hasAxis is true.
          for (int k = 0; k < 2 && ok; ++k) {
            const std::optional<SawProduct::AxisEnd> axisEnd = AxisEndOf(ends[k]);
            ok = axisEnd.has_value();
            if (ok) p.ends[k] = *axisEnd;
          }
          p.hasAxis = ok;
        }
      }
      // Not fatal yet: four LAT...LON corners can still give the axis, and the check after the
      // loop decides.
      if (!p.hasAxis) reporter.Adjust(file, static_cast<long>(i + 2), "axis end points are not \"distance direction station - ...\"");
    }
    if (line.rfind("LAT...LON", 0) == 0) {
      std::string tokens = line.substr(9);
      // The corners may run on over the next lines, which start with blanks.
      for (std::size_t j = i + 1; j < lines.size() && !lines[j].empty() && lines[j][0] == ' '; ++j) tokens += " " + lines[j];
      std::size_t at = 0;
      while (at < tokens.size()) {
        const std::size_t first = tokens.find_first_not_of(' ', at);
        if (first == std::string::npos) break;
        const std::size_t last = tokens.find(' ', first);
        const std::string token = tokens.substr(first, last == std::string::npos ? std::string::npos : last - first);
        double lat = 0;
        double lon = 0;
        // Tokens that are not eight digits are passed over without a report. The order of the
        // corners is kept, because WatchRecordOf pairs them by position.
        if (CornerOf(token, lat, lon)) p.corners.emplace_back(lat, lon);
        at = last == std::string::npos ? tokens.size() : last;
      }
    }
    // If several lines name a replaced watch, the last one counts.
    if (const std::optional<std::string_view> replaced = ReplacedWatch(line)) p.replaces = StoredWatchNumber(*replaced);
  }
  // Four corners are the least from which WatchRecordOf can work out an axis when there are no end
  // points.
  if (!p.hasAxis && p.corners.size() < 4) {
    reporter.Skip(file, lineNo, "neither axis end points nor four LAT...LON corners");
    return std::nullopt;
  }
  return p;
}

// Returns nothing, without a report, when the text is no public watch product or lacks a number,
// issue time or signature. ImportWatches then tries the same text as a SAW product, and the
// reporting happens there.
std::optional<SelForecaster> ParseSelForecaster(const std::string& text, int year, int month) {
  const std::vector<std::string> lines = SplitLines(text);
  bool isSel = false;
  std::string issue;
  std::optional<int> number;
  std::string name;
  for (const std::string& raw : lines) {
    const std::string line = common::UpperCase(raw);
    if (line.rfind("SEL", 0) == 0) isSel = true;
    if (issue.empty()) issue = WmoIssue(line).value_or(std::string());
    // A text that announces a cancellation is given up at once, so whoever signed it does not
    // become the forecaster of a watch.
    if (line.find("HAS CANCELLED") != std::string::npos) return std::nullopt;
    const std::size_t at = line.find("WATCH NUMBER ");
    if (!number && at != std::string::npos) {
      const std::size_t digits = at + std::string_view("WATCH NUMBER ").size();
      const std::size_t end = line.find_first_not_of("0123456789", digits);
      const std::string n = line.substr(digits, end == std::string::npos ? std::string::npos : end - digits);
      // The four-digit limit matches the width of the record's number and keeps std::stoi in
      // range. A longer number is ignored, and a later line may still supply one.
      if (!n.empty() && n.size() <= 4) number = std::stoi(n);
    }
    // The forecaster signs the product on a line of its own: "...Hart".
    const std::string_view trimmed = common::TrimBlanks(raw);
    if (trimmed.size() > 3 && trimmed.substr(0, 3) == "..." && trimmed[3] != '.') {
      const std::string_view signature = common::TrimBlanks(trimmed.substr(3));
      // Periods and capitals are allowed, so a headline between dots can pass this test too; a
      // digit or a comma rules a line out.
      const bool words = !signature.empty() && signature.size() <= 40 &&
                         signature.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz .'/-") ==
                             std::string_view::npos;
      // Each match replaces the one before, so a signature at the end of the product wins over
      // headlines of the same form above it. The name is cut from the raw line and keeps its upper
      // and lower case.
      if (words) name = std::string(signature);
    }
  }
  if (!isSel || !number || name.empty() || issue.empty()) return std::nullopt;
  const std::optional<DateTime> issued = DayTime(issue, year, month, 0);
  if (!issued) return std::nullopt;
  return SelForecaster{*number, *issued, name};
}

// The columns here and in ParseWatchRecord describe one layout and must change together. The line
// starts as 67 blanks, so fields left out stay blank and later columns keep their places.
std::string FormatWatchRecord(const WatchFields& f) {
  std::string line(67, ' ');
  Put(line, 1, RightAligned(f.type, 2));
  Put(line, 3, RightAligned(f.number % 10000, 4));
  // Two digits are all the record holds of the year; LoadYear restores the century from the file's
  // year.
  Put(line, 8, TwoDigitYear(f.year));
  Put(line, 11, Padded(f.month, 2));
  Put(line, 14, Padded(f.day, 2));
  Put(line, 17, Padded(f.recordTime, 4));
  Put(line, 22, Padded(f.startTime, 4));
  Put(line, 27, Padded(f.endTime, 4));
  Put(line, 36, Padded(f.lat1Ddmm, 4));
  Put(line, 41, Padded(f.lon1Ddmm, 5));
  Put(line, 47, Padded(f.lat2Ddmm, 4));
  Put(line, 52, Padded(f.lon2Ddmm, 5));
  Put(line, 57, std::to_string(f.orientation));
  Put(line, 58, Padded(std::min(f.halfWidth, 999), 3));
  // A negative value means no early end and leaves columns 62 to 65 blank.
  if (f.earlyEnd >= 0) Put(line, 62, Padded(f.earlyEnd, 4));
  // After 67 columns and one blank the note starts at column 69, which is index 68 in
  // ParseWatchRecord.
  if (!f.note.empty()) line += " " + f.note;
  return line;
}

WatchFields ParseWatchRecord(const std::string& line) {
  auto number = [&](std::size_t first, std::size_t width) {
    return common::RoundToWhole(common::ParseNumber(common::Columns(line, first, width)));
  };
  WatchFields f;
  f.type = number(1, 2);
  f.number = number(3, 4);
  f.year = common::FullYear(common::ParseNumber(common::Columns(line, 8, 2)));
  f.month = number(11, 2);
  f.day = number(14, 2);
  f.recordTime = number(17, 4);
  f.startTime = number(22, 4);
  f.endTime = number(27, 4);
  f.lat1Ddmm = number(36, 4);
  f.lon1Ddmm = number(41, 5);
  f.lat2Ddmm = number(47, 4);
  f.lon2Ddmm = number(52, 5);
  f.orientation = number(57, 1);
  f.halfWidth = number(58, 3);
  const int early = number(62, 4);
  // A stored 0 reads as no early end, held as -1. A real end at midnight therefore cannot be
  // stored as 0, and ImportWatches writes it as 1.
  f.earlyEnd = early == 0 ? -1 : early;
  if (line.size() > 68) f.note = std::string(common::TrimBlanks(std::string_view(line).substr(68)));
  return f;
}

// Turns a parsed product into a record: times move from UTC to CST, and the axis ends become
// coordinates, from stations where possible and otherwise from the corners. It expects a watch,
// not a cancellation, which has no times or axis.
std::optional<WatchFields> WatchRecordOf(const SawProduct& p, const StationIndex& stations, const std::string& file,
                                         Reporter& reporter) {
  // The shift can change the date: 0300 UTC on the first of a month is 2100 CST on the last day of
  // the month before. The record's year may thus differ from the year the caller gave.
  const DateTime issued = AddMinutes(p.issued, kCstMinusUtcMinutes);
  DateTime start = AddMinutes(p.start, kCstMinusUtcMinutes);
  const DateTime end = AddMinutes(p.end, kCstMinusUtcMinutes);
  if (MinutesOf(start) < MinutesOf(issued)) {
    // The reader puts a start time earlier in the day than the issue on the next day.
    reporter.Adjust(file, 0, "WW " + std::to_string(p.number) + " starts before its issue; start taken as the issue time");
    start = issued;
  }
  // The end is kept as hhmm without a date. A watch issued at 1500 and ending at 1500 the next day
  // would show the same time twice, so exactly 24 hours is refused too.
  if (MinutesOf(end) - MinutesOf(issued) >= 24 * 60) {
    reporter.Skip(file, 0, "WW " + std::to_string(p.number) + " ends a day or more after its issue, which a record cannot hold");
    return std::nullopt;
  }
  WatchFields f;
  f.type = p.type;
  f.number = p.number;
  f.year = issued.year;
  f.month = issued.month;
  f.day = issued.day;
  f.recordTime = Hhmm(issued);
  f.startTime = Hhmm(start);
  f.endTime = Hhmm(end);
  f.orientation = p.orientation;
  f.halfWidth = p.halfWidthMiles;
  // Fewer than three corners make no area and are left out, matching the limit in WriteYear.
  if (p.corners.size() >= 3) f.corners = p.corners;
  double lat[2] = {0, 0};
  double lon[2] = {0, 0};
  bool fromStations = p.hasAxis;
  for (int k = 0; k < 2 && fromStations; ++k) {
    const Station* s = stations.Find(p.ends[k].station);
    if (s == nullptr) {
      // One unknown station gives up both ends. A first end already worked out is overwritten from
      // the corners below, so the two ends never mix sources.
      fromStations = false;
      reporter.Adjust(file, 0, "WW " + std::to_string(p.number) + ": station " + p.ends[k].station +
                                   " is in no station list; axis taken from the LAT...LON corners");
      break;
    }
    lat[k] = s->lat;
    lon[k] = s->lonWest;
    // The station's own position is set first and stays when there is no direction; otherwise the
    // offset point overwrites it.
    if (!p.ends[k].direction.empty()) OffsetPoint16(p.ends[k].miles, p.ends[k].direction, s->lat, s->lonWest, lat[k], lon[k]);
  }
  // Also reached when the product had no readable axis at all. The count is tested again because a
  // product with good axis ends passes ParseSawProduct with fewer than four corners.
  if (!fromStations) {
    if (p.corners.size() < 4) {
      reporter.Skip(file, 0, "WW " + std::to_string(p.number) + ": no axis end points");
      return std::nullopt;
    }
    // The corners run along one side of the axis and back along the other: the axis ends
    // are the midpoints of the first and last corners and of the second and third.
    const auto& c = p.corners;
    // Corners (36, 100), (36, 98), (35, 98), (35, 100) give the ends (35.5, 100) and (35.5, 98),
    // the middle line of the box. Corners in another order would give a wrong line.
    lat[0] = (c[0].first + c[3].first) / 2;
    lon[0] = (c[0].second + c[3].second) / 2;
    lat[1] = (c[1].first + c[2].first) / 2;
    lon[1] = (c[1].second + c[2].second) / 2;
  }
  f.lat1Ddmm = DegreesToDdmm(lat[0]);
  f.lon1Ddmm = DegreesToDdmm(lon[0]);
  f.lat2Ddmm = DegreesToDdmm(lat[1]);
  f.lon2Ddmm = DegreesToDdmm(lon[1]);
  return f;
}

// Loads every year concerned before changing anything, then lays the given records over those from
// the files and writes each year once.
void MergeWatchRecords(const std::string& dataDir, const std::vector<WatchFields>& records) {
  std::map<WatchKey, WatchFields> all;
  std::set<int> loaded;
  std::set<int> years;
  for (const WatchFields& f : records) {
    LoadYear(dataDir, f.year, all, loaded);
    years.insert(f.year);
  }
  // The given record replaces the stored one whole, including early end, corners, forecaster and
  // note; nothing is carried over as in ImportWatches. Of two given records with one key the later
  // wins.
  for (const WatchFields& f : records) all[KeyOf(f)] = f;
  for (const int y : years) WriteYear(dataDir, y, all);
}

// Works in stages on one map: read all products, apply the endings, attach the forecasters, then
// write. An input that cannot be read throws before the first write, so the watch files stay as
// they were.
WatchImportSummary ImportWatches(const std::string& dataDir, const std::vector<std::string>& inputs, const StationIndex& stations,
                                 int year, int month, Reporter& reporter) {
  WatchImportSummary summary;
  std::map<WatchKey, WatchFields> all;
  std::set<int> loaded;
  // Years that are loaded just to search for a watch do not enter this set and are not rewritten.
  std::set<int> dirty;
  // Endings are held back until all inputs are read, so a cancellation may be listed before the
  // watch it ends.
  struct Ending {
    int number;
    DateTime when;  // CST
    std::string file;
    bool cancellation;
    int by = 0;  // the watch that replaces it
  };
  std::vector<Ending> endings;
  std::vector<std::pair<SelForecaster, std::string>> forecasters;  // and the file that names each
  for (const std::string& input : inputs) {
    const std::string file = BaseName(input);
    ++summary.products;
    const std::string text = ReadWholeFile(input, kLargestProduct);
    // A public watch product names the forecaster of its watch, which the SAW does not.
    if (std::optional<SelForecaster> sel = ParseSelForecaster(text, year, month)) {
      forecasters.emplace_back(std::move(*sel), file);
      continue;
    }
    const std::optional<SawProduct> p = ParseSawProduct(text, file, year, month, reporter);
    if (!p) {
      ++summary.skipped;
      continue;
    }
    if (p->cancellation) {
      endings.push_back({p->number, AddMinutes(p->issued, kCstMinusUtcMinutes), file, true});
      continue;
    }
    const std::optional<WatchFields> f = WatchRecordOf(*p, stations, file, reporter);
    if (!f) {
      ++summary.skipped;
      continue;
    }
    // The stored year has to be in the map before the new record goes in, both to find an earlier
    // copy of this watch and to keep its neighbours when the year is written.
    LoadYear(dataDir, f->year, all, loaded);
    WatchFields record = *f;
    // Importing a product again keeps an early end that a cancellation set meanwhile.
    if (const auto it = all.find(KeyOf(record)); it != all.end()) {
      record.earlyEnd = it->second.earlyEnd;
      if (record.forecaster.empty()) record.forecaster = it->second.forecaster;  // so is the forecaster named
    }
    all[KeyOf(record)] = record;
    dirty.insert(f->year);
    ++summary.watches;
    if (p->replaces) {
      // The old watch ends when the new one starts, not when it is issued.
      endings.push_back({*p->replaces, AddMinutes(p->start, kCstMinusUtcMinutes), file, false, p->number});
      ++summary.replacements;
    }
  }
  for (const Ending& e : endings) {
    LoadYear(dataDir, e.when.year, all, loaded);
    // An ending early on 1 January can belong to a watch issued in the last days of December,
    // whose record is in the file of the year before.
    LoadYear(dataDir, e.when.year - 1, all, loaded);
    // The latest watch of that number issued before the ending and not long before it.
    WatchFields* target = nullptr;
    for (auto& [key, f] : all) {
      if (f.number != e.number) continue;
      const long long lag = MinutesOf(e.when) - MinutesOf(RecordMoment(f));
      // A watch issued after the ending has a negative lag and is passed over; one issued at the
      // same minute still counts.
      if (lag < 0 || lag > kMaxCancelLagMinutes) continue;
      if (target == nullptr || MinutesOf(RecordMoment(f)) > MinutesOf(RecordMoment(*target))) target = &f;
    }
    const std::string what = e.cancellation ? "cancellation" : "replacement";
    if (target == nullptr) {
      if (e.cancellation) {
        reporter.Skip(e.file, 0, "cancellation of WW " + std::to_string(e.number) + ": that watch is neither imported nor in the watch files");
        ++summary.skipped;
      } else {
        // The new watch is imported all the same: only the early end of the old one is missing.
        reporter.Note(e.file + ": WW " + std::to_string(e.by) + " replaces WW " + std::to_string(e.number) +
                      ", which is neither imported nor in the watch files: no watch ended early (WW " +
                      std::to_string(e.by) + " is imported)");
      }
      continue;
    }
    int hhmm = Hhmm(e.when);
    // ParseWatchRecord would read 0 back as no early end, so midnight is moved on by one minute.
    if (hhmm == 0) {
      reporter.Adjust(e.file, 0, what + " of WW " + std::to_string(e.number) + " at 0000 CST stored as 0001 (0000 means no early end)");
      hhmm = 1;
    }
    target->earlyEnd = hhmm;
    // The year of the watch, which may be the one before the ending's, is the file that has to be
    // rewritten.
    dirty.insert(target->year);
    ++(e.cancellation ? summary.cancellations : summary.replacementsApplied);
  }
  for (const auto& [sel, file] : forecasters) {
    // The watch of that number whose issue the product's is: the two products go out together.
    const DateTime issued = AddMinutes(sel.issued, kCstMinusUtcMinutes);
    LoadYear(dataDir, issued.year, all, loaded);
    WatchFields* target = nullptr;
    // The issue time is compared as well as the number, since the same number can occur again in
    // another loaded year.
    for (auto& [key, f] : all) {
      if (f.number != sel.number) continue;
      if (std::llabs(MinutesOf(issued) - MinutesOf(RecordMoment(f))) > kMaxSelLagMinutes) continue;
      target = &f;
    }
    if (target == nullptr) {
      reporter.Skip(file, 0, "forecaster of WW " + std::to_string(sel.number) +
                                 ": that watch is neither imported nor in the watch files");
      ++summary.skipped;
      continue;
    }
    // Overrides a name kept from an earlier import. This stage runs after all SAW products are in
    // the map, so the order of the inputs does not matter.
    target->forecaster = sel.name;
    dirty.insert(target->year);
    ++summary.forecasters;
  }
  for (const int y : dirty) WriteYear(dataDir, y, all);
  return summary;
}

}  // namespace sm::importer
