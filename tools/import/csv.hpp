// SPDX-License-Identifier: MIT
// Comma-separated lines as the storm databases write them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sm::importer {

/// The fields of one comma-separated line. A field in double quotes may hold commas, and two
/// double quotes inside it stand for one; blanks around unquoted fields are kept.
[[nodiscard]] std::vector<std::string> SplitCsvLine(std::string_view line);
/// The same into fields, whose strings are reused.
void SplitCsvLine(std::string_view line, std::vector<std::string>& fields);
/// The same fields as views, without a copy of a field that holds no double quote: such a
/// field is a view into line, any other one a view into storage, which holds its text with
/// the quotes taken out. The views stay valid while line and storage are left unchanged.
void SplitCsvLine(std::string_view line, std::vector<std::string_view>& fields, std::string& storage);

/// A strict number of a field: optional blanks, a sign, digits with an optional decimal
/// point and an optional exponent, optional blanks, nothing else. False for anything else
/// (empty, "UNK", "12a").
bool ParseCsvNumber(std::string_view field, double& value);

}  // namespace sm::importer
