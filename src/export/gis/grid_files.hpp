// SPDX-License-Identifier: MIT
// The files of a run's grid of counts beside its export: a GeoTIFF image of the counts in the
// map plane, and a CSV table of every cell with the position of its centre.
#pragma once

#include <ogr_spatialref.h>

#include <string>
#include <vector>

#include "export/gis/detail/staged_files.hpp"
#include "map/carto2/projection.hpp"

namespace sm::exports {

/// The counts of a run's grid.
struct GridCells {
  std::vector<float> counts;  ///< row by row from the first map-plane y, columns from the first x
  int columns = 0;
  int rows = 0;
  int firstX = 0;  ///< map-plane x of the first column's cell centres
  int firstY = 0;  ///< map-plane y of the first row's cell centres
};

/// What the files of an export say of the run that made them.
struct RunText {
  std::string commandLine;       ///< the program's, as typed
  std::string runLine;           ///< the run's own line
  std::string furtherSelection;  ///< what named options selected beyond the line; empty for none
};

/// Writes the grid's files for the export of fileName (no directory) into staged: the image
/// (GridImageName), one band of counts row by row from the map-plane y nearest the pole in
/// mapPlane, the map's own coordinate system, each pixel one map unit square around its cell
/// centre; and the table (GridTableName), a row per cell with its centre in degrees
/// (toGeographic: from mapPlane to the degrees of its sphere). Returns the first failure,
/// "FILE: reason", or empty when both were written.
[[nodiscard]] std::string WriteGridFiles(const GridCells& grid, const map::ProjectionState& state,
                                         const OGRSpatialReference& mapPlane, OGRCoordinateTransformation& toGeographic,
                                         const detail::StagedFiles& staged, const std::string& fileName,
                                         const RunText& run);

}  // namespace sm::exports
