// SPDX-License-Identifier: MIT
// The watch-polygons subcommand: GIS files of watch polygons into the yearly watch files.
#include <ostream>

#include "import/commands.hpp"
#include "import/gis_watch_import.hpp"

namespace sm::importer {

int RunWatchPolygons(const WatchPolygonsCommand& command, std::ostream& out, std::ostream& err) {
  try {
    CreateDataDirectory(command.dataDir);
    LockDataDirectory(command.dataDir, err);
    Reporter reporter(command.quiet ? nullptr : &err);
    const GisWatchImportSummary s = ImportGisWatches(command.dataDir, command.inputs, reporter);
    out << Counted(s.files, "file", "files") << ": " << Counted(s.watches, "watch", "watches") << ", " << s.skipped
        << " left out\n";
    return 0;
  } catch (const std::exception& e) {
    err << "stormap-import: " << FailureText(e) << '\n';
    return 1;
  }
}

}  // namespace sm::importer
