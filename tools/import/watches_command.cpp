// SPDX-License-Identifier: MIT
// The watches subcommand: SAW products into the yearly watch files.
#include <ostream>

#include "import/commands.hpp"
#include "import/product_text.hpp"
#include "import/watch_import.hpp"

namespace sm::importer {

int RunWatches(const WatchesCommand& command, std::ostream& out, std::ostream& err) {
  try {
    CreateDataDirectory(command.dataDir);
    LockDataDirectory(command.dataDir, err);
    const std::string& month = command.month;
    const bool yyyyMm = month.size() == 7 && product::DigitsAt(month, 0, 4) && month[4] == '-' && product::DigitsAt(month, 5, 2);
    const int year = yyyyMm ? std::stoi(month.substr(0, 4)) : 0;
    const int monthNumber = yyyyMm ? std::stoi(month.substr(5, 2)) : 0;
    if (!yyyyMm || !ValidDate(year, monthNumber, 1)) {
      err << "stormap-import: --month must be YYYY-MM, not \"" << command.month << "\"\n";
      return 2;
    }
    Reporter reporter(command.quiet ? nullptr : &err);
    StationIndex stations;
    for (const std::string& list : command.stations) stations.Add(ReadStationList(list, reporter));
    const WatchImportSummary s =
        ImportWatches(command.dataDir, command.inputs, stations, year, monthNumber, reporter);
    out << s.products << " products: " << s.watches << " watches, " << s.cancellations << " cancellations applied, "
        << s.skipped << " not used\n";
    return 0;
  } catch (const std::exception& e) {
    err << "stormap-import: " << FailureText(e) << '\n';
    return 1;
  }
}

}  // namespace sm::importer
