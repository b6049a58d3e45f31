// SPDX-License-Identifier: MIT
// The base layers, the first view and the history of a point.
#include "web/explore_service.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <vector>

#include "common/numbers.hpp"
#include "reports/report_record.hpp"

namespace sm::web {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Finds the view the page opens on and answers for past reports around a place. At construction
// the service scans the yearly files of the data directory, turns the newest usable one into a
// stormap line, and keeps that line and the span of years. A history request passes first through
// ReadHistoryQuery, which checks it and fills a HistoryQuery, then through History, which narrows
// the years to that span and has MapService run stormap-verify, whose output file becomes the
// reply. The date helpers expect months from 1 to 12, and longitudes are negative in the west
// throughout.
constexpr double kPi = 3.14159265358979323846;
constexpr double kRadians = kPi / 180.0;
// The convective day begins at 12 UTC, 06:00 CST.
constexpr int kDayStartHhmm = 600;
// The history's distance, and the years it may cover.
constexpr double kFarthestMiles = 200;
constexpr int kFirstYear = 1950;
constexpr int kLastYear = 2049;

Reply JsonReply(int status, const json& body) {
  Reply reply;
  reply.status = status;
  // With the replace handler, bytes that are not valid UTF-8 become replacement characters; the
  // default handler would throw, and messages from a child program can hold such bytes.
  reply.body = body.dump(-1, ' ', false, json::error_handler_t::replace);
  return reply;
}

// ----- the first view ---------------------------------------------------------------------

struct YearFiles {
  fs::path reports;  ///< SVR or TORN file of the year
  bool watches = false;
  fs::path outlooks;
};

// The yearly files of the data directory by year (names in any letter case).
std::map<int, YearFiles> FilesByYear(const fs::path& dataDirectory) {
  std::map<int, YearFiles> years;
  std::error_code ec;
  // With ec given, a directory that cannot be opened yields no entries and so an empty map, not an
  // exception.
  for (const fs::directory_entry& entry : fs::directory_iterator(dataDirectory, ec)) {
    const std::string name = common::UpperCase(entry.path().filename().string());
    std::size_t digits = 0;
    while (digits < name.size() && std::isdigit(static_cast<unsigned char>(name[name.size() - 1 - digits]))) ++digits;
    // Exactly four digits must end the whole name: SVR2011 gives prefix SVR and year 2011, while a
    // name with an extension after the year, or with five digits, is passed over.
    if (digits != 4) continue;
    const std::string prefix = name.substr(0, name.size() - 4);
    const int year = std::stoi(name.substr(name.size() - 4));
    YearFiles& files = years[year];
    // The severe-report file holds every kind; the tornado file only tornadoes.
    if (prefix == "SVR" || (prefix == "TORN" && files.reports.empty())) files.reports = entry.path();
    if (prefix == "WW") files.watches = true;
    if (prefix == "ACS") files.outlooks = entry.path();
  }
  // Any name ending in four digits made an entry above, so years without a report file are dropped
  // here. Callers can then open reports without a check and take the map's ends as the span of
  // years.
  std::erase_if(years, [](const auto& y) { return y.second.reports.empty(); });
  return years;
}

struct DayReport {
  int month = 0, day = 0, hhmm = 0;
  double latitude = 0, longitude = 0;  // west negative
};

// The convective day a report's date and time falls in, as month * 100 + day of its start (a
// report before 06:00 belongs to the day before).
struct Day {
  int year = 0, month = 0, day = 0;
  friend bool operator==(const Day&, const Day&) = default;
};

int DaysIn(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

// Steps back over month and year ends: 05:30 on 1 March 2012 belongs to 29 February 2012, and
// 02:00 on 1 January 2011 to 31 December 2010, a year before that of the file holding the report.
Day DayOf(int year, int month, int day, int hhmm) {
  if (hhmm >= kDayStartHhmm) return {year, month, day};
  if (day > 1) return {year, month, day - 1};
  if (month > 1) return {year, month - 1, DaysIn(year, month - 1)};
  return {year - 1, 12, 31};
}

Day NextDay(Day d) {
  if (d.day < DaysIn(d.year, d.month)) return {d.year, d.month, d.day + 1};
  if (d.month < 12) return {d.year, d.month + 1, 1};
  return {d.year + 1, 1, 1};
}

// Keeps the last two digits, so it serves years as well as months, days and hours: 2011 gives "11"
// and 4 gives "04".
std::string Two(int n) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d", n % 100);
  return text;
}

std::vector<DayReport> ReadReports(const fs::path& file) {
  std::vector<DayReport> reports;
  std::ifstream in(file, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A record one character short is still accepted and padded with a blank, so the parser gets
    // the full record size; anything shorter is skipped.
    if (line.size() < reports::kReportRecordSize - 1) continue;
    line.resize(reports::kReportRecordSize, ' ');
    const reports::ReportRecord r = reports::ParseReportRecord(line);
    if (r.monthNumber < 1 || r.monthNumber > 12 || r.dayNumber < 1 || r.dayNumber > 31) continue;
    // Coordinates are packed as degrees times 100 plus minutes: 3530 becomes 35 + 30/60 = 35.5.
    // The longitude is packed without a sign for west, hence the minus below: 9745 becomes -97.75.
    auto degrees = [](float packed) { return std::floor(packed / 100.0) + std::fmod(packed, 100.0f) / 60.0; };
    reports.push_back({static_cast<int>(r.monthNumber), static_cast<int>(r.dayNumber), static_cast<int>(r.timeHhmm),
                       degrees(r.startLatitude), -degrees(r.startLongitude)});
  }
  return reports;
}

// The first outlook time of a day in a yearly outlook file, or -1: area header lines hold the
// two-digit year, month and day in columns 8-9, 11-12 and 14-15, the time in 22-25 and a
// category in 27-30.
int FirstOutlookTime(const fs::path& file, const Day& day) {
  std::ifstream in(file, std::ios::binary);
  std::string line;
  int first = -1;
  const std::string date = Two(day.year) + " " + Two(day.month) + " " + Two(day.day);
  while (std::getline(in, line)) {
    // The length check comes first because the columns read below reach index 26. The eight
    // characters from index 7 are the date with its blanks, such as "11 04 27".
    if (line.size() < 30 || line.substr(7, 8) != date) continue;
    if (!std::isalpha(static_cast<unsigned char>(line[26]))) continue;
    const std::string_view time = common::TrimBlanks(std::string_view(line).substr(21, 4));
    if (time.size() != 4 || !std::all_of(time.begin(), time.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
    const int hhmm = std::stoi(std::string(time));
    // Keeps the smallest time, so the areas need not stand in order of time in the file.
    if (first < 0 || hhmm < first) first = hhmm;
  }
  return first;
}

// Takes its own copy, since sorting reorders the values. With an even count it returns the upper
// of the two middle values (index 2 of 4), and 0 for none.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// ----- the history ------------------------------------------------------------------------

// stormap-verify's exit status for a request it cannot read.
constexpr int kVerifyUsageExit = 2;
// The history's file in its run's directory.
constexpr const char* kHistoryFile = "history.json";
// The kinds of report a history may ask for, as stormap-verify names them.
constexpr std::string_view kHistoryKinds[] = {"severe", "tornado", "hail", "wind"};

// A number as written on stormap-verify's command line: no more decimals than it has.
std::string Decimal(double v) {
  // Ten significant digits without trailing zeros: 25 is written "25" and -97.44 "-97.44".
  char text[32];
  std::snprintf(text, sizeof text, "%.10g", v);
  return text;
}

// Gives nothing for a missing or blank value, for text left after the number ("25x"), and for
// infinity or NaN, so callers need only check the range.
std::optional<double> Number(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  const std::string t(common::TrimBlanks(*text));
  if (t.empty()) return std::nullopt;
  char* end = nullptr;
  const double v = std::strtod(t.c_str(), &end);
  if (end == t.c_str() || *end != '\0' || !std::isfinite(v)) return std::nullopt;
  return v;
}

}  // namespace

std::optional<FirstView> LatestDay(const Installation& installation, const StationIndex& stations) {
  const std::map<int, YearFiles> years = FilesByYear(installation.dataDirectory);
  for (auto year = years.rbegin(); year != years.rend(); ++year) {
    const std::vector<DayReport> reports = ReadReports(year->second.reports);
    // A file without one usable record does not end the search; the year before it is tried.
    if (reports.empty()) continue;
    // All zeros sorts before every real day, so the first report always replaces it.
    Day latest{};
    for (const DayReport& r : reports) {
      const Day d = DayOf(year->first, r.month, r.day, r.hhmm);
      if (std::tie(d.year, d.month, d.day) > std::tie(latest.year, latest.month, latest.day)) latest = d;
    }
    std::vector<double> lats, lons;
    for (const DayReport& r : reports) {
      if (DayOf(year->first, r.month, r.day, r.hhmm) == latest) lats.push_back(r.latitude), lons.push_back(r.longitude);
    }
    // Medians keep a few far-off reports from pulling the centre away. Latitude and longitude are
    // taken apart, so the point need not be that of any one report.
    const double lat = Median(lats), lon = Median(lons);
    const NamedStation* centre = stations.Nearest(lat, lon, true);
    if (centre == nullptr) return std::nullopt;
    // The scale that holds the day's reports: 1 shows about 5 degrees of latitude.
    double spread = 0;
    for (std::size_t i = 0; i < lats.size(); ++i) {
      // Measured from the station, not the median, because the map is centred there. Longitude is
      // shrunk by the cosine of the latitude and counts three quarters: at 35 degrees north, 4
      // degrees east counts 2.46 and keeps scale 1, while 4 degrees north gives scale 2.
      spread = std::max({spread, std::fabs(lats[i] - centre->latitude),
                         std::fabs(lons[i] - centre->longitude) * std::cos(lat * kRadians) * 0.75});
    }
    // The limits are half the height shown, as the centre lies in the middle: 2.5 degrees for
    // scale 1, 5 for scale 2. From 12 degrees on the scale stays 8, however far the reports reach.
    const int scale = spread < 2.5 ? 1 : spread < 5 ? 2 : spread < 7.5 ? 3 : spread < 12 ? 5 : 8;
    const Day next = NextDay(latest);
    // For 27 April 2011 around BHM at scale 1 this gives "042711 0600 042811 0559 BHM 1".
    std::string line = Two(latest.month) + Two(latest.day) + Two(latest.year) + " 0600 " + Two(next.month) + Two(next.day) +
                       Two(next.year) + " 0559 " + centre->identifier + " " + std::to_string(scale);
    if (year->second.watches) line += " WT WS";
    // When the only reports are from before 06:00 on 1 January, the day is 31 December of the year
    // before, and this year's outlook file is not searched for it.
    if (!year->second.outlooks.empty() && latest.year == year->first) {
      const int outlook = FirstOutlookTime(year->second.outlooks, latest);
      if (outlook >= 0) line += " OTLK=" + Two(outlook / 100) + Two(outlook % 100);
    }
    if (year->second.watches && line.find("OTLK=") == std::string::npos) line += " TL=000";
    char date[16];
    std::snprintf(date, sizeof date, "%04d-%02d-%02d", latest.year, latest.month, latest.day);
    std::string description = "the latest day with reports: " + std::string(date) + ", 06:00 to 05:59 CST, around " +
                              centre->identifier + (centre->name.empty() ? "" : " (" + centre->name + ")");
    return FirstView{line, description};
  }
  return std::nullopt;
}

// Fills query as it reads and stops at the first error, so after an error query may be partly
// changed and must not be used. Values not given keep what query held.
std::optional<std::string> ReadHistoryQuery(const std::function<std::optional<std::string>(std::string_view)>& value,
                                            const StationIndex& stations, HistoryQuery& query) {
  // A station takes precedence over lat= and lon=, which are then not read. A blank station=
  // counts as not given.
  if (const std::optional<std::string> station = value("station"); station && !common::TrimBlanks(*station).empty()) {
    const NamedStation* s = stations.Find(*station);
    if (s == nullptr) return "station " + common::UpperCase(common::TrimBlanks(*station)) + " is not in the station file";
    query.station = s->identifier;
    query.latitude = s->latitude;
    query.longitude = s->longitude;
  } else {
    const std::optional<double> lat = Number(value("lat"));
    const std::optional<double> lon = Number(value("lon"));
    if (!lat || !lon) return "give the place as station= or as lat= and lon= (decimal degrees, west negative)";
    if (*lat < 15 || *lat > 75) return "lat= is degrees north, 15 to 75";
    if (*lon < -180 || *lon > -40) return "lon= is degrees east, west negative: -180 to -40";
    query.latitude = *lat;
    query.longitude = *lon;
  }
  if (const std::optional<std::string> miles = value("miles")) {
    const std::optional<double> m = Number(miles);
    if (!m || *m <= 0 || *m > kFarthestMiles) return "miles= is the distance on the ground, more than 0 and at most 200";
    query.miles = *m;
  }
  for (auto [name, year] : {std::pair{"from", &query.fromYear}, std::pair{"to", &query.toYear}}) {
    const std::optional<std::string> text = value(name);
    if (!text) continue;
    const std::optional<double> y = Number(text);
    // Number also accepts fractions, so whole years are checked here: "2011.0" passes and "2011.5"
    // is refused. An empty from= or to= is refused too, unlike an empty kind=.
    if (!y || *y != std::floor(*y) || *y < kFirstYear || *y > kLastYear) {
      return std::string(name) + "= is a year, 1950 to 2049";
    }
    *year = static_cast<int>(*y);
  }
  // Equal years pass and ask for that single year.
  if (query.fromYear > query.toYear) return "from= is a year before to=";
  if (const std::optional<std::string> kind = value("kind"); kind && !kind->empty()) {
    if (std::find(std::begin(kHistoryKinds), std::end(kHistoryKinds), *kind) == std::end(kHistoryKinds)) {
      return "kind= is severe (every kind), tornado, hail or wind";
    }
    query.kind = *kind;
  }
  if (const std::optional<std::string> significant = value("significant")) {
    if (*significant != "0" && *significant != "1") return "significant= is 1 (EF2+ tornadoes, 2-inch hail, 65-knot wind) or 0";
    query.significant = *significant == "1";
  }
  return std::nullopt;
}

// The data directory is read only here, so files added later change neither the opening view nor
// the years until a new service is made. With no report file the years stay 0 and -1, which leaves
// History an empty range.
ExploreService::ExploreService(MapService& maps)
    : m_maps(maps), m_layers(maps.GetInstallation()), m_first(LatestDay(maps.GetInstallation(), maps.StationList())) {
  const std::map<int, YearFiles> years = FilesByYear(maps.GetInstallation().dataDirectory);
  if (!years.empty()) {
    m_firstYear = years.begin()->first;
    m_lastYear = years.rbegin()->first;
  }
}

Reply ExploreService::Outlines(std::string_view layer) {
  std::string error;
  std::optional<std::string> text = m_layers.Layer(layer, error);
  // No text at all means an unknown layer name, the caller's mistake; a failed read is told apart
  // by error below.
  if (!text) return MapService::Error(400, "layer= is states, counties, county-names or projection");
  if (!error.empty() && text->size() < 64) return MapService::Error(500, "the outlines cannot be read: " + error);
  Reply reply;
  reply.contentType = layer == "states" || layer == "counties" ? "application/geo+json" : "application/json";
  reply.body = std::move(*text);
  return reply;
}

Reply ExploreService::Start() const {
  if (!m_first) return MapService::Error(404, "the installation holds no report to show");
  return JsonReply(200, {{"line", m_first->line}, {"description", m_first->description}});
}

Reply ExploreService::History(const HistoryQuery& asked) {
  const std::filesystem::path& program = m_maps.Settings().verifyProgram;
  if (program.empty()) {
    return MapService::Error(501, "the history of a place needs stormap-verify, which is not installed beside stormap-web");
  }
  HistoryQuery query = asked;
  // Narrowed on a copy, so the message below can still name the years asked for. With no report
  // file, 1950 to 2049 becomes 1950 to -1 and is answered 404.
  query.fromYear = std::max(query.fromYear, m_firstYear);
  query.toYear = std::min(query.toYear, m_lastYear);
  if (query.fromYear > query.toYear) {
    return MapService::Error(404, "the installation holds no report of " + std::to_string(asked.fromYear) + " to " +
                                      std::to_string(asked.toYear));
  }
  const std::string place = !query.station.empty() ? query.station : Decimal(query.latitude) + "," + Decimal(query.longitude);
  // The output name is relative, and the callback looks for the file in the run's directory, so
  // both must use kHistoryFile.
  std::vector<std::string> argv = {"stormap-verify", "point", "--dir", ".", "--at", place, "--within", Decimal(query.miles) + "mi",
                                   "--from", std::to_string(query.fromYear) + "-01-01", "--to",
                                   std::to_string(query.toYear) + "-12-31", "--kind", query.kind, "--output", kHistoryFile};
  if (query.significant) argv.emplace_back("--significant");
  // The callback uses query and this by reference, so Run must be done with it before History
  // returns.
  return m_maps.Run(program, argv, [&](const RunDirectory& dir, const ChildResult& run, const std::vector<std::string>& messages) {
    auto failure = [&](int status, const std::string& message) {
      json body = {{"status", status}, {"error", message}, {"messages", json::array()}};
      // Drops the program's own prefix of 16 characters, and only where it begins the message.
      for (const std::string& m : messages) body["messages"].push_back(m.rfind("stormap-verify: ", 0) == 0 ? m.substr(16) : m);
      return JsonReply(status, body);
    };
    // Checked before the signal and the exit status, so a run ended for its time is answered 504
    // whatever those say.
    if (run.timedOut) {
      return failure(504, "the history took longer than " + std::to_string(m_maps.Settings().timeLimit.count()) +
                              " ms and was ended; ask for fewer years or a shorter distance");
    }
    if (run.signal != 0) return failure(500, "stormap-verify was ended by signal " + std::to_string(run.signal));
    // This status alone is laid to the request and answered 400; other nonzero ones are answered
    // 500.
    if (run.exitCode == kVerifyUsageExit) return failure(400, "stormap-verify cannot read the request");
    if (run.exitCode != 0) return failure(500, "stormap-verify failed with exit status " + std::to_string(run.exitCode));
    std::string error;
    Reply reply;
    // An exit status of 0 does not prove that the file is there, so a failed open is answered 500
    // with its reason.
    reply.file = ReplyFile::Open(dir / kHistoryFile, error);
    if (reply.file == nullptr) return failure(500, "stormap-verify wrote no history: " + error);
    reply.fileName = "history-" + (query.station.empty() ? std::string("point") : query.station) + ".json";
    return reply;
  });
}

}  // namespace sm::web
