// SPDX-License-Identifier: MIT
// Run settings of a period and the projection of the test installation.
#include "support/period_fixtures.hpp"

#include <gtest/gtest.h>

#include <string>

namespace sm::test {

// Builds the run settings and the projection that tests use in place of a real run. PeriodTexts
// cuts by position: "052090 1200" gives 05, 20 and 90, skips the blank at index 6 and reads 1200
// as a number, so both groups need exactly this layout.
common::RunSettings PeriodTexts(std::string_view begin, std::string_view end) {
  common::RunSettings s;
  s.beginMonthText = std::string(begin.substr(0, 2));
  s.beginDayText = std::string(begin.substr(2, 2));
  s.beginYearText = std::string(begin.substr(4, 2));
  s.beginTime = std::stof(std::string(begin.substr(7, 4)));
  s.endMonthText = std::string(end.substr(0, 2));
  s.endDayText = std::string(end.substr(2, 2));
  s.endYearText = std::string(end.substr(4, 2));
  s.endTime = std::stof(std::string(end.substr(7, 4)));
  return s;
}

map::Projection TestProjection() {
  map::Projection p;
  std::string error;
  // A failure here is reported in the calling test but does not stop it; the projection is
  // returned all the same.
  EXPECT_TRUE(p.InitProjectionFromText("35,97.5\n100\n0,0\n0,0\n", 35.0f, 97.5f, 0.0f, error)) << error;
  p.SetMapScale(1.0f);
  return p;
}

}  // namespace sm::test
