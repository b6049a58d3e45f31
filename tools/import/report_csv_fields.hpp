// SPDX-License-Identifier: MIT
// What the readers of both layouts of report CSV files read alike: the fields of a line,
// clock times, positions and whole numbers.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "import/import_common.hpp"
#include "import/report_records.hpp"

namespace sm::importer {

/// The largest value of a three-digit column of a record.
constexpr int kLargestField = 999;

/// The fields of one line, as views into it (or into the text of its quoted fields).
using Fields = std::vector<std::string_view>;

/// text in lower case (ASCII letters only).
[[nodiscard]] std::string Lower(std::string_view text);

/// Whether v is a whole number (within rounding).
[[nodiscard]] bool WholeNumber(double v);

/// Position fields: latitude north and longitude with west negative, in decimal degrees.
/// Sets ddmm / dddmm (west positive) or returns a reason.
[[nodiscard]] std::optional<std::string> PackPosition(double lat, double lon, int& latDdmm, int& lonDdmm);

/// Takes hh:mm[:ss] or hhmm; false for anything else.
[[nodiscard]] bool ParseClock(std::string_view text, int& hour, int& minute);

/// The fields of a report of kind at the moment when (CST), the rest still to be filled.
[[nodiscard]] ReportFields ReportAt(const DateTime& when, int kind);

}  // namespace sm::importer
