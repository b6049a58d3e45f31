// SPDX-License-Identifier: MIT
// Export names: formats by extension, and the files and layers of each format.
#include "export/export_target.hpp"

#include <filesystem>

#include "platform/files.hpp"

namespace sm::exports {

namespace {

namespace fs = std::filesystem;

// Turns the name typed for an export into a format and a plan of file names, without creating
// anything. The extension table decides the format, and the check before the run relies on the
// same lookup before it asks the file system about the target and its directory. The plan then
// derives the names beside the export by splitting off the extension and adding a suffix to the
// stem. The only state shared is the constant table, so the functions can be called in whatever
// order is needed.
struct Extension {
  std::string_view text;
  ExportFormat format;
};
constexpr Extension kExtensions[] = {{".gpkg", ExportFormat::GeoPackage},
                                     {".geojson", ExportFormat::GeoJson},
                                     {".csv", ExportFormat::Csv},
                                     {".kml", ExportFormat::Kml},
                                     {".shp", ExportFormat::Shapefile}};

/// STEM and .EXT of a file name, the extension as typed.
std::pair<std::string, std::string> SplitName(std::string_view fileName) {
  // The last dot counts: "a.b.shp" splits into "a.b" and ".shp". A name whose only dot comes
  // first, such as ".csv", is all stem and has no extension.
  const std::size_t dot = fileName.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {std::string(fileName), ""};
  return {std::string(fileName.substr(0, dot)), std::string(fileName.substr(dot))};
}

// The extension typed is dropped and the one passed takes its place: "storms.shp" with "hail" and
// ".dbf" gives "storms_hail.dbf".
std::string Beside(std::string_view fileName, std::string_view suffix, std::string_view extension) {
  return SplitName(fileName).first + "_" + std::string(suffix) + std::string(extension);
}

}  // namespace

std::optional<ExportFormat> FormatOfName(std::string_view path) noexcept {
  // The directory is cut off first, so that a dot in it, as in "runs.v2/out", is not taken for the
  // start of an extension.
  const std::size_t slash = path.find_last_of('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  for (const Extension& e : kExtensions) {
    if (platform::EqualIgnoringCase(name.substr(dot), e.text)) return e.format;
  }
  return std::nullopt;
}

bool CheckExportTarget(const std::string& path, std::string& error) {
  if (!FormatOfName(path)) {
    error = "the name must end in .gpkg, .geojson, .csv, .kml or .shp (the format follows the name)";
    return false;
  }
  const fs::path target(path);
  std::error_code ec;
  // With an error code these queries do not throw. A target that does not exist yet is simply not
  // a directory and passes.
  if (fs::is_directory(target, ec)) {
    error = "is a directory";
    return false;
  }
  // A bare file name has an empty parent path, which is no directory to ask about; the current one
  // stands in for it.
  const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
  if (!fs::is_directory(dir, ec)) {
    error = "the directory " + dir.string() + " does not exist";
    return false;
  }
  return true;
}

std::vector<PlannedLayer> PlanLayers(ExportFormat format, std::string_view fileName, bool watches, bool outlook,
                                     bool probabilities) {
  const std::string name(fileName);
  // Kept as typed, so "A.SHP" leads to "A_hail.SHP" with the same letter case.
  const std::string extension = SplitName(fileName).second;
  std::vector<PlannedLayer> layers;
  // One file holds every layer; the others put each layer but the reports in a file beside.
  const bool oneFile = format == ExportFormat::GeoPackage || format == ExportFormat::Kml;
  // Appends one layer. The order of the calls below is the order in which the layers are created
  // and filled, so moving a call changes the export.
  auto add = [&](LayerContent content, std::string_view layer, LayerShape shape) {
    std::string file = oneFile ? name : Beside(fileName, layer, extension);
    // A shapefile table without geometry is a lone .dbf file.
    if (format == ExportFormat::Shapefile && shape == LayerShape::None) file = Beside(fileName, layer, ".dbf");
    layers.push_back({content, std::move(file), std::string(layer), shape});
  };
  if (outlook) {
    add(LayerContent::OutlookAreas, "outlook_areas", LayerShape::Polygon);
    add(LayerContent::OutlookLines, "outlook_lines", LayerShape::Line);
  }
  if (probabilities) add(LayerContent::OutlookProbabilities, "outlook_probabilities", LayerShape::Polygon);
  // Reports do not go through add, because they take the export name itself, without a suffix. In
  // CSV their positions are columns, hence no geometry.
  if (!oneFile) {
    layers.push_back({LayerContent::Reports, name, "reports",
                      format == ExportFormat::Csv ? LayerShape::None : LayerShape::Point});
  }
  add(LayerContent::TornadoSegments, "tornado_segments", LayerShape::Line);
  add(LayerContent::TornadoPoints, "tornado_points", LayerShape::Point);
  add(LayerContent::Hail, "hail", LayerShape::Point);
  add(LayerContent::Wind, "wind", LayerShape::Point);
  add(LayerContent::Tornadoes, "tornadoes", LayerShape::Point);
  if (watches) {
    add(LayerContent::Watches, "watches", LayerShape::Polygon);
    add(LayerContent::WatchBoxes, "watch_boxes", LayerShape::Polygon);
  }
  // A table without geometry in each format, so a shapefile export "storms.shp" puts it in
  // "storms_outlook_categories.dbf".
  if (outlook) add(LayerContent::OutlookCategories, "outlook_categories", LayerShape::None);
  return layers;
}

// The extension of the export plays no part here: "storms.gpkg" and "storms.shp" both give
// "storms_grid.tif".
std::string GridImageName(std::string_view fileName) { return Beside(fileName, "grid", ".tif"); }
std::string GridTableName(std::string_view fileName) { return Beside(fileName, "grid", ".csv"); }

std::optional<std::string> MetadataFileName(ExportFormat format, std::string_view fileName) {
  if (format == ExportFormat::GeoPackage || format == ExportFormat::GeoJson) return std::nullopt;
  return Beside(fileName, "metadata", ".txt");
}

}  // namespace sm::exports
