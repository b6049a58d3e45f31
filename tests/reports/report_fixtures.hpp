// SPDX-License-Identifier: MIT
// Fixtures of the report tests: report records built field by field, periods, projection.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>

#include "common/run_settings.hpp"
#include "map/carto2/projection.hpp"
#include "platform/machine.hpp"
#include "platform/options.hpp"
#include "support/period_fixtures.hpp"

namespace sm::reports::test {

/// The fields of a report record as the texts of their columns. Defaults: a tornado (kind 1)
/// in state 40 on 05/20/90 at 1300, from 35 30 N 97 30 W to 35 45 N 97 00 W, F3, no
/// casualties, damage class 4, county 109 in the first slot.
struct RecordFields {
  std::string_view year = "90";
  std::string_view state = "40";
  std::string_view month = "05";
  std::string_view day = "20";
  std::string_view time = "1300";
  std::string_view kind = "1";
  std::string_view startLat = "3530";
  std::string_view startLon = "09730";
  std::string_view endLat = "3545";
  std::string_view endLon = "09700";
  std::string_view fatalities = "  0";
  std::string_view injuries = "  0";
  std::string_view damage = "4";
  std::string_view counties = "109         ";  // four slots of three columns
  std::string_view fScale = "3";
  std::string_view magnitude = "   ";          // columns 77-79 of hail and wind
  std::string_view tag = "";                   // columns 42-51, free: tells records apart
};

/// The 80 bytes of a record; columns that carry no field hold blanks, column 80 a line feed.
inline std::string RecordText(const RecordFields& f) {
  std::string r(80, ' ');
  auto put = [&r](std::size_t column, std::string_view text) {
    text = text.substr(0, r.size() - (column - 1));
    std::copy(text.begin(), text.end(), r.begin() + static_cast<std::ptrdiff_t>(column - 1));
  };
  put(1, f.year);
  put(6, f.state);
  put(8, f.month);
  put(10, f.day);
  put(12, f.time);
  put(18, f.kind);
  put(23, f.startLat);
  put(27, f.startLon);
  put(32, f.endLat);
  put(36, f.endLon);
  put(42, f.tag.substr(0, 10));
  put(52, f.fatalities);
  put(56, f.injuries);
  put(59, f.damage);
  put(63, f.counties);
  put(75, f.fScale);
  put(77, f.magnitude);
  r[79] = '\n';
  return r;
}

/// A hail report (kind 6) of the given size at 35 00 N 98 00 W.
inline RecordFields Hail(std::string_view size) {
  RecordFields f;
  f.kind = "6";
  f.startLat = "3500";
  f.startLon = "09800";
  f.endLat = "    ";
  f.endLon = "     ";
  f.fScale = " ";
  f.magnitude = size;
  return f;
}

/// A wind report (kind 7) of the given speed at 36 00 N 97 00 W.
inline RecordFields Wind(std::string_view speed) {
  RecordFields f = Hail(speed);
  f.kind = "7";
  f.startLat = "3600";
  f.startLon = "09700";
  return f;
}

/// Settings of a period from the begin group to the end group, both written mmddyy hhmm,
/// with every threshold at its default.
inline common::RunSettings Period(std::string_view begin, std::string_view end) {
  common::RunSettings s = sm::test::PeriodTexts(begin, end);
  s.endYear = std::stof(s.endYearText);
  s.endMonth = std::stof(s.endMonthText);
  s.endDay = std::stof(s.endDayText);
  s.currentYearText = s.beginYearText;
  return s;
}

/// All twelve lower limits at 999: no reports wanted.
inline void WantNoReports(common::RunSettings& s) {
  s.tornadoLower = s.hailLower = s.windLower = 999;
  s.fatalitiesLowerTornado = s.fatalitiesLowerHail = s.fatalitiesLowerWind = 999;
  s.injuriesLowerTornado = s.injuriesLowerHail = s.injuriesLowerWind = 999;
  s.damageLowerTornado = s.damageLowerHail = s.damageLowerWind = 999;
}

/// count records of year yy of varied reports (every kind, tracks, points, positions in and
/// out of the map, dates before, in and after the period); record stopAt (if any) is of a
/// month after every period's end.
inline std::string VariedRecords(std::mt19937& rng, std::string_view yy, int count, int stopAt) {
  std::uniform_int_distribution<int> pick(0, 999);
  auto two = [](int v) { return (v < 10 ? "0" : "") + std::to_string(v); };
  std::string text;
  for (int i = 0; i < count; ++i) {
    RecordFields f;
    f.year = yy;
    const std::string month = two(i == stopAt ? 6 : 1 + pick(rng) % 5), day = two(1 + pick(rng) % 28);
    const std::string time = two(pick(rng) % 24) + two(pick(rng) % 60);
    const std::string kinds[] = {"1", "4", "5", "6", "7", "2"};
    const std::string kind = kinds[pick(rng) % 6];
    // Mostly within a few degrees of the map centre, some far outside it.
    const int spread = pick(rng) % 10 == 0 ? 4 : 1;
    auto latitude = [&] { return std::to_string(3400 + pick(rng) * 2 * spread / 10); };
    auto longitude = [&] { return "0" + std::to_string(9650 + pick(rng) * 2 * spread / 10); };
    const std::string startLat = latitude(), startLon = longitude();
    const std::string endLat = pick(rng) % 3 == 0 ? "    " : latitude(), endLon = longitude();
    const std::string fScale = std::to_string(pick(rng) % 10), size = std::to_string(100 + pick(rng) % 900);
    const std::string tag = std::to_string(i);
    f.month = month;
    f.day = day;
    f.time = time;
    f.kind = kind;
    f.startLat = startLat;
    f.startLon = startLon;
    f.endLat = endLat;
    f.endLon = endLon;
    f.fScale = fScale;
    f.magnitude = size;
    f.tag = tag;
    text += RecordText(f);
  }
  return text;
}

// The projection of the test installation is the shared one.
using sm::test::TestProjection;

/// Options of a machine without a window whose printer is the raw stream in printerPath.
inline platform::PlatformOptions Headless(const std::string& printerPath) {
  platform::PlatformOptions options;
  options.window = platform::WindowMode::Never;
  options.printer = printerPath;
  return options;
}

}  // namespace sm::reports::test
