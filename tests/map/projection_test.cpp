// SPDX-License-Identifier: MIT
// The map projection: reference positions, map area, bearings, offsets, parameter file.
#include "map/carto2/projection.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <proj.h>

#include <cmath>
#include <optional>
#include <cstdio>
#include <string>

#include "support/test_support.hpp"

namespace sm::map {
namespace {

using ::testing::HasSubstr;

// The projection of the worked figures: RefLat 35, RefLon 97.5, MapUnitKm 100, scale 1.
Projection ReferenceProjection(float scale = 1.0f) {
  Projection p;
  p.state.RefLat = 35.0f;
  p.state.RefLon = 97.5f;
  p.state.MapUnitKm = 100.0f;
  p.LatLonToMap(35.0f, 97.5f, p.state.CentreX, p.state.CentreY);
  p.SetMapScale(scale);
  return p;
}

TEST(LatLonToMap, ReferencePositions) {
  // The worked figures of the projection (to four decimals).
  struct Case {
    float lat, lon, x, y;
  };
  const Case kCases[] = {{35.0f, 97.5f, 0.0f, 66.1636f}, {40.0f, 97.5f, 0.0f, 59.2672f}, {35.0f, 90.0f, 8.6361f, 65.5975f}};
  const Projection p = ReferenceProjection();
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.lat) + " N " + std::to_string(c.lon) + " W");
    float x = 0, y = 0;
    p.LatLonToMap(c.lat, c.lon, x, y);
    EXPECT_NEAR(x, c.x, 1e-4);
    EXPECT_NEAR(y, c.y, 1e-4);
  }
  // East of the central meridian is positive x; west negative.
  float x = 0, y = 0;
  p.LatLonToMap(35.0f, 105.0f, x, y);
  EXPECT_NEAR(x, -8.6361f, 1e-4);
}

TEST(SetMapScale, MapAreaAndPixelsPerUnit) {
  const Projection p = ReferenceProjection(1.0f);
  EXPECT_EQ(p.state.MapWidth, 639.0f);
  EXPECT_EQ(p.state.MapHeight, 465.0f);
  EXPECT_NEAR(p.state.ViewUnit, 1.905f, 1e-6);
  EXPECT_NEAR(p.state.PixPerUnitX, 111.811f, 1e-3);
  EXPECT_NEAR(p.state.PixPerUnitY, 122.047f, 1e-3);
  // A larger scale shows a larger region; the two factors keep their ratio.
  const Projection wide = ReferenceProjection(4.0f);
  EXPECT_NEAR(wide.state.PixPerUnitX, 111.811f / 4, 1e-3);
  EXPECT_NEAR(wide.state.PixPerUnitY / wide.state.PixPerUnitX, 1.0915f, 1e-4);
}

// An independent implementation: PROJ's north polar stereographic projection of the sphere
// of radius 6371 km, true to scale at RefLat. Our map units are PROJ's metres times
// 2 MapUnitKm / (6371000 (1 + sin RefLat)^2); our y grows away from the pole (PROJ's -y).
TEST(LatLonToMap, AgreesWithProjOverConterminousUnitedStates) {
  struct Centre {
    float refLat, refLon, mapUnitKm;
  };
  const Centre kCentres[] = {{35.0f, 97.5f, 100.0f}, {47.5f, 122.3f, 100.0f}, {25.8f, 80.3f, 50.0f},
                             {40.0f, 75.0f, 250.0f}};
  PJ_CONTEXT* context = proj_context_create();
  ASSERT_NE(context, nullptr);
  double largest = 0;
  double largestRelative = 0;
  int points = 0;
  for (const Centre& c : kCentres) {
    char definition[256];
    std::snprintf(definition, sizeof definition, "+proj=stere +lat_0=90 +lat_ts=%.9g +lon_0=%.9g +R=6371000 +x_0=0 +y_0=0",
                  static_cast<double>(c.refLat), -static_cast<double>(c.refLon));
    PJ* stere = proj_create(context, definition);
    ASSERT_NE(stere, nullptr) << definition;
    const double sinRef = std::sin(static_cast<double>(c.refLat) * M_PI / 180.0);
    const double unitsPerMetre = 2.0 * c.mapUnitKm / (6371000.0 * (1.0 + sinRef) * (1.0 + sinRef));
    Projection p;
    p.state.RefLat = c.refLat;
    p.state.RefLon = c.refLon;
    p.state.MapUnitKm = c.mapUnitKm;
    for (float lat = 24.5f; lat <= 49.5f; lat += 1.25f) {
      for (float lon = 66.5f; lon <= 125.0f; lon += 2.5f) {
        PJ_COORD in = proj_coord(proj_torad(-static_cast<double>(lon)), proj_torad(static_cast<double>(lat)), 0, 0);
        PJ_COORD out = proj_trans(stere, PJ_FWD, in);
        ASSERT_TRUE(std::isfinite(out.xy.x));
        const double expectedX = out.xy.x * unitsPerMetre;
        const double expectedY = -out.xy.y * unitsPerMetre;
        float x = 0, y = 0;
        p.LatLonToMap(lat, lon, x, y);
        const double difference = std::max(std::abs(x - expectedX), std::abs(y - expectedY));
        const double size = std::hypot(expectedX, expectedY);
        largest = std::max(largest, difference);
        largestRelative = std::max(largestRelative, difference / size);
        // Single precision: the formula keeps about five roundings of a 24-bit mantissa.
        EXPECT_LE(difference, 8.0 * 0x1p-24 * size) << lat << " N " << lon << " W";
        ++points;
      }
    }
    proj_destroy(stere);
  }
  proj_context_destroy(context);
  EXPECT_GT(points, 300);
  RecordProperty("largest_difference_map_units", std::to_string(largest));
  RecordProperty("largest_relative_difference", std::to_string(largestRelative));
  std::printf("LatLonToMap vs PROJ: %d points, largest difference %.3g map units (%.3g relative, %.2f float ulps)\n",
              points, largest, largestRelative, largestRelative / 0x1p-24);
}

TEST(MapToLatLon, RoundTripsOverConterminousUnitedStates) {
  const Projection p = ReferenceProjection();
  float worst = 0;
  for (float lat = 24.5f; lat <= 49.5f; lat += 0.5f) {
    for (float lon = 66.5f; lon <= 125.0f; lon += 0.5f) {
      float x = 0, y = 0, lat2 = 0, lon2 = 0;
      p.LatLonToMap(lat, lon, x, y);
      p.MapToLatLon(x, y, lat2, lon2);
      worst = std::max({worst, std::abs(lat2 - lat), std::abs(lon2 - lon)});
      // A few single-precision steps of a value near 100 (ulp 7.6e-6), plus the slightly
      // smaller pi of the latitude step (2e-7 rad, about 1.1e-5 degrees).
      ASSERT_NEAR(lat2, lat, 5e-5) << lat << " N " << lon << " W";
      ASSERT_NEAR(lon2, lon, 5e-5) << lat << " N " << lon << " W";
    }
  }
  RecordProperty("largest_round_trip_error_degrees", std::to_string(worst));
}

TEST(MapToScreen, CentreIsTheMiddleOfTheMapArea) {
  struct Case {
    float lat, lon, scale;
  };
  const Case kCases[] = {{35.4f, 97.6f, 1.0f}, {47.6f, 122.3f, 0.5f}, {25.8f, 80.3f, 10.0f}};
  for (const Case& c : kCases) {
    for (float keep : {0.0f, 1.0f}) {
      SCOPED_TRACE(std::to_string(c.lat) + " keep " + std::to_string(keep));
      Projection p;
      std::string error;
      ASSERT_TRUE(p.InitProjectionFromText("35,97.5\n100\n0,0\n0,0\n", c.lat, c.lon, keep, error)) << error;
      p.SetMapScale(c.scale);
      float x = 0, y = 0, sx = 0, sy = 0;
      p.LatLonToMap(c.lat, c.lon, x, y);
      p.MapToScreen(x, y, sx, sy);
      EXPECT_NEAR(sx, 319.5f, 1e-3);
      EXPECT_NEAR(sy, 232.5f, 1e-3);
      if (keep == 0.0f) {
        EXPECT_EQ(p.state.CentreX, 0.0f);
        EXPECT_EQ(p.state.RefLat, c.lat);
        EXPECT_EQ(p.state.RefLon, c.lon);
      } else {
        EXPECT_EQ(p.state.RefLat, 35.0f);
        EXPECT_EQ(p.state.RefLon, 97.5f);
      }
      // ScreenToMap is the inverse.
      float bx = 0, by = 0;
      p.ScreenToMap(10.25f, 400.75f, bx, by);
      p.MapToScreen(bx, by, sx, sy);
      EXPECT_NEAR(sx, 10.25f, 1e-3);
      EXPECT_NEAR(sy, 400.75f, 1e-3);
    }
  }
}

TEST(MapToScreen, NorthIsUpAndEastIsRight) {
  const Projection p = ReferenceProjection();
  float x = 0, y = 0, sx = 0, sy = 0;
  p.LatLonToMap(40.0f, 97.5f, x, y);
  p.MapToScreen(x, y, sx, sy);
  EXPECT_NEAR(sx, 319.5f, 1e-3);
  // 66.1636 - 59.2672 map units above the centre, at 122.047 pixels per unit.
  EXPECT_NEAR(sy, 232.5f - (66.1636f - 59.2672f) * 122.047f, 0.05f);
  p.LatLonToMap(35.0f, 90.0f, x, y);
  p.MapToScreen(x, y, sx, sy);
  EXPECT_NEAR(sx, 319.5f + 8.6361f * 111.811f, 0.05f);
}

TEST(GridBearing, Rules) {
  struct Case {
    float dx, dy, bearing;
  };
  const Case kCases[] = {{0, 0, 0},   {0, 1, 360},   {1, 0, 90},   {0, -1, 180}, {-1, 0, 270},
                         {1, 1, 45},  {1, -1, 135},  {-1, -1, 225}, {-1, 1, 315}, {0, 1e-30f, 360}};
  const Projection p = ReferenceProjection();
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.dx) + ", " + std::to_string(c.dy));
    EXPECT_NEAR(p.GridBearing(c.dx, c.dy), c.bearing, 1e-4);
  }
}

TEST(GridToTrueBearing, AddsConvergenceAndFoldsOnce) {
  struct Case {
    float bearing, lon, expected;
  };
  // RefLon is 97.5: the convergence is 97.5 - lon.
  const Case kCases[] = {{350, 77.5f, 10}, {5, 107.5f, 355}, {360, 97.5f, 360}, {0, 97.5f, 0}, {180, 87.5f, 190}};
  const Projection p = ReferenceProjection();
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.bearing) + " at " + std::to_string(c.lon));
    EXPECT_NEAR(p.GridToTrueBearing(c.bearing, c.lon), c.expected, 1e-4);
  }
}

TEST(EastComponent, FoldsBearingsAboveFullCircleOnly) {
  const Projection p = ReferenceProjection();
  EXPECT_NEAR(p.EastComponent(450, 10), 10.0f, 1e-5);
  EXPECT_NEAR(p.EastComponent(90, 10), 10.0f, 1e-5);
  EXPECT_NEAR(p.EastComponent(-90, 10), -10.0f, 1e-5);
  EXPECT_NEAR(p.EastComponent(1170, 10), 10.0f, 1e-5);
  EXPECT_NEAR(p.NorthComponent(0, 10), 10.0f, 1e-5);
  EXPECT_NEAR(p.NorthComponent(720, 10), 10.0f, 1e-5);
  EXPECT_NEAR(p.NorthComponent(180, 10), -10.0f, 1e-5);
  EXPECT_NEAR(p.NorthComponent(-180, 10), -10.0f, 1e-5);
  // A bearing too large for repeated subtraction still ends and gives a real number.
  EXPECT_TRUE(std::isfinite(p.EastComponent(1e30f, 10)));
  EXPECT_TRUE(std::isfinite(p.NorthComponent(3.0e38f, 10)));
}

TEST(RangeAndBearing, DistanceAndTrueBearingFromTheStart) {
  const Projection p = ReferenceProjection();
  const float x1 = p.state.CentreX, y1 = p.state.CentreY;
  float bearing = 0, distance = 0;
  // 1.15 map units due east: 100 (the map units times MapUnitKm over 1.15).
  p.RangeAndBearing(x1, y1, x1 + 1.15f, y1, bearing, distance);
  EXPECT_NEAR(distance, 100.0f, 1e-3);
  EXPECT_NEAR(bearing, 90.0f, 1e-3);
  // Towards the pole on the central meridian: due north is 360.
  p.RangeAndBearing(x1, y1, x1, y1 - 2.3f, bearing, distance);
  EXPECT_NEAR(distance, 200.0f, 1e-3);
  EXPECT_EQ(bearing, 360.0f);
  p.RangeAndBearing(x1, y1, x1, y1, bearing, distance);
  EXPECT_EQ(distance, 0.0f);
  EXPECT_EQ(bearing, 0.0f);
}

TEST(OffsetPoint, DirectionWords) {
  const Projection p = ReferenceProjection();
  float nLat = 0, nLon = 0;
  p.OffsetPoint(62.0f, "N", 35.0f, 97.5f, nLat, nLon);
  EXPECT_GT(nLat, 3500.0f);
  EXPECT_EQ(nLon, 9730.0f);  // due north on the central meridian keeps 97 degrees 30 minutes
  struct Case {
    const char* word;
    const char* same;
  };
  // Case and surrounding spaces do not matter; a word none of the eight moves due north.
  const Case kCases[] = {{" ne  ", "NE"}, {"sw", "SW"}, {"NNE", "N"}, {"", "N"}, {"  w", "W"}, {"Se", "SE"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.word);
    float lat1 = 0, lon1 = 0, lat2 = 0, lon2 = 0;
    p.OffsetPoint(100.0f, c.word, 36.0f, 95.0f, lat1, lon1);
    p.OffsetPoint(100.0f, c.same, 36.0f, 95.0f, lat2, lon2);
    EXPECT_EQ(lat1, lat2);
    EXPECT_EQ(lon1, lon2);
  }
  float eLat = 0, eLon = 0, wLat = 0, wLon = 0, sLat = 0, sLon = 0;
  p.OffsetPoint(62.0f, "E", 35.0f, 97.5f, eLat, eLon);
  p.OffsetPoint(62.0f, "W", 35.0f, 97.5f, wLat, wLon);
  p.OffsetPoint(62.0f, "S", 35.0f, 97.5f, sLat, sLon);
  EXPECT_LT(eLon, 9730.0f);  // east is a smaller west longitude
  EXPECT_GT(wLon, 9730.0f);
  EXPECT_LT(sLat, 3500.0f);
}

TEST(OffsetPoint, WholeDegreesAndTruncatedMinutes) {
  const Projection p = ReferenceProjection();
  float lat2 = 0, lon2 = 0;
  // 35 degrees 59.9 minutes comes out as 35 x 100 + 59: the tenth of a minute is dropped.
  p.OffsetPoint(0.0f, "N", 35.0f + 59.9f / 60.0f, 97.5f, lat2, lon2);
  EXPECT_EQ(lat2, 3559.0f);
  EXPECT_EQ(lon2, 9730.0f);
}

TEST(ScaleFactor, RelativeToReferenceLatitude) {
  const Projection p = ReferenceProjection();
  EXPECT_NEAR(p.ScaleFactor(35.0f), 1.0f, 1e-6);
  EXPECT_NEAR(p.ScaleFactor(90.0f), (1.0f + std::sin(35.0 * M_PI / 180)) / 2.0, 1e-6);
  EXPECT_GT(p.ScaleFactor(25.0f), 1.0f);
}

TEST(InitProjection, ReadsParameterFileOfWorkingDirectory) {
  test::TempDir dir;
  // Letter case of the name does not matter.
  test::WriteFile(dir / "pccarto.dat", "60.0, 100.0\n100\n1.5, 2.5\n3.5,4.5\n");
  test::ScopedWorkingDirectory cwd(dir.Path());
  Projection p;
  std::string error;
  ASSERT_TRUE(p.InitProjection(35.0f, 97.5f, 1.0f, error)) << error;
  EXPECT_EQ(p.state.RefLat, 60.0f);
  EXPECT_EQ(p.state.RefLon, 100.0f);
  EXPECT_EQ(p.state.MapUnitKm, 100.0f);
  EXPECT_EQ(p.state.Line3[0], 1.5f);
  EXPECT_EQ(p.state.Line3[1], 2.5f);
  EXPECT_EQ(p.state.Line4[0], 3.5f);
  EXPECT_EQ(p.state.Line4[1], 4.5f);
  EXPECT_GT(p.state.CentreX, 0.0f);  // 97.5 W lies east of the 100 W meridian
  float x = 0, y = 0;
  p.LatLonToMap(35.0f, 97.5f, x, y);
  EXPECT_EQ(p.state.CentreX, x);
  EXPECT_EQ(p.state.CentreY, y);

  Projection rebased;
  ASSERT_TRUE(rebased.InitProjection(35.0f, 97.5f, 0.0f, error)) << error;
  EXPECT_EQ(rebased.state.RefLat, 35.0f);
  EXPECT_EQ(rebased.state.RefLon, 97.5f);
  EXPECT_EQ(rebased.state.CentreX, 0.0f);
  EXPECT_NEAR(rebased.state.CentreY, 66.1636f, 1e-4);
}

TEST(InitProjection, RefusesMissingShortOrScalelessFiles) {
  struct Case {
    std::optional<std::string> text;  // none: no file at all
    const char* message;
    bool fileOnly = false;  // the limit of an item holds for the file only
  };
  const Case kCases[] = {
      {std::nullopt, "PCCARTO.DAT: No such file or directory"},
      {"", "PCCARTO.DAT: holds 0 numbers"},
      {"35, 97.5\n", "PCCARTO.DAT: holds 2 numbers; it needs at least three"},
      {"35, 97.5\n0\n1,2\n3,4\n", "PCCARTO.DAT: the map scale value (third number) is 0 but it must be a number greater than 0"},
      {"35, 97.5\n-100\n", "the map scale value (third number) is -100 but"},
      // What the file holds is shown: "inf" and "nan" read as 0, and saying only that misled.
      {"35, 97.5\nabc\n", "the map scale value (third number) is \"abc\", which reads as 0, but"},
      {"35, 97.5\ninf\n", "the map scale value (third number) is \"inf\", which reads as 0, but"},
      {"35, 97.5\n-nan\n", "the map scale value (third number) is \"-nan\", which reads as 0, but"},
      // A file of NUL bytes is one endless item: reading stops at the limit, in bounded memory.
      {"35, 97.5, " + std::string(100000, '\0'), "PCCARTO.DAT: line 1 is longer than 256 characters", true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text ? c.text->substr(0, 40) : "(missing)");
    test::TempDir dir;
    if (c.text) test::WriteFile(dir / "PCCARTO.DAT", *c.text);
    test::ScopedWorkingDirectory cwd(dir.Path());
    Projection p;
    p.state.RefLat = 12.0f;
    std::string error;
    EXPECT_FALSE(p.InitProjection(35.0f, 97.5f, 0.0f, error));
    EXPECT_THAT(error, HasSubstr(c.message));
    EXPECT_EQ(p.state.RefLat, 12.0f);  // the state is left as it was
    EXPECT_EQ(p.state.MapUnitKm, 0.0f);
    // The same from the text.
    if (c.text && !c.fileOnly) {
      std::string textError;
      EXPECT_FALSE(p.InitProjectionFromText(*c.text, 35.0f, 97.5f, 0.0f, textError));
      EXPECT_EQ(textError, error);
    }
  }
}

TEST(InitProjection, ThreeNumbersAreEnough) {
  Projection p;
  std::string error;
  ASSERT_TRUE(p.InitProjectionFromText("35 97.5 100", 35.0f, 97.5f, 1.0f, error)) << error;
  EXPECT_EQ(p.state.MapUnitKm, 100.0f);
  EXPECT_EQ(p.state.Line3[0], 0.0f);
  EXPECT_EQ(p.state.CentreX, 0.0f);
}

}  // namespace
}  // namespace sm::map
