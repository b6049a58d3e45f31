// SPDX-License-Identifier: MIT
// The pieces of a figure that stand on their own: its options, outlook categories, the grid's
// colour scale, number forms, and the cutting of far-away lines.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "figure/detail/clip.hpp"
#include "figure/detail/styles.hpp"
#include "figure/figure.hpp"
#include "support/test_support.hpp"

namespace sm::figure {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

TEST(MakeFigureOptions, FormatSizeAndLegendFromTheOptions) {
  struct Case {
    const char* file;
    std::optional<std::string> size, legend;
    Format format;
    Size expected;
    bool legendOn;
  };
  const Case kCases[] = {
      {"map.svg", {}, {}, Format::Svg, {792, 594}, true},
      {"MAP.PDF", {}, {}, Format::Pdf, {792, 594}, true},
      {"/tmp/a.b/map.Png", {}, {}, Format::Png, {2560, 1920}, true},
      {"map.png", "1000x750", "off", Format::Png, {1000, 750}, false},
      {"map.pdf", "612X792", "ON", Format::Pdf, {612, 792}, true},
      {"map.svg", "1x32767", {}, Format::Svg, {1, 32767}, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.file);
    std::string error;
    const auto options = MakeFigureOptions(c.file, c.size, c.legend, error);
    ASSERT_TRUE(options) << error;
    EXPECT_EQ(options->format, c.format);
    EXPECT_EQ(options->size, c.expected);
    EXPECT_EQ(options->legend, c.legendOn);
  }
}

TEST(MakeFigureOptions, WrongOptionsAreNamedWithTheReason) {
  struct Case {
    const char* file;
    std::optional<std::string> size, legend;
    const char* message;
  };
  const Case kCases[] = {
      {"map.gif", {}, {}, "--figure map.gif: the name must end in .svg, .pdf or .png"},
      {"svg", {}, {}, "must end in .svg, .pdf or .png"},
      {"map.png", "2560", {}, "--figure-size 2560: give the size as WIDTHxHEIGHT"},
      {"map.png", "x1920", {}, "WIDTHxHEIGHT"},
      {"map.png", "2560x", {}, "WIDTHxHEIGHT"},
      {"map.png", "25.5x19", {}, "WIDTHxHEIGHT"},
      {"map.png", "-4x3", {}, "each side must be from 1 to 32767"},
      {"map.png", "0x480", {}, "each side must be from 1 to 32767"},
      {"map.svg", "640x32768", {}, "each side must be from 1 to 32767"},
      {"map.png", "99999999999x3", {}, "WIDTHxHEIGHT"},
      {"map.png", "20000x20000", {}, "a PNG figure may have at most 134217728 pixels"},
      {"map.png", {}, "yes", "--figure-legend yes: give on or off"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.size.value_or("") + " " + c.legend.value_or(""));
    std::string error;
    EXPECT_FALSE(MakeFigureOptions(c.file, c.size, c.legend, error));
    EXPECT_THAT(error, HasSubstr(c.message));
  }
}

TEST(CategoryOf, TheCategoryTextFirstThenTheRiskCode) {
  struct Case {
    const char* text;
    float risk;
    Category category;
  };
  const Case kCases[] = {
      {"TSTM", 0, Category::GeneralThunder}, {"MRGL", 5, Category::Marginal}, {"SLGT", 6, Category::Slight},
      {" ENH", 6, Category::Enhanced},       {" MDT", 7, Category::Moderate}, {"HIGH", 8, Category::High},
      {"SEE ", 5, Category::Marginal},       {"    ", 6, Category::Slight},   {"", 8, Category::High},
      {"", 0, Category::GeneralThunder},      {"", 7, Category::Moderate},    {"    ", 5, Category::Marginal},
      {"XYZ", 3, Category::None},             {"", 9, Category::None},
      // The text wins over a code that says otherwise: the importer writes ENH with code 6.
      {"ENH", 7, Category::Enhanced},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string("\"") + c.text + "\" " + std::to_string(c.risk));
    EXPECT_EQ(CategoryOf(c.text, c.risk), c.category);
  }
}

TEST(GridScale, ClassesFollowOneTwoFiveUpToTheLargestCount) {
  EXPECT_THAT(detail::MakeGridScale(0).lowerBounds, ElementsAre(1));
  EXPECT_THAT(detail::MakeGridScale(1).lowerBounds, ElementsAre(1));
  EXPECT_THAT(detail::MakeGridScale(7).lowerBounds, ElementsAre(1, 2, 5));
  EXPECT_THAT(detail::MakeGridScale(327).lowerBounds, ElementsAre(1, 2, 5, 10, 20, 50, 100, 200));
  // Past nine classes the steps widen: 1, 5, 10, 50 ... and then whole decades.
  EXPECT_THAT(detail::MakeGridScale(6000).lowerBounds, ElementsAre(1, 5, 10, 50, 100, 500, 1000, 5000));
  EXPECT_THAT(detail::MakeGridScale(2e6f).lowerBounds, ElementsAre(1, 10, 100, 1000, 10000, 1e5f, 1e6f));
  // A damaged grid file must not make the scale endless.
  EXPECT_LE(detail::MakeGridScale(std::numeric_limits<float>::infinity()).lowerBounds.size(), detail::kGridClasses);
  EXPECT_LE(detail::MakeGridScale(std::nanf("")).lowerBounds.size(), detail::kGridClasses);

  const detail::GridScale scale = detail::MakeGridScale(327);
  EXPECT_EQ(scale.ClassOf(0), -1);
  EXPECT_EQ(scale.ClassOf(1), 0);
  EXPECT_EQ(scale.ClassOf(4), 1);
  EXPECT_EQ(scale.ClassOf(5), 2);
  EXPECT_EQ(scale.ClassOf(327), 7);
  EXPECT_EQ(scale.ClassLabel(0), "1");
  EXPECT_EQ(scale.ClassLabel(1), "2\u20134");
  EXPECT_EQ(scale.ClassLabel(7), "200 or more");
  // Lighter with every class.
  for (int k = 1; k < 8; ++k) {
    EXPECT_GT(detail::Lightness(scale.ClassColour(k)), detail::Lightness(scale.ClassColour(k - 1))) << k;
  }
}

TEST(GroupedNumber, ThousandsAreGroupedByCommas) {
  EXPECT_EQ(detail::GroupedNumber(0), "0");
  EXPECT_EQ(detail::GroupedNumber(999), "999");
  EXPECT_EQ(detail::GroupedNumber(1000), "1,000");
  EXPECT_EQ(detail::GroupedNumber(70012), "70,012");
  EXPECT_EQ(detail::GroupedNumber(1234567), "1,234,567");
  EXPECT_EQ(detail::GroupedNumber(-2500), "-2,500");
  EXPECT_EQ(detail::GroupedNumber(std::nanf("")), "?");
}

TEST(ClipSegment, KeepsWhatLiesInsideAndDropsWhatCannotBeDrawn) {
  const detail::Bounds box{0, 0, 10, 10};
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
    const auto cut = detail::ClipSegment(c.a, c.b, box);
    ASSERT_EQ(cut.has_value(), c.kept);
    if (!cut) continue;
    EXPECT_NEAR(cut->first.x, c.ka.x, 1e-4);
    EXPECT_NEAR(cut->first.y, c.ka.y, 1e-4);
    EXPECT_NEAR(cut->second.x, c.kb.x, 1e-4);
    EXPECT_NEAR(cut->second.y, c.kb.y, 1e-4);
  }
}

TEST(ClipPolygon, CutsAnAreaToTheBoxAndKeepsOneInside) {
  const detail::Bounds box{0, 0, 10, 10};
  const std::vector<scene::Point> inside = {{1, 1}, {9, 1}, {5, 8}};
  EXPECT_EQ(detail::ClipPolygon(inside, box), inside);
  // A square reaching far past the right edge is cut to the part inside.
  const std::vector<scene::Point> wide = {{5, 2}, {1e9f, 2}, {1e9f, 6}, {5, 6}};
  EXPECT_THAT(detail::ClipPolygon(wide, box),
              ElementsAre(scene::Point{5, 2}, scene::Point{10, 2}, scene::Point{10, 6}, scene::Point{5, 6}));
  EXPECT_TRUE(detail::ClipPolygon({{20, 20}, {30, 20}, {25, 30}}, box).empty());
  // A corner that is no number is left out.
  EXPECT_EQ(detail::ClipPolygon({{1, 1}, {std::nanf(""), 2}, {9, 1}, {5, 8}}, box), inside);
}

TEST(OptionOfTheSameFile, NamesTheOptionWritingTheFigureFileByAnyName) {
  const test::TempDir dir;
  const std::string figure = (dir.Path() / "map.png").string();
  std::filesystem::create_directory(dir.Path() / "real");
  std::filesystem::create_directory_symlink(dir.Path() / "real", dir.Path() / "linked");
  test::WriteFile(dir.Path() / "map.png", "");
  std::filesystem::create_symlink(dir.Path() / "map.png", dir.Path() / "link.png");
  EXPECT_EQ(OptionOfTheSameFile(figure, {{"--png", (dir.Path() / "screen.png").string()}}), "");
  EXPECT_EQ(OptionOfTheSameFile(figure, {{"--png", (dir.Path() / "sub/../map.png").string()}}), "--png");
  EXPECT_EQ(OptionOfTheSameFile(figure, {{"--printer", "x.raw"}, {"--png", figure}}), "--png");
  EXPECT_EQ(OptionOfTheSameFile((dir.Path() / "linked/p.pdf").string(), {{"--printer", (dir.Path() / "real/p.pdf").string()}}),
            "--printer");
  // A link to the file is replaced by its own new file, not written through.
  EXPECT_EQ(OptionOfTheSameFile(figure, {{"--png", (dir.Path() / "link.png").string()}}), "");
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
  const detail::Bounds box{0, 0, 100, 100};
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
    const std::vector<scene::Point> ring = detail::CloseAlongFrame(c.line, box);
    ASSERT_GE(ring.size(), 3u);
    for (const scene::Point& p : c.in) EXPECT_TRUE(Contains(ring, p)) << p.x << "," << p.y;
    for (const scene::Point& p : c.out) EXPECT_FALSE(Contains(ring, p)) << p.x << "," << p.y;
    for (const scene::Point& p : ring) EXPECT_TRUE(detail::Inside(p, box)) << p.x << "," << p.y;
  }
  // No area: a single point, no number, a point beyond the frame, ends that cross the line
  // either way.
  EXPECT_TRUE(detail::CloseAlongFrame({{5, 5}, {5, 5}}, box).empty());
  EXPECT_TRUE(detail::CloseAlongFrame({{5, 5}, {nan, 7}, {9, 9}}, box).empty());
  EXPECT_TRUE(detail::CloseAlongFrame({{5, 5}, {500, 7}}, box).empty());
  EXPECT_TRUE(detail::CloseAlongFrame({{50, 50}, {50, 5}, {45, 5}, {45, 95}, {55, 95}, {55, 5}, {52, 5}, {52, 50}}, box)
                  .empty());
}

}  // namespace
}  // namespace sm::figure
