// SPDX-License-Identifier: MIT
// Numbers and texts of the program's tables.
#pragma once

#include <string>
#include <string_view>

namespace sm::verify {

/// Appends a number with 9 significant digits (the shortest form that keeps them: 0.0707355303,
/// 2, 1.5e-12), as every table of the program writes its values.
void AppendNumber(std::string& text, double value);

/// A text as a CSV field: as it is, or in double quotes (doubled inside) when it holds a comma,
/// a quote or a line end.
[[nodiscard]] std::string CsvField(std::string_view text);

}  // namespace sm::verify
