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
    for (const std::string& list : command.stations) {
      // A list here only looks up the axis stations: its rows that are no station matter to
      // the watches only as a count, told in one line (--verbose names each).
      Reporter listNotes(command.quiet || !command.verbose ? nullptr : &err);
      stations.Add(ReadStationList(list, listNotes));
      if (command.quiet || command.verbose) continue;
      const std::vector<std::string>& notes = listNotes.Messages();
      const std::string prefix = BaseName(list) + ":";
      long rows = 0;
      const std::string* first = nullptr;
      for (const std::string& note : notes) {
        // A row's note starts "file:line:"; other notes (counts already) are told as they are.
        const bool row = note.rfind(prefix, 0) == 0 && note.size() > prefix.size() && product::DigitsAt(note, prefix.size(), 1);
        if (!row) {
          err << "stormap-import: " << note << '\n';
          continue;
        }
        if (first == nullptr) first = &note;
        ++rows;
      }
      if (first != nullptr) {
        err << "stormap-import: " << BaseName(list) << ": " << Counted(rows, "row", "rows")
            << " not used for the station lookup (the first, line " << first->substr(prefix.size())
            << "); --verbose names each\n";
      }
    }
    const WatchImportSummary s =
        ImportWatches(command.dataDir, command.inputs, stations, year, monthNumber, reporter);
    out << Counted(s.products, "product", "products") << ": " << Counted(s.watches, "watch", "watches") << ", "
        << Counted(s.cancellations, "cancellation", "cancellations") << " applied, " << s.skipped << " not used";
    if (s.replacements > 0) {
      out << "; " << Counted(s.replacements, "replacement", "replacements") << ": "
          << Counted(s.replacementsApplied, "earlier watch", "earlier watches") << " ended, "
          << s.replacements - s.replacementsApplied << " not found";
    }
    if (s.forecasters > 0) out << "; " << Counted(s.forecasters, "forecaster", "forecasters") << " named";
    out << "\n";
    return 0;
  } catch (const std::exception& e) {
    err << "stormap-import: " << FailureText(e) << '\n';
    return 1;
  }
}

}  // namespace sm::importer
