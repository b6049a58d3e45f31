// SPDX-License-Identifier: MIT
// ISO 8601 moments and decimal-degree points.
#include "common/iso_time.hpp"

#include <array>
#include <cctype>
#include <charconv>
#include <cstdio>

#include "common/calendar.hpp"

namespace sm::common {

namespace {

// Turns ISO 8601 text into whole minutes on a fixed CST clock and back, and reads latitude and
// longitude pairs. ParseIsoMoment checks the date, then the time, then the zone, and stops at the
// first fault with a phrase in error. A moment is the day number times 1440 plus the minutes of
// the day, shifted by the zone; CivilOf splits it again and IsoText prints the parts. The small
// readers of digits rely on their callers having checked the characters first.
constexpr int kMinutesPerDay = 24 * 60;
constexpr int kLastHour = 23, kLastMinute = 59;
constexpr int kLargestOffsetMinutes = 14 * 60;  // UTC+14, the farthest zone there is
constexpr double kLargestLatitude = 90, kLargestLongitude = 180;
// The years two-digit years stand for: a six-digit text in them is told how to write it.
constexpr int kFirstWindowYear = 1950;

constexpr std::array<const char*, 12> kMonthNames = {"January", "February", "March",     "April",   "May",      "June",
                                                     "July",    "August",   "September", "October", "November", "December"};

bool Digit(char c) noexcept { return c >= '0' && c <= '9'; }

// An empty text counts as no digits, so a missing field is refused rather than read as 0.
bool AllDigits(std::string_view text) noexcept {
  if (text.empty()) return false;
  for (char c : text) {
    if (!Digit(c)) return false;
  }
  return true;
}

// Needs text that AllDigits has accepted, and short: the callers here pass two or four digits, so
// the sum cannot overflow.
int Number(std::string_view digits) noexcept {
  int value = 0;
  for (char c : digits) value = value * 10 + (c - '0');
  return value;
}

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

std::string Two(int value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d", value);
  return text;
}

std::string DateText(int year, int month, int day) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
  return text;
}

// Other ways of writing a date, told how to write them: mmddyy (the line's), yyyymmdd,
// mm/dd/yyyy. Empty when the text is none of them.
std::string OtherDateForm(std::string_view text) {
  // Cuts off a time part, so that 19740403T1330 still gets the hint for its date; without a T or
  // blank the whole text is the date.
  std::string_view date = text.substr(0, text.find_first_of("Tt "));
  int year = 0, month = 0, day = 0;
  if (date.size() == 6 && AllDigits(date)) {
    month = Number(date.substr(0, 2));
    day = Number(date.substr(2, 2));
    const int yy = Number(date.substr(4, 2));
    // The window runs from 1950 to 2049: 50 to 99 fall in the 1900s and 00 to 49 in the 2000s, so
    // 040374 is suggested as 1974-04-03 and 040312 as 2012-04-03.
    year = yy >= kFirstWindowYear % 100 ? 1900 + yy : 2000 + yy;
  } else if (date.size() == 8 && AllDigits(date)) {
    year = Number(date.substr(0, 4));
    month = Number(date.substr(4, 2));
    day = Number(date.substr(6, 2));
  } else if (date.size() == 10 && date[2] == '/' && date[5] == '/' && AllDigits(date.substr(0, 2)) &&
             AllDigits(date.substr(3, 2)) && AllDigits(date.substr(6, 4))) {
    month = Number(date.substr(0, 2));
    day = Number(date.substr(3, 2));
    year = Number(date.substr(6, 4));
  } else {
    return {};
  }
  // Digits that fit a form but name no real day, such as 023074, get no suggestion; the caller
  // then falls back to its general message.
  if (!ValidDate(year, month, day)) return {};
  return Quoted(date) + " is no ISO date: write " + DateText(year, month, day);
}

// Reads a zone suffix (Z, +HH:MM, -HH:MM, +HHMM, +HH); returns the offset from UTC in
// minutes (UTC+2 gives 120).
std::optional<int> ZoneOffset(std::string_view zone, std::string& error) {
  if (zone == "Z" || zone == "z") return 0;
  const auto bad = [&]() -> std::optional<int> {
    error = "the zone " + Quoted(zone) + " is neither Z nor an offset from UTC such as -05:00";
    return std::nullopt;
  };
  if (zone.size() < 3 || (zone[0] != '+' && zone[0] != '-')) return bad();
  const std::string_view rest = zone.substr(1);
  // The minutes start as 00 because the +HH form leaves them out.
  std::string_view hours, minutes = "00";
  if (rest.size() == 2) {
    hours = rest;
  } else if (rest.size() == 4) {
    hours = rest.substr(0, 2);
    minutes = rest.substr(2, 2);
  } else if (rest.size() == 5 && rest[2] == ':') {
    hours = rest.substr(0, 2);
    minutes = rest.substr(3, 2);
  } else {
    return bad();
  }
  if (!AllDigits(hours) || !AllDigits(minutes)) return bad();
  const int offset = Number(hours) * 60 + Number(minutes);
  // The limit is on the sum, so 14:00 (840 minutes) passes and 14:01 does not. The minutes need
  // their own test, or 05:75 would pass as 375.
  if (Number(minutes) > kLastMinute || offset > kLargestOffsetMinutes) {
    error = "the zone " + Quoted(zone) + " is no offset from UTC (at most 14:00 either way)";
    return std::nullopt;
  }
  return zone[0] == '-' ? -offset : offset;
}

}  // namespace

std::optional<IsoMoment> ParseIsoMoment(std::string_view text, TimeZone defaultZone, DayPart dayPart, std::string& error) {
  if (text.empty()) {
    error = "an empty text is no date";
    return std::nullopt;
  }
  // The date: YYYY-MM-DD.
  const std::string_view date = text.substr(0, 10);
  // The length is tested first, because the indexing and the later pieces need all ten characters.
  // Only the shape is settled here; the ranges follow, each with its own message.
  const bool dateShaped = date.size() == 10 && date[4] == '-' && date[7] == '-' && AllDigits(date.substr(0, 4)) &&
                          AllDigits(date.substr(5, 2)) && AllDigits(date.substr(8, 2));
  if (!dateShaped) {
    error = OtherDateForm(text);
    if (error.empty()) error = Quoted(text) + " is no ISO date";
    return std::nullopt;
  }
  const int year = Number(date.substr(0, 4));
  const int month = Number(date.substr(5, 2));
  const int day = Number(date.substr(8, 2));
  // Must come before the day check, which uses the month as an index into kMonthNames.
  if (month < 1 || month > 12) {
    error = std::string(date) + " is no date: months run 01 to 12";
    return std::nullopt;
  }
  if (day < 1 || day > DaysInMonth(year, month)) {
    error = std::string(date) + " is no date: " + kMonthNames[static_cast<std::size_t>(month - 1)] + " " +
            std::to_string(year) + " has " + std::to_string(DaysInMonth(year, month)) + " days";
    return std::nullopt;
  }
  IsoMoment result;
  std::string_view rest = text.substr(10);
  int hour = 0, minute = 0;
  // dayPart matters only in this branch; a text with a time keeps its own minute.
  if (rest.empty()) {
    result.dateOnly = true;
    if (dayPart == DayPart::Last) {
      hour = kLastHour;
      minute = kLastMinute;
    }
  } else {
    if (rest[0] != 'T' && rest[0] != 't' && rest[0] != ' ') {
      error = Quoted(text) + " is no ISO date-time: the time follows the date after a T";
      return std::nullopt;
    }
    rest.remove_prefix(1);
    // The time: HH:MM or HH:MM:SS, then the zone, if any.
    std::size_t zoneAt = rest.find_first_not_of("0123456789:");
    // With no zone character the time runs to the end of the text, and the test further down then
    // skips ZoneOffset.
    if (zoneAt == std::string_view::npos) zoneAt = rest.size();
    const std::string_view time = rest.substr(0, zoneAt);
    const bool withSeconds = time.size() == 8 && time[5] == ':' && AllDigits(time.substr(6, 2));
    if (!((time.size() == 5 || withSeconds) && time[2] == ':' && AllDigits(time.substr(0, 2)) &&
          AllDigits(time.substr(3, 2)))) {
      error = Quoted(text) + " is no ISO date-time: the time is HH:MM";
      return std::nullopt;
    }
    hour = Number(time.substr(0, 2));
    minute = Number(time.substr(3, 2));
    if (hour > kLastHour || minute > kLastMinute) {
      error = Quoted(std::string(time)) + " is no time of day (00:00 to 23:59)";
      return std::nullopt;
    }
    // Seconds other than 00 are refused rather than dropped, so a moment is never silently moved.
    if (withSeconds && time.substr(6, 2) != "00") {
      error = Quoted(std::string(time)) + " has seconds: times are to the minute";
      return std::nullopt;
    }
    if (zoneAt < rest.size()) {
      const std::optional<int> offset = ZoneOffset(rest.substr(zoneAt), error);
      if (!offset) return std::nullopt;
      result.zoned = true;
      // The clock of the text less its offset is UTC; UTC less six hours is CST.
      const std::int64_t utc =
          DaysFromCivil(year, month, day) * std::int64_t{kMinutesPerDay} + hour * 60 + minute - *offset;
      // For 1974-04-03T14:30-05:00 the offset is -300: 870 + 300 = 1170 is 19:30 UTC, and 1170 -
      // 360 = 810 is 13:30 CST. defaultZone plays no part once the text names a zone.
      result.moment.minutes = utc + kCstMinusUtcMinutes;
      return result;
    }
  }
  std::int64_t minutes = DaysFromCivil(year, month, day) * std::int64_t{kMinutesPerDay} + hour * 60 + minute;
  // Bare dates are shifted too: the first minute of 1974-04-03 in UTC is 18:00 CST on 1974-04-02.
  if (defaultZone == TimeZone::Utc) minutes += kCstMinusUtcMinutes;
  result.moment.minutes = minutes;
  return result;
}

CivilMinute CivilOf(CstMoment moment, TimeZone zone) noexcept {
  std::int64_t minutes = moment.minutes - (zone == TimeZone::Utc ? kCstMinusUtcMinutes : 0);
  std::int64_t days = minutes / kMinutesPerDay;
  std::int64_t within = minutes % kMinutesPerDay;
  // Division truncates toward zero, so moments before 1970 leave a negative remainder. Minute -1
  // gives day 0 and -1, corrected here to day -1 and 1439, which is 23:59 on 1969-12-31.
  if (within < 0) {
    within += kMinutesPerDay;
    days -= 1;
  }
  CivilMinute civil;
  CivilFromDays(static_cast<long>(days), civil.year, civil.month, civil.day);
  civil.hour = static_cast<int>(within / 60);
  civil.minute = static_cast<int>(within % 60);
  return civil;
}

// The inverse of CivilOf on the CST clock. Hours and minutes are simply added, so hour 24 gives
// 00:00 of the next day.
CstMoment CstMomentOf(const CivilMinute& cst) noexcept {
  return {DaysFromCivil(cst.year, cst.month, cst.day) * std::int64_t{kMinutesPerDay} + cst.hour * 60 + cst.minute};
}

std::string IsoText(CstMoment moment, TimeZone zone) {
  const CivilMinute c = CivilOf(moment, zone);
  return DateText(c.year, c.month, c.day) + "T" + Two(c.hour) + ":" + Two(c.minute) +
         (zone == TimeZone::Utc ? "Z" : "-06:00");
}

bool LooksLikeLatLon(std::string_view text) noexcept { return text.find(',') != std::string_view::npos; }

std::optional<LatLon> ParseLatLon(std::string_view text, std::string& error) {
  const std::size_t comma = text.find(',');
  if (comma == std::string_view::npos || text.find(',', comma + 1) != std::string_view::npos) {
    error = Quoted(text) + " is no latitude and longitude";
    return std::nullopt;
  }
  // One decimal number: an optional sign, digits and an optional fraction, blanks around it.
  const auto decimal = [](std::string_view part, double& value) {
    while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
    while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
    // Digits with at most one decimal point, at least one digit: no exponent, no "inf".
    std::string_view body = part;
    // Only one sign is taken off, so a second one, as in +-5, fails in the loop below.
    if (!body.empty() && (body[0] == '-' || body[0] == '+')) body.remove_prefix(1);
    std::size_t digits = 0, points = 0;
    for (char c : body) {
      if (Digit(c)) ++digits;
      else if (c == '.') ++points;
      else return false;
    }
    if (digits == 0 || points > 1) return false;
    // from_chars reads a leading minus but not a plus, so the plus has to go first.
    if (!part.empty() && part[0] == '+') part.remove_prefix(1);
    const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
    return ec == std::errc() && end == part.data() + part.size();
  };
  LatLon point;
  if (!decimal(text.substr(0, comma), point.latitude) || !decimal(text.substr(comma + 1), point.longitude)) {
    error = Quoted(text) + " is no latitude and longitude";
    return std::nullopt;
  }
  // Both limits are included. A NaN would slip through these comparisons, but decimal admits only
  // digits and a point after the sign.
  if (point.latitude < -kLargestLatitude || point.latitude > kLargestLatitude) {
    error = "the latitude of " + Quoted(text) + " is not within -90 to 90";
    return std::nullopt;
  }
  if (point.longitude < -kLargestLongitude || point.longitude > kLargestLongitude) {
    error = "the longitude of " + Quoted(text) + " is not within -180 to 180";
    return std::nullopt;
  }
  return point;
}

}  // namespace sm::common
