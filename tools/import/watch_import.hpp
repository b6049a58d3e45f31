// SPDX-License-Identifier: MIT
// Watch approximation products (SAW) into the records of the yearly watch files.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "import/import_common.hpp"
#include "import/station_import.hpp"

namespace sm::importer {

/// What one SAW product says.
struct SawProduct {
  bool cancellation = false;
  int number = 0;            ///< watch number
  int type = 0;              ///< 1 tornado watch, 2 severe thunderstorm watch
  DateTime issued;           ///< UTC
  DateTime start;            ///< UTC (watches only)
  DateTime end;              ///< UTC
  int orientation = 0;       ///< 1 NORTH AND SOUTH, 2 EAST AND WEST, 0 EITHER SIDE
  int halfWidthMiles = 0;    ///< statute miles
  struct AxisEnd {
    double miles = 0;
    std::string direction;   ///< 16-point compass word, empty for the station itself
    std::string station;
  };
  AxisEnd ends[2];
  bool hasAxis = false;
  std::vector<std::pair<double, double>> corners;  ///< LAT...LON corners, degrees N and W
  std::optional<int> replaces;                     ///< REPLACES WW n
};

/// Reads one SAW product. The products give day and time only: year and month are those
/// of the issue (a valid time whose day is well before the issue day lies in the next
/// month). Returns nullopt, after reporting why, for a product that is no SAW or is damaged.
[[nodiscard]] std::optional<SawProduct> ParseSawProduct(const std::string& text, const std::string& file, int year, int month,
                                                        Reporter& reporter);

/// The fields of one watch record before they are laid out.
struct WatchFields {
  int type = 0;
  int number = 0;            ///< watch number (columns 3-6, not read by the program)
  int year = 0;              ///< full year
  int month = 0;
  int day = 0;
  int recordTime = 0;        ///< hhmm CST of the issue
  int startTime = 0;         ///< hhmm CST
  int endTime = 0;           ///< hhmm CST, scheduled
  int lat1Ddmm = 0;
  int lon1Ddmm = 0;
  int lat2Ddmm = 0;
  int lon2Ddmm = 0;
  int orientation = 0;
  int halfWidth = 0;
  int earlyEnd = -1;         ///< hhmm CST of a cancellation, -1 none
  std::string note;          ///< text after column 68 (not read): "DEMONSTRATION" marks made-up data
  /// Not of the record, but kept beside it (WATCHES<year>.csv): the product's LAT...LON corners
  /// (degrees N and W; empty when the product gave none) and the forecaster its public watch
  /// product (SEL) names (empty where none was imported).
  std::vector<std::pair<double, double>> corners;
  std::string forecaster;
};

/// Lays a watch record out: 1-2 type, 3-6 watch number, 8-9 year, 11-12 month, 14-15 day,
/// 17-20 record time, 22-25 start, 27-30 end, 32-33 forecaster (blank: the products do
/// not name one), 36-39/41-45 end point 1, 47-50/52-56 end point 2, 57 orientation, 58-60
/// half-width, 62-65 early end time (blank when none), 67 columns in all, then a blank and
/// the note when there is one.
[[nodiscard]] std::string FormatWatchRecord(const WatchFields& fields);

/// Parses the fields back from a record line (for merging into an existing file).
[[nodiscard]] WatchFields ParseWatchRecord(const std::string& line);

/// The watch record of a product: times to CST (the record date and time are the issue's),
/// axis end points from "distance direction station" through the stations, or, when a
/// station is unknown, from the midpoints of the LAT...LON corners (reported).
[[nodiscard]] std::optional<WatchFields> WatchRecordOf(const SawProduct& product, const StationIndex& stations,
                                                       const std::string& file, Reporter& reporter);

/// What an import of watch products did. Each product is one of watches, cancellations and
/// skipped; a watch that replaces another is also one of the replacements.
struct WatchImportSummary {
  long products = 0;
  long watches = 0;
  long cancellations = 0;        ///< applied as early end times
  long skipped = 0;              ///< products not used (a cancellation whose watch is not found among them)
  long replacements = 0;         ///< imported watches that replace an earlier one
  long replacementsApplied = 0;  ///< of those, the earlier watch found and ended at the new one's start
  long forecasters = 0;          ///< public watch products (SEL) whose forecaster was given to their watch
};

/// The forecaster that a public watch product (SEL) names on its last line ("...Hart"), with
/// the watch number and the product's issue time (UTC, from its WMO heading ddhhmm in the
/// month given); nullopt for a text that is no SEL of a watch or names none.
struct SelForecaster {
  int number = 0;
  DateTime issued;  ///< UTC
  std::string name;
};
[[nodiscard]] std::optional<SelForecaster> ParseSelForecaster(const std::string& text, int year, int month);

/// Imports SAW files into the yearly watch files WW<year> of dataDir (merging with what
/// they hold: a watch of the same number and issue replaces its old line), then applies
/// cancellations and replacements as early end times, and the forecasters that public watch
/// products (SEL) among the inputs name to the watches of their number and issue. Lines are
/// ordered by date and time. Beside each WW<year>, WATCHES<year>.csv (watches::WatchPolygonLine)
/// holds the products' polygons and forecasters of its watches; the two are replaced as one set.
WatchImportSummary ImportWatches(const std::string& dataDir, const std::vector<std::string>& inputs,
                                 const StationIndex& stations, int year, int month, Reporter& reporter);

/// Writes records into the yearly watch files of dataDir, merged as ImportWatches does.
void MergeWatchRecords(const std::string& dataDir, const std::vector<WatchFields>& records);

}  // namespace sm::importer
