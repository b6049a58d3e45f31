// SPDX-License-Identifier: MIT
// Watch polygons from GIS files (the Iowa Environmental Mesonet's archive of the SPC's watch
// polygons) into the yearly watch files and the polygons kept beside them.
#pragma once

#include <string>
#include <vector>

#include "import/import_common.hpp"

namespace sm::importer {

/// What an import of GIS watch files did.
struct GisWatchImportSummary {
  long files = 0;
  long watches = 0;
  long skipped = 0;
};

/// Imports the watches of the files into WW<year> and WATCHES<year>.csv of dataDir: each
/// polygon's four corners are kept as the product's own, the record's axis runs between the
/// middles of its short sides (the first and last corners, the second and third), its
/// half-width is half their length; a watch of the same number and issue replaces its old
/// line. A file that cannot be read throws ImportError.
GisWatchImportSummary ImportGisWatches(const std::string& dataDir, const std::vector<std::string>& inputs, Reporter& reporter);

}  // namespace sm::importer
