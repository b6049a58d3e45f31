// SPDX-License-Identifier: MIT
// The outlook areas of a day for GIS, through GDAL: the rings as polygons, the areas the
// products give as lines as lines (their area to the right), with what each stands for.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "verify/outlook_files.hpp"

namespace sm::verify {

/// One area to write, with its attributes.
struct ExportedArea {
  const OutlookArea* area = nullptr;
  std::string date;      ///< the convective day
  std::string issuance;  ///< hhmm UTC of the valid start
  std::string hazard;    ///< "categorical", "tornado", "hail", "wind", "severe"
  std::string fill;      ///< "#rrggbb", the colour the figure fills it with
};

/// The GDAL driver of a name: GeoJSON (.geojson, .json), GPKG (.gpkg), KML (.kml), ESRI
/// Shapefile (.shp); empty for another.
[[nodiscard]] std::string AreaDriverOf(const std::filesystem::path& path);

/// Writes the areas to path (a staged file) in the driver's format, in degrees (EPSG:4326):
/// the layer "outlook_areas" of polygons and "outlook_lines" of lines (in a shapefile or a
/// GeoJSON file, which hold one layer, the lines go to NAME_lines beside it). Fields: date,
/// issuance_utc, hazard, level, probability (0-1, empty for the categories, SIGN and CIG),
/// significant (1 for SIGN and CIG1-CIG3), fill. Throws VerifyError naming shownName.
void WriteOutlookAreas(const std::filesystem::path& path, const std::string& driver, const std::vector<ExportedArea>& areas,
                       const std::string& shownName);

}  // namespace sm::verify
