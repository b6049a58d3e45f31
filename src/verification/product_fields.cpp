// SPDX-License-Identifier: MIT
// Decoding watch lines and outlook area headers.
#include "verification/product_fields.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "common/numbers.hpp"
#include "common/years.hpp"
#include "watches/watch_record.hpp"

namespace sm::verification {

namespace {

using common::Columns;
using common::ParseNumber;
using common::RoundToWhole;
using common::TrimBlanks;

// Turns fixed-column watch lines and outlook headers into typed fields. Both decoders cut out
// columns, round the numbers and build moments with CstMinuteOf, which yields nullopt for an
// impossible date or time, so one bad time leaves the other fields usable. Since the texts carry
// one date for several times of day, the remaining dates are worked out by shifting whole days.
bool Blank(std::string_view field) { return TrimBlanks(field).empty(); }

/// A time of day of a watch on its record's date, or on the next day when it is earlier than
/// the record time.
std::optional<common::CstMoment> WatchMoment(int year, int month, int day, float hhmm, float recordTime) {
  std::optional<common::CstMoment> moment = CstMinuteOf(year, month, day, hhmm);
  if (moment && hhmm < recordTime) moment = AddDays(*moment, 1);
  return moment;
}

// The rank orders the categories, which the risk code cannot do where two of them share one.
struct CategoryName {
  std::string_view name;
  int riskCode;
  int rank;
};
// The categorical outlook's categories from the lowest up; ENH shares SLGT's risk code.
constexpr CategoryName kCategories[] = {{"TSTM", 0, 0}, {"MRGL", 5, 1}, {"SLGT", 6, 2},
                                        {"ENH", 6, 3},  {"MDT", 7, 4},  {"HIGH", 8, 5}};

}  // namespace

bool WatchFields::InForceAt(common::CstMoment moment) const noexcept {
  const std::optional<common::CstMoment> until = InForceUntil();
  return start && until && *start <= moment && moment <= *until;
}

WatchFields DecodeWatch(std::string_view line) {
  const watches::WatchRecord r = watches::ParseWatchRecord(line);
  WatchFields w;
  w.typeCode = RoundToWhole(r.typeCode);
  w.typeName = w.typeCode == 1 ? "TORNADO" : w.typeCode == 2 ? "SEVERE TSTM" : "TYPE " + std::to_string(w.typeCode);
  if (!Blank(Columns(line, 3, 4))) w.number = RoundToWhole(ParseNumber(Columns(line, 3, 4)));
  if (!Blank(Columns(line, 32, 2))) w.forecaster = RoundToWhole(r.forecaster);
  const int year = common::FullYear(ParseNumber(r.yearText));
  const int month = RoundToWhole(r.month), day = RoundToWhole(r.day);
  w.issue = CstMinuteOf(year, month, day, r.recordTime);
  w.start = WatchMoment(year, month, day, r.startTime, r.recordTime);
  w.end = WatchMoment(year, month, day, r.endTime, r.recordTime);
  if (r.earlyEndTime != 0) w.earlyEnd = WatchMoment(year, month, day, r.earlyEndTime, r.recordTime);
  // Degrees and minutes, as the programs' DdmmToDegrees reads them, in double precision.
  auto degrees = [](std::string_view packed) {
    const double v = static_cast<double>(ParseNumber(packed)) / 100.0;
    const double whole = std::floor(v);
    return whole + (v - whole) / 0.6;
  };
  w.lat1 = degrees(r.lat1Text);
  w.lonWest1 = degrees(r.lon1Text);
  w.lat2 = degrees(r.lat2Text);
  w.lonWest2 = degrees(r.lon2Text);
  w.orientation = RoundToWhole(r.orientationCode);
  w.halfWidthMiles = r.halfWidth;
  return w;
}

OutlookFields DecodeOutlookHeader(std::string_view header) {
  constexpr std::int64_t kLatestIssueAfterValidMinutes = 6 * 60;
  OutlookFields o;
  o.riskCode = RoundToWhole(ParseNumber(Columns(header, 1, 2)));
  o.category = common::UpperCase(TrimBlanks(Columns(header, 27, 4)));
  for (const CategoryName& c : kCategories) {
    if (o.category.empty() ? c.riskCode == o.riskCode && c.name != "ENH" : c.name == o.category) {
      o.category = std::string(c.name);
      o.rank = c.rank;
    }
  }
  if (o.rank < 0) {
    // A name of another kind ("SEE " of the older products) ranks by its risk code.
    for (const CategoryName& c : kCategories) {
      if (c.riskCode == o.riskCode && c.name != "ENH") o.rank = c.rank;
    }
    if (o.category.empty()) o.category = "RISK " + std::to_string(o.riskCode);
  }
  if (!Blank(Columns(header, 5, 2))) o.day = std::max(1, RoundToWhole(ParseNumber(Columns(header, 5, 2))));
  const int year = common::FullYear(ParseNumber(Columns(header, 8, 2)));
  const int month = RoundToWhole(ParseNumber(Columns(header, 11, 2)));
  const int day = RoundToWhole(ParseNumber(Columns(header, 14, 2)));
  o.valid = CstMinuteOf(year, month, day, ParseNumber(Columns(header, 22, 4)));
  if (!Blank(Columns(header, 17, 4))) {
    o.issue = CstMinuteOf(year, month, day, ParseNumber(Columns(header, 17, 4)));
    if (o.issue) {
      o.issue = AddDays(*o.issue, 1 - o.day);
      // An outlook is issued shortly before its valid time or a little after it (the evening
      // one at 1903 for 1900); a time of day well after the valid time is the day before's.
      if (o.valid && MinutesBetween(*o.valid, *o.issue) > kLatestIssueAfterValidMinutes) o.issue = AddDays(*o.issue, -1);
    }
  }
  return o;
}

}  // namespace sm::verification
