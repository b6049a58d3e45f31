// SPDX-License-Identifier: MIT
// Days as the verification counts them: CST dates and convective days (12 UTC to 12 UTC),
// both as day numbers since 1970-01-01.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sm::verify {

constexpr int kMinutesPerDay = 24 * 60;
/// A convective day starts at 12 UTC, 06:00 CST, of its date.
constexpr int kConvectiveDayStartCstMinutes = 6 * 60;

/// The CST date of a moment (CST minutes since 1970-01-01 00:00 CST).
[[nodiscard]] constexpr long CstDayOf(std::int64_t minute) noexcept {
  return static_cast<long>(minute >= 0 ? minute / kMinutesPerDay : -((-minute + kMinutesPerDay - 1) / kMinutesPerDay));
}
/// The convective day of a moment: the date of the 12 UTC that begins it.
[[nodiscard]] constexpr long ConvectiveDayOf(std::int64_t minute) noexcept {
  return CstDayOf(minute - kConvectiveDayStartCstMinutes);
}

/// "2011-04-27".
[[nodiscard]] std::string DateText(long day);
/// The year of a day number.
[[nodiscard]] int YearOf(long day) noexcept;
/// The day of the year, 1-366, of a 366-day calendar in which 29 February is day 60 of every
/// year and 1 March day 61: the same date has the same number in every year.
[[nodiscard]] int CalendarDayOf(long day) noexcept;
/// Reads an ISO 8601 date YYYY-MM-DD as a day number; nullopt with the reason in error (a
/// date-time or a zone is refused: the subcommands count whole days).
[[nodiscard]] std::optional<long> ParseDate(std::string_view text, std::string& error);

}  // namespace sm::verify
