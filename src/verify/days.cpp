// SPDX-License-Identifier: MIT
// Day numbers, their dates and their texts.
#include "verify/days.hpp"

#include <cstdio>

#include "common/calendar.hpp"
#include "common/iso_time.hpp"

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

// The table of a leap year serves every year: 1 March is 60 + 1 = 61 even when there was no 29
// February, so a common year simply skips day 60.
int CalendarDayOf(long day) noexcept {
  int year = 0, month = 0, date = 0;
  common::CivilFromDays(day, year, month, date);
  // Days of the months before, in a leap year.
  static constexpr int kBefore[] = {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335};
  return kBefore[month - 1] + date;
}

std::optional<long> ParseDate(std::string_view text, std::string& error) {
  const std::optional<common::IsoMoment> moment = common::ParseIsoMoment(text, common::TimeZone::Cst, common::DayPart::First, error);
  if (!moment) return std::nullopt;
  // The parser also accepts times and zones, so a successful parse still has to be narrowed to a
  // bare date, and the reason is set here.
  if (!moment->dateOnly || moment->zoned) {
    error = "\"" + std::string(text) + "\" is a moment, not a day: give the date alone";
    return std::nullopt;
  }
  // The date was read as CST, so its minutes fall in the CST day of the same date: 1970-01-02
  // begins at minute 1440, day 1.
  return CstDayOf(moment->moment.minutes);
}

}  // namespace sm::verify
