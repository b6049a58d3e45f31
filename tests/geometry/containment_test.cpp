// SPDX-License-Identifier: MIT
// Containment in closed rings and on the right of open lines, in a plane whose y grows downward.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "geometry/containment.hpp"

namespace sm::geometry {
namespace {

constexpr double kTolerance = 1e-3;

TEST(RingContains, InsideOnTheOutlineAndOutside) {
  // A square 0-10 and an L-shaped (concave) ring.
  const std::vector<PlanePoint> square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
  const std::vector<PlanePoint> ell = {{0, 0}, {10, 0}, {10, 4}, {4, 4}, {4, 10}, {0, 10}};
  struct Case {
    const char* what;
    const std::vector<PlanePoint>* ring;
    PlanePoint p;
    bool inside;
  };
  const Case kCases[] = {
      {"centre", &square, {5, 5}, true},
      {"on a side", &square, {10, 5}, true},
      {"on a corner", &square, {0, 0}, true},
      {"just within the tolerance outside a side", &square, {10.0005, 5}, true},
      {"just beyond the tolerance", &square, {10.002, 5}, false},
      {"level with a corner, outside", &square, {-1, 0}, false},
      {"far away", &square, {50, -3}, false},
      {"in the arm of the L", &ell, {2, 8}, true},
      {"in the notch of the L", &ell, {7, 7}, false},
      {"level with the notch's corner", &ell, {2, 4}, true},
      {"on the inner corner", &ell, {4, 4}, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(RingContains(*c.ring, c.p, kTolerance), c.inside);
  }
}

TEST(RingContains, ADegenerateRingHoldsOnlyItsOutline) {
  const std::vector<PlanePoint> line = {{0, 0}, {10, 0}, {10, 0}, {0, 0}};
  EXPECT_TRUE(RingContains(line, {5, 0}, kTolerance));
  EXPECT_FALSE(RingContains(line, {5, 1}, kTolerance));
  EXPECT_FALSE(RingContains({}, {0, 0}, kTolerance));
}

TEST(RightOfOpenLine, TheAreaLiesToTheRightAsTheLineIsFollowed) {
  // Heading east along y = 0 (y grows downward, so the right is y > 0, the south of a map),
  // then turning right (south) at x = 10: the right side is the inner corner.
  const std::vector<PlanePoint> rightTurn = {{0, 0}, {10, 0}, {10, 10}};
  // Heading east, then turning left (north) at x = 10: the right side wraps round the bend.
  const std::vector<PlanePoint> leftTurn = {{0, 0}, {10, 0}, {10, -10}};
  struct Case {
    const char* what;
    const std::vector<PlanePoint>* line;
    PlanePoint p;
    Containment expected;
  };
  const Case kCases[] = {
      {"south of the first segment", &rightTurn, {5, 3}, Containment::Inside},
      {"north of it", &rightTurn, {5, -3}, Containment::Outside},
      {"on it", &rightTurn, {5, 0}, Containment::Inside},
      {"west of the second, inside the corner", &rightTurn, {7, 6}, Containment::Inside},
      {"east of the second", &rightTurn, {13, 6}, Containment::Outside},
      {"outside the bend, nearest the bend", &rightTurn, {12, -2}, Containment::Outside},
      {"beyond the first end", &rightTurn, {-3, 2}, Containment::Unknown},
      {"beyond the last end", &rightTurn, {11, 14}, Containment::Unknown},
      {"left turn: south of the first segment", &leftTurn, {5, 3}, Containment::Inside},
      {"left turn: outside the bend, south-east", &leftTurn, {12, 2}, Containment::Inside},
      {"left turn: east of the second segment", &leftTurn, {13, -5}, Containment::Inside},
      {"left turn: inside the corner", &leftTurn, {7, -3}, Containment::Outside},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(RightOfOpenLine(*c.line, c.p, kTolerance), c.expected);
  }
}

TEST(RightOfOpenLine, RepeatedPointsMakeNoSegmentAndALoneOneDecidesNothing) {
  const std::vector<PlanePoint> repeated = {{0, 0}, {0, 0}, {10, 0}, {10, 0}};
  EXPECT_EQ(RightOfOpenLine(repeated, {5, 3}, kTolerance), Containment::Inside);
  EXPECT_EQ(RightOfOpenLine(repeated, {5, -3}, kTolerance), Containment::Outside);
  const std::vector<PlanePoint> lone = {{4, 4}, {4, 4}};
  EXPECT_EQ(RightOfOpenLine(lone, {4, 5}, kTolerance), Containment::Unknown);
  EXPECT_EQ(RightOfOpenLine({}, {4, 5}, kTolerance), Containment::Unknown);
}

TEST(RingContains, ASelfCrossingRingByEitherFillRule) {
  // A figure eight whose loops run the same way round, and a ring that winds twice round its
  // middle: even-odd leaves the twice-wound part out, non-zero winding holds it.
  const std::vector<PlanePoint> twice = {{0, 0}, {10, 0}, {10, 10}, {2, 10}, {2, 2}, {8, 2}, {8, 8}, {0, 8}};
  EXPECT_FALSE(RingContains(twice, {5, 5}, kTolerance, FillRule::EvenOdd));
  EXPECT_TRUE(RingContains(twice, {5, 5}, kTolerance, FillRule::NonZero));
  EXPECT_TRUE(RingContains(twice, {1, 1}, kTolerance, FillRule::NonZero));
  EXPECT_FALSE(RingContains(twice, {12, 5}, kTolerance, FillRule::NonZero));
}

TEST(SquaredDistanceToLine, TheNearestPointOfAnySegment) {
  const std::vector<PlanePoint> line = {{0, 0}, {10, 0}, {10, 10}};
  EXPECT_EQ(SquaredDistanceToLine(line, {5, 3}), 9);
  EXPECT_EQ(SquaredDistanceToLine(line, {13, 6}), 9);
  EXPECT_EQ(SquaredDistanceToLine(line, {-3, -4}), 25);
  EXPECT_EQ(SquaredDistanceToLine(std::vector<PlanePoint>{{1, 1}}, {4, 5}), 25);
  EXPECT_TRUE(std::isinf(SquaredDistanceToLine({}, {0, 0})));
}

}  // namespace
}  // namespace sm::geometry
