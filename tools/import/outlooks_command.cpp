// SPDX-License-Identifier: MIT
// The outlooks subcommand: outlook point products into the yearly outlook files.
#include <ostream>

#include "import/commands.hpp"
#include "import/gis_outlook_import.hpp"
#include "import/outlook_import.hpp"
#include "import/probability_import.hpp"

namespace sm::importer {

int RunOutlooks(const OutlooksCommand& command, std::ostream& out, std::ostream& err) {
  try {
    CreateDataDirectory(command.dataDir);
    LockDataDirectory(command.dataDir, err);
    Reporter reporter(command.quiet ? nullptr : &err);
    // GIS files of outlook areas beside the text products.
    std::vector<std::string> products, gisFiles;
    for (const std::string& input : command.inputs) (IsGisInput(input) ? gisFiles : products).push_back(input);
    const OutlookImportSummary s = ImportOutlooks(command.dataDir, products, command.allDays, reporter);
    // The probabilistic sections go to files of their own beside the categorical ones.
    const ProbabilityImportSummary p = ImportProbabilities(command.dataDir, products, command.allDays, reporter);
    const GisOutlookImportSummary g = ImportGisOutlooks(command.dataDir, gisFiles, command.allDays, reporter);
    out << Counted(s.products, "product", "products") << ": " << Counted(s.outlooks, "outlook", "outlooks") << " with "
        << Counted(s.areas, "area", "areas") << ", " << s.skipped << " not used";
    if (p.sections > 0) {
      out << "; probabilities: " << Counted(p.sections, "section", "sections") << " of " << Counted(p.outlooks, "outlook", "outlooks")
          << " with " << Counted(p.areas, "area", "areas");
    }
    if (g.files > 0) {
      out << "; GIS: " << Counted(g.files, "file", "files") << ": " << Counted(g.outlooks, "outlook", "outlooks") << " and "
          << g.probabilities << " probabilistic with " << Counted(g.areas, "area", "areas") << ", " << g.skipped << " left out";
    }
    out << '\n';
    return 0;
  } catch (const std::exception& e) {
    err << "stormap-import: " << FailureText(e) << '\n';
    return 1;
  }
}

}  // namespace sm::importer
