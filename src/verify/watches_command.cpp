// SPDX-License-Identifier: MIT
// watches: how the tornado and severe thunderstorm watches of a period verified, by year, as
// the forecasters' own tables of watch performance lay it out.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "common/calendar.hpp"
#include "common/numbers.hpp"
#include "common/text_reader.hpp"
#include "platform/files.hpp"
#include "verification/cst_time.hpp"
#include "verification/earth.hpp"
#include "verification/geometry.hpp"
#include "verification/product_fields.hpp"
#include "verify/commands.hpp"
#include "verify/csv_text.hpp"
#include "verify/days.hpp"
#include "verify/earth.hpp"
#include "watches/watch_polygons.hpp"

namespace sm::verify {

namespace {

using verification::PlanePoint;

// Watch lines are under 80 columns; a line this long is no watch line.
constexpr std::size_t kLongestWatchLine = 1024;
// A point this close to a watch's outline (km of the judging plane) is in the watch.
constexpr double kOnOutlineKm = 1e-6;

/// One watch with what verified it.
struct Watch {
  verification::WatchFields fields;
  std::int64_t start = 0, until = 0;  // CST minutes
  std::vector<PlanePoint> area;       // the judging plane
  bool productPolygon = false;        // the product's own polygon (else the record's box)
  double west = 0, east = 0, north = 0, south = 0;
  double areaKm2 = 0;
  long tornadoSegments = 0, reports = 0;
  std::optional<std::int64_t> firstReport;
  [[nodiscard]] bool Tornado() const noexcept { return fields.typeCode == 1; }
  [[nodiscard]] int Year() const noexcept { return YearOf(CstDayOf(start)); }
};

/// One tornado: its segments taken together.
struct Tornado {
  std::int64_t minute = 0;  // its first segment's time
  LatLon start;             // that segment's start
  int rating = -1;
  bool inTornadoWatch = false, inAnyWatch = false;
  std::optional<std::int64_t> leadMinutes;  // from the start of the earliest watch holding it
};

// The area on the sphere of a ring of the judging plane, through its corners' positions:
// the spherical excess of the polygon of great circles between them.
double AreaKm2(const std::vector<PlanePoint>& ring) {
  std::vector<UnitVector> corners;
  for (const PlanePoint& p : ring) {
    double lat = 0, lonWest = 0;
    verification::PlaneToEarth(p, lat, lonWest);
    corners.push_back(ToUnitVector(lat, -lonWest));
  }
  if (corners.size() < 3) return 0;
  // Sum of the signed areas of the triangles from the first corner (each by the formula of
  // Van Oosterom and Strackee).
  double excess = 0;
  const UnitVector& a = corners[0];
  for (std::size_t i = 1; i + 1 < corners.size(); ++i) {
    const UnitVector& b = corners[i];
    const UnitVector& c = corners[i + 1];
    const double triple = a.x * (b.y * c.z - b.z * c.y) - a.y * (b.x * c.z - b.z * c.x) + a.z * (b.x * c.y - b.y * c.x);
    const double dot = 1 + (a.x * b.x + a.y * b.y + a.z * b.z) + (b.x * c.x + b.y * c.y + b.z * c.z) +
                       (c.x * a.x + c.y * a.y + c.z * a.z);
    excess += 2 * std::atan2(triple, dot);
  }
  return std::abs(excess) * kEarthRadiusKm * kEarthRadiusKm;
}

std::vector<Watch> ReadWatches(const Installation& installation, int firstYear, int lastYear, std::ostream& err,
                               long& withoutPolygon) {
  std::vector<Watch> watches;
  for (int year = firstYear; year <= lastYear; ++year) {
    const std::string path = installation.YearFile("WW", year).string();
    if (!platform::CanOpenForReading(path)) {
      err << "stormap-verify: " << path << ": no watch file; the year has no watches to verify\n";
      continue;
    }
    std::string problem;
    const std::vector<watches::WatchPolygon> polygons = watches::ReadWatchPolygons(installation.DataPrefix(), year, problem);
    if (!problem.empty()) err << "stormap-verify: " << watches::WatchPolygonFileName(year) << ": " << problem << '\n';
    common::TextReader reader;
    std::string error, line;
    if (!reader.Open(path, error, kLongestWatchLine)) throw VerifyError(path + ": cannot be read (" + error + ")");
    while (reader.ReadLine(line)) {
      if (common::TrimBlanks(line).empty()) continue;
      Watch w;
      w.fields = verification::DecodeWatch(line);
      const std::optional<verification::CstMinute> until = w.fields.InForceUntil();
      if (!w.fields.issue || !w.fields.start || !until || (w.fields.typeCode != 1 && w.fields.typeCode != 2)) continue;
      w.start = w.fields.start->minutes;
      w.until = until->minutes;
      int y = 0, m = 0, d = 0;
      common::CivilFromDays(CstDayOf(w.fields.issue->minutes), y, m, d);
      const int hhmm = static_cast<int>(w.fields.issue->minutes - CstDayOf(w.fields.issue->minutes) * kMinutesPerDay);
      for (const watches::WatchPolygon& p : polygons) {
        if (!p.Ties(w.fields.typeCode, w.fields.number.value_or(0), y, m, d, hhmm / 60 * 100 + hhmm % 60)) continue;
        for (const auto& [lat, lonWest] : p.corners) w.area.push_back(verification::EarthToPlane(lat, lonWest));
        w.productPolygon = true;
        break;
      }
      if (!w.productPolygon) {
        w.area = verification::RecordAreaOf(w.fields);
        ++withoutPolygon;
      }
      if (w.area.size() < 3) continue;
      w.west = w.south = std::numeric_limits<double>::infinity();
      w.east = w.north = -std::numeric_limits<double>::infinity();
      for (const PlanePoint& p : w.area) {
        w.west = std::min(w.west, p.x);
        w.east = std::max(w.east, p.x);
        w.south = std::min(w.south, p.y);
        w.north = std::max(w.north, p.y);
      }
      w.areaKm2 = AreaKm2(w.area);
      watches.push_back(std::move(w));
    }
    if (reader.Failed() || reader.Overlong()) throw VerifyError(path + ": " + (reader.Failed() ? "read failed" : reader.StopReason()));
  }
  return watches;
}

bool Holds(const Watch& w, std::int64_t minute, const PlanePoint& p) {
  if (minute < w.start || minute > w.until) return false;
  if (p.x < w.west || p.x > w.east || p.y < w.south || p.y > w.north) return false;
  return verification::RingContains(w.area, p, kOnOutlineKm);
}

PlanePoint PlaneOf(const LatLon& p) { return verification::EarthToPlane(p.latitude, -p.longitude); }

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

/// A year's row (or the whole period's).
struct YearRow {
  long tornadoWatches = 0, tornadoWatchesVerified = 0, severeWatches = 0, severeWatchesVerified = 0;
  long tornadoes = 0, inTornadoWatch = 0, inAnyWatch = 0;
  long strong = 0, strongInTornadoWatch = 0, strongInAnyWatch = 0;
  std::vector<double> leads;  // minutes, of the tornadoes in a tornado watch
  std::vector<double> tornadoWatchKm2, severeWatchKm2, tornadoWatchHours, severeWatchHours;
};

std::string Share(long part, long whole) {
  std::string text;
  if (whole > 0) AppendNumber(text, static_cast<double>(part) / static_cast<double>(whole));
  return text;
}

std::string Mean(const std::vector<double>& values) {
  std::string text;
  if (!values.empty()) {
    double sum = 0;
    for (const double v : values) sum += v;
    AppendNumber(text, sum / static_cast<double>(values.size()));
  }
  return text;
}

std::string MedianText(const std::vector<double>& values) {
  std::string text;
  if (!values.empty()) AppendNumber(text, Median(values));
  return text;
}

nlohmann::json OptionalMean(const std::vector<double>& values) {
  if (values.empty()) return nullptr;
  double sum = 0;
  for (const double v : values) sum += v;
  return sum / static_cast<double>(values.size());
}

nlohmann::json RowJson(const YearRow& r) {
  return {{"tornado_watches", r.tornadoWatches},
          {"tornado_watches_with_tornado", r.tornadoWatchesVerified},
          {"severe_watches", r.severeWatches},
          {"severe_watches_with_report", r.severeWatchesVerified},
          {"tornadoes", r.tornadoes},
          {"tornadoes_in_tornado_watch", r.inTornadoWatch},
          {"tornadoes_in_any_watch", r.inAnyWatch},
          {"tornadoes_in_no_watch", r.tornadoes - r.inAnyWatch},
          {"ef2_tornadoes", r.strong},
          {"ef2_in_tornado_watch", r.strongInTornadoWatch},
          {"ef2_in_any_watch", r.strongInAnyWatch},
          {"ef2_in_no_watch", r.strong - r.strongInAnyWatch},
          {"lead_minutes_mean", OptionalMean(r.leads)},
          {"lead_minutes_median", r.leads.empty() ? nlohmann::json(nullptr) : nlohmann::json(Median(r.leads))},
          {"tornado_watch_km2_mean", OptionalMean(r.tornadoWatchKm2)},
          {"severe_watch_km2_mean", OptionalMean(r.severeWatchKm2)},
          {"tornado_watch_hours_mean", OptionalMean(r.tornadoWatchHours)},
          {"severe_watch_hours_mean", OptionalMean(r.severeWatchHours)}};
}

}  // namespace

int RunWatches(const WatchesCommand& command, std::ostream& err) {
  return RunGuarded(err, [&]() {
    const CommonRun run = ReadCommonOptions(command.common, {Format::Csv, Format::Json});
    long withoutPolygon = 0;
    // The watches issued from the day before the period (in force into its first hours) to its end.
    std::vector<Watch> watches = ReadWatches(run.installation, YearOf(run.firstDay - 1), YearOf(run.lastDay), err, withoutPolygon);
    std::sort(watches.begin(), watches.end(), [](const Watch& a, const Watch& b) { return a.start < b.start; });
    std::int64_t longest = 0;
    for (const Watch& w : watches) longest = std::max(longest, w.until - w.start);

    // Every report from the period's first day to the day after its last (a watch issued late
    // on the last day runs on into it).
    long unusable = 0;
    const std::vector<Report> reports = ReadReports(run.installation, YearOf(run.firstDay), YearOf(run.lastDay + 1), Hazard::Severe,
                                                    false, unusable, nullptr, &err);
    const auto inForce = [&](std::int64_t minute, const PlanePoint& p, const std::function<void(Watch&)>& each) {
      // The watches that started up to the longest time in force before the moment.
      auto first = std::lower_bound(watches.begin(), watches.end(), minute - longest,
                                    [](const Watch& w, std::int64_t m) { return w.start < m; });
      for (auto w = first; w != watches.end() && w->start <= minute; ++w) {
        if (Holds(*w, minute, p)) each(*w);
      }
    };
    std::map<std::string, Tornado> tornadoes;
    long segments = 0;
    for (const Report& r : reports) {
      const long day = CstDayOf(r.minute);
      if (day < run.firstDay - 1 || day > run.lastDay + 1) continue;
      const PlanePoint p = PlaneOf(r.track.start);
      inForce(r.minute, p, [&](Watch& w) {
        ++w.reports;
        if (r.reportClass == verification::ReportClass::Tornado) ++w.tornadoSegments;
        if (!w.firstReport || r.minute < *w.firstReport) w.firstReport = r.minute;
      });
      if (r.reportClass != verification::ReportClass::Tornado || day < run.firstDay || day > run.lastDay) continue;
      ++segments;
      // A tornado is its segments together: its first segment's time and start stand for it.
      const std::string id = r.tornado.empty() ? "record-" + std::to_string(segments) : r.tornado;
      auto [it, fresh] = tornadoes.try_emplace(id);
      Tornado& t = it->second;
      if (fresh || r.minute < t.minute) {
        t.minute = r.minute;
        t.start = r.track.start;
      }
      t.rating = std::max({t.rating, r.rating, r.trackRating});
    }
    for (auto& [id, t] : tornadoes) {
      inForce(t.minute, PlaneOf(t.start), [&](Watch& w) {
        t.inAnyWatch = true;
        if (!w.Tornado()) return;
        t.inTornadoWatch = true;
        const std::int64_t lead = t.minute - w.start;
        if (!t.leadMinutes || lead > *t.leadMinutes) t.leadMinutes = lead;
      });
    }

    std::map<int, YearRow> years;
    YearRow total;
    const auto both = [&](int year, const std::function<void(YearRow&)>& add) {
      add(years[year]);
      add(total);
    };
    for (const Watch& w : watches) {
      const long issueDay = CstDayOf(w.fields.issue->minutes);
      if (issueDay < run.firstDay || issueDay > run.lastDay) continue;
      const double hours = static_cast<double>(w.until - w.start) / 60;
      both(w.Year(), [&](YearRow& row) {
        if (w.Tornado()) {
          ++row.tornadoWatches;
          if (w.tornadoSegments > 0) ++row.tornadoWatchesVerified;
          row.tornadoWatchKm2.push_back(w.areaKm2);
          row.tornadoWatchHours.push_back(hours);
        } else {
          ++row.severeWatches;
          if (w.reports > 0) ++row.severeWatchesVerified;
          row.severeWatchKm2.push_back(w.areaKm2);
          row.severeWatchHours.push_back(hours);
        }
      });
    }
    for (const auto& [id, t] : tornadoes) {
      both(YearOf(CstDayOf(t.minute)), [&](YearRow& row) {
        ++row.tornadoes;
        if (t.inTornadoWatch) ++row.inTornadoWatch;
        if (t.inAnyWatch) ++row.inAnyWatch;
        if (t.rating >= kSignificantRating) {
          ++row.strong;
          if (t.inTornadoWatch) ++row.strongInTornadoWatch;
          if (t.inAnyWatch) ++row.strongInAnyWatch;
        }
        if (t.leadMinutes) row.leads.push_back(static_cast<double>(*t.leadMinutes));
      });
    }

    OutputSet outputs;
    for (const OutputRequest& o : run.outputs) {
      const std::filesystem::path staged = outputs.Stage(o.path);
      if (o.format == Format::Csv) {
        std::string text =
            "year,tornado_watches,tornado_watches_with_tornado,share_with_tornado,severe_watches,severe_watches_with_report,"
            "share_with_report,tornadoes,in_tornado_watch,share_in_tornado_watch,in_any_watch,share_in_any_watch,in_no_watch,"
            "share_in_no_watch,ef2_tornadoes,ef2_in_tornado_watch,ef2_share_in_tornado_watch,ef2_in_any_watch,"
            "ef2_share_in_any_watch,ef2_in_no_watch,ef2_share_in_no_watch,lead_minutes_mean,lead_minutes_median,"
            "tornado_watch_km2_mean,severe_watch_km2_mean,tornado_watch_hours_mean,severe_watch_hours_mean\n";
        const auto row = [&](const std::string& name, const YearRow& r) {
          text += name + "," + std::to_string(r.tornadoWatches) + "," + std::to_string(r.tornadoWatchesVerified) + "," +
                  Share(r.tornadoWatchesVerified, r.tornadoWatches) + "," + std::to_string(r.severeWatches) + "," +
                  std::to_string(r.severeWatchesVerified) + "," + Share(r.severeWatchesVerified, r.severeWatches) + "," +
                  std::to_string(r.tornadoes) + "," + std::to_string(r.inTornadoWatch) + "," + Share(r.inTornadoWatch, r.tornadoes) +
                  "," + std::to_string(r.inAnyWatch) + "," + Share(r.inAnyWatch, r.tornadoes) + "," +
                  std::to_string(r.tornadoes - r.inAnyWatch) + "," + Share(r.tornadoes - r.inAnyWatch, r.tornadoes) + "," +
                  std::to_string(r.strong) + "," + std::to_string(r.strongInTornadoWatch) + "," +
                  Share(r.strongInTornadoWatch, r.strong) + "," + std::to_string(r.strongInAnyWatch) + "," +
                  Share(r.strongInAnyWatch, r.strong) + "," + std::to_string(r.strong - r.strongInAnyWatch) + "," +
                  Share(r.strong - r.strongInAnyWatch, r.strong) + "," + Mean(r.leads) + "," + MedianText(r.leads) + "," +
                  Mean(r.tornadoWatchKm2) + "," + Mean(r.severeWatchKm2) + "," + Mean(r.tornadoWatchHours) + "," +
                  Mean(r.severeWatchHours) + "\n";
        };
        for (const auto& [year, r] : years) row(std::to_string(year), r);
        row("all", total);
        WriteTextFile(staged, text, o.path.string());
      } else {
        nlohmann::json json = {{"from", DateText(run.firstDay)},
                               {"to", DateText(run.lastDay)},
                               {"watches_without_product_polygon", withoutPolygon},
                               {"years", nlohmann::json::array()},
                               {"all", RowJson(total)},
                               {"watches", nlohmann::json::array()}};
        for (const auto& [year, r] : years) {
          nlohmann::json j = RowJson(r);
          j["year"] = year;
          json["years"].push_back(j);
        }
        for (const Watch& w : watches) {
          const long issueDay = CstDayOf(w.fields.issue->minutes);
          if (issueDay < run.firstDay || issueDay > run.lastDay) continue;
          json["watches"].push_back(
              {{"number", w.fields.number ? nlohmann::json(*w.fields.number) : nlohmann::json(nullptr)},
               {"type", w.fields.typeName},
               {"issue_cst", verification::IsoCst(*w.fields.issue)},
               {"start_cst", verification::IsoCst({w.start})},
               {"until_cst", verification::IsoCst({w.until})},
               {"hours", static_cast<double>(w.until - w.start) / 60},
               {"area_km2", w.areaKm2},
               {"area_from", w.productPolygon ? "product polygon" : "record box"},
               {"tornado_segments_inside", w.tornadoSegments},
               {"reports_inside", w.reports},
               {"first_report_lead_minutes",
                w.firstReport ? nlohmann::json(*w.firstReport - w.start) : nlohmann::json(nullptr)}});
        }
        WriteTextFile(staged, json.dump(1) + "\n", o.path.string());
      }
    }
    outputs.Commit(err);
    err << "stormap-verify: " << total.tornadoWatches << " tornado and " << total.severeWatches << " severe thunderstorm watches; "
        << total.tornadoes << " tornadoes, " << total.inTornadoWatch << " in a tornado watch, " << total.inAnyWatch
        << " in any watch";
    if (withoutPolygon > 0) err << "; " << withoutPolygon << " watches without their product's polygon judged by their record's box";
    err << '\n';
  });
}

}  // namespace sm::verify
