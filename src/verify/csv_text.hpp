// SPDX-License-Identifier: MIT
// Numbers and texts of the program's tables.
#pragma once

#include <string>
#include <string_view>

namespace sm::verify {

class ConusGrid;

/// Appends a number with 9 significant digits (the shortest form that keeps them: 0.0707355303,
/// 2, 1.5e-12), as every table of the program writes its values.
void AppendNumber(std::string& text, double value);

/// The columns that name a cell in every table: "column,row,x,y,latitude,longitude" (the
/// centre in metres of EPSG:5070 and in degrees), then a comma.
[[nodiscard]] std::string CellColumns(const ConusGrid& grid, int cell);
/// Their header: "column,row,x,y,latitude,longitude,".
inline constexpr const char* kCellColumnsHeader = "column,row,x,y,latitude,longitude,";

/// A text as a CSV field: as it is, or in double quotes (doubled inside) when it holds a comma,
/// a quote or a line end.
[[nodiscard]] std::string CsvField(std::string_view text);

}  // namespace sm::verify
