// SPDX-License-Identifier: MIT
// Dates, times and points as today's users write them: ISO 8601 moments and decimal degrees.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/calendar.hpp"

namespace sm::common {

/// The zone of a time written without one.
enum class TimeZone : std::uint8_t { Cst, Utc };

/// What a bare date stands for: its first minute (00:00), for the begin of a period, or its
/// last (23:59), for the end.
enum class DayPart : std::uint8_t { First, Last };

/// The accepted forms, for messages: what a user is told to write.
constexpr std::string_view kIsoMomentForm = "YYYY-MM-DD or YYYY-MM-DDTHH:MM, optionally with a zone (Z, -05:00)";
constexpr std::string_view kLatLonForm = "LAT,LON in decimal degrees, west negative (35.22,-97.44)";

/// A moment to the minute, in Central Standard Time: whole minutes since 1 January 1970,
/// 00:00 CST.
struct CstMoment {
  std::int64_t minutes = 0;
  friend auto operator<=>(const CstMoment&, const CstMoment&) = default;
};

/// A moment as read from its text.
struct IsoMoment {
  CstMoment moment;
  bool dateOnly = false;  ///< the text was a bare date (its first or last minute was taken)
  bool zoned = false;     ///< the text named its own zone (Z or an offset)
};

/// The civil fields of a moment on some clock.
struct CivilMinute {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0;
};

/// Reads an ISO 8601 date or date-time: YYYY-MM-DD, or the date, T (or a blank) and HH:MM
/// (HH:MM:00 is accepted; times are to the minute), optionally followed by a zone: Z, or an
/// offset from UTC as +HH:MM, -HH:MM, +HHMM or +HH, at most 14 hours. A time or bare date
/// without a zone is on the clock of defaultZone; a bare date stands for the minute dayPart
/// says (00:00 or 23:59). The letters T and Z may be lower case. Nothing else is accepted:
/// on failure returns nothing and error says in one phrase what is wrong with the text
/// ("2011-02-30 is no date: February 2011 has 28 days"), without the accepted form
/// (kIsoMomentForm), which the caller adds.
[[nodiscard]] std::optional<IsoMoment> ParseIsoMoment(std::string_view text, TimeZone defaultZone, DayPart dayPart,
                                                      std::string& error);

/// The civil fields of a moment on the CST clock, or on the UTC clock.
[[nodiscard]] CivilMinute CivilOf(CstMoment moment, TimeZone zone) noexcept;

/// The moment of civil fields on the CST clock (nothing is validated).
[[nodiscard]] CstMoment CstMomentOf(const CivilMinute& cst) noexcept;

/// ISO 8601 text of a moment: "1974-04-03T13:30-06:00" in CST, "1974-04-03T19:30Z" in UTC.
[[nodiscard]] std::string IsoText(CstMoment moment, TimeZone zone);

/// A point on the earth in decimal degrees, north and east positive (west longitudes are
/// negative), as GIS software and today's users write it.
struct LatLon {
  double latitude = 0;
  double longitude = 0;
  friend bool operator==(const LatLon&, const LatLon&) = default;
};

/// Reads "LAT,LON": two decimal numbers (an optional sign, digits, an optional fraction)
/// separated by one comma, blanks around them allowed; latitude -90 to 90, longitude -180 to
/// 180. On failure returns nothing with the reason in error (without kLatLonForm).
[[nodiscard]] std::optional<LatLon> ParseLatLon(std::string_view text, std::string& error);

/// True when text looks like a point rather than a station identifier: it holds a comma.
[[nodiscard]] bool LooksLikeLatLon(std::string_view text) noexcept;

}  // namespace sm::common
