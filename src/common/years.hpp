// SPDX-License-Identifier: MIT
// Two-digit years through the century window: 50-99 are 1950-1999, 00-49 are 2000-2049.
#pragma once

#include <string>

namespace sm::common {

/// The full year of a two-digit year number: 50 to 99 give 1950 to 1999, 0 to 49 give
/// 2000 to 2049. Any other number (a malformed field) is rounded and kept as it is.
[[nodiscard]] int FullYear(float twoDigitYear) noexcept;

/// The year part of a yearly file name: the full year in decimal, so "19" or "20" followed
/// by the last two digits with the leading zero kept ("1990", "2005").
[[nodiscard]] std::string YearFileText(int fullYear);

}  // namespace sm::common
