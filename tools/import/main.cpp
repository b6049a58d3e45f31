// SPDX-License-Identifier: MIT
// stormap-import: brings storm reports, watches, outlooks, stations and outlines into the
// fixed formats that stormap reads.
#include <iostream>

#include <CLI/CLI.hpp>

#include "import/commands.hpp"
#include "platform/options.hpp"

int main(int argc, char** argv) {
  using namespace sm::importer;
  CLI::App app{"stormap-import: turns storm databases, products, station lists and outlines into the files of a stormap installation"};
  app.require_subcommand(1);
  app.set_version_flag("--version", sm::platform::VersionText("stormap-import"), "Print the version, then end");

  ReportsCommand reports;
  CLI::App* reportsCmd = app.add_subcommand("reports", "SPC database CSVs and daily report CSVs into the yearly SVR and TORN files");
  reportsCmd->add_option("--data", reports.dataDir, "data directory of the yearly files")->required();
  reportsCmd->add_option("--kind", reports.kind, "torn, hail or wind for database files whose name does not say")
      ->check(CLI::IsMember({"torn", "hail", "wind"}));
  reportsCmd->add_option("--date", reports.dailyDate, "YYMMDD of daily report files whose name does not start with it");
  reportsCmd->add_option("--counties", reports.counties, "counties-10m.json: county numbers for the county names of daily reports")
      ->check(CLI::ExistingFile);
  reportsCmd->add_flag("--excerpt", reports.excerpt,
                       "database files hold only some reports of their years (a sample, one state): replace only those");
  reportsCmd->add_option("inputs", reports.inputs, "CSV files, or zip archives of them")->required()->check(CLI::ExistingFile);

  StationsCommand stations;
  CLI::App* stationsCmd = app.add_subcommand("stations", "station lists into STANDARD.STN");
  stationsCmd->add_option("--output", stations.output, "station file to write")->required();
  stationsCmd->add_option("--traffic", stations.traffic,
                          "flights per airport (origin,destination,count, as flights-airport.csv): busier airports first");
  stationsCmd->add_option("inputs", stations.inputs, "stations.txt, sfstns.tbl or airports.csv lists, best first")
      ->required()
      ->check(CLI::ExistingFile);

  WatchesCommand watches;
  CLI::App* watchesCmd = app.add_subcommand("watches", "SAW watch products into the yearly WW files");
  watchesCmd->add_option("--data", watches.dataDir, "data directory of the yearly files")->required();
  watchesCmd->add_option("--stations", watches.stations, "a station list (or STANDARD.STN) for the axis end points; may be repeated")
      ->allow_extra_args(false)
      ->check(CLI::ExistingFile);
  watchesCmd->add_option("--month", watches.month, "YYYY-MM in which the products were issued")->required();
  watchesCmd->add_option("inputs", watches.inputs, "SAW product files")->required()->check(CLI::ExistingFile);

  OutlooksCommand outlooks;
  CLI::App* outlooksCmd = app.add_subcommand("outlooks", "convective outlook point products into the yearly ACS files");
  outlooksCmd->add_option("--data", outlooks.dataDir, "data directory of the yearly files")->required();
  outlooksCmd->add_flag("--all-days", outlooks.allDays, "also day 2 and later outlooks");
  outlooksCmd->add_option("inputs", outlooks.inputs, "PTS product files")->required()->check(CLI::ExistingFile);

  OutlinesCommand outlines;
  CLI::App* outlinesCmd = app.add_subcommand("outlines", "TopoJSON or GeoJSON outlines into the base-map files");
  outlinesCmd->add_option("--output", outlines.outputDir, "directory of PCMAP.DAT, STANDARD.MAP and CNTYMAP.DAT")->required();
  outlinesCmd->add_option("--sections", outlines.sectionsDir, "directory of the section files (default OUTPUT/GRAPHIC)");
  outlinesCmd->add_option("--states", outlines.states, "states-10m.json or a GeoJSON of state outlines")
      ->required()
      ->check(CLI::ExistingFile);
  outlinesCmd->add_option("--counties", outlines.counties, "counties-10m.json or a GeoJSON of county outlines")
      ->check(CLI::ExistingFile);
  outlinesCmd->add_option("--roads", outlines.roads, "a GeoJSON of road lines for the road sections")->check(CLI::ExistingFile);
  outlinesCmd->add_option("--simplify", outlines.simplifyDegrees, "tolerance in degrees of the simplified PCMAP.DAT")->capture_default_str()
      ->check(CLI::Range(0.0, 1.0));

  InstallationCommand configure;
  CLI::App* configureCmd = app.add_subcommand("configure", "PCCARTO.DAT and stormap.cfg of an installation");
  configureCmd->add_option("--dir", configure.dir, "installation directory")->required();
  configureCmd->add_option("--data-dir", configure.dataDir, "line 1 of stormap.cfg (ends with /)")->capture_default_str();
  configureCmd->add_option("--grid-dir", configure.gridDir, "line 2 of stormap.cfg")->capture_default_str();
  configureCmd->add_option("--image-dir", configure.imageDir, "line 3 of stormap.cfg")->capture_default_str();

  DemoCommand demo;
  CLI::App* demoCmd = app.add_subcommand("demo", "a small DEMONSTRATION database of made-up reports, watches and an outlook");
  demoCmd->add_option("--data", demo.dataDir, "data directory of the yearly files")->required();
  demoCmd->add_option("--seed", demo.seed, "seed of the generator")->capture_default_str();

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int code = app.exit(e);
    return code == 0 ? 0 : 2;
  }
  if (reportsCmd->parsed()) return RunReports(reports, std::cout, std::cerr);
  if (stationsCmd->parsed()) return RunStations(stations, std::cout, std::cerr);
  if (watchesCmd->parsed()) return RunWatches(watches, std::cout, std::cerr);
  if (outlooksCmd->parsed()) return RunOutlooks(outlooks, std::cout, std::cerr);
  if (outlinesCmd->parsed()) return RunOutlines(outlines, std::cout, std::cerr);
  if (configureCmd->parsed()) return RunConfigure(configure, std::cout, std::cerr);
  if (demoCmd->parsed()) return RunDemo(demo, std::cout, std::cerr);
  return 2;
}
