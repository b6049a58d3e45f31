// SPDX-License-Identifier: MIT
// stormap-verify: verification and climatology of the installation's reports, watches and
// outlooks over whole periods, one subcommand per question.
#include <iostream>
#include <string>

#include <CLI/CLI.hpp>

#include "platform/options.hpp"
#include "verify/commands.hpp"

// Fontconfig, which cairo asks for the figures' fonts, keeps a little memory from loading its
// configuration that it never gives back; the leak checker of a sanitizer build is told so,
// and still sees every leak of our own. Weak: the printer of the platform may say the same.
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions();
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

// Binds the shared options to one command's own CommonOptions. The parser keeps references to
// these fields and fills them during parse, so the struct must outlive that call. No option
// excludes another here: --date together with --from gets through the parser.
void AddCommon(CLI::App* app, sm::verify::CommonOptions& options) {
  app->add_option("--dir", options.dir, "the installation (as stormap's --dir; default $STORMAP_DIR, ...)")->type_name("DIR");
  app->add_option("--from", options.from, "first day of the period")->type_name("YYYY-MM-DD");
  app->add_option("--to", options.to, "last day of the period")->type_name("YYYY-MM-DD");
  app->add_option("--date", options.date, "one day instead of --from and --to")->type_name("YYYY-MM-DD");
  // capture_default_str copies the field's present value into the help text, so a default changed
  // in the struct shows up there by itself.
  app->add_option("--kind", options.kind, "tornado, hail, wind or severe (all three)")->type_name("KIND")->capture_default_str();
  app->add_flag("--significant", options.significant, "only significant reports: EF2+ tornadoes, 2-inch hail, 65-knot wind");
  // One value to each use of the flag: --output a.png --output b.csv gives two files. Otherwise a
  // list option would also swallow the words that follow its first value.
  app->add_option("--output", options.outputs, "a file to write; its extension chooses the format (repeatable)")
      ->type_name("FILE")
      ->allow_extra_args(false);
}

}  // namespace

// Declares the subcommands, parses once and runs the one that was named. The exit code is 0 for
// help and version, 2 for a command line that can't be used, and otherwise whatever the Run
// function returns.
int main(int argc, char** argv) {
  using namespace sm::verify;
  CLI::App app{"stormap-verify: verification and climatology of the severe-weather record over whole periods"};
  // Exactly one subcommand: naming none is a parse error, and after a successful parse one of the
  // tests at the end holds.
  app.require_subcommand(1);
  // The flag ends parsing by an exception derived from ParseError, so the version passes through
  // the catch below with code 0.
  app.set_version_flag("--version", sm::platform::VersionText("stormap-verify"), "Print the version, then end");

  // The command structs are locals of main because the parser writes into them and the Run
  // functions read them afterwards.
  PphCommand pph;
  CLI::App* pphCmd = app.add_subcommand("pph", "practically perfect hindcasts of each convective day (12 UTC to 12 UTC)");
  AddCommon(pphCmd, pph.common);

  PointCommand point;
  CLI::App* pointCmd = app.add_subcommand("point", "the history of a place: days with reports near it, outlooks it lay in");
  AddCommon(pointCmd, point.common);
  // Neither --at nor --county is required or excluded here, so RunPoint can be handed one, both or
  // neither.
  pointCmd->add_option("--at", point.at, "a station of the installation (OKC) or a point LAT,LON (west negative)")
      ->type_name("STATION|LAT,LON");
  pointCmd->add_option("--county", point.county, "a county by its five-digit FIPS code (40109), instead of --at")
      ->type_name("FIPS");
  // No default is captured, since it depends on whether a point or a county was asked for; the
  // help text states both.
  pointCmd->add_option("--within", point.within, "the distance: 25mi, 40km (default 25mi of a point, 0 of a county)")
      ->type_name("DISTANCE");

  ClimatologyCommand climatology;
  CLI::App* climatologyCmd =
      app.add_subcommand("climatology", "days per year with a report within a distance of each cell of the grid");
  AddCommon(climatologyCmd, climatology.common);
  climatologyCmd->add_option("--within", climatology.within, "the distance: 25mi, 40km")->type_name("DISTANCE")->capture_default_str();
  climatologyCmd->add_flag("--daily", climatology.daily, "also the probability of each day of the year (366 bands)");
  climatologyCmd->add_flag("--smooth", climatology.smooth, "smooth by a Gaussian in space (and over the days with --daily)");
  climatologyCmd->add_option("--space-sigma", climatology.spaceSigma, "the Gaussian's sigma in space")
      ->type_name("DISTANCE")
      ->capture_default_str();
  // Accepted without --smooth or --daily as well; the parser does not tie these options together.
  climatologyCmd->add_option("--time-sigma", climatology.timeSigmaDays, "the Gaussian's sigma over the days")
      ->type_name("DAYS")
      ->capture_default_str();
  climatologyCmd->add_option("--counts", climatology.counts, "also the days per state and county: a .csv or .json table")
      ->type_name("FILE")
      ->allow_extra_args(false);

  OutlooksCommand outlooks;
  CLI::App* outlooksCmd = app.add_subcommand("outlooks", "scores of the day-1 outlooks of a period against its reports and hindcasts");
  AddCommon(outlooksCmd, outlooks.common);
  outlooksCmd->add_option("--issuance", outlooks.issuance, "the outlook verified, by its valid start in UTC (0600, 1300, 1630, 2000, 0100)")
      ->type_name("HHMM")
      ->capture_default_str();
  outlooksCmd->add_option("--within", outlooks.within, "a report verifies the grid points this near: 25mi, 40km")
      ->type_name("DISTANCE")
      ->capture_default_str();
  // That --map and --areas go with --date is said only in the help text; the parser lets them
  // through without it.
  outlooksCmd->add_option("--map", outlooks.maps, "a map of the day's outlook and reports (.png, .svg, .pdf; with --date)")
      ->type_name("FILE")
      ->allow_extra_args(false);
  outlooksCmd->add_option("--areas", outlooks.areas, "the day's outlook areas for GIS (.geojson, .gpkg, .kml, .shp; with --date)")
      ->type_name("FILE")
      ->allow_extra_args(false);

  WatchesCommand watches;
  CLI::App* watchesCmd = app.add_subcommand("watches", "how the tornado and severe thunderstorm watches of a period verified, by year");
  AddCommon(watchesCmd, watches.common);

  try {
    // Until this call the structs hold their defaults, and options added after it would not be
    // seen.
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // exit prints the help, version or error text and returns CLI11's own code. Those codes are
    // folded into one: a missing subcommand is 106 there and leaves the program as 2.
    const int code = app.exit(e);
    return code == 0 ? 0 : 2;
  }
  if (pphCmd->parsed()) return RunPph(pph, std::cerr);
  if (pointCmd->parsed()) return RunPoint(point, std::cerr);
  if (climatologyCmd->parsed()) return RunClimatology(climatology, std::cerr);
  if (outlooksCmd->parsed()) return RunOutlooks(outlooks, std::cerr);
  if (watchesCmd->parsed()) return RunWatches(watches, std::cerr);
  // Not reached while a subcommand is required; it gives the same code as a wrong command line.
  return 2;
}
