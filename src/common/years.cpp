// SPDX-License-Identifier: MIT
// Two-digit years through the century window.
#include "common/years.hpp"

#include "common/numbers.hpp"

namespace sm::common {

int FullYear(float twoDigitYear) noexcept {
  const int year = RoundToWhole(twoDigitYear);
  if (year >= 0 && year <= 49) return 2000 + year;
  if (year >= 50 && year <= 99) return 1900 + year;
  return year;
}

std::string YearFileText(int fullYear) { return std::to_string(fullYear); }

}  // namespace sm::common
