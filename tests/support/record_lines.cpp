// SPDX-License-Identifier: MIT
// Report records and watch-file lines built column by column.
#include "support/record_lines.hpp"

namespace sm::test {

// Builds fixed-width report and watch lines by overwriting a blank line at 1-based columns. Both
// record builders go through PutAt, which swaps as many characters as the text has: "1500" at
// column 12 fills indexes 11 to 14. An empty text changes nothing, and a line keeps its length as
// long as each text ends within it.
void PutAt(std::string& line, std::size_t column, std::string_view text) { line.replace(column - 1, text.size(), text); }

std::string ReportRecord(std::initializer_list<ColumnText> fields) {
  std::string r(80, ' ');
  for (const auto& [column, text] : fields) PutAt(r, column, text);
  // Set after the fields, so column 80 holds the line feed whatever they wrote there.
  r[79] = '\n';
  return r;
}

std::string RunDayRecord(const RunDayReport& f) {
  // The one-character views point into f, which outlives this call.
  std::string r = ReportRecord({{1, "90"},
                                {6, "40"},
                                {8, "05"},
                                {10, "20"},
                                {12, "1500"},
                                {18, std::string_view(&f.kind, 1)},
                                {23, f.start},
                                {32, f.end},
                                {52, f.fatalities},
                                {56, f.injuries},
                                {75, std::string_view(&f.fScale, 1)},
                                {77, f.magnitude}});
  // ReportRecord has already put a line feed here; replacing it keeps the record at 80 bytes.
  if (!f.lineFeed) r[79] = ' ';
  return r;
}

std::string WatchLine(const WatchFields& f) {
  // The last field, two characters from column 66, ends at column 67.
  std::string line(67, ' ');
  for (const auto& [column, text] : {ColumnText{1, f.type}, ColumnText{3, f.number}, ColumnText{8, f.year},
                                     ColumnText{11, f.month}, ColumnText{14, f.day}, ColumnText{17, f.recordTime},
                                     ColumnText{22, f.start}, ColumnText{27, f.end}, ColumnText{32, f.forecaster},
                                     ColumnText{35, f.mark}, ColumnText{36, f.lat1}, ColumnText{41, f.lon1},
                                     ColumnText{47, f.lat2}, ColumnText{52, f.lon2}, ColumnText{57, f.orientation},
                                     ColumnText{58, f.halfWidth}, ColumnText{62, f.earlyEnd}, ColumnText{66, f.tail}}) {
    PutAt(line, column, text);
  }
  return line;
}

}  // namespace sm::test
