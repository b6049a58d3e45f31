// SPDX-License-Identifier: MIT
// The products' own polygons of the watches of a yearly watch file, kept beside it in
// WATCHES<year>.csv: the LAT...LON corners of each watch's SAW product, and the forecaster its
// public watch product names. The screen draws the box of the watch record; what lies in the
// watch is judged by this polygon.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sm::watches {

/// The polygon file of a year's watch file: "WATCHES2022.csv".
[[nodiscard]] std::string WatchPolygonFileName(int fullYear);

/// The first line of every polygon file. WKT is the polygon in well-known text, longitude
/// (east, negative in the United States) before latitude, in degrees, closed; the next columns
/// tie the line to its watch line of WW<year>: type (1 tornado, 2 severe thunderstorm),
/// number, date and issue time of the record (CST, yyyy-mm-dd and hhmm, as the record's year,
/// month, day and record time); forecaster as the watch product names the forecaster (empty
/// where none was imported).
inline constexpr std::string_view kWatchPolygonHeader = "WKT,type,number,date,issue,forecaster";

/// One watch's polygon.
struct WatchPolygon {
  int type = 0;
  int number = 0;
  int year = 0;  ///< full year
  int month = 0;
  int day = 0;
  int issueHhmm = 0;  ///< the record time, CST
  /// The corners in the product's order, degrees north and degrees WEST positive (the
  /// programs' own convention), without the closing repeat.
  std::vector<std::pair<double, double>> corners;
  std::string forecaster;
  /// Whether this is the polygon of a watch record of that type, number, date and record time.
  [[nodiscard]] bool Ties(int recordType, int recordNumber, int recordYear, int recordMonth, int recordDay,
                          int recordHhmm) const noexcept {
    return type == recordType && number == recordNumber && year == recordYear && month == recordMonth &&
           day == recordDay && issueHhmm == recordHhmm;
  }
};

/// The line of a polygon (without its line end).
[[nodiscard]] std::string WatchPolygonLine(const WatchPolygon& polygon);
/// Reads a line; nullopt for one that is no polygon line (the header among them).
[[nodiscard]] std::optional<WatchPolygon> ParseWatchPolygonLine(std::string_view line);
/// Every polygon of a file's text, in its order; lines that are no polygon line are left out.
[[nodiscard]] std::vector<WatchPolygon> ParseWatchPolygons(std::string_view text);

/// The polygons of the year's file in a data directory (the prefix of the watch files), read
/// whole: none when there is no file; problem is set when there is one that cannot be read.
[[nodiscard]] std::vector<WatchPolygon> ReadWatchPolygons(const std::string& dataDirectory, int fullYear,
                                                          std::string& problem);

}  // namespace sm::watches
