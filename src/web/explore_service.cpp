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

constexpr double kPi = 3.14159265358979323846;
constexpr double kEarthMiles = 3958.7613;  // mean radius of the earth
constexpr double kRadians = kPi / 180.0;
// The convective day begins at 12 UTC, 06:00 CST.
constexpr int kDayStartHhmm = 600;
// A tornado may begin this far from a point and still pass it: the longest track of the
// database is 235 miles.
constexpr double kLongestTrackMiles = 250;
// The history's distance, and the years it may cover.
constexpr double kFarthestMiles = 200;
constexpr int kFirstYear = 1950;
constexpr int kLastYear = 2049;

Reply JsonReply(int status, const json& body) {
  Reply reply;
  reply.status = status;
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
  for (const fs::directory_entry& entry : fs::directory_iterator(dataDirectory, ec)) {
    const std::string name = common::UpperCase(entry.path().filename().string());
    std::size_t digits = 0;
    while (digits < name.size() && std::isdigit(static_cast<unsigned char>(name[name.size() - 1 - digits]))) ++digits;
    if (digits != 4) continue;
    const std::string prefix = name.substr(0, name.size() - 4);
    const int year = std::stoi(name.substr(name.size() - 4));
    YearFiles& files = years[year];
    // The severe-report file holds every kind; the tornado file only tornadoes.
    if (prefix == "SVR" || (prefix == "TORN" && files.reports.empty())) files.reports = entry.path();
    if (prefix == "WW") files.watches = true;
    if (prefix == "ACS") files.outlooks = entry.path();
  }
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
    if (line.size() < reports::kReportRecordSize - 1) continue;
    line.resize(reports::kReportRecordSize, ' ');
    const reports::ReportRecord r = reports::ParseReportRecord(line);
    if (r.monthNumber < 1 || r.monthNumber > 12 || r.dayNumber < 1 || r.dayNumber > 31) continue;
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
    if (line.size() < 30 || line.substr(7, 8) != date) continue;
    if (!std::isalpha(static_cast<unsigned char>(line[26]))) continue;
    const std::string_view time = common::TrimBlanks(std::string_view(line).substr(21, 4));
    if (time.size() != 4 || !std::all_of(time.begin(), time.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
    const int hhmm = std::stoi(std::string(time));
    if (first < 0 || hhmm < first) first = hhmm;
  }
  return first;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// ----- the history ------------------------------------------------------------------------

// A position on the unit sphere.
struct Vec {
  double x, y, z;
};
Vec ToVec(double lat, double lon) {
  const double p = lat * kRadians, l = lon * kRadians;
  return {std::cos(p) * std::cos(l), std::cos(p) * std::sin(l), std::sin(p)};
}
double Dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec Cross(Vec a, Vec b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double Angle(Vec a, Vec b) { return std::atan2(std::sqrt(Dot(Cross(a, b), Cross(a, b))), Dot(a, b)); }

// Packed degrees and minutes of a position for XLAT= and XLON= (west positive on the line).
std::string Packed(double degrees, int width) {
  const double v = std::fabs(degrees);
  int whole = static_cast<int>(std::floor(v));
  int minutes = static_cast<int>(std::lround((v - whole) * 60));
  if (minutes == 60) ++whole, minutes = 0;
  char text[16];
  std::snprintf(text, sizeof text, "%0*d", width, whole * 100 + minutes);
  return text;
}

// Map units of RAD= that hold a distance on the ground anywhere south of 60 N: a map unit is
// at least 1.05 miles there.
int RadiusUnits(double miles) { return std::min(999, static_cast<int>(std::ceil(miles / 1.05)) + 1); }

std::optional<double> Number(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  const std::string t(common::TrimBlanks(*text));
  if (t.empty()) return std::nullopt;
  char* end = nullptr;
  const double v = std::strtod(t.c_str(), &end);
  if (end == t.c_str() || *end != '\0' || !std::isfinite(v)) return std::nullopt;
  return v;
}

// A value to a number of decimals, as written for people (no float noise in the JSON).
double Rounded(double v, int decimals) {
  const double scale = std::pow(10.0, decimals);
  return std::round(v * scale) / scale;
}

}  // namespace

double MilesToTrack(double lat, double lon, double lat1, double lon1, double lat2, double lon2) {
  const Vec p = ToVec(lat, lon), a = ToVec(lat1, lon1), b = ToVec(lat2, lon2);
  const double toA = Angle(p, a), toB = Angle(p, b);
  double nearest = std::min(toA, toB);
  const Vec n = Cross(a, b);
  const double nn = std::sqrt(Dot(n, n));
  if (nn > 1e-12) {
    // The foot of the perpendicular from p onto the great circle through a and b counts where
    // it lies between them.
    const Vec u{n.x / nn, n.y / nn, n.z / nn};
    const double s = Dot(p, u);
    const Vec foot{p.x - s * u.x, p.y - s * u.y, p.z - s * u.z};
    const double ab = Angle(a, b);
    if (std::fabs(Angle(a, foot) + Angle(foot, b) - ab) < 1e-9) nearest = std::min(nearest, std::asin(std::min(1.0, std::fabs(s))));
  }
  return nearest * kEarthMiles;
}

std::optional<FirstView> LatestDay(const Installation& installation, const StationIndex& stations) {
  const std::map<int, YearFiles> years = FilesByYear(installation.dataDirectory);
  for (auto year = years.rbegin(); year != years.rend(); ++year) {
    const std::vector<DayReport> reports = ReadReports(year->second.reports);
    if (reports.empty()) continue;
    Day latest{};
    for (const DayReport& r : reports) {
      const Day d = DayOf(year->first, r.month, r.day, r.hhmm);
      if (std::tie(d.year, d.month, d.day) > std::tie(latest.year, latest.month, latest.day)) latest = d;
    }
    std::vector<double> lats, lons;
    for (const DayReport& r : reports) {
      if (DayOf(year->first, r.month, r.day, r.hhmm) == latest) lats.push_back(r.latitude), lons.push_back(r.longitude);
    }
    const double lat = Median(lats), lon = Median(lons);
    const NamedStation* centre = stations.Nearest(lat, lon, true);
    if (centre == nullptr) return std::nullopt;
    // The scale that holds the day's reports: 1 shows about 5 degrees of latitude.
    double spread = 0;
    for (std::size_t i = 0; i < lats.size(); ++i) {
      spread = std::max({spread, std::fabs(lats[i] - centre->latitude),
                         std::fabs(lons[i] - centre->longitude) * std::cos(lat * kRadians) * 0.75});
    }
    const int scale = spread < 2.5 ? 1 : spread < 5 ? 2 : spread < 7.5 ? 3 : spread < 12 ? 5 : 8;
    const Day next = NextDay(latest);
    std::string line = Two(latest.month) + Two(latest.day) + Two(latest.year) + " 0600 " + Two(next.month) + Two(next.day) +
                       Two(next.year) + " 0559 " + centre->identifier + " " + std::to_string(scale);
    if (year->second.watches) line += " WT WS";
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

std::optional<std::string> ReadHistoryQuery(const std::function<std::optional<std::string>(std::string_view)>& value,
                                            const StationIndex& stations, HistoryQuery& query) {
  if (const std::optional<std::string> station = value("station"); station && !common::TrimBlanks(*station).empty()) {
    const NamedStation* s = stations.Find(*station);
    if (s == nullptr) return "station " + common::UpperCase(common::TrimBlanks(*station)) + " is not in the station file";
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
    if (!y || *y != std::floor(*y) || *y < kFirstYear || *y > kLastYear) {
      return std::string(name) + "= is a year, 1950 to 2049";
    }
    *year = static_cast<int>(*y);
  }
  if (query.fromYear > query.toYear) return "from= is a year before to=";
  return std::nullopt;
}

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
  HistoryQuery query = asked;
  query.fromYear = std::max(query.fromYear, m_firstYear);
  query.toYear = std::min(query.toYear, m_lastYear);
  if (query.fromYear > query.toYear) {
    return MapService::Error(404, "the installation holds no report of " + std::to_string(asked.fromYear) + " to " +
                                      std::to_string(asked.toYear));
  }
  const std::string period = "0101" + Two(query.fromYear) + " 0000 1231" + Two(query.toYear) + " 2359";
  // Column 24 and the station columns 25-27 blank: the centre is the point.
  const std::string centre = "     10 XLAT=" + Packed(query.latitude, 4) + " XLON=" + Packed(query.longitude, 5);
  // Tornadoes from farther away, as their tracks may reach the point; hail and wind apart.
  const std::string lines[] = {
      period + centre + " AL=999 WL=999 RAD=" + std::to_string(RadiusUnits(query.miles + kLongestTrackMiles)),
      period + centre + " TL=999 RAD=" + std::to_string(RadiusUnits(query.miles)),
  };
  struct DayCounts {
    std::set<std::string> tornadoIds;
    long tornadoes = 0, hail = 0, wind = 0;
    json reports = json::array();
  };
  std::map<std::string, DayCounts> days;
  long tornadoes = 0, hail = 0, wind = 0;
  for (const std::string& line : lines) {
    Reply run = m_maps.Map({line, "geojson", false});
    if (run.status != 200) return run;
    std::string text = run.body;
    if (run.file != nullptr && !run.file->ReadAll(text)) return MapService::Error(500, "the export cannot be read");
    const json exported = json::parse(text, nullptr, false);
    if (exported.is_discarded() || !exported.contains("features")) return MapService::Error(500, "the export cannot be read");
    for (const json& feature : exported["features"]) {
      const json& p = feature["properties"];
      if (!p["start_lat"].is_number() || !p["start_lon"].is_number() || !p["time_cst"].is_string()) continue;
      const double lat1 = p["start_lat"], lon1 = p["start_lon"];
      const bool track = p["end_lat"].is_number() && p["end_lon"].is_number();
      const double miles = MilesToTrack(query.latitude, query.longitude, lat1, lon1, track ? p["end_lat"].get<double>() : lat1,
                                        track ? p["end_lon"].get<double>() : lon1);
      if (miles > query.miles) continue;
      const std::string kind = p.value("kind", "");
      const std::string time = p["time_cst"];
      DayCounts& day = days[time.substr(0, 10)];
      json report = {{"kind", kind}, {"time_cst", time}, {"time_utc", p["time_utc"]}, {"state", p["state"]},
                     {"om", p["om"]}, {"f_scale", p["f_scale"]}, {"scale", p["scale"]}, {"hail_in", p["hail_in"]},
                     {"wind_kt", p["wind_kt"]}, {"fatalities", p["fatalities"]}, {"injuries", p["injuries"]},
                     {"miles", Rounded(miles, 1)}, {"start_lat", lat1}, {"start_lon", lon1}};
      if (kind == "hail") ++day.hail, ++hail;
      else if (kind == "wind") ++day.wind, ++wind;
      else ++day.tornadoes, ++tornadoes;
      day.reports.push_back(std::move(report));
    }
  }
  json list = json::array();
  for (auto& [date, d] : days) {
    list.push_back({{"date", date}, {"tornadoes", d.tornadoes}, {"hail", d.hail}, {"wind", d.wind}, {"reports", std::move(d.reports)}});
  }
  json body = {{"latitude", Rounded(query.latitude, 4)},
               {"longitude", Rounded(query.longitude, 4)},
               {"miles", query.miles},
               {"from", query.fromYear},
               {"to", query.toYear},
               {"days", std::move(list)},
               {"totals", {{"days", days.size()}, {"tornadoes", tornadoes}, {"hail", hail}, {"wind", wind}}},
               {"rule", "a day (CST) counts when a report of it lies within the distance: hail and wind by their "
                        "position, a tornado by the nearest point of its track from start to end"}};
  if (const NamedStation* s = m_maps.StationList().Nearest(query.latitude, query.longitude)) {
    body["nearestStation"] = {{"id", s->identifier}, {"name", s->name}};
  }
  return JsonReply(200, body);
}

}  // namespace sm::web
