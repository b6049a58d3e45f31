// SPDX-License-Identifier: MIT
// The stations subcommand: station lists into STANDARD.STN.
#include <ostream>

#include "import/commands.hpp"
#include "import/station_import.hpp"

namespace sm::importer {

int RunStations(const StationsCommand& command, std::ostream& out, std::ostream& err) {
  try {
    Reporter reporter(command.quiet ? nullptr : &err);
    std::vector<Station> all;
    for (const std::string& input : command.inputs) {
      std::vector<Station> list = ReadStationList(input, reporter);
      out << input << ": " << Counted(static_cast<long>(list.size()), "station", "stations") << "\n";
      all.insert(all.end(), list.begin(), list.end());
    }
    if (!command.traffic.empty()) {
      out << command.traffic << ": " << Counted(ApplyTraffic(command.traffic, all, reporter), "station", "stations")
          << " ranked by their flights\n";
    }
    const StationLayout layout = LayOutStations(std::move(all), reporter);
    if (layout.placed.empty()) throw ImportError("no station could be placed; " + command.output + " not written");
    WriteWholeFile(command.output, layout.bytes);
    if (!command.names.empty()) WriteWholeFile(command.names, StationNamesCsv(layout.placed));
    out << command.output << ": " << Counted(static_cast<long>(layout.placed.size()), "station", "stations") << " in "
        << Counted(static_cast<long>(layout.bytes.size() / 16), "record", "records") << " ("
        << Counted(layout.fillers, "filler record", "filler records") << "); "
        << Counted(layout.unplaced, "station", "stations") << " found no room\n";
    return 0;
  } catch (const std::exception& e) {
    err << "stormap-import: " << FailureText(e) << '\n';
    return 1;
  }
}

}  // namespace sm::importer
