// SPDX-License-Identifier: MIT
// Day numbers, their dates and their texts.
#include "verify/days.hpp"

#include <cstdio>

#include "common/calendar.hpp"

namespace sm::verify {

std::string DateText(long day) {
  int year = 0, month = 0, date = 0;
  common::CivilFromDays(day, year, month, date);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, date);
  return text;
}

int YearOf(long day) noexcept {
  int year = 0, month = 0, date = 0;
  common::CivilFromDays(day, year, month, date);
  return year;
}

int CalendarDayOf(long day) noexcept {
  int year = 0, month = 0, date = 0;
  common::CivilFromDays(day, year, month, date);
  // Days of the months before, in a leap year.
  static constexpr int kBefore[] = {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335};
  return kBefore[month - 1] + date;
}

std::optional<long> ParseDate(std::string_view text, std::string& error) {
  const auto digits = [&](std::size_t at, std::size_t count, int& value) {
    value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
      if (i >= text.size() || text[i] < '0' || text[i] > '9') return false;
      value = value * 10 + (text[i] - '0');
    }
    return true;
  };
  int year = 0, month = 0, day = 0;
  if (text.size() != 10 || !digits(0, 4, year) || text[4] != '-' || !digits(5, 2, month) || text[7] != '-' ||
      !digits(8, 2, day)) {
    error = "\"" + std::string(text) + "\" is no date YYYY-MM-DD";
    return std::nullopt;
  }
  if (!common::ValidDate(year, month, day)) {
    error = std::string(text) + " is no date of the calendar";
    return std::nullopt;
  }
  return common::DaysFromCivil(year, month, day);
}

}  // namespace sm::verify
