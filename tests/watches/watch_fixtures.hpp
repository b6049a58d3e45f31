// SPDX-License-Identifier: MIT
// Fixtures of the watch tests: watch-file lines built field by field, periods, the test projection.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "common/run_settings.hpp"
#include "map/carto2/projection.hpp"
#include "support/period_fixtures.hpp"
#include "support/record_lines.hpp"

namespace sm::watches::test {

// Watch lines are built field by field with the shared builder.
using sm::test::WatchFields;
using sm::test::WatchLine;

/// Settings of a period from the begin group to the end group, both written mmddyy hhmm;
/// both watch types wanted and no other filter.
inline common::RunSettings Period(std::string_view begin, std::string_view end) {
  common::RunSettings s = sm::test::PeriodTexts(begin, end);
  s.watchKinds = common::WatchKinds::Both;
  return s;
}

// The projection of the test installation is the shared one.
using sm::test::TestProjection;

}  // namespace sm::watches::test
