// SPDX-License-Identifier: MIT
// Fixtures of the verification tests: report records and watch lines built field by field.
#pragma once

#include <string>
#include <string_view>

#include "support/record_lines.hpp"

namespace sm::verification::test {

using sm::test::ReportRecord;

/// A tornado watch line of 04/30/90 without an axis: record time, start, end, early end,
/// number, forecaster.
inline std::string WatchLine(std::string_view record, std::string_view start, std::string_view end,
                             std::string_view early = "    ", std::string_view number = "0123",
                             std::string_view forecaster = "07", std::string_view day = "30") {
  return sm::test::WatchLine({.type = " 1", .number = number, .year = "90", .month = "04", .day = day,
                              .recordTime = record, .start = start, .end = end, .forecaster = forecaster,
                              .mark = "", .lat1 = "", .lon1 = "", .lat2 = "", .lon2 = "", .orientation = "",
                              .halfWidth = "", .earlyEnd = early, .tail = ""});
}

}  // namespace sm::verification::test
