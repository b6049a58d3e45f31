// SPDX-License-Identifier: MIT
// The figure's colours stay apart where they must, for every reader: each pair that must be
// told apart differs by a CIEDE2000 colour difference above a threshold as seen with normal
// vision, through a simulation of deuteranopia (the commonest red-green deficiency) and in
// greyscale print.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "figure/detail/styles.hpp"
#include "figure/theme.hpp"

namespace sm::figure {
namespace {

struct Lab {
  double L = 0, a = 0, b = 0;
};

double ToLinear(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }
double ToGamma(double v) {
  v = std::clamp(v, 0.0, 1.0);
  return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
}

/// CIE L*a*b* (D65 white) of an sRGB colour (IEC 61966-2-1 primaries and transfer function).
Lab ToLab(const Rgb& c) {
  const double r = ToLinear(c.red), g = ToLinear(c.green), b = ToLinear(c.blue);
  const double x = (0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047;
  const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
  const double z = (0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883;
  auto f = [](double t) { return t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116; };
  return {116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
}

double Degrees(double radians) { return radians * 180 / std::numbers::pi; }
double Radians(double degrees) { return degrees * std::numbers::pi / 180; }

/// The CIEDE2000 colour difference (Sharma, Wu and Dalal 2005, with kL = kC = kH = 1).
double Ciede2000(const Lab& x, const Lab& y) {
  const double c1 = std::hypot(x.a, x.b), c2 = std::hypot(y.a, y.b), cMean = (c1 + c2) / 2;
  const double c7 = std::pow(cMean, 7);
  const double g = 0.5 * (1 - std::sqrt(c7 / (c7 + std::pow(25.0, 7))));
  const double a1 = (1 + g) * x.a, a2 = (1 + g) * y.a;
  const double c1p = std::hypot(a1, x.b), c2p = std::hypot(a2, y.b);
  auto hue = [](double b, double a) {
    if (a == 0 && b == 0) return 0.0;
    const double h = Degrees(std::atan2(b, a));
    return h < 0 ? h + 360 : h;
  };
  const double h1 = hue(x.b, a1), h2 = hue(y.b, a2);
  const double dL = y.L - x.L, dC = c2p - c1p;
  double dh = 0;
  if (c1p * c2p != 0) {
    dh = h2 - h1;
    if (dh > 180) dh -= 360;
    if (dh < -180) dh += 360;
  }
  const double dH = 2 * std::sqrt(c1p * c2p) * std::sin(Radians(dh / 2));
  const double lMean = (x.L + y.L) / 2, cpMean = (c1p + c2p) / 2;
  double hMean = h1 + h2;
  if (c1p * c2p != 0) {
    if (std::abs(h1 - h2) <= 180) {
      hMean = (h1 + h2) / 2;
    } else {
      hMean = h1 + h2 < 360 ? (h1 + h2 + 360) / 2 : (h1 + h2 - 360) / 2;
    }
  }
  const double t = 1 - 0.17 * std::cos(Radians(hMean - 30)) + 0.24 * std::cos(Radians(2 * hMean)) +
                   0.32 * std::cos(Radians(3 * hMean + 6)) - 0.20 * std::cos(Radians(4 * hMean - 63));
  const double dTheta = 30 * std::exp(-std::pow((hMean - 275) / 25, 2));
  const double cp7 = std::pow(cpMean, 7);
  const double rc = 2 * std::sqrt(cp7 / (cp7 + std::pow(25.0, 7)));
  const double sl = 1 + 0.015 * std::pow(lMean - 50, 2) / std::sqrt(20 + std::pow(lMean - 50, 2));
  const double sc = 1 + 0.045 * cpMean, sh = 1 + 0.015 * cpMean * t;
  const double rt = -std::sin(Radians(2 * dTheta)) * rc;
  return std::sqrt(std::pow(dL / sl, 2) + std::pow(dC / sc, 2) + std::pow(dH / sh, 2) + rt * (dC / sc) * (dH / sh));
}

/// Deuteranopia as simulated by Machado, Oliveira and Fernandes (2009), severity 1, applied
/// to linear RGB.
Rgb Deuteranopia(const Rgb& c) {
  constexpr std::array<std::array<double, 3>, 3> kMatrix = {
      {{0.367322, 0.860646, -0.227968}, {0.280085, 0.672501, 0.047413}, {-0.011820, 0.042940, 0.968881}}};
  const std::array<double, 3> v = {ToLinear(c.red), ToLinear(c.green), ToLinear(c.blue)};
  std::array<double, 3> out{};
  for (std::size_t i = 0; i < 3; ++i) out[i] = ToGamma(kMatrix[i][0] * v[0] + kMatrix[i][1] * v[1] + kMatrix[i][2] * v[2]);
  return {out[0], out[1], out[2]};
}

enum class Vision { Normal, Deuteranopia, Greyscale };
constexpr std::array<Vision, 3> kVisions = {Vision::Normal, Vision::Deuteranopia, Vision::Greyscale};
const char* Name(Vision v) {
  return v == Vision::Normal ? "normal vision" : v == Vision::Deuteranopia ? "deuteranopia" : "greyscale";
}

double Difference(const Rgb& x, const Rgb& y, Vision vision) {
  switch (vision) {
    case Vision::Normal:
      return Ciede2000(ToLab(x), ToLab(y));
    case Vision::Deuteranopia:
      return Ciede2000(ToLab(Deuteranopia(x)), ToLab(Deuteranopia(y)));
    case Vision::Greyscale:
      // A greyscale print keeps a colour's lightness only.
      return Ciede2000({ToLab(x).L, 0, 0}, {ToLab(y).L, 0, 0});
  }
  return 0;
}

Rgb Over(const Rgb& top, double opacity, const Rgb& under) {
  return {top.red * opacity + under.red * (1 - opacity), top.green * opacity + under.green * (1 - opacity),
          top.blue * opacity + under.blue * (1 - opacity)};
}

struct Named {
  std::string name;
  Rgb colour;
};

/// Every pair of a and b differs by at least threshold in each of the visions given.
void ExpectApart(const std::vector<Named>& a, const std::vector<Named>& b, double threshold,
                 const std::vector<Vision>& visions = {kVisions.begin(), kVisions.end()}) {
  for (const Named& x : a) {
    for (const Named& y : b) {
      for (Vision v : visions) {
        EXPECT_GE(Difference(x.colour, y.colour, v), threshold) << x.name << " and " << y.name << " in " << Name(v);
      }
    }
  }
}

/// Each neighbouring pair of an ordered scale differs by at least threshold in every vision.
void ExpectStepsApart(const std::vector<Named>& scale, double threshold) {
  for (std::size_t i = 1; i < scale.size(); ++i) ExpectApart({scale[i - 1]}, {scale[i]}, threshold);
}

TEST(ColourDifference, MatchesPublishedCiede2000Pairs) {
  // Sharma, Wu and Dalal (2005), table 1: pairs 1, 7, 13, 17, 25 and 34 with their differences.
  struct Case {
    Lab x, y;
    double expected;
  };
  const Case kCases[] = {
      {{50.0000, 2.6772, -79.7751}, {50.0000, 0.0000, -82.7485}, 2.0425},
      {{50.0000, 0.0000, 0.0000}, {50.0000, -1.0000, 2.0000}, 2.3669},
      {{50.0000, 2.4900, -0.0010}, {50.0000, -2.4900, 0.0011}, 7.2195},
      {{50.0000, 2.5000, 0.0000}, {73.0000, 25.0000, -18.0000}, 27.1492},
      {{60.2574, -34.0099, 36.2677}, {60.4626, -34.1751, 39.4387}, 1.2644},
      {{2.0776, 0.0795, -1.1350}, {0.9033, -0.0636, -0.5514}, 0.9082},
  };
  for (const Case& c : kCases) EXPECT_NEAR(Ciede2000(c.x, c.y), c.expected, 1e-4);
  // A grey stays grey under the simulation; pure red and green, far apart for most readers,
  // come close for a deuteranope.
  const Rgb grey = From8Bit(128, 128, 128);
  EXPECT_LT(Difference(grey, Deuteranopia(grey), Vision::Normal), 0.5);
  const Rgb red = From8Bit(200, 60, 40), green = From8Bit(90, 160, 40);
  EXPECT_GT(Difference(red, green, Vision::Normal), 40);
  EXPECT_LT(Difference(red, green, Vision::Deuteranopia), 15);
}

// The thresholds: a mark against the ground it lies on, two neighbouring classes of a scale,
// and two large areas side by side (areas need less: the eye compares them over their whole
// width, and a line runs between them).
constexpr double kMarkOnGround = 12;
constexpr double kNeighbouringClasses = 7;
constexpr double kAreas = 4.5;

TEST(FigureColours, TheLightBaseMapsAreasStayApart) {
  const ThemeStyle& s = StyleOf(Theme::Light);
  ExpectApart({{"land", s.land}}, {{"neighbours", s.neighbours}, {"water", s.water}}, kAreas);
  ExpectApart({{"neighbours", s.neighbours}}, {{"water", s.water}}, kAreas);
  // Lines on them: state lines, borders and shores on land; the graticule on land and water.
  ExpectApart({{"state lines", s.stateLine}, {"country borders", s.countryBorder}, {"shore", s.shore}},
              {{"land", s.land}, {"neighbours", s.neighbours}}, kMarkOnGround);
  ExpectApart({{"graticule", s.graticule}}, {{"land", s.land}}, kAreas);
}

TEST(FigureColours, EveryLayerOfTheDemonstrationDayStaysApart) {
  const ThemeStyle& s = StyleOf(Theme::Light);
  // The demonstration day draws tornado tracks, hail, wind, both kinds of watches and an
  // outlook over the base map; every mark lies on land or, over an outlook area, on its halo.
  const std::vector<Named> grounds = {{"land", s.land}, {"halo", s.halo}};
  // The outlook's categories, seen through, over land, and their outlines.
  std::vector<Named> fills, outlines;
  for (Category c : {Category::GeneralThunder, Category::Marginal, Category::Slight, Category::Enhanced,
                     Category::Moderate, Category::High}) {
    const std::string name(detail::CategoryName(c));
    fills.push_back({name, Over(detail::CategoryColour(c), detail::kCategoryFillOpacity, s.land)});
    outlines.push_back({name + " outline", detail::CategoryOutlineColour(c)});
  }
  for (Palette palette : {Palette::Inferno, Palette::Viridis, Palette::Greys}) {
    SCOPED_TRACE(std::string(PaletteName(palette)));
    std::vector<Named> ratings;
    for (std::size_t f = 0; f < 6; ++f) ratings.push_back({"F" + std::to_string(f), RatingColours(palette)[f]});
    std::vector<Named> hail, wind;
    for (std::size_t k = 0; k < 3; ++k) {
      hail.push_back({"hail class " + std::to_string(k), HailColours(palette)[k]});
      wind.push_back({"wind class " + std::to_string(k), WindColours(palette)[k]});
    }
    const std::vector<Named> unrated = {{"unrated", UnratedColour()}};
    const std::vector<Named> unmeasured = {{"wind without a speed", UnmeasuredWindColour(palette)}};
    const std::vector<Named> watches = {{"tornado watch", s.tornadoWatch}, {"severe thunderstorm watch", s.severeWatch}};
    // Each mark against its ground.
    const std::array<const std::vector<Named>*, 6> allMarks = {&ratings, &hail, &wind, &unrated, &unmeasured, &watches};
    for (const std::vector<Named>* marks : allMarks) {
      ExpectApart(*marks, grounds, kMarkOnGround);
    }
    // The classes of each ordered scale in order.
    ExpectStepsApart(ratings, kNeighbouringClasses);
    ExpectStepsApart(hail, kNeighbouringClasses);
    ExpectStepsApart(wind, kNeighbouringClasses);
    // The unrated grey is told from the ratings by its hue (and by its dashes, which tell it
    // in greyscale and in the greys palette).
    if (palette != Palette::Greys) ExpectApart(unrated, ratings, kNeighbouringClasses, {Vision::Normal, Vision::Deuteranopia});
    // The two kinds of watches from each other.
    ExpectApart({watches[0]}, {watches[1]}, kNeighbouringClasses);
  }
  // Each outlook area by its fill where the reader sees colour, and by its outline in any
  // print; each category from the next higher one.
  ExpectApart(fills, {{"land", s.land}}, kAreas, {Vision::Normal, Vision::Deuteranopia});
  ExpectApart(outlines, {{"land", s.land}}, kMarkOnGround);
  for (std::size_t i = 1; i < fills.size(); ++i) {
    // SPC's own colours: MDT and HIGH have one lightness, told apart by hue (and their
    // outlines and labels) but not in greyscale.
    const bool sameLightness = i == fills.size() - 1;
    ExpectApart({fills[i - 1]}, {fills[i]}, kAreas,
                sameLightness ? std::vector<Vision>{Vision::Normal, Vision::Deuteranopia}
                              : std::vector<Vision>{kVisions.begin(), kVisions.end()});
  }
}

TEST(FigureColours, CountClassesStayApartAtEveryStep) {
  const Rgb land = StyleOf(Theme::Light).land;
  for (Palette palette : {Palette::Inferno, Palette::Viridis, Palette::Greys}) {
    for (std::size_t n = 1; n <= detail::kGridClasses; ++n) {
      SCOPED_TRACE(std::string(PaletteName(palette)) + ", " + std::to_string(n) + " classes");
      std::vector<Rgb> colours(n);
      CountColours(palette, colours);
      std::vector<Named> scale;
      for (std::size_t i = 0; i < n; ++i) scale.push_back({"class " + std::to_string(i), colours[i]});
      ExpectStepsApart(scale, kAreas);
      ExpectApart({scale.front()}, {{"land", land}}, kAreas);
    }
  }
}

}  // namespace
}  // namespace sm::figure
