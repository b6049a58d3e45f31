// SPDX-License-Identifier: MIT
// The distances of a point's history, against values worked out on the sphere by hand.
#include "web/explore_service.hpp"

#include <gtest/gtest.h>

namespace sm::web {
namespace {

TEST(MilesToTrack, IsTheGreatCircleDistanceToTheNearestPointOfTheTrack) {
  // One degree of a great circle is 69.09 statute miles on the sphere of 3958.76 miles.
  constexpr double kDegree = 3958.7613 * 3.14159265358979323846 / 180;
  struct Case {
    const char* what;
    double lat, lon, lat1, lon1, lat2, lon2;
    double miles;
  };
  const Case kCases[] = {
      {"a point report, due north", 36, -97, 35, -97, 35, -97, kDegree},
      {"the point itself", 35.39, -97.6, 35.39, -97.6, 35.39, -97.6, 0},
      {"a track along the equator, the point above its middle", 1, 10, 0, 9, 0, 11, kDegree},
      {"beyond the end of a track: the end is nearest", 0, 13, 0, 9, 0, 11, 2 * kDegree},
      {"before its start: the start is nearest", 0, 5, 0, 9, 0, 11, 4 * kDegree},
      {"a track along a meridian, the point beside it", 35.5, -97, 35, -98, 36, -98, 56.249},
      {"on the track", 35.5, -98, 35, -98, 36, -98, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_NEAR(MilesToTrack(c.lat, c.lon, c.lat1, c.lon1, c.lat2, c.lon2), c.miles, 0.01);
  }
}

}  // namespace
}  // namespace sm::web
