// SPDX-License-Identifier: MIT
// The watches subcommand: SAW products into the yearly watch files.
#include <ostream>
#include <regex>

#include "import/commands.hpp"
#include "import/watch_import.hpp"

namespace sm::importer {

int RunWatches(const WatchesCommand& command, std::ostream& out, std::ostream& err) {
  try {
    CreateDataDirectory(command.dataDir);
    static const std::regex kMonth(R"(^(\d{4})-(\d{2})$)");
    std::smatch m;
    if (!std::regex_match(command.month, m, kMonth) || !ValidDate(std::stoi(m[1]), std::stoi(m[2]), 1)) {
      err << "stormap-import: --month must be YYYY-MM, not \"" << command.month << "\"\n";
      return 2;
    }
    Reporter reporter(&err);
    StationIndex stations;
    for (const std::string& list : command.stations) stations.Add(ReadStationList(list, reporter));
    const WatchImportSummary s =
        ImportWatches(command.dataDir, command.inputs, stations, std::stoi(m[1]), std::stoi(m[2]), reporter);
    out << s.products << " products: " << s.watches << " watches, " << s.cancellations << " cancellations applied, "
        << s.skipped << " not used\n";
    return 0;
  } catch (const std::exception& e) {
    err << "stormap-import: " << e.what() << '\n';
    return 1;
  }
}

}  // namespace sm::importer
