// SPDX-License-Identifier: MIT
// point: the history of one place: the days with reports near it, the outlooks it lay in.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <map>

#include "verification/cst_time.hpp"
#include "verify/commands.hpp"
#include "verify/csv_text.hpp"
#include "verify/days.hpp"
#include "verify/outlook_files.hpp"
#include "verify/outlook_regions.hpp"
#include "verify/place_option.hpp"
#include "verify/report_source.hpp"
#include "verify/watch_areas.hpp"

namespace sm::verify {

namespace {

/// A report near the place, with its distance.
struct NearReport {
  // Points into the vector of reports held by RunPoint, so that vector must outlive this entry and
  // must not grow or be reordered while entries exist.
  const Report* report = nullptr;
  double km = 0;
};

/// The day-1 outlooks of one date that held the place: each issuance's highest category.
struct OutlookDay {
  long date = 0;
  std::vector<std::pair<int, int>> issuances;  // outlook time UTC hhmm, category rank
  // Stays -1 only until the first issuance is added. RunPoint makes an entry just for an outlook
  // of rank 0 or more, so a finished day has a valid rank here.
  int highest = -1;
};

// Pads to four digits, so 100 becomes "0100" and 0 becomes "0000".
std::string Hhmm(int hhmm) {
  char text[8];
  std::snprintf(text, sizeof text, "%04d", hhmm);
  return text;
}

// Rounds to the given number of decimals and keeps trailing zeros: 25 with 1 decimal gives "25.0".
// Text beyond 31 characters would be cut by snprintf, not overrun.
std::string Fixed(double value, int decimals) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

nlohmann::json PointJson(const LatLon& p) { return {{"latitude", p.latitude}, {"longitude", p.longitude}}; }

// The pointer in n must be set. The "end" key is left out when the report has no end, while
// "database_number" is always present and null when the number is negative.
nlohmann::json ReportJson(const NearReport& n) {
  const Report& r = *n.report;
  nlohmann::json j = {{"time_cst", verification::IsoCst({r.minute})},
                      {"kind", verification::ReportClassName(r.reportClass)},
                      {"magnitude", MagnitudeText(r)},
                      {"distance_miles", n.km / geometry::kKmPerMile},
                      {"distance_km", n.km},
                      {"state", r.state},
                      {"start", PointJson(r.track.start)}};
  if (r.hasEnd) j["end"] = PointJson(r.track.end);
  j["database_number"] = r.databaseNumber >= 0 ? nlohmann::json(r.databaseNumber) : nlohmann::json(nullptr);
  return j;
}

// Dereferences the issue time unchecked, so the watch must have one; RunPoint reads the same field
// when it filters by date. A watch without a number gets a null, not a missing key.
nlohmann::json WatchJson(const WatchArea& w) {
  return {{"number", w.fields.number ? nlohmann::json(*w.fields.number) : nlohmann::json(nullptr)},
          {"type", w.fields.typeName},
          {"issue_cst", verification::IsoCst(*w.fields.issue)},
          {"start_cst", verification::IsoCst({w.start})},
          {"until_cst", verification::IsoCst({w.until})},
          {"area_from", w.productPolygon ? "product polygon" : "record box"}};
}

// A watch in words for the table: "watch 235 in force to 2011-04-27T21:00-06:00 (product polygon)".
std::string WatchText(const WatchArea& w) {
  // The std::string around "without number" gives both arms of the conditional one type.
  return "watch " + (w.fields.number ? std::to_string(*w.fields.number) : std::string("without number")) + " in force to " +
         verification::IsoCst({w.until}) + (w.productPolygon ? " (product polygon)" : " (record box)");
}

}  // namespace

// The work is one lambda handed to RunGuarded: read the options, settle the place, gather reports,
// outlooks and watches near it, derive the last dates, then write the outputs and a summary line.
// The usage errors below are thrown from inside that lambda.
int RunPoint(const PointCommand& command, std::ostream& err) {
  return RunGuarded(err, [&]() {
    const CommonRun run = ReadCommonOptions(command.common, {Format::Csv, Format::Json});
    // The two tests are equal when both options are absent or both are given, so one comparison
    // catches both mistakes and the message is then chosen by looking at --at alone.
    if (command.at.empty() == command.county.empty()) {
      throw UsageError(command.at.empty() ? "no --at or --county: name a station (OKC), a point LAT,LON or a county's FIPS code"
                                          : "--at and --county name two places: give one");
    }
    const bool county = !command.county.empty();
    // Without --within a point takes 25 miles and a county 0, so a county by default counts just
    // the reports whose distance from it is 0. The result is in kilometres, as are the distances
    // compared with it.
    const double withinKm = ParseDistanceKm(command.within.empty() ? (county ? "0" : "25mi") : command.within, "--within");
    Place place;
    // Stays empty for a point. The loops over its outline further down then do nothing, which lets
    // points and counties share that code.
    CountyPlace countyPlace;
    if (county) {
      countyPlace = ReadCountyPlace(command.county, run.installation);
      place = countyPlace.centre;
    } else {
      place = ReadPlace(command.at, run.installation);
    }
    const ConusGrid grid;
    // Computed once for the point branch of the loop below; a county measures through its own
    // DistanceKm instead.
    const geometry::UnitVector here = geometry::ToUnitVector(place.point.latitude, place.point.longitude);

    // The reports: every CST date of the period with one within the distance (a track is
    // within it when any point of its straight line from start to end is).
    long unusable = 0;
    // These days are CST calendar dates, so the years of the first and last day are enough. The
    // nullptr means that a missing file of the last year is an error too, not a tolerated gap.
    const std::vector<Report> reports =
        ReadReports(run.installation, YearOf(run.firstDay), YearOf(run.lastDay), run.hazard, run.significant, unusable, nullptr, &err);
    // Ordered by day, so rbegin() is the latest day with a report. A day gets an entry only
    // together with its first near report, which makes size() the number of such days.
    std::map<long, std::vector<NearReport>> reportDays;
    for (const Report& r : reports) {
      const long day = CstDayOf(r.minute);
      // ReadReports returns whole years: for a period of a single day in April the rest of that
      // year is dropped here.
      if (day < run.firstDay || day > run.lastDay) continue;
      if (county) {
        const std::optional<double> km = countyPlace.DistanceKm(r, withinKm);
        // An empty result means farther than withinKm. The distance itself can be 0, so the
        // optional is tested and not its value.
        if (km) reportDays[day].push_back({&r, *km});
        continue;
      }
      // A report without an end has its end set to its start by ReadReports, so both positions are
      // filled in for hail and wind as well.
      const double km =
          geometry::DistanceToArcKm(here, geometry::ToUnitVector(r.track.start.latitude, r.track.start.longitude),
                                    geometry::ToUnitVector(r.track.end.latitude, r.track.end.longitude));
      if (km <= withinKm) reportDays[day].push_back({&r, km});
    }

    // The outlooks: every day-1 outlook of the period's dates whose areas held the place.
    std::vector<int> missingYears;
    const verification::NationalBorder border = LoadBorder(run.installation, err);
    const std::vector<Outlook> outlooks =
        ReadCategoricalOutlooks(run.installation, YearOf(run.firstDay), YearOf(run.lastDay), missingYears);
    std::vector<OutlookDay> outlookDays;
    long outlooksRead = 0;
    for (const Outlook& o : outlooks) {
      // Files are read by whole years and hold other day numbers too, so both are narrowed here,
      // before the regions are built for an outlook.
      if (o.dayNumber != 1 || o.date < run.firstDay || o.date > run.lastDay) continue;
      // Counted before the place is tested: this is the number of outlooks examined, against which
      // the summary sets the days that held the place.
      ++outlooksRead;
      const OutlookRegions regions(o, grid, border);
      int rank = regions.HighestRank(place.point);
      // A county lies in an area when any point of its outline does.
      for (const LatLon& p : countyPlace.outline) rank = std::max(rank, regions.HighestRank(p));
      // A negative rank means that neither the point nor any outline point lay in an area.
      if (rank < 0) continue;
      // Compares with the last entry alone, so outlooks of one date must come one after another. A
      // date that returned after another date would get a second entry and be counted twice.
      if (outlookDays.empty() || outlookDays.back().date != o.date) outlookDays.push_back({o.date, {}, -1});
      outlookDays.back().issuances.emplace_back(UtcOfCst(o.outlookTime), rank);
      outlookDays.back().highest = std::max(outlookDays.back().highest, rank);
    }
    // The watches: every tornado and severe thunderstorm watch issued on the period's dates
    // whose area (its product's polygon, else its record's box) held the place.
    std::vector<int> yearsWithoutWatches;
    long withoutPolygon = 0;
    std::vector<WatchArea> watches;
    // Taken by non-const reference so that a watch that held the place can be moved into the list
    // instead of copied.
    for (WatchArea& w : ReadWatchAreas(run.installation, YearOf(run.firstDay), YearOf(run.lastDay), err, yearsWithoutWatches,
                                       withoutPolygon)) {
      // Watches are selected by issue day but listed by start day. One issued at 23:50 CST on the
      // last day and starting at 00:10 is kept and shown under the next date.
      const long issueDay = CstDayOf(w.fields.issue->minutes);
      if (issueDay < run.firstDay || issueDay > run.lastDay) continue;
      // The centre is tested first, then the outline points; once one is held, the || skips the
      // remaining tests.
      bool held = AreaHolds(w, PlaneOf(place.point));
      for (const LatLon& p : countyPlace.outline) held = held || AreaHolds(w, PlaneOf(p));
      if (held) watches.push_back(std::move(w));
    }
    // Puts the watches in order of start, which the table and the last dates below rely on.
    // Watches with the same start keep the order in which they were read.
    std::stable_sort(watches.begin(), watches.end(), [](const WatchArea& a, const WatchArea& b) { return a.start < b.start; });
    // The last day (CST, of its start) of a watch of each type.
    std::map<std::string, long> lastWatch;
    // Each watch overwrites the entry of its type, so the latest start remains. This is right only
    // because the list has been sorted by start.
    for (const WatchArea& w : watches) lastWatch[w.Tornado() ? "tornado_watch" : "severe_thunderstorm_watch"] = CstDayOf(w.start);

    // The last day of each category: at that category or higher.
    std::map<int, long> lastInCategory;
    // A day counts for its highest category and for those below it: a highest rank of 3 updates
    // ranks 0, 1, 2 and 3. A rank never reached gets no entry and so no "last" row.
    for (const OutlookDay& d : outlookDays) {
      for (int rank = 0; rank <= d.highest; ++rank) lastInCategory[rank] = std::max(lastInCategory[rank], d.date);
    }

    // Each output is written to the path that Stage returns, and Commit follows after the last
    // one. An exception while writing therefore leaves the lambda before Commit is reached.
    OutputSet outputs;
    for (const OutputRequest& o : run.outputs) {
      const std::filesystem::path staged = outputs.Stage(o.path);
      if (o.format == Format::Csv) {
        // One table: a row per report, per outlook day and per last time, told by the first column.
        std::string text = "section,date,time_cst,what,detail,distance_miles,distance_km,database_number,state,"
                           "latitude,longitude,end_latitude,end_longitude\n";
        // Rows must have the 13 fields of the header, hence 12 separators. A report without an end
        // adds a single comma for its two empty end fields; the other kinds of row fill five
        // fields and close with eight commas.
        for (const auto& [day, near] : reportDays) {
          for (const NearReport& n : near) {
            const Report& r = *n.report;
            text += "report," + DateText(day) + "," + verification::IsoCst({r.minute}) + "," +
                    std::string(verification::ReportClassName(r.reportClass)) + "," + CsvField(MagnitudeText(r)) + "," +
                    Fixed(n.km / geometry::kKmPerMile, 3) + "," + Fixed(n.km, 3) + "," +
                    (r.databaseNumber >= 0 ? std::to_string(r.databaseNumber) : "") + "," + r.state + "," +
                    Fixed(r.track.start.latitude, 6) + "," + Fixed(r.track.start.longitude, 6) + "," +
                    (r.hasEnd ? Fixed(r.track.end.latitude, 6) + "," + Fixed(r.track.end.longitude, 6) : ",") + "\n";
          }
        }
        for (const OutlookDay& d : outlookDays) {
          // Puts all issuances of the day in one field, parted by blanks, each as its four-digit
          // time, a Z and the category.
          std::string issuances;
          for (const auto& [utc, rank] : d.issuances) {
            issuances += (issuances.empty() ? "" : " ") + Hhmm(utc) + "Z " + CategoryOfRank(rank);
          }
          text += "outlook," + DateText(d.date) + ",," + CategoryOfRank(d.highest) + "," + issuances + ",,,,,,,,\n";
        }
        // The test is needed because rbegin() of an empty map must not be dereferenced.
        if (!reportDays.empty()) {
          text += "last," + DateText(reportDays.rbegin()->first) + ",," + std::string(HazardName(run.hazard)) +
                  ",the last day with a report within the distance,,,,,,,,\n";
        }
        for (const WatchArea& w : watches) {
          text += "watch," + DateText(CstDayOf(w.start)) + "," + verification::IsoCst({w.start}) + "," + w.fields.typeName + "," +
                  CsvField(WatchText(w)) + ",,,,,,,,\n";
        }
        for (const auto& [rank, day] : lastInCategory) {
          text += "last," + DateText(day) + ",," + CategoryOfRank(rank) + ",the last day in this category or higher,,,,,,,,\n";
        }
        for (const auto& [type, day] : lastWatch) {
          text += "last," + DateText(day) + ",," + type + ",the last day a watch of this type held the place,,,,,,,,\n";
        }
        WriteTextFile(staged, text, o.path.string());
      } else {
        nlohmann::json placeJson = {{"name", place.name}, {"latitude", place.point.latitude}, {"longitude", place.point.longitude}};
        // Keeps the code as it was given on the command line, beside the name and centre looked up
        // for it.
        if (county) placeJson["county"] = command.county;
        // The lists start as empty arrays and "last" as an empty object, so a search that finds
        // nothing still writes these keys.
        nlohmann::json json = {{"place", placeJson},
                               {"within_miles", withinKm / geometry::kKmPerMile},
                               {"within_km", withinKm},
                               {"kind", HazardName(run.hazard)},
                               {"significant", run.significant},
                               {"from", DateText(run.firstDay)},
                               {"to", DateText(run.lastDay)},
                               {"report_days", nlohmann::json::array()},
                               {"outlook_days", nlohmann::json::array()},
                               {"outlooks_read", outlooksRead},
                               {"years_without_outlooks", missingYears},
                               {"watches", nlohmann::json::array()},
                               {"years_without_watches", yearsWithoutWatches},
                               {"last", nlohmann::json::object()}};
        for (const auto& [day, near] : reportDays) {
          nlohmann::json list = nlohmann::json::array();
          for (const NearReport& n : near) list.push_back(ReportJson(n));
          json["report_days"].push_back({{"date", DateText(day)}, {"reports", list}});
        }
        for (const OutlookDay& d : outlookDays) {
          nlohmann::json list = nlohmann::json::array();
          for (const auto& [utc, rank] : d.issuances) list.push_back({{"issuance_utc", Hhmm(utc)}, {"category", CategoryOfRank(rank)}});
          json["outlook_days"].push_back({{"date", DateText(d.date)}, {"highest", CategoryOfRank(d.highest)}, {"outlooks", list}});
        }
        // Report day, categories and watch types share the one "last" object, so their key names
        // must stay distinct. A kind without a last day has no key.
        if (!reportDays.empty()) json["last"]["report_day"] = DateText(reportDays.rbegin()->first);
        for (const auto& [rank, day] : lastInCategory) json["last"][CategoryOfRank(rank)] = DateText(day);
        for (const WatchArea& w : watches) json["watches"].push_back(WatchJson(w));
        for (const auto& [type, day] : lastWatch) json["last"][type] = DateText(day);
        WriteTextFile(staged, json.dump(1) + "\n", o.path.string());
      }
    }
    outputs.Commit(err);
    // Counts reports, where reportDays.size() counts days: three reports on one day and one on
    // another are 4 reports on 2 days.
    long near = 0;
    for (const auto& [day, list] : reportDays) near += static_cast<long>(list.size());
    err << "stormap-verify: " << place.name << " (" << Fixed(place.point.latitude, 4) << ", " << Fixed(place.point.longitude, 4)
        << "): " << reportDays.size() << " days with " << near << " " << HazardName(run.hazard) << " reports within "
        << Fixed(withinKm / geometry::kKmPerMile, 1) << " mi; inside an outlook area on " << outlookDays.size() << " days of "
        << outlooksRead << " outlooks read; inside " << watches.size() << " watches";
    if (!reportDays.empty()) err << "; last report " << DateText(reportDays.rbegin()->first);
    err << '\n';
  });
}

}  // namespace sm::verify
