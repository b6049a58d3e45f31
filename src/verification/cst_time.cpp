// SPDX-License-Identifier: MIT
// Moments in Central Standard Time: civil-calendar arithmetic through std::chrono.
#include "verification/cst_time.hpp"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string_view>

namespace sm::verification {

namespace {

constexpr int kMinutesPerDay = 24 * 60;
// The records' two-digit years never reach beyond 1950-2049, but a malformed field is no
// reason to step outside the calendar std::chrono handles.
constexpr int kFirstYear = 1, kLastYear = 9999;

void PutDigits(char* at, unsigned value, int width) noexcept {
  for (int i = width - 1; i >= 0; --i) {
    at[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
}

// Every report of an export has two of these texts: written digit by digit, not through a
// format string, which cost more than all the rest of a report's fields.
std::string Iso(std::int64_t minutes, std::string_view zone) {
  const std::int64_t dayNumber = minutes >= 0 ? minutes / kMinutesPerDay : -((-minutes + kMinutesPerDay - 1) / kMinutesPerDay);
  const int minuteOfDay = static_cast<int>(minutes - dayNumber * kMinutesPerDay);
  const std::chrono::year_month_day date{std::chrono::sys_days{std::chrono::days{dayNumber}}};
  const int year = static_cast<int>(date.year());
  if (year < 0 || year > 9999) {
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d%.*s", year, static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()), minuteOfDay / 60, minuteOfDay % 60, static_cast<int>(zone.size()),
                  zone.data());
    return text;
  }
  std::string text("0000-00-00T00:00");
  PutDigits(&text[0], static_cast<unsigned>(year), 4);
  PutDigits(&text[5], static_cast<unsigned>(date.month()), 2);
  PutDigits(&text[8], static_cast<unsigned>(date.day()), 2);
  PutDigits(&text[11], static_cast<unsigned>(minuteOfDay / 60), 2);
  PutDigits(&text[14], static_cast<unsigned>(minuteOfDay % 60), 2);
  text += zone;
  return text;
}

}  // namespace

std::optional<common::CstMoment> CstMinuteOf(int year, int month, int day, float hhmm) noexcept {
  if (year < kFirstYear || year > kLastYear || month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
  if (!(hhmm >= 0) || hhmm > 2359 || std::floor(hhmm) != hhmm) return std::nullopt;
  const int whole = static_cast<int>(hhmm);
  const int hours = whole / 100, minutes = whole % 100;
  if (hours > 23 || minutes > 59) return std::nullopt;
  const std::chrono::year_month_day date{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                                         std::chrono::day{static_cast<unsigned>(day)}};
  if (!date.ok()) return std::nullopt;
  const std::int64_t days = std::chrono::sys_days{date}.time_since_epoch().count();
  return common::CstMoment{days * kMinutesPerDay + hours * 60 + minutes};
}

common::CstMoment AddDays(common::CstMoment moment, int days) noexcept {
  return common::CstMoment{moment.minutes + static_cast<std::int64_t>(days) * kMinutesPerDay};
}

std::string IsoCst(common::CstMoment moment) { return Iso(moment.minutes, "-06:00"); }

std::string IsoUtc(common::CstMoment moment) { return Iso(moment.minutes + kUtcMinusCstMinutes, "Z"); }

}  // namespace sm::verification
