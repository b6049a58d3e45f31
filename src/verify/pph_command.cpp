// SPDX-License-Identifier: MIT
// pph: the practically perfect hindcast of every convective day of the period.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <map>

#include "verify/boundaries.hpp"
#include "verify/csv_text.hpp"
#include "verify/commands.hpp"
#include "verify/days.hpp"
#include "verify/geotiff.hpp"
#include "verify/map_figure.hpp"
#include "verify/pph.hpp"

namespace sm::verify {

namespace {

/// One convective day's hindcast.
struct DayHindcast {
  // The date on which the convective day begins; its reports run on into the next date.
  long day = 0;
  long reports = 0;                     // reports of the day on the grid
  std::vector<int> reportCells;         // with a report, each once, ascending
  // Holds only cells with a report, so a lookup must allow for a missing one. The counts add up to
  // reports.
  std::map<int, int> reportsInCell;     // cell -> reports
  // One value per grid cell, indexed by cell number; empty until PracticallyPerfect fills it.
  std::vector<double> field;
  // The first such cell when several tie. A day without reports has a field of zeros and so keeps
  // cell 0, with the value 0.
  int highest = 0;                      // the cell of the highest value
};

std::string Number(double value) {
  std::string text;
  AppendNumber(text, value);
  return text;
}

// The sign turns into a letter: 35.2, -97.4 gives "35.20 N 97.40 W". Zero counts as N and E.
std::string Degrees(const LatLon& p) {
  char text[64];
  std::snprintf(text, sizeof text, "%.2f %s %.2f %s", std::abs(p.latitude), p.latitude >= 0 ? "N" : "S",
                std::abs(p.longitude), p.longitude >= 0 ? "E" : "W");
  return text;
}

// The colours of the hindcast's classes: those of the forecasters' probabilistic tornado
// outlooks, so that a hindcast reads beside an outlook.
std::vector<ColourClass> HindcastClasses() {
  // The limits are fractions, in ascending order, as the field's values are: 0.02 stands for the
  // label 2%.
  return {{0.02, Hex(0x66a366), "2%"},  {0.05, Hex(0x9c6a4a), "5%"},  {0.10, Hex(0xffd447), "10%"},
          {0.15, Hex(0xe8352e), "15%"}, {0.30, Hex(0xe255e2), "30%"}, {0.45, Hex(0x8a3fd1), "45%"},
          {0.60, Hex(0x1d5fae), "60%"}};
}

// Writes a row for every cell of every day, those without reports included, so each day has
// ConusGrid::kCells rows. The whole table is built in memory before it is written.
void WriteCsv(const std::filesystem::path& path, const std::vector<DayHindcast>& days, const ConusGrid& grid,
              const std::string& shown) {
  // The cells' own columns are the same every day: made once.
  std::vector<std::string> cellText(ConusGrid::kCells);
  // Begins with the comma that follows the date. The text from CellColumns must end in a comma,
  // since the report count is appended straight after it.
  for (int cell = 0; cell < ConusGrid::kCells; ++cell) cellText[static_cast<std::size_t>(cell)] = "," + CellColumns(grid, cell);
  std::string text = std::string("date,") + kCellColumnsHeader + "reports,pph\n";
  // Allows 64 characters a row, to spare repeated reallocation of a large string. It is an
  // estimate and not a limit: longer rows still fit.
  text.reserve(days.size() * ConusGrid::kCells * 64);
  for (const DayHindcast& d : days) {
    const std::string date = DateText(d.day);
    for (int cell = 0; cell < ConusGrid::kCells; ++cell) {
      // The day is const and cells without reports are absent from the map, so find() is used and
      // a miss is written as 0.
      const auto found = d.reportsInCell.find(cell);
      text += date;
      text += cellText[static_cast<std::size_t>(cell)];
      text += std::to_string(found == d.reportsInCell.end() ? 0 : found->second);
      text += ',';
      AppendNumber(text, d.field[static_cast<std::size_t>(cell)]);
      text += '\n';
    }
  }
  WriteTextFile(path, text, shown);
}

// Gives a reader what it needs to place the "values" arrays of RunPph: the origin in metres, the
// cell size and the order of the cells.
nlohmann::json GridJson() {
  return {{"crs", ConusGrid::kCrsName},
          {"cell_metres", ConusGrid::kCellMetres},
          {"columns", ConusGrid::kColumns},
          {"rows", ConusGrid::kRows},
          {"west_metres", ConusGrid::kWestCell * ConusGrid::kCellMetres},
          {"north_metres", ConusGrid::kNorthCell * ConusGrid::kCellMetres},
          {"order", "row by row from the north-west cell"}};
}

}  // namespace

// Reports are first sorted into days and cells, then each day's field is computed, and only then
// are outputs written, as all formats draw on the same finished days.
int RunPph(const PphCommand& command, std::ostream& err) {
  return RunGuarded(err, [&]() {
    const CommonRun run = ReadCommonOptions(command.common, {Format::GeoTiff, Format::Csv, Format::Json, Format::Png,
                                                             Format::Svg, Format::Pdf});
    for (const OutputRequest& o : run.outputs) {
      // A figure is drawn from the first day alone, so a longer period is refused here, before any
      // report is read. The other formats take any period.
      if (IsFigure(o.format) && run.firstDay != run.lastDay) {
        throw UsageError("--output " + o.path.filename().string() + ": a hindcast figure shows one day: give --date");
      }
    }
    const ConusGrid grid;
    long unusable = 0;
    std::string missing;
    // A convective day runs from 06:00 CST of its date to 06:00 of the next: the last one of a
    // year reaches into the next year, whose file may not be there yet.
    const bool intoNextYear = YearOf(run.lastDay + 1) != YearOf(run.lastDay);
    // The address of missing is passed only when the last day reaches into another year. For a
    // period ending on 31 December an absent file of the next year then becomes a note; in other
    // periods an absent file stays an error.
    const std::vector<Report> reports = ReadReports(run.installation, YearOf(run.firstDay), YearOf(run.lastDay + 1),
                                                    run.hazard, run.significant, unusable, intoNextYear ? &missing : nullptr, &err);
    if (!missing.empty()) {
      err << "stormap-verify: " << missing << " is missing: the convective day " << DateText(run.lastDay)
          << " is without the reports of " << DateText(run.lastDay + 1) << " before 06:00 CST\n";
    }
    // One entry per date, also for days without reports, at index day - firstDay. The last day
    // must not precede the first: later code takes days.front() and the largest element without
    // testing for an empty list.
    std::vector<DayHindcast> days(static_cast<std::size_t>(run.lastDay - run.firstDay + 1));
    for (std::size_t i = 0; i < days.size(); ++i) days[i].day = run.firstDay + static_cast<long>(i);
    long offGrid = 0;
    for (const Report& r : reports) {
      const long day = ConvectiveDayOf(r.minute);
      // Whole years were read, so most of a neighbouring year falls away here. A report of 1
      // January at 03:00 CST belongs to the convective day of 31 December.
      if (day < run.firstDay || day > run.lastDay) continue;
      // A tornado counts at the start point of each of its segments.
      const std::optional<int> cell = grid.CellOf(r.track.start);
      // Tested after the dates, so offGrid counts reports of the period only. These reports enter
      // neither the day's count nor its field.
      if (!cell) {
        ++offGrid;
        continue;
      }
      // The date test above keeps this index in range.
      DayHindcast& d = days[static_cast<std::size_t>(day - run.firstDay)];
      ++d.reports;
      ++d.reportsInCell[*cell];
      d.reportCells.push_back(*cell);
    }
    // Built once, since the table does not depend on the day. It uses the default sigma of 1.5
    // cells of 80 km, or 120 km; the outputs below state that figure as fixed text, so the two
    // must be changed together.
    const GaussianWeights weights;
    long totalReports = 0;
    for (DayHindcast& d : days) {
      // Takes the cells by value and removes repeats in its own copy, so the day's list is made
      // unique separately below. Three reports in one cell give reports 3 and one report cell, and
      // weigh in the field as one.
      PracticallyPerfect(weights, d.reportCells, d.field);
      std::sort(d.reportCells.begin(), d.reportCells.end());
      d.reportCells.erase(std::unique(d.reportCells.begin(), d.reportCells.end()), d.reportCells.end());
      // The field has ConusGrid::kCells values by now, so there is always an element to point to.
      d.highest = static_cast<int>(std::max_element(d.field.begin(), d.field.end()) - d.field.begin());
      totalReports += d.reports;
    }

    OutputSet outputs;
    const std::string what = ReportsName(run.hazard, run.significant);
    for (const OutputRequest& o : run.outputs) {
      // The data goes to the staged path, while shown keeps the path the user asked for and is
      // passed along beside it.
      const std::filesystem::path staged = outputs.Stage(o.path);
      const std::string shown = o.path.string();
      switch (o.format) {
        case Format::GeoTiff: {
          std::vector<RasterBand> bands;
          // One band per day in order of date, so band 1 is the first day of the period.
          for (const DayHindcast& d : days) {
            bands.push_back({"practically perfect hindcast of " + DateText(d.day) + " 12Z to " + DateText(d.day + 1) + " 12Z",
                             d.field,
                             {{"date", DateText(d.day)},
                              {"reports", std::to_string(d.reports)},
                              {"report_cells", std::to_string(d.reportCells.size())},
                              {"maximum", Number(d.field[static_cast<std::size_t>(d.highest)])}}});
          }
          WriteGeoTiff(staged, bands,
                       {{"TIFFTAG_SOFTWARE", SoftwareText()},
                        {"hazard", std::string(HazardName(run.hazard)) + (run.significant ? " (significant)" : "")},
                        {"period", PeriodText(run.firstDay, run.lastDay)},
                        {"sigma_km", "120"},
                        {"definition", "f = sum over the cells holding a report of exp(-d^2 / (2 sigma^2)) / (2 pi sigma^2), "
                                       "d in cells of 80 km, sigma 1.5 cells"}},
                       shown);
          break;
        }
        case Format::Csv: WriteCsv(staged, days, grid, shown); break;
        case Format::Json: {
          nlohmann::json json = {{"hazard", HazardName(run.hazard)},
                                 {"significant", run.significant},
                                 {"sigma_km", 120},
                                 {"grid", GridJson()},
                                 {"days", nlohmann::json::array()}};
          for (const DayHindcast& d : days) {
            const LatLon& c = grid.Centre(d.highest);
            // "reports" counts reports and "report_cells" distinct cells, so the first is never
            // the smaller. "values" follows the cell order described under "grid".
            json["days"].push_back({{"date", DateText(d.day)},
                                    {"reports", d.reports},
                                    {"report_cells", d.reportCells.size()},
                                    {"maximum", d.field[static_cast<std::size_t>(d.highest)]},
                                    {"maximum_at", {{"column", ConusGrid::Column(d.highest)},
                                                    {"row", ConusGrid::Row(d.highest)},
                                                    {"latitude", c.latitude},
                                                    {"longitude", c.longitude}}},
                                    {"values", d.field}});
          }
          WriteTextFile(staged, json.dump(1) + "\n", shown);
          break;
        }
        // Reached by PNG, SVG and PDF, the remaining formats accepted above. The check at the
        // start has made sure that the period is one day, so front() is the whole of it.
        default: {
          const DayHindcast& d = days.front();
          const MapBackground background = LoadMapBackground(run.installation, err);
          MapFigure figure;
          figure.title = "Practically perfect hindcast, " + DateText(d.day);
          figure.subtitle = "From " + what + " of the convective day " + DateText(d.day) + " 12 UTC to " +
                            DateText(d.day + 1) + " 12 UTC: " + std::to_string(d.reports) + " reports in " +
                            std::to_string(d.reportCells.size()) + " cells of 80 km";
          figure.legendCaption = "Hindcast probability";
          figure.values = d.field;
          figure.classes = HindcastClasses();
          // The dots stand at cell centres, not at the reports' own positions, and a cell with
          // several reports gets one dot.
          for (const int cell : d.reportCells) figure.points.push_back(grid.Centre(cell));
          figure.notes = {"Highest " + Number(d.field[static_cast<std::size_t>(d.highest)]) + " at " +
                              Degrees(grid.Centre(d.highest)) + "; dots: cells holding a report",
                          "Gaussian of sigma 120 km over the cells holding a report; EPSG:5070 grid of 80 km",
                          SoftwareText()};
          DrawMapFigure(staged, o.format, figure, grid, background, shown);
        }
      }
    }
    outputs.Commit(err);
    // Compares the days by the value at their highest cell. On a tie the earliest day is named, as
    // max_element returns the first.
    const DayHindcast& top = *std::max_element(days.begin(), days.end(), [](const DayHindcast& a, const DayHindcast& b) {
      return a.field[static_cast<std::size_t>(a.highest)] < b.field[static_cast<std::size_t>(b.highest)];
    });
    err << "stormap-verify: " << days.size() << (days.size() == 1 ? " convective day, " : " convective days, ") << totalReports
        << " reports on the grid; highest " << Number(top.field[static_cast<std::size_t>(top.highest)]) << " on "
        << DateText(top.day) << " at " << Degrees(grid.Centre(top.highest));
    if (offGrid > 0) err << "; " << offGrid << " reports off the grid (Alaska, Hawaii, Puerto Rico) left out";
    // Counted while the files were read, before any date was compared, so this covers all the
    // years read and not just the period.
    if (unusable > 0) err << "; " << unusable << " records without a moment or a position left out";
    err << '\n';
  });
}

}  // namespace sm::verify
