// SPDX-License-Identifier: MIT
// Numbers through std::to_chars: tables of a million values are written in a fraction of a
// second.
#include "verify/csv_text.hpp"

#include <charconv>
#include <cstdio>

#include "verify/conus_grid.hpp"

namespace sm::verify {

// Precision 9 in the general format rounds as "%.9g" would, but with a period as the decimal point
// whatever the locale. If the conversion failed, nothing would be appended.
void AppendNumber(std::string& text, double value) {
  char digits[40];
  const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::general, 9);
  text.append(digits, ec == std::errc() ? end : digits);
}

// The order and the closing comma must match kCellColumnsHeader, so that a row's values can be
// appended directly.
std::string CellColumns(const ConusGrid& grid, int cell) {
  const LatLon& c = grid.Centre(cell);
  char line[160];
  std::snprintf(line, sizeof line, "%d,%d,%.0f,%.0f,%.6f,%.6f,", ConusGrid::Column(cell), ConusGrid::Row(cell),
                ConusGrid::CentreX(ConusGrid::Column(cell)), ConusGrid::CentreY(ConusGrid::Row(cell)), c.latitude, c.longitude);
  return line;
}

// Only the quotes inside are doubled: a"b becomes "a""b", while a text with a comma is just
// wrapped.
std::string CsvField(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

}  // namespace sm::verify
