// SPDX-License-Identifier: MIT
// Civil dates of the proleptic Gregorian calendar, counted in days, and the records' time zone.
#pragma once

namespace sm::common {

/// Central Standard Time is UTC - 6 hours all year; the records never use daylight time.
constexpr int kCstMinusUtcMinutes = -6 * 60;

/// Days since 1970-01-01 of a civil date (proleptic Gregorian).
[[nodiscard]] long DaysFromCivil(int year, int month, int day) noexcept;
/// The civil date of a day number of DaysFromCivil.
void CivilFromDays(long days, int& year, int& month, int& day) noexcept;
/// True when the date exists (month 1-12, day within the month).
[[nodiscard]] bool ValidDate(int year, int month, int day) noexcept;
/// The number of days of a month (1-12) of a year; 0 for a month outside 1-12.
[[nodiscard]] int DaysInMonth(int year, int month) noexcept;

}  // namespace sm::common
