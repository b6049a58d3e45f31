// SPDX-License-Identifier: MIT
// Convective outlook point products (PTS) into the areas of the yearly outlook files.
#pragma once

#include <optional>
#include <string>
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
