// SPDX-License-Identifier: MIT
// Numeric fields of fixed-column records.
#pragma once

#include <cmath>
#include <cstddef>
#include <string_view>

#include "common/numbers.hpp"

namespace sm::reports::detail {

/// ParseNumber of the 1-based columns first to first + width - 1 (columns past the end are
/// empty).
[[nodiscard]] inline float FieldNumber(std::string_view record, std::size_t first, std::size_t width) noexcept {
  return common::ParseNumber(common::Columns(record, first, width));
}

}  // namespace sm::reports::detail
