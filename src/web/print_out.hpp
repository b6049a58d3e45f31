// SPDX-License-Identifier: MIT
// The figures of a raw print-out (the totals of a map copy and the statistics report), read
// back from the printed text so that they are exactly the figures on paper.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sm::web {

/// A printed figure: its value, and the text it was printed as (a cell is cut to the width of
/// its column on paper, and the figure here is what the paper shows).
struct PrintedFigure {
  double value = 0;
  std::string text;
};

/// One table of the statistics report.
struct PrintedTable {
  std::string title;                 ///< "LARGE HAIL", "DAMAGING WIND", "TORNADO SEGMENTS"
  std::vector<std::string> columns;  ///< the header cells ("075" ... "TOT")
  struct Row {
    std::string label;  ///< "Hail", "Fatalities", ...
    std::vector<PrintedFigure> values;
  };
  std::vector<Row> rows;
};

/// What a print-out of a map copy (totals) followed by the statistics report holds.
struct PrintOut {
  std::string commandLine;  ///< the line printed above the totals
  /// TOT, TORN, HAIL, WIND, FATALITIES, INJURIES in the order printed.
  std::vector<std::pair<std::string, PrintedFigure>> totals;
  std::string period;  ///< the centred period line of page 1
  std::optional<PrintedFigure> nonTornadicReports;
  std::optional<PrintedFigure> hailReports;
  std::optional<PrintedFigure> windReports;
  std::optional<PrintedFigure> tornadoSegments;
  /// "Unrated, not in the table:" segments, fatalities and injuries, when printed.
  std::optional<PrintedFigure> unratedSegments, unratedFatalities, unratedInjuries;
  std::vector<PrintedTable> tables;
  /// Lines of the records printed before the totals (SAM).
  std::vector<std::string> records;
  /// The whole print-out as text: lines end in LF, form feeds kept.
  std::string text;
};

/// Reads a raw print-out (CR LF lines, form feeds). Nothing when it holds no totals line,
/// with error saying what is missing; a statistics report is read when there is one.
[[nodiscard]] std::optional<PrintOut> ReadPrintOut(std::string_view raw, std::string& error);

}  // namespace sm::web
