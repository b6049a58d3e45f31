// SPDX-License-Identifier: MIT
// The states of the database: postal codes, FIPS numbers and names.
#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace sm::common {

/// One state (or district or territory) as the database names it.
struct UsState {
  std::string_view postal;  ///< two letters ("OK")
  int fips = 0;             ///< FIPS 5-2 state number (40)
  std::string_view name;    ///< "Oklahoma"
};

/// Every state, the District of Columbia and the territories the database holds, by FIPS number.
[[nodiscard]] std::span<const UsState> UsStates() noexcept;

/// The state of a postal code (either letter case), or of a FIPS number written in one or
/// two digits ("40", "9", "09"); nothing for any other text.
[[nodiscard]] std::optional<UsState> FindUsState(std::string_view codeOrFips) noexcept;

/// The state of a FIPS number, or nothing.
[[nodiscard]] std::optional<UsState> UsStateOfFips(int fips) noexcept;

}  // namespace sm::common
