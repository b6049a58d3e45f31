// SPDX-License-Identifier: MIT
// Fixtures of the watch tests: watch-file lines built field by field, periods, the test projection.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "common/run_settings.hpp"
#include "map/carto2/projection.hpp"
#include "support/record_lines.hpp"

namespace sm::watches::test {

// Watch lines are built field by field with the shared builder.
using sm::test::WatchFields;
using sm::test::WatchLine;

/// Settings of a period from the begin group to the end group, both written mmddyy hhmm;
/// both watch types wanted and no other filter.
inline common::RunSettings Period(std::string_view begin, std::string_view end) {
  common::RunSettings s;
  s.beginMonthText = std::string(begin.substr(0, 2));
  s.beginDayText = std::string(begin.substr(2, 2));
  s.beginYearText = std::string(begin.substr(4, 2));
  s.beginTime = std::stof(std::string(begin.substr(7, 4)));
  s.endMonthText = std::string(end.substr(0, 2));
  s.endDayText = std::string(end.substr(2, 2));
  s.endYearText = std::string(end.substr(4, 2));
  s.endTime = std::stof(std::string(end.substr(7, 4)));
  s.watchKinds = 3;
  return s;
}

/// The projection of the test installation, "35,97.5 / 100 / 0,0 / 0,0", re-based on
/// 35 N 97.5 W, at scale 1: that point lands on the screen at (319.5, 232.5).
inline map::Projection TestProjection() {
  map::Projection p;
  std::string error;
  EXPECT_TRUE(p.InitProjectionFromText("35,97.5\n100\n0,0\n0,0\n", 35.0f, 97.5f, 0.0f, error)) << error;
  p.SetMapScale(1.0f);
  return p;
}

}  // namespace sm::watches::test
