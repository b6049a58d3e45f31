// SPDX-License-Identifier: MIT
// The subcommands of stormap-import: each reads its inputs, writes its outputs, and returns
// the exit status (0 done, 1 a failure that stopped it). Summaries go to out, notes about
// single rows and failures to err.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace sm::importer {

struct ReportsCommand {
  std::string dataDir;              ///< where the yearly files go
  std::vector<std::string> inputs;  ///< CSV files
  std::string kind;                 ///< torn, hail, wind or empty (from the file name)
  std::string dailyDate;            ///< YYMMDD for daily report files, or empty
  std::string counties;             ///< county outlines naming the counties of daily reports, or empty
  bool excerpt = false;             ///< database files hold only some reports of their years
  bool allowOlder = false;          ///< a release older, or smaller, than what the directory holds is imported
  bool dryRun = false;              ///< everything is read and told, nothing written
  bool quiet = false;               ///< --quiet: no notes about single rows (failures only)
};
int RunReports(const ReportsCommand& command, std::ostream& out, std::ostream& err);

struct StationsCommand {
  std::string output;               ///< STANDARD.STN path
  std::vector<std::string> inputs;  ///< station lists
  std::string traffic;              ///< flights per airport (origin,destination,count), or empty
  bool keySites = true;             ///< add the key sites no list holds (KeySitesBeyondAirports)
  std::string names;                ///< the names table of the placed stations to write, or empty
  bool quiet = false;               ///< --quiet: no notes about single rows (failures only)
};
int RunStations(const StationsCommand& command, std::ostream& out, std::ostream& err);

struct WatchesCommand {
  std::string dataDir;
  std::vector<std::string> inputs;  ///< SAW products
  std::vector<std::string> stations;  ///< station lists for the axis end points
  std::string month;                ///< YYYY-MM of the products (they carry day and time only)
  bool quiet = false;               ///< --quiet: no notes about single rows (failures only)
  bool verbose = false;             ///< --verbose: every row of the station lists that is not used, one line each
};
int RunWatches(const WatchesCommand& command, std::ostream& out, std::ostream& err);

struct WatchPolygonsCommand {
  std::string dataDir;
  std::vector<std::string> inputs;  ///< GIS files of watch polygons
  bool quiet = false;               ///< --quiet: no notes about single rows (failures only)
};
int RunWatchPolygons(const WatchPolygonsCommand& command, std::ostream& out, std::ostream& err);

struct OutlooksCommand {
  std::string dataDir;
  std::vector<std::string> inputs;  ///< outlook point products
  bool allDays = false;             ///< day 2 and later outlooks too
  bool quiet = false;               ///< --quiet: no notes about single rows (failures only)
};
int RunOutlooks(const OutlooksCommand& command, std::ostream& out, std::ostream& err);

struct OutlinesCommand {
  std::string outputDir;            ///< where PCMAP.DAT, STANDARD.MAP, CNTYMAP.DAT go
  std::string sectionsDir;          ///< where SECTnn/Snn_PB.GRF go (empty: outputDir/GRAPHIC)
  std::string states;               ///< states TopoJSON or GeoJSON
  std::string counties;             ///< counties TopoJSON or GeoJSON (optional)
  std::string roads;                ///< road lines GeoJSON (optional)
  std::string land;                 ///< TopoJSON of countries and lakes for FIGMAP.DAT (optional)
  double simplifyDegrees = 0.02;    ///< tolerance of the simplified PCMAP.DAT
  bool quiet = false;               ///< --quiet: no notes about single rows (failures only)
};
int RunOutlines(const OutlinesCommand& command, std::ostream& out, std::ostream& err);

struct InstallationCommand {
  std::string dir;                  ///< the installation (working) directory
  std::string dataDir = "data/";    ///< data directory line of stormap.cfg, as written
  std::string gridDir = "grids/";
  std::string imageDir = "images/";
};
int RunConfigure(const InstallationCommand& command, std::ostream& out, std::ostream& err);

struct UndoCommand {
  std::string dataDir;
  bool quiet = false;  ///< --quiet: no summary
};
/// Puts back every file of the data directory as it was before the last import that changed
/// it, keeping what it replaces in turn, so that a second undo does the import again.
int RunUndo(const UndoCommand& command, std::ostream& out, std::ostream& err);

struct DemoCommand {
  std::string dataDir;
  unsigned seed = 1;
};
int RunDemo(const DemoCommand& command, std::ostream& out, std::ostream& err);

}  // namespace sm::importer
