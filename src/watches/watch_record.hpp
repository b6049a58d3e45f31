// SPDX-License-Identifier: MIT
// One line of a yearly watch file, its fields, and the rules that select it for a run.
#pragma once

#include <string>
#include <string_view>

namespace sm::common {
struct RunSettings;
}

namespace sm::watches {

/// The fields of one watch record, taken from fixed 1-based columns of its line. Numbers are
/// ParseNumber values (an empty or blank field reads 0); texts are the columns as they stand
/// (shorter, or empty, when the line ends within or before the field).
struct WatchRecord {
  float typeCode = 0;         ///< columns 1-2: 1 tornado watch, 2 severe thunderstorm watch
  std::string yearText;       ///< columns 8-9: two-digit year, compared as text
  float month = 0;            ///< columns 11-12: start and end month
  float day = 0;              ///< columns 14-15: day of the record time
  float recordTime = 0;       ///< columns 17-20: hhmm of the record's date
  float startTime = 0;        ///< columns 22-25: hhmm
  float endTime = 0;          ///< columns 27-30: scheduled end, hhmm
  float forecaster = 0;       ///< columns 32-33: forecaster number
  std::string lat1Text;       ///< columns 36-39: axis end point 1, ddmm
  std::string lon1Text;       ///< columns 41-45: axis end point 1, dddmm west positive
  std::string lat2Text;       ///< columns 47-50: axis end point 2, ddmm
  std::string lon2Text;       ///< columns 52-56: axis end point 2, dddmm west positive
  float orientationCode = 0;  ///< column 57: 0 across the axis, 1 along meridians, 2 along parallels
  float halfWidth = 0;        ///< columns 58-60: half-width of the box either side of the axis
  float earlyEndTime = 0;     ///< columns 62-65: hhmm of an early end, 0 when none
};

/// Splits a watch-file line into its fields. Never fails: missing columns read as empty.
[[nodiscard]] WatchRecord ParseWatchRecord(std::string_view line);

/// True when the record falls in the period of the run and passes its filters: forecaster
/// (FCSTR=), month, day (with the roll-over of a watch past midnight), time of day, issue
/// time (WIT) and watch type (WT / WS), each as a repeating window under IGN=MO, IGN=DY and
/// IGN=TM. Limits are included: a value equal to a limit passes.
[[nodiscard]] bool SelectWatchRecord(const WatchRecord& record, const common::RunSettings& settings);

}  // namespace sm::watches
