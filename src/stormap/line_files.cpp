// SPDX-License-Identifier: MIT
// The files a command line names, taken up once it has been read.
#include "stormap/line_files.hpp"

#include "common/numbers.hpp"
#include "common/run_settings.hpp"
#include "common/years.hpp"
#include "map/grid.hpp"
#include "map/map_attributes.hpp"
#include "reports/year_files.hpp"

namespace sm::stormap {

// Does a run's file work once its command line has been read: PrepareRunFiles first takes over a
// loaded image's station and scale, then creates the grid file when reports are counted, and last
// chooses the begin year's report file.
void TakeLoadedImageAttributes(common::RunSettings& settings, platform::Diagnostics& diag) {
  if (!settings.loadImage) return;
  const map::MapAttributes attributes = map::ReadMapAttributes(settings.imageDirectory + settings.loadImageName, diag);
  settings.stationText = attributes.stationText;
  // This overwrites the 1 that BuildNamedRun puts in the scale column for a loaded image.
  settings.scale = common::ParseNumber(attributes.scaleText);
}

void PrepareRunFiles(common::RunSettings& settings, reports::ReportFileState& reportFile, platform::Diagnostics& diag) {
  TakeLoadedImageAttributes(settings, diag);
  if (settings.countGrid) map::CreateGrid(settings.gridDirectory + settings.gridName, diag);
  reports::ChooseYearFile(settings, common::FullYear(common::ParseNumber(settings.beginYearText)), reportFile);
}

}  // namespace sm::stormap
