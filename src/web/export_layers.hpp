// SPDX-License-Identifier: MIT
// What a run's export left in its directory, gathered for an answer: every layer of a
// GeoJSON export as one object for the page's map, or every file of an export in one zip
// archive for saving.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace sm::web {

/// The files of the export named stem + "." + extension in directory: that file and the
/// files written beside it (stem + "_" ...), sorted by name; nothing else of the directory.
[[nodiscard]] std::vector<std::filesystem::path> ExportFiles(const std::filesystem::path& directory,
                                                             std::string_view stem);

/// The layers of a GeoJSON export as one JSON object, a member per file named by the layer:
/// {"reports": {FeatureCollection}, "watches": {...}, "outlook_areas": ..., ...}. The
/// members that name the program and its command line are left out of each collection (the
/// command line names the server's run directory). False and error set when a file cannot
/// be read or is not JSON.
[[nodiscard]] bool GeoJsonLayers(const std::vector<std::filesystem::path>& files, std::string_view stem,
                                 std::string& json, std::string& error);

/// Writes a zip archive (deflated) of files to path, each named as in the directory with its
/// leading stem replaced by saveStem ("output_watches.shp" becomes
/// "stormap-042711-BHM_watches.shp"); the answer is sent from that file. False and error set
/// when a file cannot be read or the archive cannot be made.
[[nodiscard]] bool ZipArchive(const std::vector<std::filesystem::path>& files, std::string_view stem,
                              std::string_view saveStem, const std::filesystem::path& path, std::string& error);

}  // namespace sm::web
