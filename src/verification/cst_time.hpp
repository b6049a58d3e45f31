// SPDX-License-Identifier: MIT
// Moments in Central Standard Time, to the minute, and their ISO 8601 texts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/calendar.hpp"
#include "common/iso_time.hpp"

namespace sm::verification {

/// How far UTC runs ahead of Central Standard Time (common::kCstMinusUtcMinutes).
constexpr int kUtcMinusCstMinutes = -common::kCstMinusUtcMinutes;

/// The moment of a calendar date and an hhmm time of day (1845 for 18:45). nullopt when the
/// date does not exist (30 February, month 13) or hhmm is no time of day: it must be a whole
/// number whose hours are 0-23 and minutes 0-59 (2400 is not a time).
[[nodiscard]] std::optional<common::CstMoment> CstMinuteOf(int year, int month, int day, float hhmm) noexcept;

/// The same moment some whole days later (earlier for a negative count).
[[nodiscard]] common::CstMoment AddDays(common::CstMoment moment, int days) noexcept;

/// Minutes from a to b (negative when b is earlier).
[[nodiscard]] inline std::int64_t MinutesBetween(common::CstMoment a, common::CstMoment b) noexcept {
  return b.minutes - a.minutes;
}

/// ISO 8601 in CST with its offset: "1974-04-03T13:30-06:00".
[[nodiscard]] std::string IsoCst(common::CstMoment moment);
/// ISO 8601 in UTC: "1974-04-03T19:30Z" (six hours after the CST clock).
[[nodiscard]] std::string IsoUtc(common::CstMoment moment);

}  // namespace sm::verification
