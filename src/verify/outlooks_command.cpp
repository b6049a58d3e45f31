// SPDX-License-Identifier: MIT
// outlooks: the scores of the day-1 outlooks of a period against their convective days'
// reports and practically perfect hindcasts, on the land cells of the grid.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>

#include "verify/boundaries.hpp"
#include "verify/commands.hpp"
#include "verify/csv_text.hpp"
#include "verify/days.hpp"
#include "verify/area_export.hpp"
#include "verify/diagrams.hpp"
#include "verify/map_figure.hpp"
#include "verify/outlook_files.hpp"
#include "verify/outlook_regions.hpp"
#include "verify/pph.hpp"
#include "verify/scores.hpp"

namespace sm::verify {

namespace {

// The hindcast probability each category stands for in the outlooks of any severe weather
// (the probabilities the categories of days 2 and 3 are drawn from): MRGL 5 %, SLGT 15 %, ENH
// 30 %, MDT 45 %, HIGH 60 %. TSTM has none.
constexpr double kCategoryProbability[] = {-1, 0.05, 0.15, 0.30, 0.45, 0.60};
// The length of kCategoryProbability and kCategoryFills, both indexed by categorical rank; the
// three have to change together.
constexpr int kCategories = 6;
// The ranks ProbabilityRank gives. As an exclusive limit, kSignRank keeps a search to the
// percents, and kLastCigRank + 1 lets the intensity levels in as well.
constexpr int kSignRank = 100, kFirstCigRank = 101, kLastCigRank = 103;

/// The scores of one level over some days.
struct LevelScores {
  Contingency reports;  // against reports within the distance of the cell
  Contingency pph;      // against the hindcast reaching the level's probability
  bool hasPph = false;
  long reportsInside = 0;  // reports whose start lies in an area of the level (or higher)
  bool significantReports = false;  // verified against the significant reports
};

// One scored day, and also the sum over the period; in that sum the two Brier members stay empty,
// because the period's Brier scores are gathered separately. The levels are keyed by LevelName.
struct DayScores {
  long date = 0;
  long reports = 0, significantReports = 0;
  bool categorical = false, probabilistic = false;
  std::map<std::string, LevelScores> levels;
  BrierScore brier, brierPph;
};

/// The name of the rows of a level: a category, "2%" for a probability, SIGN, CIG1-CIG3.
std::string LevelName(int rank, bool probabilistic) {
  if (!probabilistic) return CategoryOfRank(rank);
  // The group is the distance from SIGN: rank 102 gives CIG2.
  if (rank >= kSignRank) return rank == kSignRank ? "SIGN" : "CIG" + std::to_string(rank - kSignRank);
  return std::to_string(rank) + "%";
}

// The hazard of the probability file for a kind of report.
std::string ProbabilityHazard(Hazard hazard) {
  switch (hazard) {
    case Hazard::Tornado: return "TORN";
    case Hazard::Hail: return "HAIL";
    case Hazard::Wind: return "WIND";
    case Hazard::Severe: return "SVR";
  }
  return "SVR";
}

std::optional<int> ParseIssuance(const std::string& text) {
  // Four digits and nothing else, so stoi below can neither fail nor overflow. 1260 passes here
  // and is refused for its minutes, 2400 for its hour.
  if (text.size() != 4 || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  const int hhmm = std::stoi(text);
  if (hhmm / 100 > 23 || hhmm % 100 > 59) return std::nullopt;
  return hhmm;
}

// The fills of the categories, as the SPC's own GIS files give them.
constexpr std::uint32_t kCategoryFills[] = {0xc1e9c1, 0x66a366, 0xffe066, 0xffa366, 0xe06666, 0xee99ee};

// The fill of a probability, as stormap's figures fill it.
Colour ProbabilityColour(int percent, bool tornado) {
  return Of(figure::ProbabilityColour(percent, tornado, figure::Palette::Inferno));
}

// A score that is not defined becomes null in the JSON, so it cannot be mistaken for a score of 0.
nlohmann::json Optional(const std::optional<double>& value) { return value ? nlohmann::json(*value) : nlohmann::json(nullptr); }

nlohmann::json ContingencyJson(const Contingency& c) {
  return {{"hits", c.hits},         {"misses", c.misses},      {"false_alarms", c.falseAlarms},
          {"correct_negatives", c.correctNegatives}, {"pod", Optional(c.Pod())}, {"far", Optional(c.Far())},
          {"csi", Optional(c.Csi())}, {"bias", Optional(c.Bias())}};
}

// A score that is not defined gives an empty text, which leaves its CSV cell blank.
std::string Cell(const std::optional<double>& value) {
  std::string text;
  if (value) AppendNumber(text, *value);
  return text;
}

// Eight cells, in the order of the CSV header from hits to bias; the rows built around them count
// on that number.
std::string ContingencyCells(const Contingency& c) {
  return std::to_string(c.hits) + "," + std::to_string(c.misses) + "," + std::to_string(c.falseAlarms) + "," +
         std::to_string(c.correctNegatives) + "," + Cell(c.Pod()) + "," + Cell(c.Far()) + "," + Cell(c.Csi()) + "," +
         Cell(c.Bias());
}

nlohmann::json BrierJson(const BrierScore& b) {
  nlohmann::json table = nlohmann::json::array();
  // observed is a sum over the points of the bin, so the frequency is a division: a sum of 12 over
  // 80 points gives 0.15.
  for (const auto& [forecast, bin] : b.Table()) {
    table.push_back({{"forecast", forecast}, {"points", bin.points}, {"observed", bin.observed},
                     {"observed_frequency", bin.observed / static_cast<double>(bin.points)}});
  }
  return {{"points", b.Points()}, {"brier", Optional(b.Score())}, {"brier_climatology", Optional(b.ClimatologyScore())},
          {"brier_skill", Optional(b.SkillScore())}, {"reliability", table}};
}

}  // namespace

int RunOutlooks(const OutlooksCommand& command, std::ostream& err) {
  // The work runs in one guarded block: the options are checked, the reports and outlooks read,
  // the days scored and added up, then the outputs written to staged paths and committed last. A
  // throw on the way skips the commit.
  return RunGuarded(err, [&]() {
    const CommonRun run = ReadCommonOptions(command.common, {Format::Csv, Format::Json, Format::Png, Format::Svg, Format::Pdf});
    const std::optional<int> issuance = ParseIssuance(command.issuance);
    if (!issuance) throw UsageError("--issuance " + command.issuance + ": write the outlook's valid start as hhmm UTC (1300)");
    // The outlook files give the valid start in CST, six hours behind UTC. Adding 2400 first keeps
    // the difference from going negative: 0100 gives 100 + 2400 - 600 = 1900, and 1300 gives 3100
    // % 2400 = 700.
    const int outlookTimeCst = (*issuance + 2400 - 600) % 2400;
    const double withinKm = ParseDistanceKm(command.within, "--within");
    std::vector<OutputRequest> maps;
    for (const std::string& m : command.maps) {
      const std::optional<Format> format = FormatOf(m);
      if (!format || !IsFigure(*format)) throw UsageError("--map " + m + ": a map is .png, .svg or .pdf");
      // Refused here, before any scoring, because the drawing further down takes the first day for
      // the whole period.
      if (run.firstDay != run.lastDay) throw UsageError("--map " + m + ": a map shows one day's outlook: give --date");
      std::error_code ec;
      maps.push_back({std::filesystem::absolute(m, ec), *format});
    }
    std::vector<std::pair<std::filesystem::path, std::string>> areaFiles;
    for (const std::string& a : command.areas) {
      const std::string driver = AreaDriverOf(a);
      if (driver.empty()) throw UsageError("--areas " + a + ": the areas are .geojson, .gpkg, .kml or .shp");
      if (run.firstDay != run.lastDay) throw UsageError("--areas " + a + ": the areas are one day's outlook: give --date");
      std::error_code ec;
      areaFiles.emplace_back(std::filesystem::absolute(a, ec), driver);
    }
    const ConusGrid grid;
    const verification::NationalBorder border = LoadBorder(run.installation, err);
    const std::vector<bool> land = ConterminousCells(grid, ReadCountyRings(run.installation));
    // The cells all scores are taken over. Sea and foreign cells would otherwise swell the correct
    // negatives and the points of the Brier score.
    std::vector<int> landCells;
    for (int cell = 0; cell < ConusGrid::kCells; ++cell) {
      if (land[static_cast<std::size_t>(cell)]) landCells.push_back(cell);
    }

    long unusable = 0;
    std::string missing;
    // A convective day ends at 06:00 CST of the next date, so the last day needs reports from the
    // date after it. For 31 December those are in the next year's file, and its absence is then
    // worth a warning of its own.
    const bool intoNextYear = YearOf(run.lastDay + 1) != YearOf(run.lastDay);
    const std::vector<Report> reports = ReadReports(run.installation, YearOf(run.firstDay), YearOf(run.lastDay + 1), run.hazard,
                                                    false, unusable, intoNextYear ? &missing : nullptr, &err);
    if (!missing.empty()) {
      err << "stormap-verify: " << missing << " is missing: the convective day " << DateText(run.lastDay)
          << " is without the reports of " << DateText(run.lastDay + 1) << " before 06:00 CST\n";
    }
    // Points into reports, which has to stay unchanged while the scores, maps and outputs are
    // made. With the significant option the other reports are left out here and so from every
    // count below.
    std::map<long, std::vector<const Report*>> byDay;
    for (const Report& r : reports) {
      // The year files hold more than the period; a report is kept by its convective day, not by
      // its calendar date.
      const long day = ConvectiveDayOf(r.minute);
      if (day >= run.firstDay && day <= run.lastDay && (!run.significant || r.significant)) byDay[day].push_back(&r);
    }
    std::vector<int> missingCategorical, missingProbabilistic;
    const std::vector<Outlook> categorical =
        ReadCategoricalOutlooks(run.installation, YearOf(run.firstDay), YearOf(run.lastDay), missingCategorical);
    const std::vector<Outlook> probabilistic =
        ReadProbabilisticOutlooks(run.installation, YearOf(run.firstDay), YearOf(run.lastDay), missingProbabilistic);
    const std::string hazardCode = ProbabilityHazard(run.hazard);
    // Points into the two outlook lists, which therefore live to the end of the run. Where several
    // outlooks of a date match, the last one in the order of the files replaces the others.
    std::map<long, const Outlook*> categoricalOf, probabilisticOf;
    std::set<int> probabilityRanks, intensityRanks;
    for (const Outlook& o : categorical) {
      if (o.dayNumber == 1 && o.outlookTime == outlookTimeCst && o.date >= run.firstDay && o.date <= run.lastDay) categoricalOf[o.date] = &o;
    }
    for (const Outlook& o : probabilistic) {
      // Besides day, time and period, the hazard has to match: the PRB files hold one outlook per
      // hazard for the same issuance.
      if (o.dayNumber != 1 || o.outlookTime != outlookTimeCst || o.hazard != hazardCode || o.date < run.firstDay || o.date > run.lastDay) continue;
      probabilisticOf[o.date] = &o;
      // The levels are collected over the whole period, and each probabilistic day is then scored
      // on all of them. A day that did not draw the 30 % area thus counts as forecasting none, and
      // its events at that level become misses.
      for (const OutlookArea& a : o.areas) (a.rank >= kSignRank ? intensityRanks : probabilityRanks).insert(a.rank);
    }

    const GaussianWeights weights;
    std::vector<DayScores> days;
    BrierScore brier, brierPph;  // over every land cell of every day with a probabilistic outlook
    // Allocated once for all days, one flag per grid cell, and cleared at the start of each scored
    // day.
    std::vector<char> observed(ConusGrid::kCells), observedSignificant(ConusGrid::kCells);
    std::vector<int> near;
    std::vector<double> pph;
    long daysWithoutOutlook = 0;
    for (long date = run.firstDay; date <= run.lastDay; ++date) {
      const auto cat = categoricalOf.find(date);
      const auto prob = probabilisticOf.find(date);
      // A day without the outlook is left out of the scores, reports included, since counting it
      // would charge its reports as misses to a forecast that is not there.
      if (cat == categoricalOf.end() && prob == probabilisticOf.end()) {
        ++daysWithoutOutlook;
        continue;
      }
      DayScores day;
      day.date = date;
      std::fill(observed.begin(), observed.end(), 0);
      std::fill(observedSignificant.begin(), observedSignificant.end(), 0);
      std::vector<int> startCells;
      // A day without reports gets an empty list here. It is still scored: its forecasts are all
      // false alarms.
      const std::vector<const Report*>& dayReports = byDay[date];
      for (const Report* r : dayReports) {
        ++day.reports;
        if (r->significant) ++day.significantReports;
        near.clear();
        // The distance is measured to the track, so a long tornado marks cells along its path. A
        // cell near several reports is flagged once, because the tables count cells and not
        // reports.
        grid.CellsWithin(r->track, withinKm, near);
        for (const int cell : near) {
          observed[static_cast<std::size_t>(cell)] = 1;
          if (r->significant) observedSignificant[static_cast<std::size_t>(cell)] = 1;
        }
        // The hindcast is built from the start cells alone, and a cell is listed once per report
        // that starts in it. A start that has no cell on the grid adds nothing to the hindcast but
        // stays in the report count.
        if (const std::optional<int> cell = grid.CellOf(r->track.start)) startCells.push_back(*cell);
      }
      PracticallyPerfect(weights, startCells, pph);

      if (cat != categoricalOf.end()) {
        day.categorical = true;
        const OutlookRegions regions(*cat->second, grid, border);
        std::vector<LevelScores*> rows;
        // All six rows are made even when the outlook lacks the higher categories, so their missed
        // events are counted. The pointers stay good while more levels are inserted, since a
        // std::map does not move its elements.
        for (int rank = 0; rank < kCategories; ++rank) rows.push_back(&day.levels[LevelName(rank, false)]);
        for (const int cell : landCells) {
          const int rank = regions.HighestRank(grid.Centre(cell));
          const bool seen = observed[static_cast<std::size_t>(cell)] != 0;
          for (int level = 0; level < kCategories; ++level) {
            // A category includes those above it: a cell in ENH, rank 3, is a forecast for TSTM,
            // MRGL, SLGT and ENH and none for MDT and HIGH. Rank -1, outside all areas, is a
            // forecast for no level.
            rows[static_cast<std::size_t>(level)]->reports.Add(rank >= level, seen);
            // The categories' probabilities are for any severe weather, so a hindcast of a single
            // hazard is not held against them. The -1 of TSTM fails the second test.
            if (run.hazard == Hazard::Severe && kCategoryProbability[level] > 0) {
              rows[static_cast<std::size_t>(level)]->hasPph = true;
              // With a hindcast of 0.20 a cell counts as an event for MRGL (0.05) and SLGT (0.15),
              // but not for ENH (0.30).
              rows[static_cast<std::size_t>(level)]->pph.Add(rank >= level, pph[static_cast<std::size_t>(cell)] >= kCategoryProbability[level]);
            }
          }
        }
        for (const Report* r : dayReports) {
          const int rank = regions.HighestRank(r->track.start);
          // A report in SLGT, rank 2, raises the rows of ranks 0, 1 and 2; one outside all areas
          // has rank -1 and raises none.
          for (int level = 0; level <= rank && level < kCategories; ++level) ++rows[static_cast<std::size_t>(level)]->reportsInside;
        }
      }
      if (prob != probabilisticOf.end()) {
        day.probabilistic = true;
        const OutlookRegions regions(*prob->second, grid, border);
        for (const int cell : landCells) {
          const LatLon& centre = grid.Centre(cell);
          // The limit hides SIGN and the CIG levels, so a cell in a hatched area still gives its
          // percent. No area at all gives -1, which becomes a forecast of 0.
          const int percent = std::max(0, regions.HighestRank(centre, kSignRank));
          const bool seen = observed[static_cast<std::size_t>(cell)] != 0;
          const bool seenSignificant = observedSignificant[static_cast<std::size_t>(cell)] != 0;
          const double hindcast = pph[static_cast<std::size_t>(cell)];
          for (const int rank : probabilityRanks) {
            LevelScores& row = day.levels[LevelName(rank, true)];
            // Cumulative as for the categories: a cell at 15 % is also a forecast for the levels
            // of 2, 5 and 10 %.
            row.reports.Add(percent >= rank, seen);
            row.hasPph = true;
            // The level is compared as a fraction, so 15 asks for a hindcast of at least 0.15.
            row.pph.Add(percent >= rank, hindcast >= rank / 100.0);
          }
          // The highest level of any kind: 101-103 in an intensity group, otherwise SIGN, a
          // percent or -1. All of the latter lie below 101 and so forecast no group.
          const int intensity = regions.HighestRank(centre, kLastCigRank + 1);
          for (const int rank : intensityRanks) {
            LevelScores& row = day.levels[LevelName(rank, true)];
            row.significantReports = true;
            // The hatched area, and each intensity group with the groups above it.
            const bool forecast = rank == kSignRank ? regions.Holds(kSignRank, centre) : intensity >= rank;
            // These levels speak of significant weather, so they are scored against cells near
            // significant reports and get no hindcast table.
            row.reports.Add(forecast, seenSignificant);
          }
          // Cells outside all areas take part with a forecast of 0, so an event there costs a full
          // squared error of 1. Each value goes into the day's score and into the period's.
          day.brier.Add(percent / 100.0, seen ? 1.0 : 0.0);
          // Here the observed side is the hindcast probability itself, a fraction and not 0 or 1.
          day.brierPph.Add(percent / 100.0, hindcast);
          brier.Add(percent / 100.0, seen ? 1.0 : 0.0);
          brierPph.Add(percent / 100.0, hindcast);
        }
        // Counts for the percent levels alone; the rows of SIGN and the CIG levels leave
        // reportsInside at 0, and the outputs omit it for them.
        for (const Report* r : dayReports) {
          const int percent = std::max(0, regions.HighestRank(r->track.start, kSignRank));
          for (const int rank : probabilityRanks) {
            if (percent >= rank) ++day.levels[LevelName(rank, true)].reportsInside;
          }
        }
      }
      days.push_back(std::move(day));
    }

    // The whole period: each level's tables added day by day.
    DayScores total;
    // The order of the rows in all outputs. The map of levels sorts its names as text, which would
    // put "10%" before "2%"; here the categories come first, then the percents and the intensity
    // levels, each ascending by rank.
    std::vector<std::string> order;
    for (int rank = 0; rank < kCategories; ++rank) order.push_back(LevelName(rank, false));
    for (const int rank : probabilityRanks) order.push_back(LevelName(rank, true));
    for (const int rank : intensityRanks) order.push_back(LevelName(rank, true));
    for (const DayScores& d : days) {
      // Only scored days are in the list, so reports of days without the outlook are missing from
      // the totals as well.
      total.reports += d.reports;
      total.significantReports += d.significantReports;
      total.categorical = total.categorical || d.categorical;
      total.probabilistic = total.probabilistic || d.probabilistic;
      for (const auto& [name, level] : d.levels) {
        LevelScores& t = total.levels[name];
        // The counts are added, not the daily scores averaged: the period's POD and CSI come from
        // the summed table, and a day with many events weighs more than a quiet one.
        t.reports.Add(level.reports);
        t.pph.Add(level.pph);
        t.hasPph = t.hasPph || level.hasPph;
        t.reportsInside += level.reportsInside;
        // Assigned and not combined, because the name settles it: a level is verified against the
        // significant reports on all days or on none.
        t.significantReports = level.significantReports;
      }
    }
    const long categoricalDays = static_cast<long>(std::count_if(days.begin(), days.end(), [](const DayScores& d) { return d.categorical; }));
    const long probabilisticDays =
        static_cast<long>(std::count_if(days.begin(), days.end(), [](const DayScores& d) { return d.probabilistic; }));

    const std::string issuanceText = command.issuance + " UTC";
    OutputSet outputs;
    for (const OutputRequest& o : run.outputs) {
      // The writers get the staged path to write to and the path the user gave for their error
      // messages.
      const std::filesystem::path staged = outputs.Stage(o.path);
      const std::string shown = o.path.string();
      if (o.format == Format::Csv) {
        // One table for three kinds of row, told apart by the first column: contingency rows fill
        // the columns up to reports_inside, reliability rows those from forecast to
        // observed_frequency, Brier rows the points and the last three. Runs of commas skip the
        // rest, so a new column means changing every kind of row.
        std::string text =
            "table,date,against,level,hits,misses,false_alarms,correct_negatives,pod,far,csi,bias,reports,reports_inside,"
            "forecast,points,observed,observed_frequency,brier,brier_climatology,brier_skill\n";
        const auto contingencyRows = [&](const DayScores& d, const std::string& date) {
          for (const std::string& name : order) {
            const auto found = d.levels.find(name);
            // A day with one kind of outlook has no rows for the levels of the other kind.
            if (found == d.levels.end()) continue;
            const LevelScores& l = found->second;
            // The count shown has to be of the reports the row was verified against.
            const long reportsOf = l.significantReports ? d.significantReports : d.reports;
            text += "contingency," + date + "," + (l.significantReports ? "significant reports" : "reports") + "," + name + "," +
                    ContingencyCells(l.reports) + "," + std::to_string(reportsOf) + "," +
                    (l.significantReports ? "" : std::to_string(l.reportsInside)) + ",,,,,,,\n";
            if (l.hasPph) text += "contingency," + date + ",hindcast," + name + "," + ContingencyCells(l.pph) + ",,,,,,,,,\n";
          }
        };
        const auto brierRows = [&](const BrierScore& b, const std::string& date, const std::string& against) {
          // No points means no probabilistic outlook that day, so no row is written instead of one
          // with blank scores.
          if (b.Points() == 0) return;
          text += "brier," + date + "," + against + ",,,,,,,,,,,,," + std::to_string(b.Points()) + ",,," + Cell(b.Score()) + "," +
                  Cell(b.ClimatologyScore()) + "," + Cell(b.SkillScore()) + "\n";
        };
        for (const DayScores& d : days) {
          contingencyRows(d, DateText(d.date));
          brierRows(d.brier, DateText(d.date), "reports");
          brierRows(d.brierPph, DateText(d.date), "hindcast");
        }
        contingencyRows(total, "all");
        brierRows(brier, "all", "reports");
        brierRows(brierPph, "all", "hindcast");
        // The reliability table is written for the whole period alone; a single day has few events
        // per forecast value.
        for (const auto& [against, b] : {std::pair<std::string, const BrierScore*>{"reports", &brier}, {"hindcast", &brierPph}}) {
          for (const auto& [forecast, bin] : b->Table()) {
            text += "reliability,all," + against + ",,,,,,,,,,,," + Cell(forecast) + "," + std::to_string(bin.points) + "," +
                    Cell(bin.observed) + "," + Cell(bin.observed / static_cast<double>(bin.points)) + ",,,\n";
          }
        }
        WriteTextFile(staged, text, shown);
      } else if (o.format == Format::Json) {
        const auto levelsJson = [&](const DayScores& d) {
          nlohmann::json levels = nlohmann::json::array();
          for (const std::string& name : order) {
            const auto found = d.levels.find(name);
            if (found == d.levels.end()) continue;
            const LevelScores& l = found->second;
            nlohmann::json j = {{"level", name},
                                {"against", l.significantReports ? "significant reports" : "reports"},
                                {"reports", ContingencyJson(l.reports)}};
            // The key is left out and not written as 0, which would read as no report inside the
            // area.
            if (!l.significantReports) j["reports_inside"] = l.reportsInside;
            if (l.hasPph) j["hindcast"] = ContingencyJson(l.pph);
            levels.push_back(j);
          }
          return levels;
        };
        nlohmann::json json = {{"hazard", HazardName(run.hazard)},
                               {"significant", run.significant},
                               {"issuance", issuanceText},
                               {"from", DateText(run.firstDay)},
                               {"to", DateText(run.lastDay)},
                               {"within_km", withinKm},
                               {"land_cells", landCells.size()},
                               {"days_with_categorical_outlook", categoricalDays},
                               {"days_with_probabilistic_outlook", probabilisticDays},
                               {"days_without_outlook", daysWithoutOutlook},
                               {"reports", total.reports},
                               {"levels", levelsJson(total)},
                               {"brier", BrierJson(brier)},
                               {"brier_hindcast", BrierJson(brierPph)},
                               {"days", nlohmann::json::array()}};
        for (const DayScores& d : days) {
          nlohmann::json day = {{"date", DateText(d.date)},        {"reports", d.reports},
                                {"significant_reports", d.significantReports}, {"categorical", d.categorical},
                                {"probabilistic", d.probabilistic}, {"levels", levelsJson(d)}};
          // Without a probabilistic outlook the two keys are absent; a null under them means an
          // outlook was there but the score is not defined.
          if (d.probabilistic) {
            day["brier"] = Optional(d.brier.Score());
            day["brier_hindcast"] = Optional(d.brierPph.Score());
          }
          json["days"].push_back(day);
        }
        WriteTextFile(staged, json.dump(1) + "\n", shown);
      } else {
        Diagrams diagrams;
        diagrams.title = "Day 1 outlooks of " + issuanceText + ", " + PeriodText(run.firstDay, run.lastDay);
        diagrams.subtitle = std::to_string(categoricalDays) + " categorical and " + std::to_string(probabilisticDays) + " " +
                            std::string(HazardName(run.hazard)) + " probability outlooks against " +
                            ReportsName(run.hazard, run.significant) + " within " + Cell(withinKm / geometry::kKmPerMile) +
                            " mi of each land cell, and the practically perfect hindcast";
        for (const auto& [name, b] : {std::pair<std::string, const BrierScore*>{"against the reports", &brier},
                                      {"against the hindcast", &brierPph}}) {
          // The last member is true for the hindcast series alone. The climatology of 0 stands
          // until the sum over the bins below replaces it.
          ReliabilitySeries series{name, {}, 0, b == &brierPph};
          double observedSum = 0;
          for (const auto& [forecast, bin] : b->Table()) {
            series.points.push_back({forecast, bin.observed / static_cast<double>(bin.points), bin.points});
            observedSum += bin.observed;
          }
          // The mean observed value over all points, found from the bins' sums: 30 observed in
          // 1000 points gives 0.03. The test avoids dividing by zero when no day had a
          // probabilistic outlook.
          if (b->Points() > 0) series.climatology = observedSum / static_cast<double>(b->Points());
          diagrams.reliability.push_back(std::move(series));
        }
        for (const std::string& name : order) {
          const auto found = total.levels.find(name);
          if (found == total.levels.end()) continue;
          const Contingency& c = found->second.reports;
          // The diagram needs both scores to place a point, so a level that lacks either is left
          // out.
          if (!c.Pod() || !c.Far()) continue;
          // Told from the name, because order mixes both kinds: whatever is not a percent, SIGN or
          // a CIG level is a category.
          const bool probability = name.find('%') != std::string::npos || name == "SIGN" || name.rfind("CIG", 0) == 0;
          // The horizontal value is the success ratio, one minus the false alarm ratio: a FAR of
          // 0.7 is drawn at 0.3.
          diagrams.performance.push_back({name, 1 - *c.Far(), *c.Pod(), probability});
        }
        diagrams.notes = {"Brier score " + Cell(brier.Score()) + " (climatology " + Cell(brier.ClimatologyScore()) +
                              ", skill " + Cell(brier.SkillScore()) + "); against the hindcast " + Cell(brierPph.Score()) +
                              " (skill " + Cell(brierPph.SkillScore()) + ")",
                          "Grid points: the land cells of the EPSG:5070 grid of 80 km; counts beside the points", SoftwareText()};
        DrawDiagrams(staged, o.format, diagrams, shown);
      }
    }
    for (const OutputRequest& m : maps) {
      const std::filesystem::path staged = outputs.Stage(m.path);
      const long date = run.firstDay;
      const auto cat = categoricalOf.find(date);
      const auto prob = probabilisticOf.find(date);
      const std::vector<const Report*>& dayReports = byDay[date];
      MapFigure figure;
      // Where the day has both outlooks the map shows the probabilistic one, and title, colours
      // and legend follow this choice.
      const bool probability = prob != probabilisticOf.end();
      const std::string what = probability ? std::string(HazardName(run.hazard)) + " probability" : "categorical";
      figure.title = "Day 1 " + what + " outlook of " + issuanceText + ", " + DateText(date);
      long significantReports = 0;
      for (const Report* r : dayReports) {
        figure.points.push_back(r->track.start);
        if (r->significant) ++significantReports;
      }
      figure.subtitle = std::to_string(dayReports.size()) + " " + std::string(HazardName(run.hazard)) + " reports (" +
                        std::to_string(significantReports) + " significant) of the convective day " + DateText(date) +
                        " 12 UTC to " + DateText(date + 1) + " 12 UTC, as dots";
      // Shared because the two functions put into the layer below both ask it, and they are called
      // from DrawMapFigure after this block has ended.
      std::shared_ptr<OutlookRegions> regions;
      if (probability || cat != categoricalOf.end()) {
        regions = std::make_shared<OutlookRegions>(probability ? *prob->second : *cat->second, grid, border);
        RegionLayer layer;
        std::vector<int> ranks;
        for (const int rank : regions->Ranks()) {
          // SIGN and the CIG levels are hatched over the percents and get no fill. ranks and
          // layer.classes grow together, so a place in one is the index into the other.
          if (probability && rank >= kSignRank) continue;
          ranks.push_back(rank);
          layer.classes.push_back({static_cast<double>(rank),
                                   probability ? ProbabilityColour(rank, run.hazard == Hazard::Tornado)
                                               : Hex(kCategoryFills[std::clamp(rank, 0, kCategories - 1)]),
                                   LevelName(rank, probability)});
        }
        layer.classAt = [regions, ranks, probability](double x, double y) {
          // The limit matches the classes above: under a hatched area the search goes on to the
          // percent, which gives the fill. A position outside all areas yields -1, which is not in
          // ranks, and so stays unpainted.
          const int rank = regions->HighestRankAt(x, y, probability ? kSignRank : 1000);
          const auto at = std::find(ranks.begin(), ranks.end(), rank);
          return at == ranks.end() ? -1 : static_cast<int>(at - ranks.begin());
        };
        const bool intensity = std::any_of(regions->Ranks().begin(), regions->Ranks().end(), [](int r) { return r >= kSignRank; });
        if (probability && intensity) {
          // Each hatched level in its pattern, as stormap's figures hatch it: where levels nest,
          // the highest one's.
          std::vector<int> hatchedRanks;
          for (const int rank : regions->Ranks()) {
            if (rank < kSignRank) continue;
            hatchedRanks.push_back(rank);
            // The second argument is the intensity group: rank 102 gives 2, and SIGN gives 0 with
            // the first argument true.
            const figure::HatchPattern pattern = figure::HatchOf(rank == kSignRank, rank - kSignRank);
            layer.hatches.push_back(pattern);
            figure.areaLegend.push_back(rank == kSignRank ? "hatched: significant (SIGN)"
                                                          : "intensity group " + std::to_string(rank - kSignRank) + " (" +
                                                                LevelName(rank, true) + ")");
            // Pushed along with the label above, so that pattern and label share an index.
            figure.areaLegendHatches.emplace_back(pattern);
          }
          layer.hatchAt = [regions, hatchedRanks](double x, double y) {
            // The limit admits every level, so the highest of nested hatched areas wins. Where
            // only a percent holds the position, say 15, it is not among hatchedRanks and the
            // result is -1, no hatching.
            const int rank = regions->HighestRankAt(x, y, kLastCigRank + 1);
            const auto at = std::find(hatchedRanks.begin(), hatchedRanks.end(), rank);
            return at == hatchedRanks.end() ? -1 : static_cast<int>(at - hatchedRanks.begin());
          };
        }
        // Moved once both functions are set; the layer is not used after this.
        figure.regions = std::move(layer);
      } else {
        figure.notes.push_back("No outlook of " + issuanceText + " for this day in the installation");
      }
      figure.notes.push_back("An area the product gives as a line holds what lies to its right, closed along the national "
                             "border, as the scores judge it");
      figure.notes.push_back(SoftwareText());
      DrawMapFigure(staged, m.format, figure, grid, LoadMapBackground(run.installation, err), m.path.string());
    }
    for (const auto& [path, driver] : areaFiles) {
      const std::filesystem::path staged = outputs.Stage(path);
      std::vector<ExportedArea> exported;
      // Keeps a pointer to each area, not a copy; the outlook lists have to live until
      // WriteOutlookAreas has run.
      const auto add = [&](const Outlook* o, bool probability) {
        for (const OutlookArea& a : o->areas) {
          const Colour fill = probability ? ProbabilityColour(a.rank, run.hazard == Hazard::Tornado)
                                          : Hex(kCategoryFills[std::clamp(a.rank, 0, kCategories - 1)]);
          // The text takes eight characters with its end: the sign, six digits and the terminator.
          char hex[16];
          // The colour parts run from 0 to 1. Rounding matters, as cutting off could lose a step:
          // 0.4 * 255 is 102, written 66, but a product a hair below it would be cut to 101.
          std::snprintf(hex, sizeof hex, "#%02x%02x%02x", static_cast<int>(std::lround(fill.red * 255)),
                        static_cast<int>(std::lround(fill.green * 255)), static_cast<int>(std::lround(fill.blue * 255)));
          exported.push_back({&a, DateText(o->date), command.issuance,
                              probability ? std::string(HazardName(run.hazard)) : std::string("categorical"), hex});
        }
      };
      // Both outlooks of the day go into the same file, the categorical areas first. A day with
      // neither still calls the writer, with an empty list.
      if (const auto cat = categoricalOf.find(run.firstDay); cat != categoricalOf.end()) add(cat->second, false);
      if (const auto prob = probabilisticOf.find(run.firstDay); prob != probabilisticOf.end()) add(prob->second, true);
      WriteOutlookAreas(staged, driver, exported, path.string());
    }
    // Comes after all tables, figures, maps and area files are written, so a failure in any of
    // them is thrown before the commit.
    outputs.Commit(err);
    err << "stormap-verify: " << categoricalDays << " categorical and " << probabilisticDays << " probabilistic day 1 outlooks of "
        << issuanceText << " verified against " << total.reports << " reports on " << landCells.size() << " land cells";
    if (daysWithoutOutlook > 0) err << "; " << daysWithoutOutlook << " days without that outlook left out";
    if (!missingCategorical.empty()) err << "; " << missingCategorical.size() << " years without an ACS file";
    // Without a probabilistic outlook there is no score, and the summary line leaves it out.
    if (const std::optional<double> score = brier.Score()) err << "; Brier score " << Cell(score);
    err << '\n';
  });
}

}  // namespace sm::verify
