// SPDX-License-Identifier: MIT
// Fixtures of the watch tests: watch-file lines built field by field, the test projection.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "common/run_settings.hpp"
#include "map/carto2/projection.hpp"

namespace sm::watches::test {

/// The fields of a watch record as the texts that stand in its columns. Defaults: a tornado
/// watch of 04/11/90 1200-1800, forecaster 7, axis 35 00 N 97 30 W to 35 06 N 97 20 W, code 0,
/// half-width 4, no early end.
struct WatchFields {
  std::string_view type = " 1";
  std::string_view year = "90";
  std::string_view month = "04";
  std::string_view day = "11";
  std::string_view recordTime = "1200";
  std::string_view start = "1200";
  std::string_view end = "1800";
  std::string_view forecaster = "07";
  std::string_view lat1 = "3500";
  std::string_view lon1 = "09730";
  std::string_view lat2 = "3506";
  std::string_view lon2 = "09720";
  std::string_view orientation = "0";
  std::string_view halfWidth = "  4";
  std::string_view earlyEnd = "    ";
};

/// The 67-character line of a watch record; columns that carry no field hold blanks, but
/// for the watch number in columns 3-6 and the two characters of columns 66-67 that are
/// copied only.
inline std::string WatchLine(const WatchFields& f) {
  std::string line(67, ' ');
  auto put = [&line](std::size_t column, std::string_view text) { line.replace(column - 1, text.size(), text); };
  put(1, f.type);
  put(3, "0123");
  put(8, f.year);
  put(11, f.month);
  put(14, f.day);
  put(17, f.recordTime);
  put(22, f.start);
  put(27, f.end);
  put(32, f.forecaster);
  put(35, "X");
  put(36, f.lat1);
  put(41, f.lon1);
  put(47, f.lat2);
  put(52, f.lon2);
  put(57, f.orientation);
  put(58, f.halfWidth);
  put(62, f.earlyEnd);
  put(66, "ZZ");
  return line;
}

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
