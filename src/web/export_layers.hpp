// SPDX-License-Identifier: MIT
// What a run's export left in its directory, gathered for an answer: every layer of a
// GeoJSON export as one object for the page's map, or every file of an export in one zip
// archive for saving.
#pragma once

#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace sm::web {

/// The files of the export named stem + "." + extension in directory: that file and the
/// files written beside it (stem + "_" ...), sorted by name; nothing else of the directory.
[[nodiscard]] std::vector<std::filesystem::path> ExportFiles(const std::filesystem::path& directory,
                                                             std::string_view stem);

/// Writes the layers of a GeoJSON export to out as one JSON object, a member per file named
/// by its layer: {"tornado_segments": {FeatureCollection}, "hail": {...}, "watches": {...},
/// ...}. The export file itself is left out: the layers of each kind hold its reports again.
/// Each file is copied as it stands, a piece at a time (a whole record's export is tens of
/// MB), but for the member that names the program and its command line (which names the
/// server's run directory). False and error set when a file cannot be read or holds no JSON
/// object.
[[nodiscard]] bool WriteGeoJsonLayers(const std::vector<std::filesystem::path>& files, std::string_view stem, std::ostream& out,
                                      std::string& error);

/// Writes a zip archive (deflated) of files to path, each named as in the directory with its
/// leading stem replaced by saveStem ("output_watches.shp" becomes
/// "stormap-042711-BHM_watches.shp"); the answer is sent from that file. False and error set
/// when a file cannot be read or the archive cannot be made.
[[nodiscard]] bool ZipArchive(const std::vector<std::filesystem::path>& files, std::string_view stem,
                              std::string_view saveStem, const std::filesystem::path& path, std::string& error);

}  // namespace sm::web
