// SPDX-License-Identifier: MIT
// stormap's named options and the command line they stand for.
#include "stormap/named_options.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "common/numbers.hpp"
#include "common/us_states.hpp"
#include "geometry/sphere.hpp"
#include "stormap/capabilities.hpp"
#include "stormap/stormap_options.hpp"

namespace sm::stormap {

namespace {

using filters::Range;

// The names scripts and the web rely on, and the rest of the set.
constexpr const char* kFrom = "--from";
constexpr const char* kTo = "--to";
constexpr const char* kCenter = "--center";
constexpr const char* kScale = "--scale";
constexpr const char* kReports = "--reports";
constexpr const char* kEf = "--ef";
constexpr const char* kHail = "--hail";
constexpr const char* kWind = "--wind";
constexpr const char* kKilled = "--killed";
constexpr const char* kInjured = "--injured";
constexpr const char* kDamage = "--damage";
constexpr const char* kState = "--state";
constexpr const char* kCounty = "--county";
constexpr const char* kRadius = "--radius";
constexpr const char* kCounties = "--counties";
constexpr const char* kResolution = "--resolution";
constexpr const char* kRoads = "--roads";
constexpr const char* kLineWidth = "--line-width";
constexpr const char* kWatches = "--watches";
constexpr const char* kWatchesIssued = "--watches-issued";
constexpr const char* kForecaster = "--forecaster";
constexpr const char* kOutlook = "--outlook";
constexpr const char* kShow = "--show";
constexpr const char* kIgnore = "--ignore";
constexpr const char* kGrid = "--grid";
constexpr const char* kSaveImage = "--save-image";
constexpr const char* kLoadImage = "--load-image";
constexpr const char* kPrintRecords = "--print-records";
constexpr const char* kPrint = "--print";
constexpr const char* kStats = "--stats";
constexpr const char* kStrict = "--strict";
constexpr const char* kCapabilities = "--capabilities";

// The list is built at the first call and lives to the end of the program, so the span
// NamedOptionList hands out stays valid.
const std::vector<platform::ExtraOption>& Options() {
  static const std::vector<platform::ExtraOption> kOptions = {
      {kFrom, "DATE", "Begin of the period instead of the command line: YYYY-MM-DD (from 00:00) or YYYY-MM-DDTHH:MM; "
                      "CST, or UTC with --utc, unless a zone is given (Z, -05:00)"},
      {kTo, "DATE", "End of the period: YYYY-MM-DD (to 23:59) or YYYY-MM-DDTHH:MM, read as --from"},
      {kCenter, "STN|LAT,LON", "Centre of the map: a station of the station file, or LAT,LON in decimal degrees, west negative"},
      {kScale, "N", "Map scale, 0.5 to 10 (a larger scale shows a larger region)"},
      {kReports, "KINDS", "The reports plotted: tornadoes, hail, wind (a list), or none; default all three"},
      {kEf, "RANGE", "Tornado ratings, F and EF alike: EF3+, EF1-EF3, EF2, or EFU for the unrated alone"},
      {kHail, "RANGE", "Hail size in inches: 1+, 1.75-2.5, 2"},
      {kWind, "RANGE", "Wind speed in knots: 65+, 50-64 (0 is damage without a measured speed)"},
      {kKilled, "RANGE", "Only reports that killed so many people: 1+, 10-50"},
      {kInjured, "RANGE", "Only reports that injured so many people: 1+, 100-500"},
      {kDamage, "RANGE", "Only reports of a damage class, 0 to 9: 5+, 3-4"},
      {kState, "LIST", "Only reports of these states, by postal code or FIPS number: TN, 47, TN,KY"},
      {kCounty, "COUNTY", "Only reports naming one county: its five-digit FIPS code (40027) or NAME,ST (Cleveland,OK)"},
      {kRadius, "DIST", "Only reports within DIST of the centre on the ground: 100mi, 160km (a track when either end is inside)"},
      {kCounties, "", "Draw the county outlines"},
      {kResolution, "RES", "State outlines: standard, high or very-high (very-high: the section files' boundaries)"},
      {kRoads, "", "Draw the roads (with --resolution very-high)"},
      {kLineWidth, "N", "Line width of the state outlines, 0 to 9"},
      {kWatches, "KINDS", "Draw the watches in force during the period: tornado, severe (a list), or all"},
      {kWatchesIssued, "", "Only the watches issued during the period (with --watches)"},
      {kForecaster, "N", "Only the watches of one forecaster number, 0 to 99 (with --watches)"},
      {kOutlook, "HH:MM", "Draw the convective outlook of the begin date issued at that time, CST"},
      {kShow, "VALUES", "Write values instead of symbols: ratings, hail, wind (a list)"},
      {kIgnore, "PARTS", "Make the period a window that repeats: year, month, day, time (a list)"},
      {kGrid, "NAME", "Count the reports into the grid NAME instead of drawing them"},
      {kSaveImage, "NAME", "Save the finished screen as the image NAME"},
      {kLoadImage, "NAME", "Start from the saved image NAME, with its centre and scale, instead of the base map"},
      {kPrintRecords, "", "Print every plotted report record"},
      {kPrint, "", "Print the totals, the screen and the statistics report, then end without waiting for keys"},
      {kStats, "FILE.json", "At the end of the run, write its counts (the statistics tables, watches, outlook areas) as JSON"},
      {kStrict, "", "Make every warning about the command line a usage error (exit status 2), for scripts"},
      {kCapabilities, "", "Print the options, keywords, outputs and exit statuses of this stormap as JSON, then end"},
  };
  return kOptions;
}

// The form each option takes, for the message about a value it cannot take.
struct Form {
  std::string_view option;
  std::string_view form;
};
// Options that take no value have no entry here. FormOf then returns an empty text and Fail leaves
// out the part in brackets.
constexpr Form kForms[] = {
    {kFrom, "YYYY-MM-DD or YYYY-MM-DDTHH:MM, optionally with a zone: 1974-04-03, 1974-04-03T15:30, 1974-04-03T21:30Z"},
    {kTo, "YYYY-MM-DD or YYYY-MM-DDTHH:MM, optionally with a zone: 1974-04-04, 1974-04-04T06:00-05:00"},
    {kCenter, "a station (BNA) or LAT,LON in decimal degrees, west negative (36.12,-86.68)"},
    {kScale, "a number from 0.5 to 10 of at most three characters: 0.5, 2.5, 10"},
    {kReports, "tornadoes, hail, wind (a list: tornadoes,hail) or none"},
    {kEf, "EF3+, EF1-EF3, EF2 or EFU; F3+ and 3+ alike"},
    {kHail, "inches to the hundredth, 0 to 9.98: 1+, 1.75-2.5, 2"},
    {kWind, "whole knots, 0 to 998: 65+, 50-64"},
    {kKilled, "a whole number of people: 1+, 10-50, 3"},
    {kInjured, "a whole number of people: 1+, 100-500, 3"},
    {kDamage, "damage classes 0 to 9: 5+, 3-4, 6"},
    {kState, "postal codes or FIPS numbers, a list: TN, 47, TN,KY"},
    {kCounty, "a five-digit FIPS code (40027) or NAME,ST (Cleveland,OK)"},
    {kRadius, "a distance with its unit: 100mi, 160km"},
    {kResolution, "standard, high or very-high"},
    {kLineWidth, "a whole number from 0 to 9"},
    {kWatches, "tornado, severe (a list: tornado,severe) or all"},
    {kForecaster, "a whole number from 0 to 99"},
    {kOutlook, "a time of day, HH:MM or HHMM: 07:00"},
    {kShow, "ratings, hail, wind (a list: ratings,hail)"},
    {kIgnore, "year, month, day, time (a list: month,day)"},
    {kGrid, "a name of 1 to 8 letters, digits, _ or -"},
    {kSaveImage, "a name of 1 to 8 letters, digits, _ or -"},
    {kLoadImage, "a name of 1 to 8 letters, digits, _ or -"},
    {kStats, "a file name ending in .json"},
};

std::string FormOf(std::string_view option) {
  for (const Form& f : kForms) {
    if (f.option == option) return std::string(f.form);
  }
  return {};
}

// The years two-digit years can name on the line.
constexpr int kFirstLineYear = 1950, kLastLineYear = 2049;
constexpr double kSmallestScale = 0.5, kLargestScale = 10;
// The limit is on the number as Short writes it: 2.50 becomes "2.5" and fits, while 1.25 needs
// four characters and is refused though it lies between 0.5 and 10.
constexpr std::size_t kScaleColumns = 3;
constexpr int kHighestRating = 5;
// Both stop one below kLineSentinel, so a hail or wind limit that was accepted can always be
// written on the line. Hail is counted in hundredths of an inch, which makes 998 a size of 9.98.
constexpr double kLargestHailHundredths = 998, kLargestWindKnots = 998;
// Unlike hail and wind, counts may go past the 999 of the line. PutClass hands such a range to the
// further selection.
constexpr double kLargestCount = 99999;
constexpr int kHighestDamageClass = 9;
constexpr double kLargestRadiusKm = 5000;
constexpr int kLargestLineWidth = 9, kLargestForecaster = 99;
constexpr std::size_t kLongestName = 8;
// The line's open end and its "not given": a value it cannot take as a limit.
constexpr double kLineSentinel = 999;
// Below this a number is taken as whole, or as hundredths.
constexpr double kWholeTolerance = 1e-9;
constexpr double kMinutesPerDegree = 60;

// Only the ASCII letters change, whatever the locale; other bytes pass as they are.
std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// An empty item is kept, not dropped: "" gives one empty item and "hail," gives "hail" and "". The
// readers of word lists know no empty word, so a doubled or trailing comma ends in their error
// message.
std::vector<std::string> SplitList(std::string_view text) {
  std::vector<std::string> items;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = text.find(',', start);
    std::string_view item = text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
    items.emplace_back(item);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return items;
}

// A plain decimal number: digits with at most one point, no sign, no exponent.
std::optional<double> PlainNumber(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::size_t digits = 0, points = 0;
  for (char c : text) {
    if (c >= '0' && c <= '9') ++digits;
    else if (c == '.') ++points;
    else return std::nullopt;
  }
  // "5." and ".5" pass, a lone "." does not. Since a minus sign is refused too, no caller has to
  // test for negative numbers.
  if (digits == 0 || points > 1) return std::nullopt;
  // strtod needs a terminated text, which a string_view does not promise, hence the copy. Digits
  // beyond the range of a double come back as infinity, which the callers' upper limits refuse.
  return std::strtod(std::string(text).c_str(), nullptr);
}

// Six significant digits without trailing zeros: 2.50 is written "2.5" and 10.0 is written "10".
std::string Short(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

std::string Two(int value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d", value);
  return text;
}

// The keyword a word of the line (a station, a name) holds, or empty: each keyword is found
// anywhere in the line, so a name holding one sets it. WT and WS are keywords only as whole
// words, HELP only as the whole line.
std::string_view KeywordIn(std::string_view word) {
  // The first match in the order of Keywords() is returned. One is enough, because the callers
  // refuse the word and name the keyword in their message.
  for (const KeywordInfo& info : Keywords()) {
    const std::string_view keyword = info.keyword;
    if (keyword == "HELP") continue;
    if (keyword == "WT" || keyword == "WS") {
      if (word == keyword) return keyword;
    } else if (word.find(keyword) != std::string_view::npos) {
      return keyword;
    }
  }
  return {};
}

// Reads the options one by one; the first fault ends the reading with its message.
class Reader {
 public:
  // Keeps references to both arguments, so they must outlive the reader. The error text is written
  // only by Fail and FailPlain.
  Reader(const platform::PlatformOptions& options, std::string& error) : m_options(options), m_error(error) {}

  // Returns null when the option was not given, and otherwise a pointer into the options' own
  // list. Should a name stand there twice, the first entry counts.
  [[nodiscard]] const std::string* Value(std::string_view option) const {
    for (const auto& [name, value] : m_options.extras) {
      if (name == option) return &value;
    }
    return nullptr;
  }
  [[nodiscard]] bool Has(std::string_view option) const { return Value(option) != nullptr; }

  // A fault of an option's value: the option, the value, what is wrong, the accepted form.
  bool Fail(std::string_view option, std::string_view problem) {
    const std::string* value = Value(option);
    m_error = std::string(option);
    if (value != nullptr && !value->empty()) m_error += " " + *value;
    // "--scale 25 is outside 0.5 to 10", "--ef EF6+: ratings run 0 to 5".
    bool verb = false;
    // Decides how the problem is joined to the option: one that begins with a verb of this list
    // follows after a blank, any other after a colon. A new message that opens with another verb
    // needs that verb added here, or it will read wrongly after the colon.
    for (std::string_view word : {"is ", "has ", "holds ", "does ", "names "}) verb = verb || problem.rfind(word, 0) == 0;
    m_error += (verb ? " " : ": ") + std::string(problem);
    const std::string form = FormOf(option);
    if (!form.empty()) m_error += " (" + form + ")";
    // The result is false in every case, so that a reader can report a fault and leave in one
    // statement.
    return false;
  }
  // A fault of the options together.
  bool FailPlain(std::string text) {
    m_error = std::move(text);
    return false;
  }

  // A range: N, N+ or N-M of plain numbers; each number through convert (which may fail).
  template <typename Convert>
  bool ReadRange(std::string_view option, std::string_view text, Convert convert, std::optional<Range>& out) {
    // Three forms are told apart here. "1+" leaves range.high empty, which means no upper end;
    // "1-3" is cut at the dash; "2" becomes a range whose two ends are equal. The dash is looked
    // for from the second character on, so a leading one stays in the low part and is refused by
    // convert as no number.
    std::string_view low = text, high;
    bool open = false;
    if (!text.empty() && text.back() == '+') {
      low = text.substr(0, text.size() - 1);
      open = true;
    } else if (const std::size_t dash = text.find('-', 1); dash != std::string_view::npos) {
      low = text.substr(0, dash);
      high = text.substr(dash + 1);
    }
    Range range;
    std::optional<double> lowValue = convert(low);
    // convert has already written the message through Fail, so only the failure is passed on.
    if (!lowValue) return false;
    range.low = *lowValue;
    if (!open) {
      if (high.empty()) {
        range.high = range.low;
      } else {
        const std::optional<double> highValue = convert(high);
        if (!highValue) return false;
        // Equal ends are accepted: 3-3 is the same range as 3.
        if (*highValue < range.low) return Fail(option, "the range's end is below its begin");
        range.high = *highValue;
      }
    }
    // The caller's range is set only after both ends have been read and compared; a fault leaves
    // it as it was.
    out = range;
    return true;
  }

 private:
  const platform::PlatformOptions& m_options;
  std::string& m_error;
};

// Reads one end of the period. part settles the time of a date given without one: the first minute
// of the day for --from, the last for --to. zone counts only for a text that carries no zone of
// its own.
bool ReadMoment(Reader& r, const char* option, const std::string& text, common::TimeZone zone, common::DayPart part,
                common::CstMoment& out) {
  std::string error;
  const std::optional<common::IsoMoment> moment = common::ParseIsoMoment(text, zone, part, error);
  if (!moment) {
    // The reason names the text itself, which the message names already.
    std::string reason = error;
    // The reason may open with the whole text in quotation marks or with its first ten characters,
    // the date. At most one of the two is cut off.
    for (const std::string& named : {"\"" + text + "\" ", text.substr(0, 10) + " "}) {
      if (reason.rfind(named, 0) == 0) {
        reason = reason.substr(named.size());
        break;
      }
    }
    return r.Fail(option, reason);
  }
  // The year is judged after the change to CST, because that is how Group writes it.
  // 1950-01-01T03:00Z is 21:00 on 31 December 1949 in CST and is therefore refused.
  const common::CivilMinute cst = common::CivilOf(moment->moment, common::TimeZone::Cst);
  if (cst.year < kFirstLineYear || cst.year > kLastLineYear) {
    return r.Fail(option, "is " + common::IsoText(moment->moment, common::TimeZone::Cst) +
                              " in CST, outside the years 1950 to 2049 that the database's two-digit years name");
  }
  out = moment->moment;
  return true;
}

// Fills one of the two members: point for a latitude and longitude, station otherwise.
// BuildNamedRun tests point to tell which was given.
bool ReadCentre(Reader& r, const std::string& text, NamedCentre& out) {
  if (common::LooksLikeLatLon(text)) {
    std::string error;
    const std::optional<common::LatLon> point = common::ParseLatLon(text, error);
    if (!point) return r.Fail(kCenter, "is no latitude and longitude");
    if (point->latitude < 0) return r.Fail(kCenter, "the latitude is south of the equator; the map is of the northern hemisphere");
    // Longitude 0 is accepted. For 36.12,86.68 the message offers the same place with its sign
    // turned, 36.12,-86.68.
    if (point->longitude > 0) {
      return r.Fail(kCenter, "the longitude is east of Greenwich; west longitudes are written negative (" +
                                 Short(point->latitude) + ",-" + Short(point->longitude) + ")");
    }
    out.point = point;
    return true;
  }
  const std::string id = Upper(text);
  const bool alphanumeric = !id.empty() && std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  });
  // Four characters are taken only with a leading K, as in KBNA, which BuildNamedRun shortens to
  // BNA. Whatever passes thus fits the three station columns in the end; the padding there depends
  // on it.
  if (!alphanumeric || id.size() > 4 || (id.size() == 4 && id[0] != 'K')) {
    return r.Fail(kCenter, "is no station identifier of three letters or digits, nor LAT,LON");
  }
  out.station = id;
  return true;
}

bool ReadScale(Reader& r, const std::string& text, std::string& out) {
  const std::optional<double> scale = PlainNumber(text);
  if (!scale) return r.Fail(kScale, "is no number");
  if (*scale < kSmallestScale || *scale > kLargestScale) return r.Fail(kScale, "is outside 0.5 to 10");
  // The number is written anew and that text is kept, so leading or trailing zeros that were typed
  // do not use up columns.
  const std::string written = Short(*scale);
  if (written.size() > kScaleColumns) return r.Fail(kScale, "does not fit the line's three columns");
  out = written;
  return true;
}

bool ReadKinds(Reader& r, const std::string& text, NamedRequest& q) {
  // The flags are cleared first, so that the list names exactly what is plotted. Without --reports
  // this reader is not called and the flags keep their starting values.
  q.tornadoes = q.hail = q.wind = false;
  const std::vector<std::string> items = SplitList(Lower(text));
  for (const std::string& item : items) {
    // "none" counts only when it stands alone. In "none,hail" it falls through to the last branch
    // and is refused as no kind of report.
    if (item == "none" && items.size() == 1) continue;
    if (item == "tornadoes" || item == "tornado") q.tornadoes = true;
    else if (item == "hail") q.hail = true;
    else if (item == "wind") q.wind = true;
    else return r.Fail(kReports, "\"" + item + "\" is no kind of report");
  }
  return true;
}

// Sets either unratedOnly or a range in q.rating, never both from one value.
bool ReadRating(Reader& r, const std::string& text, NamedRequest& q) {
  // Upper case first, so that "ef3+" reads like "EF3+" and the prefixes below need one spelling
  // each.
  const std::string upper = Upper(text);
  if (upper == "EFU" || upper == "U" || upper == "FU") {
    q.unratedOnly = true;
    return true;
  }
  // Runs on each end of the range by itself, so EF1-EF3, EF1-3 and 1-3 all give the range 1 to 3.
  // A bare "EF" leaves an empty text, which PlainNumber refuses.
  const auto convert = [&](std::string_view part) -> std::optional<double> {
    if (part.rfind("EF", 0) == 0) part.remove_prefix(2);
    else if (part.rfind("F", 0) == 0) part.remove_prefix(1);
    const std::optional<double> value = PlainNumber(part);
    if (!value || *value != std::floor(*value)) {
      r.Fail(kEf, "is no rating");
      return std::nullopt;
    }
    if (*value > kHighestRating) {
      r.Fail(kEf, "ratings run 0 to 5");
      return std::nullopt;
    }
    return value;
  };
  return r.ReadRange(kEf, upper, convert, q.rating);
}

// A count-like range: whole numbers from 0 to largest, each multiplied by factor for the record.
bool ReadWholeRange(Reader& r, const char* option, const std::string& text, double largest, int decimals,
                    std::optional<Range>& out) {
  // With two decimals the value is turned into hundredths: 1.75-2.5 becomes 175 to 250. The limit
  // in largest is in these units too, so hail of 9.98 passes as 998 and 9.99 does not.
  const double factor = decimals == 2 ? 100 : 1;
  const auto convert = [&](std::string_view part) -> std::optional<double> {
    const std::optional<double> value = PlainNumber(part);
    if (!value) {
      r.Fail(option, "is no number");
      return std::nullopt;
    }
    const double units = *value * factor;
    // A decimal fraction is seldom exact in binary: 1.15 times 100 comes out slightly below 115.
    // The tolerance lets it pass as whole, while 1.755, which gives 175.5, is refused. The round
    // in the return statement then removes the small remainder.
    if (std::fabs(units - std::round(units)) > kWholeTolerance * factor) {
      r.Fail(option, decimals == 2 ? "has more than two decimals" : "is no whole number");
      return std::nullopt;
    }
    if (std::round(units) > largest) {
      r.Fail(option, "is larger than the records hold");
      return std::nullopt;
    }
    return std::round(units);
  };
  return r.ReadRange(option, text, convert, out);
}

// Postal codes and numbers may be mixed; the order given is kept.
bool ReadStates(Reader& r, const std::string& text, std::vector<int>& out) {
  for (const std::string& item : SplitList(text)) {
    const std::optional<common::UsState> state = common::FindUsState(item);
    if (!state) return r.Fail(kState, "\"" + item + "\" is neither a state's postal code nor its FIPS number");
    // A state given twice, as in TN,47, is kept once. This matters later: BuildNamedRun writes a
    // single state on the line but leaves two or more to the further selection.
    if (std::find(out.begin(), out.end(), state->fips) == out.end()) out.push_back(state->fips);
  }
  return true;
}

// Two ways to name a county. A code fills the state and county numbers at once; NAME,ST fills the
// state and the name, and the county number is left for BuildNamedRun to look up.
bool ReadCounty(Reader& r, const std::string& text, NamedCounty& out) {
  if (text.size() == 5 && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    // Exactly five digits were checked, so stoi can neither throw nor overflow. 40027 splits into
    // state 40 and county 27.
    const int fips = std::stoi(text);
    out.stateFips = fips / 1000;
    out.county = fips % 1000;
    if (!common::UsStateOfFips(out.stateFips)) return r.Fail(kCounty, "names no state (its first two digits)");
    // A county number of 0 must not get through: BuildNamedRun takes it as the sign that the
    // county was given by name.
    if (out.county == 0) return r.Fail(kCounty, "names no county (its last three digits are 000)");
    return true;
  }
  // The last comma divides name and state, so a comma within the name would stay in the name.
  const std::size_t comma = text.rfind(',');
  if (comma == std::string::npos) return r.Fail(kCounty, "is neither a FIPS code nor NAME,ST");
  const std::vector<std::string> parts = {text.substr(0, comma), text.substr(comma + 1)};
  const std::optional<common::UsState> state = common::FindUsState(std::string(common::TrimBlanks(parts[1])));
  if (!state) return r.Fail(kCounty, "\"" + std::string(common::TrimBlanks(parts[1])) + "\" is no state");
  std::string name = Upper(common::TrimBlanks(parts[0]));
  // CountiesNamedIn cuts the same three endings off the names in its text, so "Cleveland
  // County,OK" and "Cleveland,OK" both compare as CLEVELAND. The two lists have to stay alike, or
  // names with an ending on one side would no longer match.
  for (std::string_view suffix : {" COUNTY", " PARISH", " BOROUGH"}) {
    if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
      name.resize(name.size() - suffix.size());
    }
  }
  if (name.empty()) return r.Fail(kCounty, "names no county");
  out.stateFips = state->fips;
  out.name = name;
  return true;
}

bool ReadRadius(Reader& r, const std::string& text, filters::GroundRadius& out) {
  std::string lower = Lower(text);
  // Blanks are taken out everywhere, so "100 mi" reads like "100mi".
  lower.erase(std::remove(lower.begin(), lower.end(), ' '), lower.end());
  bool miles = false;
  std::string number;
  for (std::string_view unit : {"miles", "mile", "mi"}) {
    // The text must be longer than the unit: "mi" without a number does not match and ends as no
    // distance.
    if (lower.size() > unit.size() && lower.compare(lower.size() - unit.size(), unit.size(), unit) == 0) {
      miles = true;
      number = lower.substr(0, lower.size() - unit.size());
      break;
    }
  }
  if (!miles) {
    if (lower.size() > 2 && lower.compare(lower.size() - 2, 2, "km") == 0) {
      number = lower.substr(0, lower.size() - 2);
    } else {
      // A bare number gets its own message, since 100 could mean miles or kilometres and neither
      // is assumed.
      return r.Fail(kRadius, PlainNumber(lower) ? "has no unit" : "is no distance");
    }
  }
  const std::optional<double> value = PlainNumber(number);
  if (!value) return r.Fail(kRadius, "is no distance");
  const double km = miles ? *value * geometry::kKmPerMile : *value;
  // The limit is tested after the conversion, so it is 5000 km for miles as well: 5000mi is
  // refused although the number itself is not larger.
  if (km <= 0 || km > kLargestRadiusKm) return r.Fail(kRadius, "is not more than 0 and at most 5000 km");
  out.kilometres = km;
  // kilometres holds kilometres for either unit; inMiles only remembers which unit was typed.
  out.inMiles = miles;
  return true;
}

bool ReadSmallWhole(Reader& r, const char* option, const std::string& text, int largest, int& out) {
  const std::optional<double> value = PlainNumber(text);
  // There is no test for a lower end, because PlainNumber takes no minus sign. 2.0 is accepted as
  // 2, 2.5 is not. After this test the cast to int cannot overflow.
  if (!value || *value != std::floor(*value) || *value > largest) return r.Fail(option, "is not within its range");
  out = static_cast<int>(*value);
  return true;
}

// The name is kept in upper case, whatever was typed.
bool ReadName(Reader& r, const char* option, const std::string& text, std::string& out) {
  const std::string upper = Upper(text);
  const bool good = !upper.empty() && upper.size() <= kLongestName && std::all_of(upper.begin(), upper.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  });
  if (!good) return r.Fail(option, "is no name the line can hold");
  // The name goes onto the line behind GRID=, MAPSAVE= or MAPLOAD=, where a keyword inside it
  // would be found too.
  if (const std::string_view keyword = KeywordIn(upper); !keyword.empty()) {
    return r.Fail(option, "holds the keyword " + std::string(keyword) + ", which the line would read as such; choose another name");
  }
  out = upper;
  return true;
}

bool ReadOutlook(Reader& r, const std::string& text, int& out) {
  std::string digits = text;
  // Only a colon in the third place is removed, so 07:00 and 0700 are the same. 7:00 has four
  // characters but one is a colon, and the test for digits refuses it.
  if (digits.size() == 5 && digits[2] == ':') digits.erase(2, 1);
  if (digits.size() != 4 || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return r.Fail(kOutlook, "is no time of day");
  }
  const int hhmm = std::stoi(digits);
  if (hhmm / 100 > 23 || hhmm % 100 > 59) return r.Fail(kOutlook, "is no time of day");
  // Kept as the number hhmm, not as minutes: 07:00 is 700, and BuildNamedRun puts the leading zero
  // back.
  out = hhmm;
  return true;
}

// Reads a list of words, each of which sets one flag.
bool ReadWords(Reader& r, const char* option, const std::string& text,
               std::initializer_list<std::pair<std::string_view, bool*>> words) {
  // Flags are only set here and never cleared, so a repeated word does no harm and a flag not
  // named keeps its value. An unknown word stops the reading with earlier flags already set; the
  // caller then drops the whole request.
  for (const std::string& item : SplitList(Lower(text))) {
    bool found = false;
    for (const auto& [word, flag] : words) {
      if (item == word) {
        *flag = true;
        found = true;
      }
    }
    if (!found) return r.Fail(option, "\"" + item + "\" is not one of them");
  }
  return true;
}

// The date/time group of a moment: mmddyy hhmm in CST.
std::string Group(common::CstMoment moment) {
  // Always CST, whatever zone the date was typed in. 1974-04-03T15:30 gives "040374 1530", eleven
  // characters, as the columns of the line require. ReadMoment has kept the year within 1950 to
  // 2049, so its last two digits name it without doubt.
  const common::CivilMinute c = common::CivilOf(moment, common::TimeZone::Cst);
  return Two(c.month) + Two(c.day) + Two(c.year % 100) + " " + Two(c.hour) + Two(c.minute);
}

// A number as the line writes a keyword's value.
std::string Whole(double value) { return std::to_string(static_cast<long long>(std::llround(value))); }

// The limits of one class of report: what the line says of them, and what is left for the
// further selection. The line joins a class's four ranges by "or" and gives its magnitude
// range an unrated tornado only when the range holds 0 to 5; so it says one range of a
// class exactly, and a further one is applied beside it.
struct ClassLimits {
  char letter;  // T, A, W
  // False when --reports leaves this kind out; the ranges are then ignored.
  bool on;
  // Marks the one class in which a report can be unrated, for the test of the range 0 to 5 in
  // PutClass.
  bool tornado;
  // In the units the line is written in: rating, hundredths of an inch or knots. An empty optional
  // means that no range was asked for.
  std::optional<Range> magnitude;
  bool unratedOnly;
  std::optional<Range> fatalities, injuries, damage;
};

// 999 on the line means an open end or nothing given, so a real limit must lie below it. A range
// without an upper end is judged by its low end alone: 120+ can be written, 1000+ cannot.
bool LineTakes(const Range& range) {
  return range.low < kLineSentinel && (!range.high || *range.high < kLineSentinel);
}

// Divides one class's limits between the words of the line and the further selection. At most one
// range goes on the line. For tornadoes, EF3+ with --killed 1+ gives the word TL=3 and leaves the
// deaths to further; --killed 1+ alone gives TL=999 KLT=1.
void PutClass(const ClassLimits& c, std::vector<std::string>& words, filters::ClassSelection& further) {
  const std::string letter(1, c.letter);
  if (!c.on) {
    // The class is switched off by its lower magnitude limit alone. Its ranges are not looked at,
    // and further stays untouched.
    words.push_back(letter + "L=999");
    return;
  }
  // Becomes true once the line holds a range of this class. A second one on the line would be
  // joined to it by "or" and let in too many reports, so later ranges go to further.
  bool said = false;
  if (c.unratedOnly) {
    // The line has no way to ask for unrated tornadoes alone. It therefore gets no limit for this
    // class, and the other ranges of the class go to further as well.
    further.unratedOnly = true;
  }
  if (c.magnitude) {
    // Traced for ratings: EF1-EF3 gives TL=1 TU=3, and EF0-EF2 gives only TU=2. EF0+ and EF0-EF5
    // hold all of 0 to 5, with which the line would also let unrated tornadoes in, so these go to
    // further.
    const Range& m = *c.magnitude;
    // An unrated tornado passes the line's F-scale range only when it holds 0 to 5.
    const bool unratedWouldPass = c.tornado && m.low <= 0 && (!m.high || *m.high >= kHighestRating);
    if (LineTakes(m) && !unratedWouldPass && !c.unratedOnly) {
      // A low end of 0 needs no word, since TL=0 is the default. Such a range still counts as
      // said, even if it has no upper end and writes nothing at all.
      if (m.low > 0) words.push_back(letter + "L=" + Whole(m.low));
      if (m.high) words.push_back(letter + "U=" + Whole(*m.high));
      said = true;
    } else {
      further.magnitude = m;
    }
  }
  // The second and third members are references, so an assignment in the loop below reaches the
  // caller's further selection directly.
  struct Casualty {
    char letter;
    const std::optional<Range>& range;
    std::optional<Range>& further;
  };
  const Casualty casualties[] = {{'K', c.fatalities, further.fatalities},
                                 {'J', c.injuries, further.injuries},
                                 {'D', c.damage, further.damage}};
  for (const Casualty& k : casualties) {
    if (!k.range) continue;
    // Said by the line alone: the class's magnitude limit at 999 leaves only this range.
    if (!said && !c.unratedOnly && LineTakes(*k.range)) {
      words.push_back(letter + "L=999");
      // The word is made of the kind, L or U for the lower or upper limit, and the class: KLT=1
      // asks for at least one death in a tornado, JUA=5 for at most five injuries by hail.
      words.push_back(std::string(1, k.letter) + "L" + letter + "=" + Whole(k.range->low));
      if (k.range->high) words.push_back(std::string(1, k.letter) + "U" + letter + "=" + Whole(*k.range->high));
      said = true;
    } else {
      // With --killed 1+ --injured 5+ the deaths take the place on the line and the injuries come
      // here, so that a report has to meet both.
      k.further = k.range;
    }
  }
}

}  // namespace

std::span<const platform::ExtraOption> NamedOptionList() { return Options(); }

// The options excluded here leave the line's text alone and may accompany a command line written
// out in full. Any other option counts as building the line, so a new one that does not must be
// added here.
bool BuildsTheLine(std::string_view option) noexcept {
  return option != kStats && option != kStrict && option != kCapabilities;
}

// Reads all options into one request, or returns nothing with the first fault in error. The order
// matters: the kinds of report come before the ranges that limit them, the states before the
// county, the resolution before the roads and the watches before their selections, because each
// later check uses what the earlier one stored.
std::optional<NamedRequest> ReadNamedOptions(const platform::PlatformOptions& options, std::string& error) {
  Reader r(options, error);
  NamedRequest q;
  for (const auto& [name, value] : options.extras) {
    if (BuildsTheLine(name)) q.buildsLine = true;
  }
  q.strict = r.Has(kStrict);
  q.capabilities = r.Has(kCapabilities);
  if (const std::string* stats = r.Value(kStats)) {
    // Six characters are the least: one before ".json". The size is tested first, so the
    // subtraction in substr cannot go below zero. The ending may be in upper case; the name is
    // kept as typed.
    if (stats->size() < 6 || Lower(stats->substr(stats->size() - 5)) != ".json") {
      r.Fail(kStats, "does not end in .json");
      return std::nullopt;
    }
    q.statsFile = *stats;
  }
  // Without an option that builds the line there is nothing more to read, and the period, centre
  // and scale are not asked for.
  if (!q.buildsLine) return q;
  // Two sources for one line could contradict each other, so neither is preferred. At most 40
  // characters of the text are quoted in the message.
  if (!options.commandLineText.empty()) {
    r.FailPlain("the named options build the command line \"" + options.commandLineText.substr(0, 40) +
                "\" would give: give either, not both (stormap --help lists the options)");
    return std::nullopt;
  }
  const common::TimeZone zone = ReadStormapOptions(options).utc ? common::TimeZone::Utc : common::TimeZone::Cst;
  // The period, the centre and the scale: always needed, but for an image loaded with its own.
  const std::string* from = r.Value(kFrom);
  const std::string* to = r.Value(kTo);
  if (from == nullptr || to == nullptr) {
    r.FailPlain(std::string(from == nullptr ? kFrom : kTo) + " is missing: the period is --from DATE --to DATE (" +
                FormOf(kFrom) + ")");
    return std::nullopt;
  }
  // The same date in --from and --to gives that whole day, 00:00 to 23:59.
  if (!ReadMoment(r, kFrom, *from, zone, common::DayPart::First, q.begin)) return std::nullopt;
  if (!ReadMoment(r, kTo, *to, zone, common::DayPart::Last, q.end)) return std::nullopt;
  // The moments are compared, not the texts, so ends typed in different zones are ordered rightly.
  // Equal moments are accepted. The message shows both in CST, as the order may not be plain from
  // what was typed.
  if (q.end < q.begin) {
    r.FailPlain(std::string(kTo) + " " + *to + " comes before " + kFrom + " " + *from + " (" +
                common::IsoText(q.end, common::TimeZone::Cst) + " before " +
                common::IsoText(q.begin, common::TimeZone::Cst) + "): the period is empty");
    return std::nullopt;
  }
  if (const std::string* name = r.Value(kLoadImage)) {
    if (!ReadName(r, kLoadImage, *name, q.loadImageName)) return std::nullopt;
    // With a loaded image q.centre and q.scaleText stay empty; BuildNamedRun depends on this when
    // it fills the station and scale columns.
    if (r.Has(kCenter) || r.Has(kScale)) {
      r.FailPlain(std::string(kLoadImage) + " takes the centre and the scale of the image: leave out " +
                  (r.Has(kCenter) ? kCenter : kScale));
      return std::nullopt;
    }
  } else {
    const std::string* centre = r.Value(kCenter);
    const std::string* scale = r.Value(kScale);
    if (centre == nullptr || scale == nullptr) {
      const char* missing = centre == nullptr ? kCenter : kScale;
      r.FailPlain(std::string(missing) + " is missing (" + FormOf(missing) + ")");
      return std::nullopt;
    }
    // The optional is filled before its value is read, so the reader can write into it. Should the
    // reading fail, the whole request is dropped with it.
    q.centre.emplace();
    if (!ReadCentre(r, *centre, *q.centre)) return std::nullopt;
    if (!ReadScale(r, *scale, q.scaleText)) return std::nullopt;
  }
  if (const std::string* kinds = r.Value(kReports); kinds != nullptr && !ReadKinds(r, *kinds, q)) return std::nullopt;
  struct KindOption {
    const char* option;
    bool on;
    const char* kind;
  };
  // A range for a kind that is not plotted would have no effect, so it is refused: --hail 1+
  // together with --reports tornadoes, for example. The flags compared here were set by ReadKinds
  // just before.
  for (const KindOption& k : {KindOption{kEf, q.tornadoes, "tornadoes"}, KindOption{kHail, q.hail, "hail"},
                              KindOption{kWind, q.wind, "wind"}}) {
    if (r.Has(k.option) && !k.on) {
      r.FailPlain(std::string(k.option) + " limits the " + k.kind + ", which " + kReports + " leaves out");
      return std::nullopt;
    }
  }
  if (const std::string* v = r.Value(kEf); v != nullptr && !ReadRating(r, *v, q)) return std::nullopt;
  if (const std::string* v = r.Value(kHail); v != nullptr && !ReadWholeRange(r, kHail, *v, kLargestHailHundredths, 2, q.hailSize)) {
    return std::nullopt;
  }
  if (const std::string* v = r.Value(kWind); v != nullptr && !ReadWholeRange(r, kWind, *v, kLargestWindKnots, 0, q.windSpeed)) {
    return std::nullopt;
  }
  if (const std::string* v = r.Value(kKilled); v != nullptr && !ReadWholeRange(r, kKilled, *v, kLargestCount, 0, q.killed)) {
    return std::nullopt;
  }
  if (const std::string* v = r.Value(kInjured); v != nullptr && !ReadWholeRange(r, kInjured, *v, kLargestCount, 0, q.injured)) {
    return std::nullopt;
  }
  if (const std::string* v = r.Value(kDamage); v != nullptr && !ReadWholeRange(r, kDamage, *v, kHighestDamageClass, 0, q.damage)) {
    return std::nullopt;
  }
  // With no kind of report left, a selection among the reports is refused as well. --ef, --hail
  // and --wind need no place in the list, because the loop above has already refused them.
  if (!q.tornadoes && !q.hail && !q.wind) {
    for (const char* option : {kKilled, kInjured, kDamage, kState, kCounty, kRadius}) {
      if (r.Has(option)) {
        r.FailPlain(std::string(option) + " selects among the reports, which " + kReports + " none leaves out");
        return std::nullopt;
      }
    }
  }
  if (const std::string* v = r.Value(kState); v != nullptr && !ReadStates(r, *v, q.states)) return std::nullopt;
  if (const std::string* v = r.Value(kCounty)) {
    q.county.emplace();
    if (!ReadCounty(r, *v, *q.county)) return std::nullopt;
    // The county's state may be repeated in --state, but only alone. With TN,KY a county in TN is
    // refused too, since the line would need one state for the county and several for the rest.
    const bool sameState = q.states.empty() || (q.states.size() == 1 && q.states.front() == q.county->stateFips);
    if (!sameState) {
      r.FailPlain(std::string(kCounty) + " " + *v + " lies in state " + std::to_string(q.county->stateFips) +
                  ", which --state does not give alone: leave out --state");
      return std::nullopt;
    }
  }
  if (const std::string* v = r.Value(kRadius)) {
    q.radius.emplace();
    if (!ReadRadius(r, *v, *q.radius)) return std::nullopt;
  }
  q.counties = r.Has(kCounties);
  if (const std::string* v = r.Value(kResolution)) {
    const std::string res = Lower(*v);
    if (res == "standard") q.resolution = common::BaseMapResolution::Standard;
    else if (res == "high") q.resolution = common::BaseMapResolution::High;
    else if (res == "very-high") q.resolution = common::BaseMapResolution::VeryHigh;
    else {
      r.Fail(kResolution, "is not one of them");
      return std::nullopt;
    }
  }
  q.roads = r.Has(kRoads);
  // Tested against the resolution read just above; without --resolution the request keeps its
  // starting value, and --roads is refused unless that is very high.
  if (q.roads && q.resolution != common::BaseMapResolution::VeryHigh) {
    r.FailPlain(std::string(kRoads) + " needs --resolution very-high: the roads are in its section files");
    return std::nullopt;
  }
  if (const std::string* v = r.Value(kLineWidth)) {
    int width = 0;
    if (!ReadSmallWhole(r, kLineWidth, *v, kLargestLineWidth, width)) return std::nullopt;
    q.lineWidth = width;
  }
  if (const std::string* v = r.Value(kWatches)) {
    bool tornado = false, severe = false, all = false;
    if (!ReadWords(r, kWatches, *v, {{"tornado", &tornado}, {"severe", &severe}, {"all", &all}})) return std::nullopt;
    // Naming both kinds is the same as "all". ReadWords has refused an empty list or an unknown
    // word, so the last branch is reached only with severe alone.
    q.watchKinds = (all || (tornado && severe)) ? common::WatchKinds::Both
                   : tornado                      ? common::WatchKinds::Tornado
                                                  : common::WatchKinds::SevereThunderstorm;
  }
  q.watchesIssued = r.Has(kWatchesIssued);
  if (const std::string* v = r.Value(kForecaster)) {
    int number = 0;
    if (!ReadSmallWhole(r, kForecaster, *v, kLargestForecaster, number)) return std::nullopt;
    q.forecaster = number;
  }
  // q.forecaster is tested for presence, not for its value, so forecaster number 0 counts as
  // given.
  if ((q.watchesIssued || q.forecaster) && q.watchKinds == common::WatchKinds::None) {
    r.FailPlain(std::string(q.watchesIssued ? kWatchesIssued : kForecaster) + " selects among the watches: give --watches too");
    return std::nullopt;
  }
  if (const std::string* v = r.Value(kOutlook)) {
    int hhmm = 0;
    if (!ReadOutlook(r, *v, hhmm)) return std::nullopt;
    q.outlookTime = hhmm;
  }
  if (const std::string* v = r.Value(kShow);
      v != nullptr && !ReadWords(r, kShow, *v, {{"ratings", &q.showRatings}, {"hail", &q.showHail}, {"wind", &q.showWind}})) {
    return std::nullopt;
  }
  if (const std::string* v = r.Value(kIgnore);
      v != nullptr && !ReadWords(r, kIgnore, *v, {{"year", &q.ignoreYear}, {"month", &q.ignoreMonth},
                                                  {"day", &q.ignoreDay}, {"time", &q.ignoreTime}})) {
    return std::nullopt;
  }
  // A window that repeats holds nothing when its begin comes after its end.
  {
    // Taken apart in CST, because the line's groups, which bound the repeating window, are in CST.
    const common::CivilMinute b = common::CivilOf(q.begin, common::TimeZone::Cst);
    const common::CivilMinute e = common::CivilOf(q.end, common::TimeZone::Cst);
    struct Window {
      bool on;
      const char* part;
      int first, last;
    };
    // For a period from November 1990 to March 1995 with --ignore month, the window would run from
    // 11 to 3, and no month is in it. Times are compared as hhmm, so 15:30 is 1530. The year needs
    // no test, since the end is known not to come before the begin.
    for (const Window& w : {Window{q.ignoreMonth, "month", b.month, e.month}, Window{q.ignoreDay, "day", b.day, e.day},
                            Window{q.ignoreTime, "time", b.hour * 100 + b.minute, e.hour * 100 + e.minute}}) {
      if (w.on && w.first > w.last) {
        r.Fail(kIgnore, std::string("the ") + w.part + " window holds nothing: --from's " + w.part + " comes after --to's");
        return std::nullopt;
      }
    }
  }
  if (const std::string* v = r.Value(kGrid); v != nullptr && !ReadName(r, kGrid, *v, q.gridName)) return std::nullopt;
  if (const std::string* v = r.Value(kSaveImage); v != nullptr && !ReadName(r, kSaveImage, *v, q.saveImageName)) {
    return std::nullopt;
  }
  // Checked after both options have been read. A loaded image has no q.centre and passes.
  if (q.centre && q.centre->point && !q.saveImageName.empty()) {
    r.FailPlain(std::string(kSaveImage) + " saves an image centred on a station: --center takes a station with it");
    return std::nullopt;
  }
  q.printRecords = r.Has(kPrintRecords);
  q.print = r.Has(kPrint);
  return q;
}

// Expects a request as ReadNamedOptions leaves it and turns it into the line plus what the line
// cannot say. For 1974-04-03 to 1974-04-04, BNA, scale 1, EF3+ and TN, the line is "040374 0000
// 040474 2359 BNA 1 TL=3 STATE=47". The result has three forms: a full run, a run that names only
// a missing station, or nothing with the reason in error.
std::optional<NamedRun> BuildNamedRun(const NamedRequest& q, const InstallationLookups& lookups, std::string& error) {
  NamedRun run;
  // The station and scale columns: blank for a point (the line's XLAT= and XLON= centre the
  // map) and for a loaded image (which brings its own).
  std::string station = "   ";
  // The column is not left blank for a loaded image: it holds 1 until the image's attribute file
  // supplies the scale.
  std::string scale = q.loadImageName.empty() ? q.scaleText : std::string("1");
  std::vector<std::string> words;
  if (q.centre && !q.centre->point) {
    std::string id = q.centre->station;
    if (id.size() == 4) {
      // KBNA, the ICAO identifier, is BNA in the station file.
      const std::string short3 = id.substr(1);
      // Without a lookup function the station counts as unknown. Identifiers of up to three
      // characters are not looked up here at all.
      if (!lookups.stationKnown || !lookups.stationKnown(short3)) {
        // run.line is still empty at this point, so a caller has to test missingStation before it
        // uses the line. The identifier is given as it was asked for, with its K.
        run.missingStation = id;
        return run;
      }
      run.notes.push_back(std::string(kCenter) + " " + id + " is the station " + short3 + " of the station file");
      id = short3;
    }
    // Tested after the K has been cut off, because the shortened identifier is what stands on the
    // line.
    if (const std::string_view keyword = KeywordIn(id); !keyword.empty()) {
      error = std::string(kCenter) + " " + id + ": the line would read the station as the keyword " + std::string(keyword) +
              "; give the station's position instead (" + FormOf(kCenter) + ")";
      return std::nullopt;
    }
    // Blanks fill the station to three columns so that the scale keeps its place. id has at most
    // three characters here, otherwise the subtraction would wrap round to a huge count.
    station = id + std::string(3 - id.size(), ' ');
  } else if (q.centre && q.centre->point) {
    // Whole minutes, as XLAT=ddmm and XLON=dddmm hold them.
    const long latMinutes = std::lround(q.centre->point->latitude * kMinutesPerDegree);
    // The sign is turned, as the line counts west longitude as positive. 36.12,-86.68 is 2167.2
    // and 5200.8 minutes, rounded to 2167 and 5201, which gives XLAT=3607 and XLON=08641. Rounding
    // before the split into degrees and minutes keeps the minutes from ever reading 60.
    const long lonMinutes = std::lround(-q.centre->point->longitude * kMinutesPerDegree);
    char lat[48], lon[48];
    std::snprintf(lat, sizeof lat, "%02ld%02ld", latMinutes / 60, latMinutes % 60);
    std::snprintf(lon, sizeof lon, "%03ld%02ld", lonMinutes / 60, lonMinutes % 60);
    words.push_back(std::string("XLAT=") + lat);
    words.push_back(std::string("XLON=") + lon);
    const double exactLat = q.centre->point->latitude * kMinutesPerDegree;
    const double exactLon = -q.centre->point->longitude * kMinutesPerDegree;
    // A note tells the user when the centre was moved by the rounding. The small tolerance keeps
    // mere floating-point error from causing one: 36.5 degrees is 2190 minutes and needs no note.
    if (std::fabs(exactLat - static_cast<double>(latMinutes)) > 1e-6 ||
        std::fabs(exactLon - static_cast<double>(lonMinutes)) > 1e-6) {
      char text[160];
      std::snprintf(text, sizeof text, "%s %s,%s is centred at the nearest whole minutes, %ld %02ld N %ld %02ld W", kCenter,
                    Short(q.centre->point->latitude).c_str(), Short(q.centre->point->longitude).c_str(), latMinutes / 60,
                    latMinutes % 60, lonMinutes / 60, lonMinutes % 60);
      run.notes.emplace_back(text);
    }
  }

  // The watches come first: WT and WS are read only with another word after them.
  std::vector<std::string> front;
  if (q.watchKinds == common::WatchKinds::Tornado || q.watchKinds == common::WatchKinds::Both) front.emplace_back("WT");
  if (q.watchKinds == common::WatchKinds::SevereThunderstorm || q.watchKinds == common::WatchKinds::Both) {
    front.emplace_back("WS");
  }
  if (q.watchesIssued) front.emplace_back("WIT");
  // Always two digits: forecaster 7 is written FCSTR=07.
  if (q.forecaster) front.push_back("FCSTR=" + Two(*q.forecaster));
  if (q.outlookTime) {
    char text[16];
    std::snprintf(text, sizeof text, "OTLK=%04d", *q.outlookTime);
    front.emplace_back(text);
  }

  // The reports: each class's limits, what the line cannot say left to the further selection.
  const std::array<ClassLimits, 3> classes = {{
      {'T', q.tornadoes, true, q.rating, q.unratedOnly, q.killed, q.injured, q.damage},
      {'A', q.hail, false, q.hailSize, false, q.killed, q.injured, q.damage},
      {'W', q.wind, false, q.windSpeed, false, q.killed, q.injured, q.damage},
  }};
  // In the same order as classes, tornado, hail, wind; the loop pairs the two by index.
  filters::ClassSelection* further[] = {&run.further.tornado, &run.further.hail, &run.further.wind};
  std::vector<std::string> limits;
  for (std::size_t i = 0; i < classes.size(); ++i) PutClass(classes[i], limits, *further[i]);
  // Every class at 999 with nothing else reads no reports, as --reports none asks.
  std::vector<std::string> place;
  // STATE= is written for a single state; several are left to the further selection and the line
  // then names none.
  if (q.states.size() == 1) place.push_back("STATE=" + std::to_string(q.states.front()));
  if (q.states.size() > 1) run.further.states = q.states;
  if (q.county) {
    int county = q.county->county;
    // 0 means that the county was given by name and its number is still to be found.
    if (county == 0) {
      bool namesKnown = false;
      const std::vector<int> found =
          lookups.countiesNamed ? lookups.countiesNamed(q.county->stateFips, q.county->name, namesKnown) : std::vector<int>{};
      const std::optional<common::UsState> state = common::UsStateOfFips(q.county->stateFips);
      const std::string where = q.county->name + "," + (state ? std::string(state->postal) : std::string());
      // Told apart from a name that was not found: here the list itself gave no names, or there is
      // no lookup function, and another spelling would not help.
      if (!namesKnown) {
        error = std::string(kCounty) + " " + where + ": the installation's CNTYMAP.DAT names no county; give the five-digit FIPS code";
        return std::nullopt;
      }
      if (found.empty()) {
        error = std::string(kCounty) + " " + where + ": no county of that name in " +
                (state ? std::string(state->name) : std::string("that state")) + " (" + FormOf(kCounty) + ")";
        return std::nullopt;
      }
      if (found.size() > 1) {
        std::string codes;
        for (int c : found) {
          char text[8];
          // State in two digits and county in three, the form --county accepts, so a code can be
          // copied from the message: state 40 and county 27 give 40027.
          std::snprintf(text, sizeof text, "%02d%03d", q.county->stateFips, c);
          codes += (codes.empty() ? "" : " or ") + std::string(text);
        }
        error = std::string(kCounty) + " " + where + ": more than one county has that name; give its FIPS code, " + codes;
        return std::nullopt;
      }
      county = found.front();
    }
    // When --state was given too, the same state is already in place from the step above, and a
    // second STATE= would only repeat it.
    if (q.states.empty()) place.push_back("STATE=" + std::to_string(q.county->stateFips));
    char text[16];
    std::snprintf(text, sizeof text, "COUNTY=%03d", county);
    place.emplace_back(text);
  }
  if (q.radius) run.further.radius = *q.radius;
  if (q.ignoreYear) place.emplace_back("IGN=YR");
  if (q.ignoreMonth) place.emplace_back("IGN=MO");
  if (q.ignoreDay) place.emplace_back("IGN=DY");
  if (q.ignoreTime) place.emplace_back("IGN=TM");

  std::vector<std::string> layers;
  if (q.resolution == common::BaseMapResolution::High) layers.emplace_back("RES=HI");
  if (q.resolution == common::BaseMapResolution::VeryHigh) layers.emplace_back("RES=VHI");
  if (q.counties) layers.emplace_back("CNTY");
  if (q.roads) layers.emplace_back("HIWAY");
  // An optional is tested, so a width of 0 is written as WID=0, while no word at all leaves the
  // default.
  if (q.lineWidth) layers.push_back("WID=" + std::to_string(*q.lineWidth));
  if (q.showRatings) layers.emplace_back("FSCALE");
  if (q.showHail) layers.emplace_back("HAIL");
  if (q.showWind) layers.emplace_back("WIND");
  if (!q.loadImageName.empty()) layers.push_back("MAPLOAD=" + q.loadImageName);
  if (!q.saveImageName.empty()) layers.push_back("MAPSAVE=" + q.saveImageName);
  if (!q.gridName.empty()) layers.push_back("GRID=" + q.gridName);
  if (q.printRecords) layers.emplace_back("SAM");
  if (q.print) layers.emplace_back("PRINT");

  // Appended behind XLAT= and XLON=, if a point was given, in a fixed order with the watches in
  // front. With --watches all and no other choice, words ends in WT WS, and the next step adds
  // TL=0.
  for (auto* part : {&front, &limits, &place, &layers}) words.insert(words.end(), part->begin(), part->end());
  // A watch keyword as the last word would not be read: the default F-scale limit, written
  // out, follows it.
  if (!words.empty() && (words.back() == "WT" || words.back() == "WS")) words.emplace_back("TL=0");
  // COUNTY= takes five characters: its value is followed by a blank and a word that cannot
  // continue the number, or ends the line.
  run.line = Group(q.begin) + " " + Group(q.end) + " " + station + " " + scale;
  for (const std::string& word : words) run.line += " " + word;
  return run;
}

// name must be in upper case and without an ending such as COUNTY, as ReadCounty leaves it;
// another form would match nothing.
std::vector<int> CountiesNamedIn(std::string_view text, int stateFips, std::string_view name, bool& namesKnown) {
  namesKnown = false;
  std::vector<int> found;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    // The last line counts even without a line end.
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    start = end + 1;
    const std::string_view code = common::Columns(line, 1, 5);
    // Lines that do not begin with a five-digit code are passed over without a message.
    if (code.size() != 5 || !std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
    std::string county = Upper(common::TrimBlanks(common::Columns(line, 7, 51)));
    if (county.empty()) continue;
    // Set by any line with a code and a name, of whatever state, before the state is compared. The
    // caller can thus tell a text without names from a state without this county.
    namesKnown = true;
    for (std::string_view suffix : {" COUNTY", " PARISH", " BOROUGH"}) {
      if (county.size() > suffix.size() && county.compare(county.size() - suffix.size(), suffix.size(), suffix) == 0) {
        county.resize(county.size() - suffix.size());
      }
    }
    const int fips = std::stoi(std::string(code));
    if (fips / 1000 != stateFips || county != name) continue;
    // Several lines may carry the same code; its county is listed once, so more than one entry
    // means counties that really differ.
    if (std::find(found.begin(), found.end(), fips % 1000) == found.end()) found.push_back(fips % 1000);
  }
  // Ascending order, so the codes in the caller's message do not depend on the order of the lines.
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace sm::stormap
