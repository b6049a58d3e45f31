// SPDX-License-Identifier: MIT
// Outlook areas from GIS files (shapefiles, GeoJSON, KML, GeoPackages, zip archives of them)
// in the layouts in which the SPC and the archives that mirror it serve them, into the yearly
// outlook and probability files. GDAL reads the files in a library of its own, loaded only
// for an import that has such a file.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "import/import_common.hpp"

namespace sm::importer {

/// One area read from a GIS file, in the terms of the products.
struct GisOutlookArea {
  std::string hazard;         ///< empty for a categorical area; TORN, HAIL, WIND or SVR for a probability
  std::string level;          ///< TSTM ... HIGH; 0.02 ... 0.90, SIGN, CIG1-CIG3
  int day = 1;
  DateTime validStartUtc;
  DateTime issuedUtc;
  std::vector<std::pair<double, double>> ring;  ///< degrees north and west, the first point not repeated
};

/// What a GIS file held.
struct GisOutlookReading {
  std::string layout;  ///< "SPC" (DN, LABEL, LABEL2, VALID, EXPIRE, ISSUE) or "IEM" (ISSUE, EXPIRE, PRODISS, TYPE, DAY, THRESHOLD, CATEGORY, CYCLE)
  long features = 0;
  std::vector<GisOutlookArea> areas;
  std::vector<std::pair<long, std::string>> problems;  ///< feature number (0 for the file) and why it was left out
};

/// The reader the GIS library gives: false with error set when the file cannot be read as a
/// GIS file of either layout.
using ReadGisOutlooksFunction = bool (*)(const std::string& path, GisOutlookReading& reading, std::string& error);
inline constexpr const char* kGisImportLibrary = "stormap-gis-import";
inline constexpr const char* kReadGisOutlooksSymbol = "sm_import_read_gis_outlooks";

/// One watch polygon read from a GIS file (the Iowa Environmental Mesonet's archive of the
/// SPC's watch polygons: ISSUE, EXPIRE, SEL, TYPE, NUM, ...).
struct GisWatch {
  int number = 0;
  int type = 0;  ///< 1 tornado watch (TOR), 2 severe thunderstorm watch (SVR)
  DateTime issuedUtc;
  DateTime expiresUtc;
  std::vector<std::pair<double, double>> corners;  ///< degrees north and west, the first not repeated
};

/// What a GIS file of watches held.
struct GisWatchReading {
  long features = 0;
  std::vector<GisWatch> watches;
  std::vector<std::pair<long, std::string>> problems;
};

/// The reader of watch polygons the GIS library gives.
using ReadGisWatchesFunction = bool (*)(const std::string& path, GisWatchReading& reading, std::string& error);
inline constexpr const char* kReadGisWatchesSymbol = "sm_import_read_gis_watches";

/// True for a name of a GIS file: .shp, .geojson, .json, .kml, .kmz, .gpkg or .zip (any case).
[[nodiscard]] bool IsGisInput(const std::string& path);

/// What an import of GIS outlook files did.
struct GisOutlookImportSummary {
  long files = 0;
  long outlooks = 0;       ///< categorical outlooks written
  long probabilities = 0;  ///< probabilistic outlooks written (all hazards of one issuance count once)
  long areas = 0;
  long skipped = 0;        ///< areas and outlooks left out
};

/// Imports the files into ACS<year> and PRB<year> of dataDir under the rules of the products'
/// import (an outlook of the same date, time and day replaces the one the file held; day 1 only
/// unless allDays; years 1950-2049). A file that cannot be read throws ImportError.
GisOutlookImportSummary ImportGisOutlooks(const std::string& dataDir, const std::vector<std::string>& inputs, bool allDays,
                                          Reporter& reporter);

}  // namespace sm::importer
