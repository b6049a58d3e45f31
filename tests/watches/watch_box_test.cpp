// SPDX-License-Identifier: MIT
// Watch boxes: corners against the closed-form projection, colours, and small golden pictures.
#include "watches/watch_box.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/screen.hpp"
#include "support/test_support.hpp"
#include "watches/watch_fixtures.hpp"
#include "watches/watch_record.hpp"

namespace sm::watches {
namespace {

using test::WatchFields;
using test::WatchLine;

// ---------------------------------------------------------------------------------------
// Corners, against the stereographic projection in closed form (double precision): for
// RefLat 35, RefLon 97.5, 100 km per map unit and scale 1, rho = 200 tan(45 - lat/2) /
// (1 + sin 35), x = rho sin(97.5 - lon), y = rho cos(97.5 - lon); on the screen
// sx = 319.5 + (x - CentreX) 639 / 5.715 and sy = 232.5 - (CentreY - y) 465 / 3.81.

constexpr double kPi = 3.14159265358979323846;
// These repeat the values the test projection is expected to have. If the fixture's projection
// changes, they must change with it.
constexpr double kRefLat = 35.0, kRefLon = 97.5, kKmPerUnit = 100.0;

double Radians(double degrees) { return degrees * kPi / 180.0; }

// 3503 becomes 35.03, and 0.03 / 0.6 adds 0.05 to 35, giving 35.05 degrees. The value must not be
// negative, since floor would then step to the next larger number of degrees.
double Packed(double packed) {
  const double v = packed / 100.0;
  const double d = std::floor(v);
  return d + (v - d) / 0.6;
}

// Map units of 100 km with the pole as origin: x grows to the east and y to the south, away from
// the pole.
struct MapPoint {
  double x, y;
};

MapPoint ClosedFormMap(double lat, double lon) {
  // At latitude 35 this is 200 x 0.5206 / 1.5736, about 66.16 units, which is the y of the map
  // centre.
  const double rho = 2.0 * kKmPerUnit * std::tan(Radians(45.0 - lat / 2.0)) / (1.0 + std::sin(Radians(kRefLat)));
  return {rho * std::sin(Radians(kRefLon - lon)), rho * std::cos(Radians(kRefLon - lon))};
}

ScreenPoint ClosedFormScreen(MapPoint p) {
  const MapPoint centre = ClosedFormMap(kRefLat, kRefLon);
  // 190.5 / 100 is 1.905, so the view is 5.715 units wide and 3.81 high. That makes about 111.8
  // pixels per unit across and 122.0 down, and the two scales must not be mixed up.
  const double viewUnit = 190.5 / kKmPerUnit;
  return {static_cast<float>(639.0 / 2 + (p.x - centre.x) * 639.0 / (3 * viewUnit)),
          static_cast<float>(465.0 / 2 - (centre.y - p.y) * 465.0 / (2 * viewUnit))};
}

// Single-precision map coordinates near 66 units carry about 8e-6 per rounding, some 1e-3
// pixels after scaling; a few roundings add up to this.
constexpr double kCornerTolerancePx = 5e-3;

// Fields that a case does not name keep the defaults of WatchFields.
struct CornerCase {
  const char* name;
  WatchFields fields;
};

// The expected corners are worked out from the text fields and not from the parsed record, so a
// field read from the wrong columns fails here as well.
TEST(ComputeWatchBox, CornersFollowTheOrientationCode) {
  const CornerCase kCases[] = {
      {"code 0, axis to the north-east", {.lat1 = "3503", .lon1 = "09733", .lat2 = "3507", .lon2 = "09727"}},
      {"code 0, end point 2 due south", {.lat1 = "3509", .lon1 = "09730", .lat2 = "3503", .lon2 = "09730"}},
      {"code 0, end points coincide", {.lat1 = "3503", .lon1 = "09733", .lat2 = "3503", .lon2 = "09733"}},
      {"code 0, half-width 0", {.halfWidth = "  0"}},
      {"code 1, on the central meridian", {.lon1 = "09730", .lon2 = "09730", .orientation = "1"}},
      {"code 1, two longitudes", {.lat1 = "3400", .lon1 = "09000", .lat2 = "3600", .lon2 = "10500", .orientation = "1", .halfWidth = " 60"}},
      {"code 2, two longitudes", {.lat1 = "3400", .lon1 = "09000", .lat2 = "3600", .lon2 = "10500", .orientation = "2", .halfWidth = " 60"}},
      {"code 7 is built as code 0", {.orientation = "7", .halfWidth = " 25"}},
  };
  const map::Projection projection = test::TestProjection();
  for (const CornerCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const WatchRecord record = ParseWatchRecord(WatchLine(c.fields));
    const double lon1 = Packed(std::stod(std::string(c.fields.lon1)));
    const double lon2 = Packed(std::stod(std::string(c.fields.lon2)));
    const MapPoint p1 = ClosedFormMap(Packed(std::stod(std::string(c.fields.lat1))), lon1);
    const MapPoint p2 = ClosedFormMap(Packed(std::stod(std::string(c.fields.lat2))), lon2);
    // Offset angles: code 0 at right angles to the axis, taken as a bearing of the map-plane
    // differences as they stand; codes 1 and 2 from the meridian convergence at each end.
    double theta1 = 0, theta2 = 0;
    const std::string code(c.fields.orientation);
    // Any code other than 1 and 2 takes the branch for code 0, which is what the case with code 7
    // relies on.
    if (code == "1" || code == "2") {
      const double base = code == "1" ? 90.0 : 180.0;
      // Angles are measured from the map's y axis towards x. For code 1 on the central meridian
      // the angle is 180, straight to the pole. At 90 W it is 187.5 and at 105 W 172.5, so the two
      // short sides are not parallel. Code 2 adds another 90 degrees, which turns the offset along
      // the parallel.
      theta1 = base + (kRefLon - lon1) + 90.0;
      theta2 = base + (kRefLon - lon2) + 90.0;
    } else {
      const double dx = p2.x - p1.x, dy = p2.y - p1.y;
      // atan2 takes dx first because the bearing is counted from the y axis. With end point 2 due
      // south, dx is 0 and dy is positive, so beta is 0 and the offset at 90 degrees lies along x.
      // Coincident end points have no direction and are given beta 0, with the same result.
      const double beta = (dx == 0 && dy == 0) ? 0.0 : std::atan2(dx, dy) * 180.0 / kPi;
      theta1 = theta2 = beta + 90.0;
    }
    // The distance from the axis to each side in map units, so the full width is twice this. A
    // half-width of 60 gives 60 x 1.84 / 100 = 1.104.
    const double d = std::stod(std::string(c.fields.halfWidth)) * 1.84 / kKmPerUnit;
    const double a1 = d * std::sin(Radians(theta1)), b1 = d * std::cos(Radians(theta1));
    const double a2 = d * std::sin(Radians(theta2)), b2 = d * std::cos(Radians(theta2));
    // The corners go round the outline: minus and plus the offset at end point 1, then plus and
    // minus at end point 2. Keeping the same order at both ends would make the long sides cross.
    const ScreenPoint expected[4] = {
        ClosedFormScreen({p1.x - a1, p1.y - b1}), ClosedFormScreen({p1.x + a1, p1.y + b1}),
        ClosedFormScreen({p2.x + a2, p2.y + b2}), ClosedFormScreen({p2.x - a2, p2.y - b2})};

    const WatchBox box = ComputeWatchBox(record, projection);
    for (int i = 0; i < 4; ++i) {
      SCOPED_TRACE("corner P" + std::to_string(i + 1));
      EXPECT_NEAR(box.corners[i].x, expected[i].x, kCornerTolerancePx);
      EXPECT_NEAR(box.corners[i].y, expected[i].y, kCornerTolerancePx);
    }
  }
}

// Only the corners of end point 1 are checked. With code 1 they depend on that end alone, so the
// second end point can stay at its default.
TEST(ComputeWatchBox, OnTheCentralMeridianCodeOneCornersLieStraightNorthAndSouth) {
  // 35 N 97.5 W is the map centre (319.5, 232.5); d = 10 x 1.84 / 100 map units.
  const map::Projection projection = test::TestProjection();
  const WatchBox box = ComputeWatchBox(
      ParseWatchRecord(WatchLine({.lat1 = "3500", .lon1 = "09730", .orientation = "1", .halfWidth = " 10"})),
      projection);
  // 0.184 units at about 122.0 pixels per unit are some 22.5 pixels. The first corner lies that
  // far below the centre and the second that far above it.
  const float dy = 0.184f * projection.state.PixPerUnitY;
  EXPECT_NEAR(box.corners[0].x, 319.5f, 1e-3);
  EXPECT_NEAR(box.corners[0].y, 232.5f + dy, 1e-3);
  EXPECT_NEAR(box.corners[1].x, 319.5f, 1e-3);
  EXPECT_NEAR(box.corners[1].y, 232.5f - dy, 1e-3);
}

// The type is compared as a number, so " 1" and "01" are the same. A blank type is not 1 and gets
// the other colour.
TEST(ComputeWatchBox, TornadoWatchesAreLightGreyAndEveryOtherTypeLightBlue) {
  const struct {
    std::string_view type;
    int colour;
  } kCases[] = {{" 1", 7}, {"01", 7}, {" 2", 9}, {" 5", 9}, {"  ", 9}};
  const map::Projection projection = test::TestProjection();
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.type));
    EXPECT_EQ(ComputeWatchBox(ParseWatchRecord(WatchLine({.type = c.type})), projection).colour, c.colour);
  }
}

// A false result does not keep a box from being drawn: codes 3 and 9 get the box of code 0, as a
// test further down shows.
TEST(IsKnownOrientation, OnlyZeroOneAndTwo) {
  EXPECT_TRUE(IsKnownOrientation(0));
  EXPECT_TRUE(IsKnownOrientation(1));
  EXPECT_TRUE(IsKnownOrientation(2));
  EXPECT_FALSE(IsKnownOrientation(3));
  EXPECT_FALSE(IsKnownOrientation(9));
  // A blank or a letter reads as the number 0.
  EXPECT_TRUE(IsKnownOrientation(ParseWatchRecord(WatchLine({.orientation = " "})).orientationCode));
  EXPECT_TRUE(IsKnownOrientation(ParseWatchRecord(WatchLine({.orientation = "E"})).orientationCode));
}

// ---------------------------------------------------------------------------------------
// Golden pictures: the 30 x 29 patch from (305, 204) holding a box of half-width 3 around
// the axis 35 03 N 97 33 W to 35 07 N 97 27 W (screen (313.1, 223.9) to (325.9, 212.4)).

constexpr int kPatchX = 305, kPatchY = 204, kPatchWidth = 30, kPatchHeight = 29;

// Every call starts from a new screen, so pictures never mix. The patch comes back as text with
// one colour digit per pixel and a line feed after each row, which lets a failed comparison show
// the picture itself.
std::string DrawnPatch(const WatchFields& fields) {
  platform::Screen screen;
  DrawWatchBox(ParseWatchRecord(WatchLine(fields)), test::TestProjection(), screen);
  return sm::test::ScreenPatch(screen, kPatchX, kPatchY, kPatchWidth, kPatchHeight);
}

// Half-width 3 is 0.0552 map units, about 6.2 pixels across or 6.7 down, small enough for the
// whole box to fit in the patch with every code.
constexpr WatchFields kGoldenAxis{.lat1 = "3503", .lon1 = "09733", .lat2 = "3507", .lon2 = "09727", .halfWidth = "  3"};

// The fields are taken by value, so the shared axis stays as it is. The texts are only viewed and
// must outlive the result, as string literals do.
WatchFields WithCode(WatchFields f, std::string_view type, std::string_view code, std::string_view halfWidth = "  3") {
  f.type = type;
  f.orientation = code;
  f.halfWidth = halfWidth;
  return f;
}

// In patch positions the end points are near (8, 20) and (21, 8). Each is the middle of a short
// side: (4, 15) to (12, 25) and (17, 3) to (25, 14). The angles are right in the map plane but
// slightly off in the picture, because a map unit has more pixels down than across.
TEST(DrawWatchBox, CodeZeroDrawsARectangleAcrossTheAxis) {
  EXPECT_EQ(DrawnPatch(WithCode(kGoldenAxis, " 1", "0")),
            "000000000000000000000000000000\n"
            "000000000000000000000000000000\n"
            "000000000000000000000000000000\n"
            "000000000000000007000000000000\n"
            "000000000000000070700000000000\n"
            "000000000000000700700000000000\n"
            "000000000000007000070000000000\n"
            "000000000000070000007000000000\n"
            "000000000000700000000700000000\n"
            "000000000077000000000700000000\n"
            "000000000700000000000070000000\n"
            "000000007000000000000007000000\n"
            "000000070000000000000000700000\n"
            "000000700000000000000000700000\n"
            "000007000000000000000000070000\n"
            "000070000000000000000000700000\n"
            "000007000000000000000007000000\n"
            "000000700000000000000770000000\n"
            "000000700000000000007000000000\n"
            "000000070000000000070000000000\n"
            "000000007000000000700000000000\n"
            "000000000700000007000000000000\n"
            "000000000070000770000000000000\n"
            "000000000070007000000000000000\n"
            "000000000007070000000000000000\n"
            "000000000000700000000000000000\n"
            "000000000000000000000000000000\n"
            "000000000000000000000000000000\n"
            "000000000000000000000000000000\n");
}

// The offsets run north and south, so the short sides are upright in columns 8 and 21. End point 1
// is near row 19.9, and 6.7 pixels either way give rows 13 to 27. The axis is so near the central
// meridian that the lean of the meridians stays below a pixel.
TEST(DrawWatchBox, CodeOneDrawsTheShortSidesAlongTheMeridians) {
  EXPECT_EQ(DrawnPatch(WithCode(kGoldenAxis, " 1", "1")),
            "000000000000000000000000000000\n"
            "000000000000000000000000000000\n"
            "000000000000000000000700000000\n"
            "000000000000000000007700000000\n"
            "000000000000000000070700000000\n"
            "000000000000000007700700000000\n"
            "000000000000000070000700000000\n"
            "000000000000000700000700000000\n"
            "000000000000007000000700000000\n"
            "000000000000070000000700000000\n"
            "000000000007700000000700000000\n"
            "000000000070000000000700000000\n"
            "000000000700000000000700000000\n"
            "000000007000000000000700000000\n"
            "000000007000000000000700000000\n"
            "000000007000000000000700000000\n"
            "000000007000000000007000000000\n"
            "000000007000000000070000000000\n"
            "000000007000000000700000000000\n"
            "000000007000000007000000000000\n"
            "000000007000000070000000000000\n"
            "000000007000007700000000000000\n"
            "000000007000070000000000000000\n"
            "000000007000700000000000000000\n"
            "000000007007000000000000000000\n"
            "000000007070000000000000000000\n"
            "000000007700000000000000000000\n"
            "000000007000000000000000000000\n"
            "000000000000000000000000000000\n");
}

// The offsets run east and west, so the short sides lie flat in rows 20 and 8. End point 1 is near
// column 8.1, and 6.2 pixels either way give columns 2 to 14. Type 2 also changes the colour digit
// to 9.
TEST(DrawWatchBox, CodeTwoDrawsTheShortSidesAlongTheParallelsInLightBlue) {
  EXPECT_EQ(DrawnPatch(WithCode(kGoldenAxis, " 2", "2")),
            "000000000000000000000000000000\n"
            "000000000000000000000000000000\n"
            "000000000000000000000000000000\n"
            "000000000000000000000000000000\n"
            "000000000000000000000000000000\n"
            "000000000000000000000000000000\n"
            "000000000000000000000000000000\n"
            "000000000000000000000000000000\n"
            "000000000000000999999999999900\n"
            "000000000000009000000000009000\n"
            "000000000000090000000000090000\n"
            "000000000000900000000000900000\n"
            "000000000009000000000009000000\n"
            "000000000090000000000090000000\n"
            "000000009900000000009900000000\n"
            "000000090000000000090000000000\n"
            "000000900000000000900000000000\n"
            "000009000000000009000000000000\n"
            "000090000000000090000000000000\n"
            "000900000000000900000000000000\n"
            "009999999999999000000000000000\n"
            "000000000000000000000000000000\n"
            "000000000000000000000000000000\n"
            "000000000000000000000000000000\n"
            "000000000000000000000000000000\n"
            "000000000000000000000000000000\n"
            "000000000000000000000000000000\n"
            "000000000000000000000000000000\n"
            "000000000000000000000000000000\n");
}

// With no offset the two corners at each end fall together, which leaves the line from (8, 20) to
// (21, 8) in the patch.
TEST(DrawWatchBox, HalfWidthZeroDrawsOnlyTheAxis) {
  // A dot at each end point and the axis line between them, drawn twice over.
  const std::string expected =
      "000000000000000000000000000000\n"
      "000000000000000000000000000000\n"
      "000000000000000000000000000000\n"
      "000000000000000000000000000000\n"
      "000000000000000000000000000000\n"
      "000000000000000000000000000000\n"
      "000000000000000000000000000000\n"
      "000000000000000000000000000000\n"
      "000000000000000000000700000000\n"
      "000000000000000000007000000000\n"
      "000000000000000000070000000000\n"
      "000000000000000000700000000000\n"
      "000000000000000007000000000000\n"
      "000000000000000070000000000000\n"
      "000000000000007700000000000000\n"
      "000000000000070000000000000000\n"
      "000000000000700000000000000000\n"
      "000000000007000000000000000000\n"
      "000000000070000000000000000000\n"
      "000000000700000000000000000000\n"
      "000000007000000000000000000000\n"
      "000000000000000000000000000000\n"
      "000000000000000000000000000000\n"
      "000000000000000000000000000000\n"
      "000000000000000000000000000000\n"
      "000000000000000000000000000000\n"
      "000000000000000000000000000000\n"
      "000000000000000000000000000000\n"
      "000000000000000000000000000000\n";
  // A blank half-width reads as the number 0, so it must give the same picture as a written zero.
  EXPECT_EQ(DrawnPatch(WithCode(kGoldenAxis, " 1", "0", "   ")), expected);
  EXPECT_EQ(DrawnPatch(WithCode(kGoldenAxis, " 1", "0", "  0")), expected);
}

// With one point and one offset, corners 1 and 4 fall together, and so do 2 and 3. The whole
// outline folds into a single line, here row 20, columns 2 to 14.
TEST(DrawWatchBox, CoincidentEndPointsDrawOneSegmentAcrossThePoint) {
  WatchFields f = WithCode(kGoldenAxis, " 1", "0");
  f.lat2 = f.lat1;
  f.lon2 = f.lon1;
  // GridBearing(0, 0) is 0, so the sides run along the map-plane x direction: one segment
  // of 2d through the point, (306.9, 223.9) to (319.2, 223.9).
  EXPECT_EQ(DrawnPatch(f),
            "000000000000000000000000000000\n"
            "000000000000000000000000000000\n"
            "000000000000000000000000000000\n"
            "000000000000000000000000000000\n"
            "000000000000000000000000000000\n"
            "000000000000000000000000000000\n"
            "000000000000000000000000000000\n"
            "000000000000000000000000000000\n"
            "000000000000000000000000000000\n"
            "000000000000000000000000000000\n"
            "000000000000000000000000000000\n"
            "000000000000000000000000000000\n"
            "000000000000000000000000000000\n"
            "000000000000000000000000000000\n"
            "000000000000000000000000000000\n"
            "000000000000000000000000000000\n"
            "000000000000000000000000000000\n"
            "000000000000000000000000000000\n"
            "000000000000000000000000000000\n"
            "000000000000000000000000000000\n"
            "007777777777777000000000000000\n"
            "000000000000000000000000000000\n"
            "000000000000000000000000000000\n"
            "000000000000000000000000000000\n"
            "000000000000000000000000000000\n"
            "000000000000000000000000000000\n"
            "000000000000000000000000000000\n"
            "000000000000000000000000000000\n"
            "000000000000000000000000000000\n");
}

// The two pictures are compared with each other. The golden picture for code 0 is checked in its
// own test, so a change of that picture has to be entered only there.
TEST(DrawWatchBox, AnUnknownOrientationCodeDrawsTheCodeZeroBox) {
  for (std::string_view code : {"3", "9"}) {
    SCOPED_TRACE(std::string(code));
    EXPECT_EQ(DrawnPatch(WithCode(kGoldenAxis, " 1", code)), DrawnPatch(WithCode(kGoldenAxis, " 1", "0")));
  }
}

// Half-width 999 puts the corners about 18.4 map units from their end points, more than 2000
// pixels, so the sides reach far past the screen in both directions.
TEST(DrawWatchBox, BoxesOffTheScreenAreClipped) {
  platform::Screen screen;
  screen.SetClip(1, 1, 639, 465);
  // Both end points far outside the map area; nothing reaches outside the clip.
  DrawWatchBox(ParseWatchRecord(WatchLine({.lat1 = "2000", .lon1 = "06000", .lat2 = "6000", .lon2 = "13000",
                                           .orientation = "1", .halfWidth = "999"})),
               test::TestProjection(), screen);
  // Rows 0 and 466 are the first ones outside the clip of 1 to 465. A line running past its upper
  // or lower edge would have to cross one of them.
  for (int x = 0; x < platform::Screen::kWidth; ++x) {
    EXPECT_EQ(screen.Pixel(x, 0), 0);
    EXPECT_EQ(screen.Pixel(x, 466), 0);
  }
}

}  // namespace
}  // namespace sm::watches
