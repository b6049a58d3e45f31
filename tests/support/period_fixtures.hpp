// SPDX-License-Identifier: MIT
// Run settings of a period and the projection of the test installation, for the tests that
// select and draw reports and watches without running stormap.
#pragma once

#include <string_view>

#include "common/run_settings.hpp"
#include "map/carto2/projection.hpp"

namespace sm::test {

/// Settings of a period from the begin group to the end group, both written mmddyy hhmm: the
/// month, day and year texts and the times of both ends; every other field at its default.
[[nodiscard]] common::RunSettings PeriodTexts(std::string_view begin, std::string_view end);

/// The projection of the test installation, "35,97.5 / 100 / 0,0 / 0,0", re-based on
/// 35 N 97.5 W, at scale 1: that point lands on the screen at (319.5, 232.5).
[[nodiscard]] map::Projection TestProjection();

}  // namespace sm::test
