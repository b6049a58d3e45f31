// SPDX-License-Identifier: MIT
// The stations subcommand: station lists into STANDARD.STN.
#include <ostream>
#include <set>

#include "import/commands.hpp"
#include "import/key_sites.hpp"
#include "import/station_import.hpp"

namespace sm::importer {

// Runs the whole command inside one try block: lists are gathered in input order, key sites
// appended, traffic applied, then the layout made and written. An exception from one of these
// steps becomes a message on err and exit code 1.
int RunStations(const StationsCommand& command, std::ostream& out, std::ostream& err) {
  try {
    Reporter reporter(command.quiet ? nullptr : &err);
    std::vector<Station> all;
    for (const std::string& input : command.inputs) {
      // The order of the inputs matters later, since the layout keeps the first of two stations
      // with the same identifier.
      std::vector<Station> list = ReadStationList(input, reporter);
      out << input << ": " << Counted(static_cast<long>(list.size()), "station", "stations") << "\n";
      all.insert(all.end(), list.begin(), list.end());
    }
    if (command.keySites) {
      // The first-order stations and upper-air sites that no list given holds: from the
      // importer's own table, after the lists (an identifier of a list keeps its place).
      std::set<std::string> listed;
      for (const Station& s : all) listed.insert(s.identifier);
      long added = 0;
      for (Station& site : KeySitesBeyondAirports()) {
        if (listed.count(site.identifier) != 0) continue;
        all.push_back(std::move(site));
        ++added;
      }
      out << "key sites: " << Counted(added, "first-order station or upper-air site", "first-order stations and upper-air sites")
          << " that no list holds, from the importer's table\n";
    }
    // Traffic is applied after the key sites are appended, so the ranking sees them too, and
    // before the layout, which decides by priority.
    if (!command.traffic.empty()) {
      out << command.traffic << ": " << Counted(ApplyTraffic(command.traffic, all, reporter), "station", "stations")
          << " ranked by their flights\n";
    }
    const StationLayout layout = LayOutStations(std::move(all), reporter);
    // Thrown before either file is written, so a run that places nothing leaves an existing output
    // as it was.
    if (layout.placed.empty()) throw ImportError("no station could be placed; " + command.output + " not written");
    WriteWholeFile(command.output, layout.bytes);
    // The names come from the placed stations and not from the whole input, so the table lists
    // what the station file holds.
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
