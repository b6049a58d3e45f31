// SPDX-License-Identifier: MIT
// Numeric fields of fixed-column records.
#pragma once

#include <cstddef>
#include <string_view>

#include "common/numbers.hpp"

namespace sm::reports::detail {

/// ParseNumber of the 1-based columns first to first + width - 1 (columns past the end are
/// empty). Nearly every field of a record is digits and blanks; such a field of up to seven
/// columns is the whole number its digits spell, which ParseNumber gives exactly, and is read
/// here directly. Any other field goes through ParseNumber.
[[nodiscard]] inline float FieldNumber(std::string_view record, std::size_t first, std::size_t width) noexcept {
  const std::string_view field = first >= 1 && first - 1 + width <= record.size()
                                     ? std::string_view(record.data() + (first - 1), width)
                                     : common::Columns(record, first, width);
  constexpr std::size_t kExactColumns = 7;  // a whole number of up to 7 digits is exact in single precision
  if (field.size() > kExactColumns) return common::ParseNumber(field);
  int value = 0;
  for (const char c : field) {
    const auto digit = static_cast<unsigned>(c - '0');
    if (digit < 10) {
      value = value * 10 + static_cast<int>(digit);
    } else if (c != ' ' && c != '\t' && c != '\n') {
      return common::ParseNumber(field);
    }
  }
  return static_cast<float>(value);
}

/// Whether a text equals another: for the texts of two or three characters that the period
/// rules compare record after record, where a call to the library's comparison costs more
/// than the comparison.
[[nodiscard]] inline bool SameText(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

}  // namespace sm::reports::detail
