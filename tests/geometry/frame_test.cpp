// SPDX-License-Identifier: MIT
// Cutting to a rectangle and closing an open outlook line along the map's frame, in screen
// axes (y downward).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "geometry/frame.hpp"

namespace sm::geometry {
namespace {

using ::testing::ElementsAre;

TEST(ClipSegment, KeepsWhatLiesInsideAndDropsWhatCannotBeDrawn) {
  const Bounds box{0, 0, 10, 10};
  struct Case {
    scene::Point a, b;
    bool kept;
    scene::Point ka, kb;
  };
  const float nan = std::nanf("");
  const Case kCases[] = {
      {{1, 1}, {9, 9}, true, {1, 1}, {9, 9}},      // inside: unchanged
      {{-10, 5}, {20, 5}, true, {0, 5}, {10, 5}},  // across: cut at both edges
      {{5, 5}, {5, 25}, true, {5, 5}, {5, 10}},    // leaving at the bottom
      {{-5, -5}, {-1, 20}, false, {}, {}},         // passing by
      {{11, 0}, {11, 10}, false, {}, {}},          // parallel, outside
      {{nan, 1}, {5, 5}, false, {}, {}},           // no number
      {{3, 3}, {3, 3}, true, {3, 3}, {3, 3}},      // a dot
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.a.x) + "," + std::to_string(c.a.y) + " " + std::to_string(c.b.x) + "," +
                 std::to_string(c.b.y));
    const auto cut = ClipSegment(c.a, c.b, box);
    ASSERT_EQ(cut.has_value(), c.kept);
    if (!cut) continue;
    EXPECT_NEAR(cut->first.x, c.ka.x, 1e-4);
    EXPECT_NEAR(cut->first.y, c.ka.y, 1e-4);
    EXPECT_NEAR(cut->second.x, c.kb.x, 1e-4);
    EXPECT_NEAR(cut->second.y, c.kb.y, 1e-4);
  }
}

TEST(ClipPolygon, CutsAnAreaToTheBoxAndKeepsOneInside) {
  const Bounds box{0, 0, 10, 10};
  const std::vector<scene::Point> inside = {{1, 1}, {9, 1}, {5, 8}};
  EXPECT_EQ(ClipPolygon(inside, box), inside);
  // A square reaching far past the right edge is cut to the part inside.
  const std::vector<scene::Point> wide = {{5, 2}, {1e9f, 2}, {1e9f, 6}, {5, 6}};
  EXPECT_THAT(ClipPolygon(wide, box),
              ElementsAre(scene::Point{5, 2}, scene::Point{10, 2}, scene::Point{10, 6}, scene::Point{5, 6}));
  EXPECT_TRUE(ClipPolygon({{20, 20}, {30, 20}, {25, 30}}, box).empty());
  // A corner that is no number is left out.
  EXPECT_EQ(ClipPolygon({{1, 1}, {std::nanf(""), 2}, {9, 1}, {5, 8}}, box), inside);
}

/// Whether p lies inside the polygon (even-odd).
bool Contains(const std::vector<scene::Point>& ring, scene::Point p) {
  bool inside = false;
  for (std::size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
    const scene::Point& a = ring[i];
    const scene::Point& b = ring[j];
    if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) inside = !inside;
  }
  return inside;
}

TEST(CloseAlongFrame, TheRiskSideOfAnOpenLineOutToTheFrame) {
  const Bounds box{0, 0, 100, 100};
  struct Case {
    const char* what;
    std::vector<scene::Point> line;
    std::vector<scene::Point> in, out;  // points on the risk side and off it
  };
  const float nan = std::nanf("");
  const Case kCases[] = {
      // Running east, the risk to the south (downward on the screen); westward the north.
      {"east", {{10, 50}, {50, 40}, {90, 50}}, {{50, 80}, {50, 42}, {95, 60}}, {{50, 20}, {50, 38}}},
      {"west", {{90, 50}, {50, 40}, {10, 50}}, {{50, 20}, {50, 38}}, {{50, 80}, {50, 42}}},
      // A bubble with both ends near the bottom edge: inside it, or everything but it.
      {"bubble", {{40, 90}, {40, 40}, {60, 40}, {60, 90}}, {{50, 60}, {50, 95}}, {{20, 60}, {80, 20}}},
      {"hole", {{60, 90}, {60, 40}, {40, 40}, {40, 90}}, {{20, 60}, {80, 20}}, {{50, 60}, {50, 95}}},
      // Ends whose way to the nearest edge crosses the line go on along their last segment.
      {"hook", {{50, 20}, {70, 20}, {70, 10}, {30, 10}, {30, 5}}, {{50, 80}, {90, 5}}, {{50, 15}, {10, 10}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::vector<scene::Point> ring = CloseAlongFrame(c.line, box);
    ASSERT_GE(ring.size(), 3u);
    for (const scene::Point& p : c.in) EXPECT_TRUE(Contains(ring, p)) << p.x << "," << p.y;
    for (const scene::Point& p : c.out) EXPECT_FALSE(Contains(ring, p)) << p.x << "," << p.y;
    for (const scene::Point& p : ring) EXPECT_TRUE(Inside(p, box)) << p.x << "," << p.y;
  }
  // No area: a single point, no number, a point beyond the frame, ends that cross the line
  // either way.
  EXPECT_TRUE(CloseAlongFrame({{5, 5}, {5, 5}}, box).empty());
  EXPECT_TRUE(CloseAlongFrame({{5, 5}, {nan, 7}, {9, 9}}, box).empty());
  EXPECT_TRUE(CloseAlongFrame({{5, 5}, {500, 7}}, box).empty());
  EXPECT_TRUE(CloseAlongFrame({{50, 50}, {50, 5}, {45, 5}, {45, 95}, {55, 95}, {55, 5}, {52, 5}, {52, 50}}, box)
                  .empty());
}

TEST(MapFrame, HoldsTheMapAreaAndEveryDrawablePointOfTheLines) {
  Bounds frame = MapFrame(1, 1, 639, 465);
  EXPECT_EQ(frame.left, 0);
  EXPECT_EQ(frame.top, 0);
  EXPECT_EQ(frame.right, 640);
  EXPECT_EQ(frame.bottom, 466);
  // A line reaching west of the map and below it; a point beyond every figure, and no number,
  // are left out.
  GrowToHold(frame, {{-30, 10}, {100, 500.5f}, {1e6f, 10}, {std::nanf(""), 5}});
  EXPECT_EQ(frame.left, -31);
  EXPECT_EQ(frame.top, 0);
  EXPECT_EQ(frame.right, 640);
  EXPECT_EQ(frame.bottom, 501.5);
}

}  // namespace
}  // namespace sm::geometry
