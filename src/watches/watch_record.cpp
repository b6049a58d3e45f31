// SPDX-License-Identifier: MIT
// Watch records: fields by column and the selection rules, applied in their fixed order.
#include "watches/watch_record.hpp"

#include "common/numbers.hpp"
#include "common/run_settings.hpp"

namespace sm::watches {

using common::Columns;
using common::ParseNumber;

WatchRecord ParseWatchRecord(std::string_view line) {
  WatchRecord r;
  r.typeCode = ParseNumber(Columns(line, 1, 2));
  r.yearText = std::string(Columns(line, 8, 2));
  r.month = ParseNumber(Columns(line, 11, 2));
  r.day = ParseNumber(Columns(line, 14, 2));
  r.recordTime = ParseNumber(Columns(line, 17, 4));
  r.startTime = ParseNumber(Columns(line, 22, 4));
  r.endTime = ParseNumber(Columns(line, 27, 4));
  r.forecaster = ParseNumber(Columns(line, 32, 2));
  r.lat1Text = std::string(Columns(line, 36, 4));
  r.lon1Text = std::string(Columns(line, 41, 5));
  r.lat2Text = std::string(Columns(line, 47, 4));
  r.lon2Text = std::string(Columns(line, 52, 5));
  r.orientationCode = ParseNumber(Columns(line, 57, 1));
  r.halfWidth = ParseNumber(Columns(line, 58, 3));
  r.earlyEndTime = ParseNumber(Columns(line, 62, 4));
  return r;
}

bool SelectWatchRecord(const WatchRecord& r, const common::RunSettings& s) {
  const float beginMonth = ParseNumber(s.beginMonthText);
  const float beginDay = ParseNumber(s.beginDayText);
  const float endMonth = ParseNumber(s.endMonthText);
  const float endDay = ParseNumber(s.endDayText);
  const bool beginYear = r.yearText == s.beginYearText;
  const bool endYear = r.yearText == s.endYearText;

  // Forecaster.
  if (s.forecasterNumber && r.forecaster != *s.forecasterNumber) return false;

  // Month: limited only in the begin and end years, or in every year under IGN=MO.
  if (!s.ignoreMonth) {
    if (beginYear && r.month < beginMonth) return false;
    if (endYear && r.month > endMonth) return false;
  } else if (r.month < beginMonth || r.month > endMonth) {
    return false;
  }

  // A start or end earlier in the day than the record time lies on the next day. The day
  // does not carry into the month: day 31 + 1 is day 32.
  float startDay = r.day;
  float endDayOfWatch = r.day;
  if (r.endTime < r.recordTime) endDayOfWatch = r.day + 1;
  if (r.startTime < r.recordTime && !s.issuedWatchesOnly) startDay = r.day + 1;

  // Day.
  if (!s.ignoreDay) {
    if (r.month == beginMonth && beginYear && startDay < beginDay) return false;
    if (r.month == endMonth && endYear && endDayOfWatch > endDay) return false;
  } else if (startDay < beginDay || endDayOfWatch > endDay) {
    return false;
  }

  // An early end replaces the scheduled end from here on; the end day stays as found above.
  const float start = r.startTime;
  const float end = r.earlyEndTime != 0 ? r.earlyEndTime : r.endTime;

  // Time of day: a watch is out only when it lies wholly before the begin time or wholly
  // after the end time.
  if (!s.ignoreTime) {
    if (r.month == beginMonth && beginYear && startDay == beginDay && start < s.beginTime && end < s.beginTime) {
      return false;
    }
    if (r.month == endMonth && endYear && endDayOfWatch == endDay && end > s.endTime && start > s.endTime) {
      return false;
    }
  } else if ((start < s.beginTime && end < s.beginTime) || (start > s.endTime && end > s.endTime)) {
    return false;
  }

  // Issued during the period.
  if (s.issuedWatchesOnly && (start < s.beginTime || start > s.endTime)) return false;

  // Type.
  switch (s.watchKinds) {
    case common::WatchKinds::Both:
      return true;
    case common::WatchKinds::Tornado:
      return r.typeCode == 1;
    case common::WatchKinds::SevereThunderstorm:
      return r.typeCode == 2;
    case common::WatchKinds::None:
      break;
  }
  return false;
}

}  // namespace sm::watches
