// SPDX-License-Identifier: MIT
// The stations forecasters centre maps on, which a station file keeps before any other.
#pragma once

#include <span>
#include <string_view>

namespace sm::importer {

/// True for the three-character identifier of a first-order weather station or an upper-air
/// (rawinsonde) site of the United States (MCI, MKC, MDW, LGA, OUN, ...).
[[nodiscard]] bool IsKeyStation(std::string_view identifier) noexcept;

/// Every such identifier, in character-code order.
[[nodiscard]] std::span<const std::string_view> KeyStations() noexcept;

}  // namespace sm::importer
