// SPDX-License-Identifier: MIT
// Convective outlook files: area header lines, point lines, and the risk label.
#pragma once

#include <string>
#include <string_view>

namespace sm::watches {

/// The fields of an area header line of a yearly outlook file (1-based columns; numbers are
/// ParseNumber values, a blank field reads 0).
struct OutlookHeader {
  float riskCode = 0;     ///< columns 1-2: 0 none, 5 approaching, 6 slight, 7 moderate, 8 high
  std::string yearText;   ///< columns 8-9: two-digit year, compared as text
  float month = 0;        ///< columns 11-12
  float day = 0;          ///< columns 14-15
  float outlookTime = 0;  ///< columns 22-25: hhmm of issue, CST
};

/// True for an area header line: its first character is a blank. Every other line,
/// an empty one included, is a point line.
[[nodiscard]] bool IsAreaHeader(std::string_view line) noexcept;

/// Splits an area header line into its fields.
[[nodiscard]] OutlookHeader ParseOutlookHeader(std::string_view line);

/// The label for the highest risk code of the areas drawn: "NO SVR", "APCHG RISK",
/// "SLGT RISK", "MDT RISK", "HIGH RISK"; "OTLK N/A" for -1 (no area) and any other code.
[[nodiscard]] std::string_view OutlookRiskLabel(float highestRiskCode) noexcept;

}  // namespace sm::watches
