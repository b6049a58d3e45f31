// SPDX-License-Identifier: MIT
// The area of an outlook level's open lines: what lies to their right, carried on to the border
// from ends inside it, the territory cut into pieces by the lines together.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "geometry/containment.hpp"
#include "verification/open_lines.hpp"

namespace sm::verification {
namespace {

using geometry::PlanePoint;
using geometry::TwiceSignedArea;
using geometry::Containment;

constexpr double kTolerance = 1e-6;

// A square territory of the plane, 2000 km a side (x east, y south).
const std::vector<PlanePoint> kSquare = {{-1000, -1000}, {1000, -1000}, {1000, 1000}, {-1000, 1000}};
// The same with a peninsula hanging from its south side: the main body from y -1000 to 600, the
// peninsula from x 400 to 800 down to y 1000.
const std::vector<PlanePoint> kPeninsula = {{-1000, -1000}, {1000, -1000}, {1000, 600}, {800, 600},
                                            {800, 1000},    {400, 1000},   {400, 600},  {-1000, 600}};

std::string Name(PlanePoint p) { return std::to_string(p.x) + "," + std::to_string(p.y); }

TEST(OpenLineArea, WhatLiesRightOfTheLinesOutToTheBorder) {
  struct Case {
    const char* what;
    const std::vector<PlanePoint>* border;
    std::vector<std::vector<PlanePoint>> lines;
    std::vector<PlanePoint> inside, outside;
  };
  const Case kCases[] = {
      {"from beyond the border eastward to the middle, carried on east: the south half",
       &kSquare, {{{-2000, 0}, {0, 0}}}, {{500, 500}, {-500, 10}, {999, 999}, {500, 0}}, {{500, -500}, {-500, -10}}},
      {"inside, eastward: carried on both ways, the part south of it",
       &kSquare, {{{-500, -200}, {500, -200}}}, {{0, 0}, {900, 900}, {-900, -190}}, {{0, -500}, {-900, -900}, {900, -210}}},
      {"the same line westward: the part north of it", &kSquare, {{{500, -200}, {-500, -200}}}, {{0, -500}}, {{0, 0}}},
      {"a bend, southward then westward", &kSquare, {{{500, -2000}, {500, 500}, {-2000, 500}}},
       {{0, 0}, {-500, -500}}, {{800, 0}, {0, 800}}},
      // The line begins at sea east of the peninsula and ends at sea west of it: neither end is
      // carried on, and the corner of the main body that its first segment points at (carried
      // back, it would cut across the corner) is the main body's.
      {"across a peninsula, from the sea to the sea", &kPeninsula, {{{900, 700}, {850, 850}, {300, 950}}},
       {{980, 550}, {990, 410}, {0, 0}, {600, 700}, {420, 920}}, {{600, 980}, {790, 990}}},
      {"two corners, each cut off by a line of its own; the middle lies left of both", &kSquare,
       {{{-1200, 500}, {-500, 1200}}, {{1200, -500}, {500, -1200}}}, {{-900, 900}, {900, -900}}, {{0, 0}, {-900, 500}}},
      {"never entering the territory: its side, where it is drawn", &kSquare, {{{1200, 1100}, {-1200, 1100}}},
       {{0, 0}, {-900, 900}}, {{0, 1200}}},
      {"crossing lines: the nearest line decides", &kSquare, {{{-1200, 0}, {1200, 0}}, {{0, -1200}, {0, 1200}}},
       {{-500, 500}, {-100, -500}}, {{500, -500}, {-500, -100}, {100, 500}}},
      {"beyond the border, past a line's end: the piece of the territory nearest", &kPeninsula,
       {{{900, 700}, {850, 850}, {300, 950}}}, {{200, 650}}, {{200, 1100}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const OpenLineArea area(c.lines, *c.border, kTolerance);
    for (const PlanePoint& p : c.inside) EXPECT_EQ(area.Holds(p), Containment::Inside) << Name(p);
    for (const PlanePoint& p : c.outside) EXPECT_EQ(area.Holds(p), Containment::Outside) << Name(p);
    // The same with the border run the other way round.
    const std::vector<PlanePoint> reversed(c.border->rbegin(), c.border->rend());
    const OpenLineArea other(c.lines, reversed, kTolerance);
    for (const PlanePoint& p : c.inside) EXPECT_EQ(other.Holds(p), Containment::Inside) << Name(p);
    for (const PlanePoint& p : c.outside) EXPECT_EQ(other.Holds(p), Containment::Outside) << Name(p);
  }
}

TEST(OpenLineArea, CarriesOnlyTheEndsInsideAndGivesItsPieces) {
  const OpenLineArea area({{{-500, -200}, {500, -200}}, {{-500, 1200}, {-1200, 500}}}, kSquare, kTolerance);
  ASSERT_EQ(area.Lines().size(), 2U);
  const std::vector<PlanePoint> first = area.Lines()[0];
  ASSERT_EQ(first.size(), 4U);
  EXPECT_NEAR(first.front().x, -1000, 1e-9);
  EXPECT_NEAR(first.back().x, 1000, 1e-9);
  EXPECT_EQ(area.Lines()[1].size(), 2U);  // both ends beyond the border
  EXPECT_FALSE(area.Tangled());
  // South of the first line and north-east of the second (right of both): 2000 x 1200 less the
  // corner the second cuts off, a triangle of 300 x 300 / 2. The corner lies left of the second.
  const std::vector<std::vector<PlanePoint>> pieces = area.InsidePieces();
  ASSERT_EQ(pieces.size(), 1U);
  EXPECT_NEAR(std::fabs(TwiceSignedArea(pieces[0])) / 2, 2000.0 * 1200 - 300.0 * 300 / 2, 1e-6);
  EXPECT_EQ(area.Holds({-950, 950}), Containment::Outside);
  // A piece right of one line and left of another: the nearest line decides, point by point.
  const OpenLineArea mixed({{{-500, -200}, {500, -200}}, {{-1200, 500}, {-500, 1200}}}, kSquare, kTolerance);
  EXPECT_EQ(mixed.Holds({0, -100}), Containment::Inside);
  EXPECT_EQ(mixed.Holds({-700, 700}), Containment::Outside);
  EXPECT_EQ(mixed.Holds({-950, 950}), Containment::Inside);
}

TEST(OpenLineArea, ALineOfOnePointOrNoneTellsNothing) {
  EXPECT_EQ(OpenLineArea({{{5, 5}, {5, 5}}}, kSquare, kTolerance).Holds({0, 0}), Containment::Unknown);
  EXPECT_EQ(OpenLineArea({}, kSquare, kTolerance).Holds({0, 0}), Containment::Unknown);
  // Without a border the line's side alone decides, and nothing past its ends.
  const OpenLineArea bare({{{-500, 0}, {500, 0}}}, {}, kTolerance);
  EXPECT_EQ(bare.Holds({0, 100}), Containment::Inside);
  EXPECT_EQ(bare.Holds({0, -100}), Containment::Outside);
  EXPECT_EQ(bare.Holds({900, 100}), Containment::Unknown);
}

}  // namespace
}  // namespace sm::verification
