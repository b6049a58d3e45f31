// SPDX-License-Identifier: MIT
// climatology: how many days a year a report comes within a distance of each grid point.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>

#include "figure/theme.hpp"
#include "verify/boundaries.hpp"
#include "verify/commands.hpp"
#include "verify/csv_text.hpp"
#include "verify/days.hpp"
#include "verify/geotiff.hpp"
#include "verify/map_figure.hpp"
#include "verify/smoothing.hpp"

namespace sm::verify {

namespace {

// At most this many classes: the first a fifth of the step, then the step's multiples.
constexpr std::size_t kClasses = 9;

// AppendNumber adds to an existing string; this form gives a new one for use inside expressions.
std::string Number(double value) {
  std::string text;
  AppendNumber(text, value);
  return text;
}

// Classes of a nice step (1, 2, 2.5 or 5 times a power of ten) up to the highest value, below
// them one of a fifth of the step, so that the places of rare days are painted too.
std::vector<ColourClass> DayClasses(double highest) {
  // One class is kept back for the low one, so the step is chosen to reach the highest value in
  // the other eight.
  const std::size_t wanted = kClasses - 1;
  double step = 1;
  // A highest value of zero has no logarithm, so the step then stays 1.
  if (highest > 0) {
    const double raw = highest / static_cast<double>(wanted);
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    step = power;
    // The first multiple that is large enough wins. A highest value of 12 gives raw 1.5 and power
    // 1, so the step is 2 and the classes start at 0.4, 2, 4, 6, 8, 10 and 12. The 10 is there for
    // a raw step above 5 times the power.
    for (const double m : {1.0, 2.0, 2.5, 5.0, 10.0}) {
      step = m * power;
      if (step >= raw) break;
    }
  }
  std::vector<double> lowers = {step / 5};
  for (std::size_t i = 0; i < wanted; ++i) {
    const double lower = step * static_cast<double>(i + 1);
    // The first full step is kept even when it lies above the highest value, so there are at least
    // two classes.
    if (i > 0 && lower > highest) break;
    lowers.push_back(lower);
  }
  // The figures' ordered colours of counts, lightest first.
  std::vector<figure::Rgb> colours(lowers.size());
  // Fills the vector in place; its size, one colour for each lower bound, sets how many are asked
  // for.
  figure::CountColours(figure::Palette::Inferno, colours);
  std::vector<ColourClass> classes;
  for (std::size_t i = 0; i < lowers.size(); ++i) classes.push_back({lowers[i], Of(colours[i]), Number(lowers[i])});
  return classes;
}

// Turns a day number into "MM-DD". It must lie in 1 to 366, since a larger one would run past the
// table. Day 60 is above 31 but not above 60, so it is in the second month and gives "02-29"; day
// 61 gives "03-01".
std::string CalendarLabel(int calendarDay) {
  // The 366-day calendar of a leap year.
  static constexpr int kBefore[] = {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366};
  int month = 0;
  while (calendarDay > kBefore[month + 1]) ++month;
  char text[32];
  std::snprintf(text, sizeof text, "%02d-%02d", month + 1, calendarDay - kBefore[month]);
  return text;
}

// Counts for one state or county. The set holds a day once however many reports it had, while
// reports counts each of them. Only states get their name here; county names are looked up when
// the tables are written.
struct RegionCount {
  std::set<long> days;
  long reports = 0;
  std::string name;
};

}  // namespace

// The options are checked first, before the reports are read. The reports then become distinct
// pairs of cell and day, the pairs become counts, and the counts become yearly means and, on
// request, daily probabilities, which are smoothed and written. The counts by state and county are
// gathered in the same pass over the reports but are never smoothed. Files are staged as they are
// written and committed together near the end.
int RunClimatology(const ClimatologyCommand& command, std::ostream& err) {
  return RunGuarded(err, [&]() {
    const CommonRun run = ReadCommonOptions(command.common, {Format::GeoTiff, Format::Csv, Format::Json, Format::Png,
                                                             Format::Svg, Format::Pdf});
    const double withinKm = ParseDistanceKm(command.within, "--within");
    // Smoothing works in units of cells, so kilometres are converted: on the 80 km grid, 120 km is
    // 1.5 cells. Without smoothing the option is not parsed, and the width is 0.
    const double spaceSigmaCells = command.smooth ? ParseDistanceKm(command.spaceSigma, "--space-sigma") * 1000 / ConusGrid::kCellMetres : 0;
    const double timeSigmaDays = command.smooth && command.daily ? command.timeSigmaDays : 0;
    // Written as a negation so that NaN is refused too. The option is checked even when the run
    // does not use it.
    if (!(command.timeSigmaDays >= 0)) throw UsageError("--time-sigma must be a number of days, 0 or more");
    std::vector<std::filesystem::path> countPaths;
    for (const std::string& c : command.counts) {
      const std::optional<Format> format = FormatOf(c);
      // An extension without a known format gives an empty optional, which differs from both
      // values and so is refused here as well.
      if (format != Format::Csv && format != Format::Json) throw UsageError("--counts " + c + ": the table is .csv or .json");
      std::error_code ec;
      countPaths.push_back(std::filesystem::absolute(c, ec));
    }

    // Years: a period of whole years counts them; any other its days / 365.2425.
    int firstYear = YearOf(run.firstDay), lastYear = YearOf(run.lastDay);
    const bool wholeYears = DateText(run.firstDay).substr(5) == "01-01" && DateText(run.lastDay).substr(5) == "12-31";
    // From 1 January 2000 to 31 December 2009 is exactly 10 years; from 1 March to 31 May is 92
    // days, or about 0.25 years.
    const double years = wholeYears ? lastYear - firstYear + 1 : static_cast<double>(run.lastDay - run.firstDay + 1) / 365.2425;
    // The years each calendar day occurs in (29 February only in leap years).
    std::vector<double> calendarYears(kCalendarDays, 0.0);
    // Calendar days count from 1 and the vector from 0. Over 2001 to 2010, 29 February gets 2 and
    // the other days get 10.
    for (long day = run.firstDay; day <= run.lastDay; ++day) calendarYears[static_cast<std::size_t>(CalendarDayOf(day) - 1)] += 1;

    const ConusGrid grid;
    long unusable = 0;
    // Whole years are read here, so the loop below must still drop the reports outside the period.
    const std::vector<Report> reports = ReadReports(run.installation, firstYear, lastYear, run.hazard, run.significant, unusable, nullptr, &err);
    // Every (cell, day) with a report within the distance of the cell's centre, once.
    std::vector<std::uint64_t> cellDays;
    std::vector<int> cells;
    std::map<int, RegionCount> states, counties;
    long counted = 0;
    for (const Report& r : reports) {
      const long day = CstDayOf(r.minute);
      if (day < run.firstDay || day > run.lastDay) continue;
      ++counted;
      // One vector serves all the reports, so the cells of the report before must be cleared out.
      cells.clear();
      grid.CellsWithin(r.track, withinKm, cells);
      for (const int cell : cells) {
        // The cell goes into the upper 32 bits and the day into the lower, so sorting orders by
        // cell and then by day. The cast to 32 bits keeps a negative day from spreading its sign
        // into the cell's half.
        cellDays.push_back(static_cast<std::uint64_t>(cell) << 32 | static_cast<std::uint32_t>(day));
      }
      RegionCount& state = states[r.stateFips];
      state.days.insert(day);
      ++state.reports;
      // The first name that is not empty stays for the state.
      if (state.name.empty()) state.name = r.state;
      for (const int county : r.counties) {
        // A zero is no county and would otherwise gather a row of its own. A report that lists
        // several counties counts in each, so the county counts can add up to more than the number
        // of reports.
        if (county == 0) continue;
        RegionCount& c = counties[county];
        c.days.insert(day);
        ++c.reports;
      }
    }
    // unique only removes equal neighbours, so the sort has to come first. Three reports near one
    // cell on one day leave a single pair, which makes the results counts of days and not of
    // reports.
    std::sort(cellDays.begin(), cellDays.end());
    cellDays.erase(std::unique(cellDays.begin(), cellDays.end()), cellDays.end());
    std::vector<double> dayCount(ConusGrid::kCells, 0.0);
    // All the calendar days of one cell lie together, cell after cell; without the daily option
    // the vector stays empty.
    std::vector<double> daily(command.daily ? static_cast<std::size_t>(ConusGrid::kCells) * kCalendarDays : 0, 0.0);
    for (const std::uint64_t cd : cellDays) {
      const int cell = static_cast<int>(cd >> 32);
      const long day = static_cast<long>(static_cast<std::uint32_t>(cd));
      dayCount[static_cast<std::size_t>(cell)] += 1;
      if (command.daily) daily[static_cast<std::size_t>(cell) * kCalendarDays + static_cast<std::size_t>(CalendarDayOf(day) - 1)] += 1;
    }
    std::vector<double> perYear(ConusGrid::kCells);
    for (int cell = 0; cell < ConusGrid::kCells; ++cell) {
      perYear[static_cast<std::size_t>(cell)] = dayCount[static_cast<std::size_t>(cell)] / years;
    }
    // Only perYear is smoothed, and dayCount keeps the raw counts. In a smoothed run the two
    // columns of the CSV therefore need not differ by just the number of years.
    SmoothInSpace(perYear, spaceSigmaCells);
    // The daily probability: the share of the years whose calendar day had a report, smoothed
    // over the days, then in space day by day.
    std::vector<std::vector<double>> dailyBands;
    if (command.daily) {
      for (std::size_t i = 0; i < daily.size(); ++i) {
        // The remainder is the calendar day, because each cell's days lie together. A cell with
        // reports on 2 of the 10 occurrences of a date gets 0.2; a date that never occurs in the
        // period gets 0 instead of a division by zero.
        const double occurs = calendarYears[i % kCalendarDays];
        daily[i] = occurs > 0 ? daily[i] / occurs : 0;
      }
      // Smoothing in time needs a cell's days side by side, and smoothing in space needs one value
      // per cell, so the values are rearranged into one band per calendar day between the two
      // steps.
      SmoothInTime(daily, timeSigmaDays);
      dailyBands.assign(kCalendarDays, std::vector<double>(ConusGrid::kCells));
      for (int cell = 0; cell < ConusGrid::kCells; ++cell) {
        for (int d = 0; d < kCalendarDays; ++d) {
          dailyBands[static_cast<std::size_t>(d)][static_cast<std::size_t>(cell)] =
              daily[static_cast<std::size_t>(cell) * kCalendarDays + static_cast<std::size_t>(d)];
        }
      }
      for (std::vector<double>& band : dailyBands) SmoothInSpace(band, spaceSigmaCells);
    }
    // Taken after the smoothing, so it is the peak of the values that are written. Among equal
    // values the first cell wins, and cells outside the land take part.
    const int highest = static_cast<int>(std::max_element(perYear.begin(), perYear.end()) - perYear.begin());

    const std::string what = ReportsName(run.hazard, run.significant);
    // Rounding to three decimals hides the noise of the conversion: 40.2336 km is shown as 25 mi.
    const std::string within = Number(std::round(withinKm / geometry::kKmPerMile * 1000) / 1000) + " mi";
    // The width is turned back from cells to kilometres by the 80 km cell size. This text goes
    // into the GeoTIFF, the JSON and the figure alike, so it has to say when nothing was smoothed.
    const std::string smoothing = command.smooth ? "smoothed by a Gaussian of " + Number(spaceSigmaCells * 80) + " km" +
                                                       (command.daily ? " and " + Number(timeSigmaDays) + " days" : "")
                                                 : "not smoothed";
    OutputSet outputs;
    for (const OutputRequest& o : run.outputs) {
      // The writers get the staged path to write to and the requested path to name in messages.
      const std::filesystem::path staged = outputs.Stage(o.path);
      const std::string shown = o.path.string();
      switch (o.format) {
        case Format::GeoTiff: {
          std::vector<RasterBand> bands = {{"days per year with a report within " + within, perYear, {}}};
          // dailyBands is empty without the daily option, which leaves a single band. With it,
          // band 1 is still the yearly mean and the calendar days follow, so 1 January is band 2.
          // The index counts from 0 and the label from 1, hence the added 1.
          for (std::size_t d = 0; d < dailyBands.size(); ++d) {
            bands.push_back({"probability of a day with a report within " + within + " on " + CalendarLabel(static_cast<int>(d) + 1),
                             dailyBands[d],
                             {{"calendar_day", CalendarLabel(static_cast<int>(d) + 1)}}});
          }
          WriteGeoTiff(staged, bands,
                       {{"TIFFTAG_SOFTWARE", SoftwareText()},
                        {"hazard", std::string(HazardName(run.hazard)) + (run.significant ? " (significant)" : "")},
                        {"period", PeriodText(run.firstDay, run.lastDay)},
                        {"years", Number(years)},
                        {"within_km", Number(withinKm)},
                        {"smoothing", smoothing}},
                       shown);
          break;
        }
        case Format::Csv: {
          // The daily table has a row for each cell and calendar day, the other a row for each
          // cell, so the header must match the branch taken in the loop.
          std::string text = std::string(kCellColumnsHeader) + (command.daily ? "calendar_day,probability\n" : "days,days_per_year\n");
          for (int cell = 0; cell < ConusGrid::kCells; ++cell) {
            const std::string line = CellColumns(grid, cell);
            if (!command.daily) {
              text += line + Number(dayCount[static_cast<std::size_t>(cell)]) + ",";
              AppendNumber(text, perYear[static_cast<std::size_t>(cell)]);
              text += '\n';
              continue;
            }
            for (int d = 0; d < kCalendarDays; ++d) {
              text += line + CalendarLabel(d + 1) + ",";
              AppendNumber(text, dailyBands[static_cast<std::size_t>(d)][static_cast<std::size_t>(cell)]);
              text += '\n';
            }
          }
          WriteTextFile(staged, text, shown);
          break;
        }
        case Format::Json: {
          const LatLon& top = grid.Centre(highest);
          // The array days_per_year is flat, in the order of the grid's cell numbers; the grid
          // entry tells a reader how to unfold it.
          nlohmann::json json = {{"hazard", HazardName(run.hazard)},
                                 {"significant", run.significant},
                                 {"from", DateText(run.firstDay)},
                                 {"to", DateText(run.lastDay)},
                                 {"years", years},
                                 {"within_km", withinKm},
                                 {"smoothing", smoothing},
                                 {"reports", counted},
                                 {"grid", {{"crs", ConusGrid::kCrsName}, {"columns", ConusGrid::kColumns}, {"rows", ConusGrid::kRows},
                                           {"order", "row by row from the north-west cell"}}},
                                 {"highest", {{"days_per_year", perYear[static_cast<std::size_t>(highest)]},
                                              {"column", ConusGrid::Column(highest)},
                                              {"row", ConusGrid::Row(highest)},
                                              {"latitude", top.latitude},
                                              {"longitude", top.longitude}}},
                                 {"days_per_year", perYear}};
          WriteTextFile(staged, json.dump(1) + "\n", shown);
          break;
        }
        // The picture formats of the list given to ReadCommonOptions end up here. A format added
        // to that list without a case of its own would be drawn as a figure.
        default: {
          const MapBackground background = LoadMapBackground(run.installation, err);
          MapFigure figure;
          const std::string kind = run.significant ? "significant " + std::string(HazardName(run.hazard)) : std::string(HazardName(run.hazard));
          figure.title = "Days per year with a " + kind + " report within " + within + ", " + PeriodText(run.firstDay, run.lastDay);
          figure.subtitle = "Mean of " + Number(years) + " years: CST dates with " + what + " within " + within +
                            " of the cell's centre (a track by its nearest point); " + smoothing;
          figure.legendCaption = "Days per year";
          figure.values = perYear;
          // The classes follow the highest value of this run, so the same colour can mean
          // different values in two figures.
          figure.classes = DayClasses(perYear[static_cast<std::size_t>(highest)]);
          figure.smooth = true;
          figure.clipToLand = true;
          char at[96];
          const LatLon& top = grid.Centre(highest);
          // Western longitudes are negative in the grid, so the sign is turned for the "W".
          std::snprintf(at, sizeof at, "%.2f N %.2f W", top.latitude, -top.longitude);
          figure.notes = {"Highest " + Number(perYear[static_cast<std::size_t>(highest)]) + " days per year, at " + at,
                          "Great-circle distances on a sphere of 6,371 km; EPSG:5070 grid of 80 km", SoftwareText()};
          DrawMapFigure(staged, o.format, figure, grid, background, shown);
        }
      }
    }
    if (!countPaths.empty()) {
      // County names from the installation's county outlines, when it has them.
      std::map<int, std::string> names;
      // The names are an extra: when the outlines cannot be read, the tables are still written,
      // with empty county names and a message.
      try {
        // A county of several parts comes up several times; emplace keeps the first name and
        // ignores the rest.
        for (const CountyRing& c : ReadCountyRings(run.installation)) names.emplace(c.fips, c.name);
      } catch (const VerifyError& e) {
        err << "stormap-verify: " << e.what() << "; the table has no county names\n";
      }
      for (const std::filesystem::path& path : countPaths) {
        const std::filesystem::path staged = outputs.Stage(path);
        if (FormatOf(path) == Format::Csv) {
          std::string text = "level,fips,name,days,days_per_year,reports\n";
          // Serves both levels. The flag sets the width of the number, so that state 1 is "01" and
          // county 1001 is "01001", and says whether the name comes from the outlines or from the
          // counts. The maps are sorted, so the rows come in order of number.
          const auto rows = [&](const char* level, const std::map<int, RegionCount>& regions, bool county) {
            char fips[16];
            for (const auto& [code, c] : regions) {
              std::snprintf(fips, sizeof fips, county ? "%05d" : "%02d", code);
              const auto name = names.find(code);
              text += std::string(level) + "," + fips + "," +
                      CsvField(county ? (name == names.end() ? "" : name->second) : c.name) + "," +
                      std::to_string(c.days.size()) + "," + Number(static_cast<double>(c.days.size()) / years) + "," +
                      std::to_string(c.reports) + "\n";
            }
          };
          rows("state", states, false);
          rows("county", counties, true);
          WriteTextFile(staged, text, path.string());
        } else {
          nlohmann::json json = {{"years", years}, {"states", nlohmann::json::array()}, {"counties", nlohmann::json::array()}};
          char fips[16];
          for (const auto& [code, c] : states) {
            // The number is stored as text, since a JSON number would lose the leading zero.
            std::snprintf(fips, sizeof fips, "%02d", code);
            json["states"].push_back({{"fips", fips}, {"name", c.name}, {"days", c.days.size()},
                                      {"days_per_year", static_cast<double>(c.days.size()) / years}, {"reports", c.reports}});
          }
          // As in the CSV, days_per_year is the plain quotient of days and years, without
          // smoothing.
          for (const auto& [code, c] : counties) {
            std::snprintf(fips, sizeof fips, "%05d", code);
            const auto name = names.find(code);
            json["counties"].push_back({{"fips", fips}, {"name", name == names.end() ? "" : name->second}, {"days", c.days.size()},
                                        {"days_per_year", static_cast<double>(c.days.size()) / years}, {"reports", c.reports}});
          }
          WriteTextFile(staged, json.dump(1) + "\n", path.string());
        }
      }
    }
    // Comes after the last file is written: an exception from a writer above skips it, so the set
    // is not committed half done.
    outputs.Commit(err);
    const LatLon& top = grid.Centre(highest);
    char at[96];
    std::snprintf(at, sizeof at, "%.2f N %.2f W", top.latitude, -top.longitude);
    // The summary goes to err, with the same highest cell as the JSON and the figure. Its report
    // count covers only those inside the period, including any that came near no cell.
    err << "stormap-verify: " << counted << " " << HazardName(run.hazard) << " reports over " << Number(years)
        << " years; highest " << Number(perYear[static_cast<std::size_t>(highest)]) << " days per year at " << at << " (column "
        << ConusGrid::Column(highest) << ", row " << ConusGrid::Row(highest) << ")";
    if (unusable > 0) err << "; " << unusable << " records without a moment or a position left out";
    err << '\n';
  });
}

}  // namespace sm::verify
