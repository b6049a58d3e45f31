// SPDX-License-Identifier: MIT
// Convective outlook point products (PTS) into the areas of the yearly outlook files.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "import/import_common.hpp"

namespace sm::importer {

/// Risk code of a categorical outlook word: TSTM 0 (thunderstorms, no severe), MRGL and
/// SEE TEXT 5 (approaching), SLGT and ENH 6 (slight: the enhanced risk is the upper part of
/// what was a slight risk before 2014), MDT 7, HIGH 8; nullopt for any other word.
[[nodiscard]] std::optional<int> RiskCodeOf(const std::string& category);

/// One outlook area: its category and points (degrees north, degrees west).
struct OutlookArea {
  std::string category;
  int riskCode = 0;
  std::vector<std::pair<double, double>> points;
  bool closed = false;  ///< first point equals the last: written with the 9999 mark
};

/// One categorical outlook.
struct OutlookProduct {
  int dayNumber = 1;        ///< day 1, 2, 3 outlook
  DateTime validStartUtc;
  DateTime issuedCst;
  std::vector<OutlookArea> areas;
  std::string note;         ///< text from column 32 of each header (not read), or empty
};

/// The heading of an outlook point product: which day it is for, when it was issued and from
/// when it is valid, and where its sections begin.
struct OutlookHeading {
  int dayNumber = 1;
  DateTime validStartUtc;
  DateTime issuedCst;
  std::size_t categoricalLine = 0;    ///< index of the "CATEGORICAL OUTLOOK POINTS" line, or the line count
  std::size_t probabilisticLine = 0;  ///< index of the "PROBABILISTIC OUTLOOK POINTS" line, or the line count
  /// The product says it was made afterwards from the text outlook ("SYNTHETIC PRODUCT"), as
  /// the archives' versions of outlooks from before the points were issued do: its empty
  /// probabilistic sections say nothing about the probabilities.
  bool synthetic = false;
};

/// Told of a damaged heading: the line (from 1 within the product; 0 for the product) and why.
using LineReporter = std::function<void(long line, const std::string& why)>;

/// Reads the heading of a product from its lines (raw as given, and upper-cased). A day 4-8
/// product, one without its issue date line or VALID TIME, or with a valid time that is no time
/// of the month of issue gives nullopt after telling the reporter why.
[[nodiscard]] std::optional<OutlookHeading> ReadOutlookHeading(const std::vector<std::string>& raw,
                                                               const std::vector<std::string>& lines,
                                                               const LineReporter& reporter);

/// The lines upper-cased, as the products are read.
[[nodiscard]] std::vector<std::string> UpperCaseLines(const std::vector<std::string>& raw);

/// The products of a file (a file may hold several, each starting at its WMO heading), each
/// with the number of lines of the file before it.
[[nodiscard]] std::vector<std::pair<std::string, long>> SplitOutlookProducts(const std::string& text);

/// The blank-separated words of a line of points.
[[nodiscard]] std::vector<std::string> PointTokens(std::string_view text);

/// What a point word of a product is.
enum class PointReading { Point, NotEightDigits, NoLatitude };

/// Reads a point word LLLLOOOO (hundredths of a degree; a longitude below 50 degrees stands
/// for 100 more) into degrees north and degrees west; they are set only for a Point.
PointReading ReadProductPoint(std::string_view token, double& latitude, double& longitude);

/// Reads the categorical section of a PTS product. Damaged parts (a point that is not
/// eight digits, an area of fewer than two points, an unknown category) are reported and
/// left out; a product without a date, a valid time or categorical points gives nullopt.
/// linesBefore is the number of lines of the file ahead of this product (for messages).
[[nodiscard]] std::optional<OutlookProduct> ParseOutlookProduct(const std::string& text, const std::string& file,
                                                                Reporter& reporter, long linesBefore = 0);

/// The lines of one product in the yearly file: per area a header line (risk code at
/// columns 1-2, day number 5-6, year 8-9, month 11-12, day 14-15 of the valid start in
/// CST, issue time CST 17-20, outlook time 22-25 = valid start in CST, category 27-30),
/// then point lines of up to six 11-character points (ddmm left-aligned in 5, dddmm in 6),
/// a closed area ending in the 9999 mark.
[[nodiscard]] std::vector<std::string> OutlookLines(const OutlookProduct& product);

/// The key of one outlook in a yearly outlook or probability file: month, day, outlook time and
/// day number, as its header lines hold them (columns 11-12, 14-15, 22-25 and 5-6).
using OutlookKey = std::tuple<int, int, int, int>;

/// Puts outlooks (the lines of each, a header line starting with a blank first) into the yearly
/// file at path: each replaces the outlook of its key that the file held; the file's other
/// outlooks stay; all are written in the order of their keys. Throws ImportError.
void MergeOutlookYearFile(const std::string& path, std::map<OutlookKey, std::vector<std::string>> outlooks);

/// Writes products into the yearly outlook files of dataDir: an outlook of the same date,
/// outlook time and day number replaces the one the file held; outlooks are ordered by
/// date and time.
void MergeOutlooks(const std::string& dataDir, const std::vector<OutlookProduct>& products);

/// What an import of outlook products did.
struct OutlookImportSummary {
  long products = 0;         ///< products read (a file may hold several)
  long outlooks = 0;
  long areas = 0;
  long skipped = 0;
};

/// Imports products into ACS<year> of dataDir: an outlook of the same date, outlook time and
/// day number replaces the one the file held; outlooks are ordered by date and time. Only
/// day 1 outlooks unless allDays (day 2 and 3 outlooks share the date and time of a day 1
/// outlook of their valid day, and would be drawn with it).
OutlookImportSummary ImportOutlooks(const std::string& dataDir, const std::vector<std::string>& inputs, bool allDays,
                                    Reporter& reporter);

}  // namespace sm::importer
