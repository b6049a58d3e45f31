// SPDX-License-Identifier: MIT
// The outlines and configure subcommands: the base-map files and the fixed files.
#include <filesystem>
#include <ostream>

#include "import/commands.hpp"
#include "import/installation.hpp"
#include "import/outline_texts.hpp"
#include "import/outlines.hpp"

namespace sm::importer {

namespace {

// Writes the base-map files of an installation from outline data and, as a separate command, its
// two fixed files. RunOutlines reads the states first: their borders make PCMAP.DAT and
// STANDARD.MAP, and they also fill the sections when no counties are given. County, land and road
// files follow only when their paths are set. Helpers signal failure by exception, which each
// command turns into one line on err and a result of 1; nothing here removes the files written
// before that.
void MakeDirectory(const std::string& dir) {
  std::error_code ec;
  // A directory that already exists leaves ec clear, so a command can be repeated over the same
  // place.
  std::filesystem::create_directories(dir, ec);
  if (ec) throw ImportError(dir + ": cannot create directory: " + ec.message());
}

// Needs at least kSectionCount texts, as SectionFiles returns them. Sections count from 1 and the
// vector from 0, so files[2] is the text of section 3.
void WriteSections(const std::string& dir, const std::vector<std::string>& files, const std::string& suffix, std::ostream& out) {
  for (int n = 1; n <= kSectionCount; ++n) {
    const std::string nn = Padded(n, 2);
    const std::string sectionDir = JoinPath(dir, "SECT" + nn);
    MakeDirectory(sectionDir);
    WriteWholeFile(JoinPath(sectionDir, "S" + nn + suffix), files[static_cast<std::size_t>(n - 1)]);
  }
  out << dir << ": " << kSectionCount << " section files " << suffix << "\n";
}

}  // namespace

int RunOutlines(const OutlinesCommand& command, std::ostream& out, std::ostream& err) {
  try {
    MakeDirectory(command.outputDir);
    const Outlines states = ReadOutlines(command.states, "states", "");
    // Tested before the first write, so a source without borders does not replace an existing
    // PCMAP.DAT with an empty one.
    if (states.borders.empty()) throw ImportError(command.states + ": holds no outline");
    // Only PCMAP.DAT is thinned by the tolerance; STANDARD.MAP and the sections take the borders
    // in full detail.
    const std::string pcmap = PcMapText(states.borders, command.simplifyDegrees);
    WriteWholeFile(JoinPath(command.outputDir, "PCMAP.DAT"), pcmap);
    WriteWholeFile(JoinPath(command.outputDir, "STANDARD.MAP"), StandardMapText(states.borders));
    out << "PCMAP.DAT and STANDARD.MAP: " << Counted(static_cast<long>(states.borders.size()), "border line", "border lines") << "\n";

    const std::string sectionsDir = command.sectionsDir.empty() ? JoinPath(command.outputDir, "GRAPHIC") : command.sectionsDir;
    if (!command.counties.empty()) {
      const Outlines counties = ReadOutlines(command.counties, "counties", "states");
      WriteWholeFile(JoinPath(command.outputDir, "CNTYMAP.DAT"), CountyMapText(counties.rings));
      out << "CNTYMAP.DAT: " << Counted(static_cast<long>(counties.rings.size()), "county outline", "county outlines") << "\n";
      // The stateBorder flag of each line picks which of the two types its header gets.
      WriteSections(sectionsDir, SectionFiles(counties.borders, kSegmentStateBorder, kSegmentCountyBorder), "_PB.GRF", out);
    } else {
      if (!command.quiet) {
        err << "stormap-import: no county outlines given: CNTYMAP.DAT not written, sections hold state borders only\n";
      }
      std::vector<OutlineLine> borders = states.borders;
      for (OutlineLine& line : borders) line.stateBorder = true;
      WriteSections(sectionsDir, SectionFiles(borders, kSegmentStateBorder, kSegmentStateBorder), "_PB.GRF", out);
    }
    if (!command.land.empty()) {
      const Outlines countries = ReadOutlines(command.land, "countries", "");
      const Outlines lakes = ReadOutlines(command.land, "lakes", "");
      if (countries.rings.empty()) throw ImportError(command.land + ": holds no country outline");
      WriteWholeFile(JoinPath(command.outputDir, kFigureMapFile), FigureMapText(countries, lakes));
      out << kFigureMapFile << ": " << Counted(static_cast<long>(countries.rings.size()), "country outline", "country outlines")
          << ", " << Counted(static_cast<long>(lakes.rings.size()), "lake", "lakes") << "\n";
    }
    if (!command.roads.empty()) {
      const Outlines roads = ReadOutlines(command.roads, "roads", "");
      // The same type is passed twice, so the stateBorder flag makes no difference to roads. They
      // share the section directories with the borders and are kept apart by the suffix.
      WriteSections(sectionsDir, SectionFiles(roads.borders, kSegmentRoad, kSegmentRoad), "_RD.GRF", out);
    }
    return 0;
  } catch (const std::exception& e) {
    err << "stormap-import: " << FailureText(e) << '\n';
    return 1;
  }
}

int RunConfigure(const InstallationCommand& command, std::ostream& out, std::ostream& err) {
  try {
    MakeDirectory(command.dir);
    for (const std::string* sub : {&command.dataDir, &command.gridDir, &command.imageDir}) {
      // Only a relative prefix is created, below the installation directory; an absolute one is
      // left as it is. The configuration text gets the prefixes as given in both cases.
      if (!sub->empty() && !std::filesystem::path(*sub).is_absolute()) MakeDirectory(JoinPath(command.dir, *sub));
    }
    WriteWholeFile(JoinPath(command.dir, "PCCARTO.DAT"), ProjectionParameterText());
    WriteWholeFile(JoinPath(command.dir, "stormap.cfg"), ConfigurationText(command.dataDir, command.gridDir, command.imageDir));
    out << command.dir << ": PCCARTO.DAT and stormap.cfg written\n";
    return 0;
  } catch (const std::exception& e) {
    err << "stormap-import: " << FailureText(e) << '\n';
    return 1;
  }
}

}  // namespace sm::importer
