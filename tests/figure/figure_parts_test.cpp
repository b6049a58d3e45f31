// SPDX-License-Identifier: MIT
// The pieces of a figure that stand on their own: its options, outlook categories, the grid's
// colour scale, number forms, and the cutting of far-away lines.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <limits>
#include <optional>
#include <string>

#include "figure/base_layers.hpp"
#include "figure/detail/legend.hpp"
#include "figure/detail/placement.hpp"
#include "figure/detail/styles.hpp"
#include "map/carto2/projection.hpp"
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
    const auto options = MakeFigureOptions(c.file, {c.size, c.legend, {}, {}}, error);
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
      {"map.png", {}, "yes", "--figure-legend yes: give on, outside or off"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.size.value_or("") + " " + c.legend.value_or(""));
    std::string error;
    EXPECT_FALSE(MakeFigureOptions(c.file, {c.size, c.legend, {}, {}}, error));
    EXPECT_THAT(error, HasSubstr(c.message));
  }
}

TEST(CategoryOf, TheCategoryTextFirstThenTheRiskCode) {
  struct Case {
    const char* text;
    float risk;
    Category category;
  };
  // Spaces around the text do not count, and blank text leaves the choice to the code: \" ENH\"
  // with 6 is Enhanced, four spaces with 6 are Slight. When neither is known, as in XYZ with 3,
  // the result is None.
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
    // The quotes keep the empty and the all-blank texts apart in a failure message.
    SCOPED_TRACE(std::string("\"") + c.text + "\" " + std::to_string(c.risk));
    EXPECT_EQ(CategoryOf(c.text, c.risk), c.category);
  }
}

TEST(GridScale, ClassesFollowOneTwoFiveUpToTheLargestCount) {
  // Even a grid without reports gets one class, so the scale is not empty.
  EXPECT_THAT(detail::MakeGridScale(0).lowerBounds, ElementsAre(1));
  EXPECT_THAT(detail::MakeGridScale(1).lowerBounds, ElementsAre(1));
  EXPECT_THAT(detail::MakeGridScale(7).lowerBounds, ElementsAre(1, 2, 5));
  // The next step, 500, is above 327, so the eighth class, from 200, is the last.
  EXPECT_THAT(detail::MakeGridScale(327).lowerBounds, ElementsAre(1, 2, 5, 10, 20, 50, 100, 200));
  // Past nine classes the steps widen: 1, 5, 10, 50 ... and then whole decades.
  EXPECT_THAT(detail::MakeGridScale(6000).lowerBounds, ElementsAre(1, 5, 10, 50, 100, 500, 1000, 5000));
  // Steps of 1 and 5 would take 13 classes to reach 1e6; decades alone take seven.
  EXPECT_THAT(detail::MakeGridScale(2e6f).lowerBounds, ElementsAre(1, 10, 100, 1000, 10000, 1e5f, 1e6f));
  // A damaged grid file must not make the scale endless.
  EXPECT_LE(detail::MakeGridScale(std::numeric_limits<float>::infinity()).lowerBounds.size(), detail::kGridClasses);
  // NaN fails every ordered comparison, whereas infinity exceeds every finite bound, so a limit
  // that stops one need not stop the other.
  EXPECT_LE(detail::MakeGridScale(std::nanf("")).lowerBounds.size(), detail::kGridClasses);

  const detail::GridScale scale = detail::MakeGridScale(327);
  // Counts below the first bound belong to no class, which -1 marks.
  EXPECT_EQ(scale.ClassOf(0), -1);
  EXPECT_EQ(scale.ClassOf(1), 0);
  EXPECT_EQ(scale.ClassOf(4), 1);
  // Bounds are inclusive: 4 is still in the class from 2, and 5 opens the next.
  EXPECT_EQ(scale.ClassOf(5), 2);
  EXPECT_EQ(scale.ClassOf(327), 7);
  EXPECT_EQ(scale.ClassLabel(0), "1");
  // The upper end is the next class's bound less one, 5 - 1 = 4. Class 0 covers 1 alone and so
  // shows a single number.
  EXPECT_EQ(scale.ClassLabel(1), "2\u20134");
  EXPECT_EQ(scale.ClassLabel(7), "200 or more");
  // Lighter with every class.
  for (int k = 1; k < 8; ++k) {
    // The loop's limit of 8 is the number of classes for 327 and must change with that count.
    EXPECT_GT(detail::Lightness(scale.ClassColour(k)), detail::Lightness(scale.ClassColour(k - 1))) << k;
  }
}

// What the named options selected beyond the line is named under the period, as the line's
// keywords are.
TEST(LegendRows, NameTheFurtherSelection) {
  Marks marks;
  marks.begun = true;
  marks.run.keywords = "TL=3";
  marks.run.furtherSelection = "states TN, KY";
  const std::vector<detail::LegendRow> rows = detail::LegendRows(marks, detail::MakeGridScale(0));
  ASSERT_GE(rows.size(), 3u);
  EXPECT_EQ(rows[1].label, "TL=3");
  EXPECT_EQ(rows[2].label, "Selected further: states TN, KY");
  EXPECT_TRUE(rows[2].spanning);
  marks.run.furtherSelection.clear();
  for (const detail::LegendRow& row : detail::LegendRows(marks, detail::MakeGridScale(0))) {
    EXPECT_THAT(row.label, testing::Not(HasSubstr("Selected further")));
  }
}

TEST(GroupedNumber, ThousandsAreGroupedByCommas) {
  EXPECT_EQ(detail::GroupedNumber(0), "0");
  EXPECT_EQ(detail::GroupedNumber(999), "999");
  EXPECT_EQ(detail::GroupedNumber(1000), "1,000");
  // The zero inside the last group must survive: 70,012, not 70,12.
  EXPECT_EQ(detail::GroupedNumber(70012), "70,012");
  EXPECT_EQ(detail::GroupedNumber(1234567), "1,234,567");
  EXPECT_EQ(detail::GroupedNumber(-2500), "-2,500");
  EXPECT_EQ(detail::GroupedNumber(std::nanf("")), "?");
}

TEST(OptionOfTheSameFile, NamesTheOptionWritingTheFigureFileByAnyName) {
  const test::TempDir dir;
  const std::string figure = (dir.Path() / "map.png").string();
  std::filesystem::create_directory(dir.Path() / "real");
  std::filesystem::create_directory_symlink(dir.Path() / "real", dir.Path() / "linked");
  test::WriteFile(dir.Path() / "map.png", "");
  // Unlike the directory link above, this one is the last part of a path; the two kinds are
  // expected to give different answers.
  std::filesystem::create_symlink(dir.Path() / "map.png", dir.Path() / "link.png");
  EXPECT_EQ(OptionOfTheSameFile(figure, {{"--png", (dir.Path() / "screen.png").string()}}), "");
  // The directory sub does not exist, so the path must be reduced without it.
  EXPECT_EQ(OptionOfTheSameFile(figure, {{"--png", (dir.Path() / "sub/../map.png").string()}}), "--png");
  EXPECT_EQ(OptionOfTheSameFile(figure, {{"--printer", "x.raw"}, {"--png", figure}}), "--png");
  // Neither name of p.pdf exists yet; the match has to come from resolving the linked directory.
  EXPECT_EQ(OptionOfTheSameFile((dir.Path() / "linked/p.pdf").string(), {{"--printer", (dir.Path() / "real/p.pdf").string()}}),
            "--printer");
  // A link to the file is replaced by its own new file, not written through.
  EXPECT_EQ(OptionOfTheSameFile(figure, {{"--png", (dir.Path() / "link.png").string()}}), "");
}


TEST(KmPerPixelAtCentre, IsTheGreatCircleDistanceAcrossThePixelsAtTheCentre) {
  // Against the haversine distance, on the map's sphere of 6371 km, between the positions of
  // two screen points 50 pixels either side of the centre (converted back with the map's own
  // MapToLatLon), for maps of several centres and scales.
  struct Case {
    float lat, lon, scale;
  };
  const Case kCases[] = {{35.4f, 97.6f, 1}, {36.1f, 86.7f, 5}, {45.0f, 97.5f, 10}, {30.0f, 81.0f, 0.5f}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.lat) + " " + std::to_string(c.scale));
    map::Projection p;
    std::string error;
    ASSERT_TRUE(p.InitProjectionFromText("45,97.5\n100\n-26,38\n26,75\n", c.lat, c.lon, 0, error)) << error;
    p.SetMapScale(c.scale);
    const float cx = p.state.MapWidth / 2, cy = p.state.MapHeight / 2;
    double lat[2], lon[2];
    for (int side = 0; side < 2; ++side) {
      float x = 0, y = 0, la = 0, lo = 0;
      p.ScreenToMap(cx + (side == 0 ? -50.0f : 50.0f), cy, x, y);
      p.MapToLatLon(x, y, la, lo);
      lat[side] = la * std::numbers::pi / 180;
      lon[side] = lo * std::numbers::pi / 180;
    }
    const double h = std::pow(std::sin((lat[1] - lat[0]) / 2), 2) +
                     std::cos(lat[0]) * std::cos(lat[1]) * std::pow(std::sin((lon[1] - lon[0]) / 2), 2);
    const double km = 2 * 6371 * std::asin(std::sqrt(h));
    EXPECT_NEAR(KmPerPixelAtCentre(p), km / 100, km / 100 * 0.005);
  }
}

TEST(Obstacles, ALineOfAWidthMeetsTheBoxesItsInkMayTouchAndEachCountsOnce) {
  using detail::Box;
  // The box (10,10)-(20,20) against lines: a width is drawn half on either side of the line,
  // and the box grown by half of it on every side is what the line must miss.
  struct Case {
    double x1, y1, x2, y2, halfWidth;
    bool meets;
  };
  const Case kCases[] = {
      {0, 15, 30, 15, 0, true},     // straight through
      {0, 0, 30, 30, 0, true},      // through the corners' diagonal
      {0, 5, 30, 5, 4, false},      // passes above, its ink a point short
      {0, 5, 30, 5, 6, true},       // ... its ink reaching in
      {12, 12, 18, 18, 0, true},    // wholly inside
      {25, 0, 25, 30, 4.9, false},  // beside it
      {0, 50, 50, 0, 0, false},     // across the corner's outside
      {0, 50, 50, 0, 6, true},      // ... the box grown by the half width reaching it
      {15, 15, 15, 15, 0, true},    // a point inside
  };
  const Box box{10, 10, 20, 20};
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2 << " " << c.halfWidth);
    EXPECT_EQ(detail::SegmentMeetsBox(c.x1, c.y1, c.x2, c.y2, c.halfWidth, box), c.meets);
    detail::Obstacles marks({-100, -100, 100, 100}, 4);
    marks.AddSegment(c.x1, c.y1, c.x2, c.y2, c.halfWidth);
    EXPECT_EQ(marks.Hits(box), c.meets);
  }
  // A long line crosses many cells of the index and still counts once; a box counts its
  // weight; what lies outside the region or is no number is left out.
  detail::Obstacles marks({0, 0, 100, 100}, 2);
  marks.AddSegment(-100, 15, 100, 15, 0.5);
  marks.AddBox({18, 18, 30, 30}, 3);
  marks.AddBox({50, 50, 60, 60}, 7);
  marks.AddBox({150, 150, 160, 160}, 100);
  marks.AddSegment(std::nan(""), 0, 1, 1, 0);
  EXPECT_DOUBLE_EQ(marks.Covered(box), 4);
  EXPECT_DOUBLE_EQ(marks.Covered({-200, -200, 200, 200}), 11);
  EXPECT_DOUBLE_EQ(marks.Total(), 11);
  EXPECT_FALSE(marks.Hits({21, 0, 40, 14}));
  EXPECT_FALSE(marks.Hits({140, 140, 170, 170}));
}

}  // namespace
}  // namespace sm::figure
