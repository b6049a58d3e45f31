// SPDX-License-Identifier: MIT
// watches: how the tornado and severe thunderstorm watches of a period verified, by year, as
// the forecasters' own tables of watch performance lay it out.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>

#include "verification/cst_time.hpp"
#include "verify/commands.hpp"
#include "verify/csv_text.hpp"
#include "verify/days.hpp"
#include "verify/watch_areas.hpp"

namespace sm::verify {

namespace {

using geometry::PlanePoint;

/// One watch with what verified it.
struct Watch : WatchArea {
  // Reports of the three classes that fall inside the watch while it is in force. A tornado
  // segment raises both counts, so tornadoSegments is never more than reports.
  long tornadoSegments = 0, reports = 0;
  std::optional<std::int64_t> firstReport;
  // The year of the watch's start, not of its issue, decides its row.
  [[nodiscard]] int Year() const noexcept { return YearOf(CstDayOf(start)); }
};

/// One tornado: its segments taken together.
struct Tornado {
  std::int64_t minute = 0;  // its first segment's time
  LatLon start;             // that segment's start
  // The highest rating found among its segments; -1 while none is rated.
  int rating = -1;
  // The first implies the second, because a tornado watch sets both.
  bool inTornadoWatch = false, inAnyWatch = false;
  std::optional<std::int64_t> leadMinutes;  // from the start of the earliest watch holding it
};

// Takes a copy because it sorts. An even count gives the mean of the middle two: 70, 10, 40, 20
// sorts to 10, 20, 40, 70 and gives 30. The 0 for an empty list is no real median, so the callers
// test for emptiness first.
double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

/// A year's row (or the whole period's).
struct YearRow {
  // A tornado watch is verified by at least one tornado segment inside it, a severe thunderstorm
  // watch by at least one report of whatever class.
  long tornadoWatches = 0, tornadoWatchesVerified = 0, severeWatches = 0, severeWatchesVerified = 0;
  // Tornadoes, not segments. inTornadoWatch is at most inAnyWatch, which is at most tornadoes, so
  // the count in no watch can be had by subtraction.
  long tornadoes = 0, inTornadoWatch = 0, inAnyWatch = 0;
  long strong = 0, strongInTornadoWatch = 0, strongInAnyWatch = 0;
  std::vector<double> leads;  // minutes, of the tornadoes in a tornado watch
  // One value per watch, kept as lists so that the period's mean is taken over its watches and is
  // not a mean of yearly means.
  std::vector<double> tornadoWatchKm2, severeWatchKm2, tornadoWatchHours, severeWatchHours;
};

// A fraction, not a percentage: 1 of 4 is 0.25. With nothing to divide by the text is empty, which
// leaves the CSV field blank and keeps "no cases" apart from a share of 0.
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

// Blank for an empty list, where Median alone would give a misleading 0.
std::string MedianText(const std::vector<double>& values) {
  std::string text;
  if (!values.empty()) AppendNumber(text, Median(values));
  return text;
}

// The JSON counterpart of Mean: an empty list becomes null, not 0.
nlohmann::json OptionalMean(const std::vector<double>& values) {
  if (values.empty()) return nullptr;
  double sum = 0;
  for (const double v : values) sum += v;
  return sum / static_cast<double>(values.size());
}

// Used for the years and for the whole period alike; the caller adds the year itself. The shares
// of the CSV are not repeated here, as they follow from these counts.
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
    std::vector<int> missingYears;
    std::vector<Watch> watches;
    for (WatchArea& w :
         ReadWatchAreas(run.installation, YearOf(run.firstDay - 1), YearOf(run.lastDay), err, missingYears, withoutPolygon)) {
      // The areas are moved out of the returned vector, which lives only as long as this loop. The
      // counts start at zero and are filled from the reports below.
      watches.push_back(Watch{std::move(w), 0, 0, std::nullopt});
    }
    // A year without a watch file is only a notice: the run goes on, and tornadoes of that year
    // can still be counted as outside any watch.
    for (const int year : missingYears) {
      err << "stormap-verify: " << run.installation.YearFile("WW", year).string()
          << ": no watch file; the year has no watches to verify\n";
    }
    // The search in inForce depends on this order by start; the JSON list of watches follows it
    // too.
    std::sort(watches.begin(), watches.end(), [](const Watch& a, const Watch& b) { return a.start < b.start; });
    // The longest time in force bounds how far back a search must look, since a watch that started
    // earlier than that before a moment has already ended.
    std::int64_t longest = 0;
    for (const Watch& w : watches) longest = std::max(longest, w.until - w.start);

    // Every report from the period's first day to the day after its last (a watch issued late
    // on the last day runs on into it).
    long unusable = 0;
    // The Severe hazard asks for the three classes together, and false keeps the reports that are
    // not significant, because even a minor one verifies a severe thunderstorm watch.
    const std::vector<Report> reports = ReadReports(run.installation, YearOf(run.firstDay), YearOf(run.lastDay + 1), Hazard::Severe,
                                                    false, unusable, nullptr, &err);
    // Calls each for the watches holding the point at the minute. With a longest time of 600
    // minutes and a moment of 10000, the search begins at the first watch that started at 9400 or
    // later.
    const auto inForce = [&](std::int64_t minute, const PlanePoint& p, const std::function<void(Watch&)>& each) {
      // The watches that started up to the longest time in force before the moment.
      auto first = std::lower_bound(watches.begin(), watches.end(), minute - longest,
                                    [](const Watch& w, std::int64_t m) { return w.start < m; });
      // Watches are in order of start, so the first one starting after the moment ends the search.
      // Those between may have expired or lie elsewhere, which Holds decides.
      for (auto w = first; w != watches.end() && w->start <= minute; ++w) {
        if (Holds(*w, minute, p)) each(*w);
      }
    };
    std::map<std::string, Tornado> tornadoes;
    long segments = 0;
    for (const Report& r : reports) {
      const long day = CstDayOf(r.minute);
      // A day of slack on each side serves the counts of the watches; the tornadoes are held to
      // the exact period further down.
      if (day < run.firstDay - 1 || day > run.lastDay + 1) continue;
      // A report is placed by its start alone: a track that enters a watch later on does not count
      // for it.
      const PlanePoint p = PlaneOf(r.track.start);
      inForce(r.minute, p, [&](Watch& w) {
        ++w.reports;
        if (r.reportClass == verification::ReportClass::Tornado) ++w.tornadoSegments;
        // Takes the minimum because the reports come in file order, and tornadoes may come from
        // other files than hail and wind.
        if (!w.firstReport || r.minute < *w.firstReport) w.firstReport = r.minute;
      });
      // From here on only tornado segments within the period itself count.
      if (r.reportClass != verification::ReportClass::Tornado || day < run.firstDay || day > run.lastDay) continue;
      ++segments;
      // A tornado is its segments together: its first segment's time and start stand for it.
      const std::string id = r.tornado.empty() ? "record-" + std::to_string(segments) : r.tornado;
      auto [it, fresh] = tornadoes.try_emplace(id);
      Tornado& t = it->second;
      // The test of fresh is needed because a new entry has minute 0, and later dates would never
      // be less than that.
      if (fresh || r.minute < t.minute) {
        t.minute = r.minute;
        t.start = r.track.start;
      }
      // The whole track's rating counts beside the segment's. Since -1 means unrated, any real
      // rating replaces it: -1, 1 and 3 give 3.
      t.rating = std::max({t.rating, r.rating, r.trackRating});
    }
    // Runs only after the segments are merged, because a tornado's first time and place are not
    // settled before then.
    for (auto& [id, t] : tornadoes) {
      inForce(t.minute, PlaneOf(t.start), [&](Watch& w) {
        t.inAnyWatch = true;
        if (!w.Tornado()) return;
        t.inTornadoWatch = true;
        const std::int64_t lead = t.minute - w.start;
        // The largest lead belongs to the earliest watch. For a tornado at 1120 in tornado watches
        // that started at 1000 and 1060, the leads are 120 and 60 and 120 is kept. It cannot be
        // negative, since Holds requires the watch to have started.
        if (!t.leadMinutes || lead > *t.leadMinutes) t.leadMinutes = lead;
      });
    }

    // A year gets its row when something is first added to it, so one with neither watches nor
    // tornadoes has none. The map keeps the years in ascending order for the output.
    std::map<int, YearRow> years;
    YearRow total;
    // Each addition goes to the year and to the total at once, so the two cannot drift apart.
    const auto both = [&](int year, const std::function<void(YearRow&)>& add) {
      add(years[year]);
      add(total);
    };
    for (const Watch& w : watches) {
      // The issue time is present because ReadWatchAreas drops records without one. Watches issued
      // the day before the period were needed to hold its first tornadoes, but they get no place
      // in the table.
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
      // A tornado that runs past midnight on 31 December counts in the year of its first segment.
      both(YearOf(CstDayOf(t.minute)), [&](YearRow& row) {
        ++row.tornadoes;
        if (t.inTornadoWatch) ++row.inTornadoWatch;
        if (t.inAnyWatch) ++row.inAnyWatch;
        // An unrated tornado, at -1, is counted among the tornadoes but not among the strong ones.
        if (t.rating >= kSignificantRating) {
          ++row.strong;
          if (t.inTornadoWatch) ++row.strongInTornadoWatch;
          if (t.inAnyWatch) ++row.strongInAnyWatch;
        }
        // A lead exists only for a tornado in a tornado watch, so the mean and median say nothing
        // of the tornadoes missed.
        if (t.leadMinutes) row.leads.push_back(static_cast<double>(*t.leadMinutes));
      });
    }

    OutputSet outputs;
    for (const OutputRequest& o : run.outputs) {
      // Files are written to a staged path; the requested name is passed along separately when
      // writing.
      const std::filesystem::path staged = outputs.Stage(o.path);
      if (o.format == Format::Csv) {
        std::string text =
            "year,tornado_watches,tornado_watches_with_tornado,share_with_tornado,severe_watches,severe_watches_with_report,"
            "share_with_report,tornadoes,in_tornado_watch,share_in_tornado_watch,in_any_watch,share_in_any_watch,in_no_watch,"
            "share_in_no_watch,ef2_tornadoes,ef2_in_tornado_watch,ef2_share_in_tornado_watch,ef2_in_any_watch,"
            "ef2_share_in_any_watch,ef2_in_no_watch,ef2_share_in_no_watch,lead_minutes_mean,lead_minutes_median,"
            "tornado_watch_km2_mean,severe_watch_km2_mean,tornado_watch_hours_mean,severe_watch_hours_mean\n";
        // The fields must stay in the order of the header line above: a new column has to be added
        // in both places.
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
          // A copy of the row, so the year can be added without touching the form shared with
          // "all".
          nlohmann::json j = RowJson(r);
          j["year"] = year;
          json["years"].push_back(j);
        }
        for (const Watch& w : watches) {
          const long issueDay = CstDayOf(w.fields.issue->minutes);
          // The same test as for the rows, so the watches listed are exactly those counted in
          // them.
          if (issueDay < run.firstDay || issueDay > run.lastDay) continue;
          // The lead here runs from the watch's start to its first report of any class, unlike the
          // tornado leads of the rows; it is null when nothing fell inside.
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
    // Comes after the loop, so an exception while writing one of the files leaves before anything
    // is committed.
    outputs.Commit(err);
    err << "stormap-verify: " << total.tornadoWatches << " tornado and " << total.severeWatches << " severe thunderstorm watches; "
        << total.tornadoes << " tornadoes, " << total.inTornadoWatch << " in a tornado watch, " << total.inAnyWatch
        << " in any watch";
    if (withoutPolygon > 0) err << "; " << withoutPolygon << " watches without their product's polygon judged by their record's box";
    err << '\n';
  });
}

}  // namespace sm::verify
