// SPDX-License-Identifier: MIT
// Moments in Central Standard Time, to the minute, and their ISO 8601 texts.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>

#include "common/calendar.hpp"

namespace sm::verification {

/// How far UTC runs ahead of Central Standard Time (common::kCstMinusUtcMinutes).
constexpr int kUtcMinusCstMinutes = -common::kCstMinusUtcMinutes;

/// A moment in Central Standard Time: whole minutes since 1 January 1970, 00:00 CST.
struct CstMinute {
  std::int64_t minutes = 0;
  friend auto operator<=>(const CstMinute&, const CstMinute&) = default;
};

/// The moment of a calendar date and an hhmm time of day (1845 for 18:45). nullopt when the
/// date does not exist (30 February, month 13) or hhmm is no time of day: it must be a whole
/// number whose hours are 0-23 and minutes 0-59 (2400 is not a time).
[[nodiscard]] std::optional<CstMinute> CstMinuteOf(int year, int month, int day, float hhmm) noexcept;

/// The same moment some whole days later (earlier for a negative count).
[[nodiscard]] CstMinute AddDays(CstMinute moment, int days) noexcept;

/// Minutes from a to b (negative when b is earlier).
[[nodiscard]] inline std::int64_t MinutesBetween(CstMinute a, CstMinute b) noexcept { return b.minutes - a.minutes; }

/// ISO 8601 in CST with its offset: "1974-04-03T13:30-06:00".
[[nodiscard]] std::string IsoCst(CstMinute moment);
/// ISO 8601 in UTC: "1974-04-03T19:30Z" (six hours after the CST clock).
[[nodiscard]] std::string IsoUtc(CstMinute moment);

}  // namespace sm::verification
