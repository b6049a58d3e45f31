// SPDX-License-Identifier: MIT
// The files a command line names, taken up once it has been read: the attribute file of a
// loaded image, the grid file, and the begin year's report file.
#pragma once

namespace sm::common {
struct RunSettings;
}
namespace sm::platform {
class Diagnostics;
}
namespace sm::reports {
struct ReportFileState;
}

namespace sm::stormap {

/// For MAPLOAD=: reads the attribute file of imageDirectory + loadImageName; its station
/// text replaces stationText and its scale replaces scale. A file that cannot be read
/// leaves the station empty and the scale 0, reported through diag. Nothing without MAPLOAD=.
void TakeLoadedImageAttributes(common::RunSettings& settings, platform::Diagnostics& diag);

/// The file work of the settings ParseRunSettings filled, in this order: the attribute file
/// of a MAPLOAD= image (TakeLoadedImageAttributes); for GRID=, the grid file of gridDirectory
/// + gridName created at once with all its counts 0; and the begin year's report file chosen
/// into reportFile. A failure is reported through diag and the run goes on.
void PrepareRunFiles(common::RunSettings& settings, reports::ReportFileState& reportFile, platform::Diagnostics& diag);

}  // namespace sm::stormap
