// SPDX-License-Identifier: MIT
// The whole run of stormap: settings, map centre, projection, screen, layers, products, end.
#include "stormap/run_stormap.hpp"

#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "common/configuration.hpp"
#include "common/numbers.hpp"
#include "common/print_palette.hpp"
#include "common/run_settings.hpp"
#include "figure/figure.hpp"
#include "map/carto2/projection.hpp"
#include "platform/diagnostics.hpp"
#include "platform/machine.hpp"
#include "platform/options.hpp"
#include "reports/statistics.hpp"
#include "reports/period_reading.hpp"
#include "reports/tornado_counts.hpp"
#include "reports/year_files.hpp"
#include "stormap/command_line.hpp"
#include "stormap/command_line_checks.hpp"
#include "stormap/line_files.hpp"
#include "stormap/run_summary.hpp"
#include "stormap/stormap_options.hpp"
#include "common/degrees.hpp"
#include "common/station_list.hpp"
#include "stormap/usage.hpp"
#include "stormap/capabilities.hpp"
#include "stormap/named_options.hpp"
#include "stormap/probability_outlook.hpp"
#include "filters/further_selection.hpp"
#include "platform/files.hpp"
#include "stats/run_stats.hpp"
#include "map/base_map.hpp"
#include "reports/report_selection.hpp"
#include "reports/title_line.hpp"
#include "watches/current_file.hpp"
#include "watches/watch_pass.hpp"
#include "common/plane_files.hpp"
#include "map/grid.hpp"
#include "map/map_attributes.hpp"
#include "stormap/keys_after_plotting.hpp"
#include "scene/scene.hpp"
#include "export/exporter.hpp"
#include "export/export_target.hpp"

namespace sm::stormap {

namespace {

// The map area and its frame on the screen.
constexpr int kMapLeft = 1, kMapTop = 1, kMapRight = 639, kMapBottom = 465;
constexpr int kOutlineColour = 8;
constexpr int kDefaultTextColour = 15;
// RAD= is given in statute miles; the report distances are in these units per mile.
constexpr float kRadiusUnitsPerMile = 2.116f;

bool StandardOutputIsTerminal() { return ::isatty(STDOUT_FILENO) != 0; }

// Whether the station file of the installation can be read and holds a record.
bool StationFileReadable() {
  std::string error;
  platform::FilePtr file = platform::OpenForReading("STANDARD.STN", error);
  if (!file) return false;
  unsigned char record[common::kStationRecordBytes];
  return std::fread(record, 1, sizeof record, file.get()) == sizeof record;
}

StationKnown KnownStation() {
  return [](std::string_view id) {
    float lat = 0, lon = 0;
    common::FindStation(id, common::LoadLetterStartTable(), lat, lon);
    return lat != -999;
  };
}

// What the installation (the working directory) tells the named options.
InstallationLookups InstallationLookupsHere() {
  InstallationLookups lookups;
  lookups.stationKnown = KnownStation();
  lookups.countiesNamed = [](int stateFips, std::string_view name, bool& namesKnown) {
    std::string error;
    platform::FilePtr file = platform::OpenForReading("CNTYMAP.DAT", error);
    std::string text;
    if (file) {
      char block[1 << 16];
      std::size_t got = 0;
      while ((got = std::fread(block, 1, sizeof block, file.get())) > 0) text.append(block, got);
    }
    return CountiesNamedIn(text, stateFips, name, namesKnown);
  };
  return lookups;
}

// A --stats name is checked as an export's is: a file (not a directory) in a directory that exists.
bool CheckStatsTarget(const std::string& path, std::string& error) {
  std::error_code ec;
  const std::filesystem::path target = std::filesystem::absolute(path, ec);
  if (std::filesystem::is_directory(target, ec)) {
    error = "is a directory";
    return false;
  }
  const std::filesystem::path parent = target.parent_path();
  if (!std::filesystem::is_directory(parent, ec)) {
    error = "its directory " + parent.string() + " does not exist";
    return false;
  }
  return true;
}

// The line of the run: the one typed, or the one the named options build (told, so that it
// can be learnt), with what it cannot say in further. Under --strict every warning about a
// typed line is a usage error, told before anything is written. Returns the exit status
// when the run ends here.
std::optional<int> PrepareLine(const platform::PlatformOptions& options, bool utc, const std::optional<NamedRequest>& request,
                               std::string& commandText, std::optional<filters::FurtherFilter>& further) {
  platform::Diagnostics diag("stormap", &std::cerr);
  commandText = options.commandLineText;
  if (request && request->buildsLine) {
    std::string error;
    const std::optional<NamedRun> run = BuildNamedRun(*request, InstallationLookupsHere(), error);
    if (!run) {
      std::cerr << "stormap: " << error << '\n';
      return kExitUsage;
    }
    if (!run->missingStation.empty()) {
      std::cout << platform::PrintableText(run->missingStation) << " NOT FOUND IN MASTER LIST - PROGRAM ABORTED" << std::endl;
      return kExitStationNotFound;
    }
    for (const std::string& note : run->notes) diag.Note(note);
    diag.Note("the line is " + run->line);
    if (!run->further.Empty()) {
      further.emplace(run->further);
      diag.Note("the line cannot say all of the selection; the run selects further: " + further->Selection().Description());
    }
    commandText = run->line;
    return std::nullopt;
  }
  if (!request || !request->strict) return std::nullopt;
  std::ostringstream told;
  platform::Diagnostics check("stormap", &told);
  std::vector<std::string> warnings;
  std::string text = commandText;
  if (utc) {
    std::string error;
    if (!UtcGroupsToCst(text, error)) warnings.push_back("--utc: " + error + "; the line is read as typed");
  }
  const common::Configuration config = common::ReadConfiguration(nullptr);
  common::RunSettings checked;
  checked.dataDirectory = config.dataDirectory;
  checked.gridDirectory = config.gridDirectory;
  checked.imageDirectory = config.imageDirectory;
  std::vector<KeywordRead> reads;
  if (ParseRunSettings(text, checked, check, &reads) == ParseOutcome::Run) {
    // Only read: no grid is made and no yearly file chosen for a line that is checked.
    TakeLoadedImageAttributes(checked, check);
    for (std::string& message : CheckCommandLine(checked, reads, KnownStation())) warnings.push_back(std::move(message));
  }
  std::istringstream notes(told.str());
  for (std::string line; std::getline(notes, line);) {
    if (line.rfind("stormap: ", 0) == 0) line.erase(0, 9);
    warnings.push_back(line);
  }
  if (warnings.empty()) return std::nullopt;
  for (const std::string& warning : warnings) diag.Note(warning);
  diag.Note("--strict: the line may not say what was meant; nothing was drawn");
  return kExitUsage;
}

}  // namespace

int RunStormap(int argc, const char* const* argv, scene::Listener* observer) {
  platform::PlatformOptions options;
  // The named options are read and checked before the installation is entered: a usage
  // error is the one line that names it.
  std::optional<NamedRequest> request;
  const platform::ProgramOptions named{StormapOptionList(), NamedOptionList(),
                                       [&](const platform::PlatformOptions& given) -> std::optional<int> {
                                         std::string error;
                                         request = ReadNamedOptions(given, error);
                                         if (!request) {
                                           std::cerr << "stormap: " << error << '\n';
                                           return kExitUsage;
                                         }
                                         if (request->capabilities) {
                                           std::cout << CapabilitiesJson(given);
                                           return kExitNormal;
                                         }
                                         if (request->statsFile) {
                                           std::string statsError;
                                           if (!CheckStatsTarget(*request->statsFile, statsError)) {
                                             std::cerr << "stormap: --stats " << *request->statsFile << ": " << statsError
                                                       << " (try --help)\n";
                                             return kExitUsage;
                                           }
                                           request->statsFile = std::filesystem::absolute(*request->statsFile).string();
                                         }
                                         return std::nullopt;
                                       }};
  if (auto code = platform::ParseOptions(argc, argv, "stormap", options, named)) return *code;
  const StormapOptions own = ReadStormapOptions(options);
  if (options.help) {
    std::cout << '\n';
    ShowUsage(std::cout, StandardOutputIsTerminal());
    return kExitNormal;
  }
  std::string commandText;
  std::optional<filters::FurtherFilter> further;
  if (auto code = PrepareLine(options, own.utc, request, commandText, further)) return *code;
  // The figure's options are checked before the run starts, as usage errors.
  std::optional<figure::FigureOptions> figureOptions;
  if (own.figure) {
    std::string error;
    figureOptions = figure::MakeFigureOptions(*own.figure, {own.figureSize, own.figureLegend, own.figureTheme, own.figurePalette},
                                              error);
    if (!figureOptions) {
      std::cerr << "stormap: " << error << " (try --help)\n";
      return kExitUsage;
    }
    std::vector<std::pair<std::string, std::string>> others;
    if (options.png) others.emplace_back("--png", *options.png);
    if (options.printer && *options.printer != "lp" && options.printer->rfind("lp:", 0) != 0) {
      others.emplace_back("--printer", *options.printer);
    }
    const std::string clash = figure::OptionOfTheSameFile(*own.figure, others);
    if (!clash.empty()) {
      std::cerr << "stormap: --figure " << *own.figure << ": the same file as " << clash << " (try --help)\n";
      return kExitUsage;
    }
  } else if (own.figureSize || own.figureLegend || own.figureTheme || own.figurePalette) {
    std::cerr << "stormap: --figure-size, --figure-legend, --figure-theme and --figure-palette need --figure FILE (try --help)\n";
    return kExitUsage;
  }
  if (own.probabilities && !own.figure && !own.exportPath) {
    std::cerr << "stormap: --probabilities needs --figure FILE or --export FILE (try --help)\n";
    return kExitUsage;
  }
  if (own.probabilities && !IsProbabilityHazard(*own.probabilities)) {
    std::cerr << "stormap: --probabilities " << platform::PrintableText(*own.probabilities)
              << ": not tornado, hail, wind or severe (try --help)\n";
    return kExitUsage;
  }
  if (own.exportPath) {
    std::string error;
    if (!exports::CheckExportTarget(*own.exportPath, error)) {
      std::cerr << "stormap: --export " << *own.exportPath << ": " << error << " (try --help)\n";
      return kExitUsage;
    }
  }
  // Kept on the heap: its screen alone is 300 KiB, more than a small stack holds.
  const auto heldMachine = std::make_unique<platform::Machine>("stormap", options);
  platform::Machine& machine = *heldMachine;
  platform::Screen& screen = machine.screen;
  // Made here, so that a run that ends before its map says that it wrote no figure.
  std::optional<figure::FigureWriter> figureWriter;
  if (figureOptions) {
    figureOptions->runner = machine.pool.Runner();
    figureWriter.emplace(*own.figure, *figureOptions, machine.diag);
  }
  // The same for the export, whose library is loaded before anything is drawn.
  std::unique_ptr<scene::Listener> exporter;
  if (own.exportPath) {
    std::string error;
    exporter = exports::LoadExporter({*own.exportPath, exports::QuotedArguments(argc, argv), machine.pool.Runner(),
                                      own.probabilities.value_or("")},
                                     machine.diag, std::cerr, error);
    if (exporter == nullptr) {
      std::cerr << "stormap: --export " << *own.exportPath << ": " << error << '\n';
      return kExitOutputFailed;
    }
  }

  // The tables of the run: the letter start table and the statistics table.
  common::LetterStartTable letterStart{};
  reports::StatisticsTable statistics{};
  reports::ReportFileState reportFile;
  std::string periodText;
  (void)statistics;

  common::RunSettings settings;
  const common::Configuration config = common::ReadConfiguration(&machine.diag);
  if (config.fileFound && config.error.empty() && config.linesRead == 0) {
    machine.diag.Skip("stormap.cfg", "is empty: the data, grid and image directories are the working directory");
  }
  // The run goes on without its configuration or its data, as it always has; its exit
  // status then tells a caller that the installation is at fault.
  bool installationFault = !config.fileFound || !config.error.empty();
  // Said once, before every yearly file of it is reported missing by its own name.
  if (!config.dataDirectory.empty()) {
    std::error_code ec;
    const std::filesystem::path data = platform::ReadingPath(config.dataDirectory);
    if (!std::filesystem::is_directory(data, ec)) {
      machine.diag.Skip("stormap.cfg", "the data directory " + config.dataDirectory +
                                           " (line 1) does not exist; no yearly file can be read");
      installationFault = true;
    } else if (::access(data.c_str(), R_OK | X_OK) != 0) {
      machine.diag.Skip("stormap.cfg", "the data directory " + config.dataDirectory + " (line 1) cannot be read: " +
                                           platform::ErrnoText() + "; no yearly file can be read");
      installationFault = true;
    }
  }
  settings.dataDirectory = config.dataDirectory;
  settings.gridDirectory = config.gridDirectory;
  settings.imageDirectory = config.imageDirectory;

  // --utc: the date/time groups are moved to CST before the line is read.
  std::string utcNote;
  if (own.utc && !(request && request->buildsLine)) {
    std::string error;
    const std::string typed = commandText;
    if (UtcGroupsToCst(commandText, error)) {
      utcNote = "--utc: the groups " + std::string(common::Columns(common::TrimBlanks(typed), 1, 23)) + " UTC are read as " +
                std::string(common::Columns(commandText, 1, 23)) + " CST";
    } else {
      utcNote = "--utc: " + error + "; the line is read as typed";
    }
  }
  std::vector<KeywordRead> reads;
  switch (ParseRunSettings(commandText, settings, machine.diag, &reads)) {
    case ParseOutcome::Usage:
      ShowUsage(std::cout, StandardOutputIsTerminal());
      return kExitNormal;
    case ParseOutcome::TooShort:
      return kExitNormal;
    case ParseOutcome::Run:
      break;
  }
  // The files the line names: a loaded image's attributes, the grid, the begin year's report file.
  PrepareRunFiles(settings, reportFile, machine.diag);
  // What the line says other than its writer most likely meant: one line each, the run goes on.
  if (!utcNote.empty()) machine.diag.Note(utcNote);
  for (const std::string& message : CheckCommandLine(settings, reads, KnownStation())) machine.diag.Note(message);

  // The map centre: the station, or XLAT= / XLON=.
  map::Projection projection;
  const float keep = settings.countGrid ? 1.0f : 0.0f;
  float centreLat = 0, centreLon = 0;
  if (!settings.centreLatitude && !settings.centreLongitude) {
    letterStart = common::LoadLetterStartTable();
    const std::string wanted(common::TrimBlanks(common::UpperCase(settings.stationText)));
    common::FindStation(wanted, letterStart, centreLat, centreLon, &machine.diag);
    if (centreLat == -999) {
      // The station may come from a saved image's attribute file: shown as text, never as commands.
      std::cout << platform::PrintableText(settings.stationText) << " NOT FOUND IN MASTER LIST - PROGRAM ABORTED" << std::endl;
      // No station can be found in a station file that cannot be read: the installation is at fault.
      return StationFileReadable() ? kExitStationNotFound : kExitInstallation;
    }
  } else {
    // A centre keyword not given enters the conversion as -1.
    common::DdmmToDegrees(common::NumberText(settings.centreLatitude.value_or(-1)),
                          common::NumberText(settings.centreLongitude.value_or(-1)), centreLat, centreLon);
  }
  std::string projectionError;
  if (!projection.InitProjection(centreLat, centreLon, keep, projectionError)) {
    std::cerr << "stormap: " << projectionError << '\n';
    return kExitInstallation;
  }
  // A distance on the ground is measured from the map's centre.
  if (further && further->Selection().radius) {
    filters::FurtherSelection selection = further->Selection();
    selection.radius->centred = true;
    selection.radius->centreLatitude = centreLat;
    selection.radius->centreLongitudeWest = centreLon;
    further.emplace(std::move(selection));
  }

  // Screen set-up.
  std::cout << common::PrintForm(projection.state.RefLat) << common::PrintForm(projection.state.RefLon) << std::endl;
  projection.SetMapScale(settings.scale);
  // The report files are chosen, and the first of them read ahead, while the map is drawn.
  const float radiusLimit = settings.radiusMiles ? *settings.radiusMiles * kRadiusUnitsPerMile : 0;
  // The whole tornadoes of the plotted segments, counted beside the statistics table; an export
  // lists each of them.
  reports::TornadoTally tornadoes(exporter != nullptr);
  // What hears the marks of the run beside the screen: the outputs asked for by our options.
  scene::ListenerFanout listeners;
  RunSummary summary;
  listeners.Add(summary);
  std::optional<stats::RunStats> runStats;
  if (request && request->statsFile) listeners.Add(runStats.emplace());
  if (observer != nullptr) listeners.Add(*observer);
  if (figureWriter) listeners.Add(*figureWriter);
  if (exporter) listeners.Add(*exporter);
  scene::Listener* const listener = listeners.Empty() ? nullptr : &listeners;
  // A run that prints has its printer ready before the reports take their memory.
  if (settings.printSelectedRecords || settings.batchPrint) machine.GetPrinter().Prepare();
  reports::PeriodReading reading(settings, reportFile, projection, radiusLimit, statistics, machine,
                                 further ? &*further : nullptr, &tornadoes, listener);
  reading.Begin();
  const std::string furtherText = further ? further->Selection().Description() : std::string();
  if (listener != nullptr) {
    listeners.Begin(
        {settings, projection, kMapLeft, kMapTop, kMapRight, kMapBottom, furtherText, statistics, &tornadoes});
  }

  machine.EnterGraphics();
  screen.RestoreDefaultPalette();
  screen.ResetClip();
  screen.Clear();
  screen.Box(kMapLeft - 1, kMapTop - 1, kMapRight + 1, kMapBottom + 1, 0);
  screen.SetClip(kMapLeft, kMapTop, kMapRight, kMapBottom);
  screen.Box(kMapLeft, kMapTop, kMapRight, kMapBottom, kOutlineColour);
  const int textColour = kDefaultTextColour;
  (void)textColour;

  // The base map, or the saved image.
  if (settings.loadImage) {
    common::LoadImage(screen, settings.imageDirectory + settings.loadImageName, machine.diag);
    if (listener != nullptr) listener->Background(screen);
  } else {
    map::DrawBaseMap(settings, projection, machine, listener);
  }

  // Products, from the bottom layer up.
  if (settings.radiusMiles) {
    reports::DrawRadiusRing(screen, projection, projection.state.CentreX, projection.state.CentreY,
                            *settings.radiusMiles * kRadiusUnitsPerMile, kDefaultTextColour, listener);
  }
  // The two current files are of one run, put in place together.
  watches::CurrentFileSet currentFiles(machine.diag);
  if (settings.outlookTime) {
    watches::RunOutlookPass(settings, projection, machine, &currentFiles, listener);
  } else {
    watches::CreateEmptyCurrentFile("CUROTLK.TXT", machine.diag, &currentFiles);
  }
  // The probabilistic outlook beside the categories, for the figure and the export alone.
  if (own.probabilities && listener != nullptr) {
    TellProbabilityOutlook(settings, *own.probabilities, machine.diag, *listener);
  }
  if (settings.watchKinds != common::WatchKinds::None) {
    watches::RunWatchPass(settings, projection, machine, &currentFiles, listener);
  } else {
    watches::CreateEmptyCurrentFile("curwatch.txt", machine.diag, &currentFiles);
  }
  currentFiles.Commit();
  reading.Read();
  if (settings.countGrid) {
    const std::string base = settings.gridDirectory + settings.gridName;
    // As for an image: the attributes describe the grid beside them, so they are written only
    // for a grid this run made.
    if (map::DrawGridValues(base, projection, screen, machine.diag, listener)) {
      map::WriteMapAttributes(settings.commandLine, base, machine.diag);
    } else {
      machine.diag.Skip(base + ".ATT", "map attributes not written: the grid was not made");
    }
    // The grid is complete: a run waiting for it need not wait for this run's keys.
    map::EndGrid(base);
  }
  periodText = reports::DrawTitleLine(settings, reportFile, screen, listener);
  if (settings.saveImage) {
    const std::string base = settings.imageDirectory + settings.saveImageName;
    // The attributes describe the image beside them: an image that was not saved keeps its own.
    // Saved with the planes as one set: no reader, and no kill, finds them apart.
    if (!common::SaveImage(screen, base, machine.diag,
                           {{map::MapAttributesName(base), map::MapAttributesText(settings.commandLine)}})) {
      machine.diag.Skip(base + ".ATT", "map attributes not written: the image was not saved");
    }
  }
  // The map is complete: the outputs beside the screen are made now, before the keys.
  if (listener != nullptr) listener->Finish(screen);
  if (runStats) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    const std::string json = runStats->Json(
        statistics, {settings.commandLine, arguments, periodText, furtherText, reportFile.reportFileKind,
                     platform::VersionText("stormap")});
    std::string error;
    if (stats::WriteStatsFile(*request->statsFile, json, error)) {
      machine.diag.Note("statistics written to " + *request->statsFile);
    } else {
      machine.diag.OutputFailed(*request->statsFile, "statistics not written: " + error);
    }
  }

  // The end: print everything, or wait for keys.
  if (settings.batchPrint) {
    PrintMapCopy(settings, statistics, machine);
    reports::PrintStatistics(periodText, statistics, settings.commandLine, machine.GetPrinter());
  } else {
    WaitForKeys(settings, statistics, periodText, machine);
  }
  screen.RestoreDefaultPalette();
  machine.LeaveGraphics();
  machine.diag.Note(summary.Line());
  machine.Finish();
  if (installationFault) return kExitInstallation;
  return machine.diag.OutputsFailed() ? kExitOutputFailed : kExitNormal;
}

}  // namespace sm::stormap
