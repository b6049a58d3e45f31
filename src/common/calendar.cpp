// SPDX-License-Identifier: MIT
// Civil dates of the proleptic Gregorian calendar, counted in days.
#include "common/calendar.hpp"

namespace sm::common {

long DaysFromCivil(int year, int month, int day) noexcept {
  // The well-known era arithmetic of the proleptic Gregorian calendar.
  const long y = static_cast<long>(year) - (month <= 2 ? 1 : 0);
  // Division truncates toward zero, so negative years are shifted first to round down: year -1
  // gives -400 / 400 = era -1, which keeps yoe within 0 to 399.
  const long era = (y >= 0 ? y : y - 399) / 400;
  const long yoe = y - era * 400;
  // Months count from March (0) to February (11), which puts the leap day last in the year.
  const long mp = (month + 9) % 12;
  const long doy = (153 * mp + 2) / 5 + day - 1;
  const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void CivilFromDays(long days, int& year, int& month, int& day) noexcept {
  const long z = days + 719468;
  const long era = (z >= 0 ? z : z - 146096) / 146097;
  const long doe = z - era * 146097;
  // The corrections take out leap days before dividing by 365. On the era's last day, 146096, they
  // give 146096 - 100 + 4 - 1 = 145999 and year 399; without the final term it would be 400.
  const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

bool ValidDate(int year, int month, int day) noexcept {
  return month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(year, month);
}

int DaysInMonth(int year, int month) noexcept {
  if (month < 1 || month > 12) return 0;
  const int nextYear = month == 12 ? year + 1 : year;
  const int nextMonth = month == 12 ? 1 : month + 1;
  return static_cast<int>(DaysFromCivil(nextYear, nextMonth, 1) - DaysFromCivil(year, month, 1));
}

}  // namespace sm::common
