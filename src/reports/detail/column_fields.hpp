// SPDX-License-Identifier: MIT
// Numeric fields of fixed-column records, read without a detour through text conversion.
#pragma once

#include <cmath>
#include <cstddef>
#include <string_view>

#include "common/numbers.hpp"

namespace sm::reports::detail {

/// ParseNumber of the 1-based columns first to first + width - 1 (columns past the end are
/// empty). A field of digits and the characters ParseNumber ignores (blank, tab, line feed)
/// is the whole number its digits spell, which single precision holds exactly up to seven
/// digits: that case, nearly every field of a report file, is computed here directly; any
/// other field goes to ParseNumber itself. Both give the same value.
[[nodiscard]] inline float FieldNumber(std::string_view record, std::size_t first, std::size_t width) noexcept {
  const std::string_view field = common::Columns(record, first, width);
  constexpr std::size_t kExactDigits = 7;
  long value = 0;
  std::size_t digits = 0;
  for (const char c : field) {
    if (c >= '0' && c <= '9') {
      value = value * 10 + (c - '0');
      if (value != 0 || digits != 0) ++digits;
      if (digits > kExactDigits) return common::ParseNumber(field);
    } else if (c != ' ' && c != '\t' && c != '\n') {
      return common::ParseNumber(field);
    }
  }
  return static_cast<float>(value);
}

}  // namespace sm::reports::detail
