// SPDX-License-Identifier: MIT
// What an export name asks for: the format (from its extension) and the set of files and
// layers written for it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "verification/report_fields.hpp"

// "export" is a keyword of the language: the module's namespace is exports.
namespace sm::exports {

/// The formats, by the extension of the export name (letter case ignored).
enum class ExportFormat {
  GeoPackage,  ///< .gpkg: one file, a layer per kind of report and product, metadata in its table
  GeoJson,     ///< .geojson: the reports; each product in a file of its own beside it
  Csv,         ///< .csv: a row per report with its positions as columns; products beside it
  Kml,         ///< .kml: one file, a folder per layer
  Shapefile,   ///< .shp: a set of shapefiles, one per kind and geometry type
};

/// The format an export name asks for; nullopt for an extension that names none.
[[nodiscard]] std::optional<ExportFormat> FormatOfName(std::string_view path) noexcept;

/// Checks an export name before the run: a known extension, not a directory, in a directory
/// that exists. Returns false and sets error (a sentence naming what is wrong) otherwise.
[[nodiscard]] bool CheckExportTarget(const std::string& path, std::string& error);

/// What a layer holds. Each kind of report has a layer of its own with its own fields; the
/// formats of one layer to a file also have every report in one table (Reports) of the fields
/// all kinds share.
enum class LayerContent {
  Reports,            ///< every report at its start point (formats of one layer to a file)
  TornadoSegments,    ///< tornado segments with a track
  TornadoPoints,      ///< tornado segments of a single point
  Tornadoes,          ///< whole tornadoes: a tornado of several segments once
  Hail,
  Wind,
  Watches,            ///< the watch areas of the products (else the record's box on the earth)
  WatchBoxes,         ///< the boxes as the map draws them
  OutlookAreas,       ///< outlook areas: the products' rings and the open lines closed along the border
  OutlookLines,       ///< the open lines as the products give them
  OutlookProbabilities,  ///< the probabilistic outlook asked for: its areas, closed along the border
  OutlookCategories,  ///< a table: the reports per category
};
/// The geometry a layer takes: one type only, or none (a table).
enum class LayerShape { Point, Line, Polygon, None };

/// One layer of an export: the file it is in (a name beside the export name), its name in
/// that file, what it holds and which geometry.
struct PlannedLayer {
  LayerContent content = LayerContent::Reports;
  std::string file;
  std::string layer;
  LayerShape shape = LayerShape::Point;
};

/// The layers of an export named fileName (no directory), in the order in which they are
/// created and filled: outlook areas and lines (with an outlook), the probabilistic outlook's
/// areas (with probabilities), reports (in the formats of
/// one layer to a file), tornado segments and points, hail, wind, whole tornadoes, watches and
/// their drawn boxes (with watches), outlook categories (with an outlook). GeoPackage and KML
/// put every layer in fileName; the other formats put the reports in fileName itself and every
/// other layer in STEM_layer.EXT beside it (a shapefile's table in STEM_layer.dbf).
[[nodiscard]] std::vector<PlannedLayer> PlanLayers(ExportFormat format, std::string_view fileName, bool watches,
                                                   bool outlook, bool probabilities = false);

/// The files written beside the layers: the grid (GRID=) as STEM_grid.tif and STEM_grid.csv,
/// and, for the formats without a place for metadata (CSV, KML, shapefiles), STEM_metadata.txt.
[[nodiscard]] std::string GridImageName(std::string_view fileName);
[[nodiscard]] std::string GridTableName(std::string_view fileName);
[[nodiscard]] std::optional<std::string> MetadataFileName(ExportFormat format, std::string_view fileName);

}  // namespace sm::exports
