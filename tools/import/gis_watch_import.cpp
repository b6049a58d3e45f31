// SPDX-License-Identifier: MIT
// GIS watch polygons into the watch files.
#include "import/gis_watch_import.hpp"

#include <cmath>

#include "import/gis_outlook_import.hpp"
#include "import/station_import.hpp"
#include "import/watch_import.hpp"
#include "platform/plugins.hpp"

namespace sm::importer {

namespace {

constexpr double kEarthRadiusMiles = 3958.7613;  // 6371 km
// Radians in one degree, for the sine and cosine below.
constexpr double kRadians = 3.14159265358979323846 / 180;

// Statute miles between two points (degrees north and west) on the sphere of 6371 km.
double Miles(const std::pair<double, double>& a, const std::pair<double, double>& b) {
  // Longitudes are degrees west, but the difference enters only through a squared sine, so its
  // sign does not matter.
  const double p1 = a.first * kRadians, p2 = b.first * kRadians, dl = (a.second - b.second) * kRadians;
  const double s = std::sin((p2 - p1) / 2), t = std::sin(dl / 2);
  // The haversine formula. For two points one degree of latitude apart, the arcsine gives back
  // half a degree, and twice the radius times that is about 69.1 miles.
  return 2 * kEarthRadiusMiles * std::asin(std::sqrt(s * s + std::cos(p1) * std::cos(p2) * t * t));
}

}  // namespace

GisWatchImportSummary ImportGisWatches(const std::string& dataDir, const std::vector<std::string>& inputs, Reporter& reporter) {
  GisWatchImportSummary summary;
  std::string error;
  const auto read = reinterpret_cast<ReadGisWatchesFunction>(
      platform::PlatformLibraryFunction(kGisImportLibrary, kReadGisWatchesSymbol, error));
  if (read == nullptr) throw ImportError("the GIS library cannot be loaded: " + error);
  // The corners come in degrees and the product has no axis given by stations, so an empty index
  // is passed along.
  const StationIndex noStations;
  std::vector<WatchFields> records;
  for (const std::string& input : inputs) {
    const std::string file = BaseName(input);
    GisWatchReading reading;
    // Records are merged after the last input has been read, so a throw here leaves the watch
    // files unchanged.
    if (!read(input, reading, error)) throw ImportError(file + ": " + error);
    ++summary.files;
    for (const auto& [feature, why] : reading.problems) {
      reporter.Skip(file, 0, "feature " + std::to_string(feature) + ": " + why);
      ++summary.skipped;
    }
    for (const GisWatch& w : reading.watches) {
      // The reader drops a repeated closing point, so a watch's parallelogram has four corners
      // here, not five. The half-width below reads the fourth, which must exist.
      if (w.corners.size() != 4) {
        reporter.Skip(file, 0, "WW " + std::to_string(w.number) + ": a polygon of " + std::to_string(w.corners.size()) +
                                   " corners, not the four of a watch");
        ++summary.skipped;
        continue;
      }
      SawProduct p;
      p.number = w.number;
      p.type = w.type;
      p.issued = w.issuedUtc;
      // The polygon has a single ISSUE time, so it serves as both the issue and the start of the
      // watch.
      p.start = w.issuedUtc;
      p.end = w.expiresUtc;
      p.orientation = 0;  // at right angles to the axis: the corners say where the sides are
      // The first and last corners are the ends of one short side. A side of 120.6 miles gives
      // 60.3, stored as 60.
      p.halfWidthMiles = static_cast<int>(std::lround(Miles(w.corners[0], w.corners[3]) / 2));
      p.hasAxis = false;
      p.corners = w.corners;
      // No record means that the watch could not be turned into one. The reporter goes along with
      // the call, so just the summary's count is raised here.
      const std::optional<WatchFields> record = WatchRecordOf(p, noStations, file, reporter);
      if (!record) {
        ++summary.skipped;
        continue;
      }
      // The year tested is the one in the finished record, not that of the UTC issue time: the
      // record is what gets merged.
      const int year = record->year;
      if (year < 1950 || year > 2049) {
        reporter.Skip(file, 0, "WW " + std::to_string(w.number) + " of " + std::to_string(year) + ", outside 1950-2049");
        ++summary.skipped;
        continue;
      }
      records.push_back(*record);
      ++summary.watches;
    }
  }
  if (!records.empty()) MergeWatchRecords(dataDir, records);
  return summary;
}

}  // namespace sm::importer
