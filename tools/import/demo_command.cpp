// SPDX-License-Identifier: MIT
// The demo subcommand: the DEMONSTRATION database.
#include <ostream>

#include "import/commands.hpp"
#include "import/demo.hpp"

namespace sm::importer {

// Creates the data directory and asks for its lock before any yearly file is touched, then builds
// the whole database in memory and writes it; a std::exception from one of these steps becomes one
// line on err and status 1.
int RunDemo(const DemoCommand& command, std::ostream& out, std::ostream& err) {
  try {
    CreateDataDirectory(command.dataDir);
    LockDataDirectory(command.dataDir, err);
    const DemoDatabase demo = MakeDemoDatabase(command.seed);
    WriteDemoDatabase(command.dataDir, demo);
    out << command.dataDir << ": DEMONSTRATION database of 20 May 2049 written (" << demo.reportRecords.size() << " reports, "
        << demo.watches.size() << " watches, " << demo.outlook.areas.size() << " outlook areas; made-up data)\n";
    return 0;
  } catch (const std::exception& e) {
    err << "stormap-import: " << FailureText(e) << '\n';
    return 1;
  }
}

}  // namespace sm::importer
