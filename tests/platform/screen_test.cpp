// SPDX-License-Identifier: MIT
#include "platform/screen.hpp"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <limits>

#include "support/test_support.hpp"

namespace sm::platform {
namespace {

using test::ScreenPatch;

TEST(ScreenLine, RoundsEndPointsHalvesToEvenAndDrawsBoth) {
  Screen s;
  s.Line(1.5f, 1.4f, 5.5f, 1.6f, 4);  // (2,1) to (6,2); the tie at the middle goes away from the start
  EXPECT_EQ(ScreenPatch(s, 0, 0, 8, 4),
            "00000000\n"
            "00440000\n"
            "00004440\n"
            "00000000\n");
  Screen point;
  point.Line(3.f, 3.f, 3.f, 3.f, 9);
  EXPECT_EQ(ScreenPatch(point, 2, 2, 3, 3), "000\n090\n000\n");
}

TEST(ScreenLine, SteepAndReversedLinesCoverTheSamePixelsAsTheirForwardForm) {
  Screen a, b;
  a.Line(2, 1, 4, 7, 2);
  b.Line(4, 7, 2, 1, 2);
  EXPECT_EQ(ScreenPatch(a, 0, 0, 6, 9),
            "000000\n"
            "002000\n"
            "002000\n"
            "000200\n"
            "000200\n"
            "000200\n"
            "000020\n"
            "000020\n"
            "000000\n");
  // A reversed line may differ only where the exact line passes a pixel boundary midway.
  int differing = 0;
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 6; ++x) differing += a.Pixel(x, y) != b.Pixel(x, y);
  EXPECT_LE(differing, 4);
}

TEST(ScreenLine, ClippingKeepsTheVisiblePixelsOfTheWholeLine) {
  Screen whole, clipped;
  whole.Line(-50, -7, 60, 20, 3);
  clipped.SetClip(5, 2, 20, 9);
  clipped.Line(-50, -7, 60, 20, 3);
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 70; ++x) {
      const bool inside = x >= 5 && x <= 20 && y >= 2 && y <= 9;
      EXPECT_EQ(clipped.Pixel(x, y), inside ? whole.Pixel(x, y) : 0) << x << "," << y;
    }
  }
  // A line far outside the screen in both directions costs nothing and draws its visible part.
  Screen far;
  far.Line(-1e9f, 10, 1e9f, 10, 5);
  EXPECT_EQ(far.Pixel(0, 10), 5);
  EXPECT_EQ(far.Pixel(639, 10), 5);
}

TEST(ScreenLine, EveryPixelLiesAtTheRoundedMinorOffsetOfItsStep) {
  // Pixel i of a line from (x1, y1) with major extent n and minor extent m sits at
  // round(i * m / n) along the minor axis, a tie going away from the start: computed here
  // pixel by pixel, for lines of every direction and length, clipped and styled.
  std::uint64_t state = 12345;
  auto pick = [&](int count) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<int>((state >> 33) % static_cast<std::uint64_t>(count));
  };
  for (int round = 0; round < 6000; ++round) {
    int x1 = pick(900) - 130, y1 = pick(700) - 110, x2 = pick(900) - 130, y2 = pick(700) - 110;
    int cx1 = pick(640), cy1 = pick(480), cx2 = pick(640), cy2 = pick(480);
    if (round % 2 == 1) {
      // Short lines inside a large clip, the reports' symbols and tracks, flat and steep alike.
      cx1 = pick(20), cy1 = pick(20), cx2 = 639 - pick(20), cy2 = 479 - pick(20);
      x1 = 20 + pick(600), y1 = 20 + pick(440);
      x2 = x1 + pick(25) - 12, y2 = round % 6 == 1 ? y1 : round % 6 == 3 ? y1 + pick(25) - 12 : y1 + pick(5) - 2;
      if (round % 10 == 5) x2 = x1;
    }
    const auto style = static_cast<std::uint16_t>(round % 3 == 0 ? 0xFFFF : pick(65536));
    Screen s;
    s.SetClip(cx1, cy1, cx2, cy2);
    s.Line(static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2), static_cast<float>(y2), 6, style);
    Screen expected;
    const int dx = std::abs(x2 - x1), dy = std::abs(y2 - y1);
    const bool xMajor = dx >= dy;
    const int n = xMajor ? dx : dy, m = xMajor ? dy : dx;
    for (int i = 0; i <= n; ++i) {
      const int offset = n == 0 ? 0 : (2 * i * m + n) / (2 * n);
      const int along = i * (xMajor ? (x2 >= x1 ? 1 : -1) : (y2 >= y1 ? 1 : -1));
      const int across = offset * (xMajor ? (y2 >= y1 ? 1 : -1) : (x2 >= x1 ? 1 : -1));
      const int x = x1 + (xMajor ? along : across), y = y1 + (xMajor ? across : along);
      const bool inside = x >= std::min(cx1, cx2) && x <= std::max(cx1, cx2) && y >= std::min(cy1, cy2) &&
                          y <= std::max(cy1, cy2);
      if (inside && ((style >> (15 - (i % 16))) & 1) != 0) expected.SetPixel(x, y, 6);
    }
    ASSERT_EQ(s.Pixels(), expected.Pixels()) << "line " << x1 << "," << y1 << " to " << x2 << "," << y2 << " clip "
                                             << cx1 << "," << cy1 << " " << cx2 << "," << cy2 << " style " << style;
  }
}

TEST(ScreenLine, AppliesTheStyleFromBit15) {
  Screen s;
  s.Line(0, 0, 19, 0, 7, 0xF0F0);
  EXPECT_EQ(ScreenPatch(s, 0, 0, 20, 1), "77770000777700007777\n");
}

TEST(ScreenLine, AThickenedLineIsItsThreeLines) {
  // Whole ends anywhere on and around the screen, the clip at random: the line with its copies
  // a pixel right and a pixel down is drawn as the three lines are, or not at all (then false)
  // where one of them leaves the clip.
  std::uint64_t state = 17;
  auto pick = [&](int count) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<int>((state >> 33) % static_cast<std::uint64_t>(count));
  };
  int drawn = 0;
  for (int round = 0; round < 40; ++round) {
    Screen thick;
    for (int i = 0; i < 5000; ++i) thick.SetPixel(pick(640), pick(480), pick(4));
    const int cx1 = pick(100), cy1 = pick(100), cx2 = 639 - pick(100), cy2 = 479 - pick(100);
    thick.SetClip(cx1, cy1, cx2, cy2);
    Screen lines = thick;
    for (int i = 0; i < 300; ++i) {
      const int x1 = pick(700) - 30, y1 = pick(540) - 30;
      const int x2 = i % 3 == 0 ? x1 + pick(9) - 4 : i % 3 == 1 ? x1 : pick(700) - 30;
      const int y2 = i % 3 == 0 ? y1 + pick(9) - 4 : i % 5 == 1 ? y1 : pick(540) - 30;
      const int c = 1 + pick(15);
      if (thick.ThickenedLineInside(x1, y1, x2, y2, c)) {
        ++drawn;
        for (const auto& [dx, dy] : {std::pair{0, 0}, std::pair{1, 0}, std::pair{0, 1}}) {
          lines.Line(static_cast<float>(x1 + dx), static_cast<float>(y1 + dy), static_cast<float>(x2 + dx),
                     static_cast<float>(y2 + dy), c);
        }
      } else {
        EXPECT_FALSE(std::min(x1, x2) >= cx1 && std::max(x1, x2) < cx2 && std::min(y1, y2) >= cy1 && std::max(y1, y2) < cy2);
      }
      ASSERT_TRUE(thick.Pixels() == lines.Pixels()) << "round " << round << ": " << x1 << "," << y1 << " " << x2 << "," << y2;
    }
  }
  EXPECT_GT(drawn, 3000);
}

TEST(ScreenBox, DrawsTheOutline) {
  Screen s;
  s.Box(1, 1, 4, 3, 8);
  EXPECT_EQ(ScreenPatch(s, 0, 0, 6, 5),
            "000000\n"
            "088880\n"
            "080080\n"
            "088880\n"
            "000000\n");
}

TEST(ScreenEllipse, IsSymmetricAndCircleOfRadiusTwoIsRound) {
  Screen s;
  s.Circle(3, 3, 2, 2);
  EXPECT_EQ(ScreenPatch(s, 0, 0, 7, 7),
            "0000000\n"
            "0022200\n"
            "0200020\n"
            "0200020\n"
            "0200020\n"
            "0022200\n"
            "0000000\n");
  Screen e;
  e.Ellipse(100, 100, 37, 11, 15);
  for (int y = 80; y <= 120; ++y) {
    for (int x = 50; x <= 150; ++x) {
      EXPECT_EQ(e.Pixel(x, y), e.Pixel(200 - x, y));
      EXPECT_EQ(e.Pixel(x, y), e.Pixel(x, 200 - y));
    }
  }
  EXPECT_EQ(e.Pixel(137, 100), 15);
  EXPECT_EQ(e.Pixel(100, 89), 15);
  EXPECT_EQ(e.Pixel(138, 100), 0);
}

TEST(ScreenFloodFill, StopsAtTheBorderColourAndAtTheClip) {
  Screen s;
  s.Circle(3, 3, 2, 2);
  s.FloodFill(3, 3, 2, 2);
  EXPECT_EQ(ScreenPatch(s, 0, 0, 7, 7),
            "0000000\n"
            "0022200\n"
            "0222220\n"
            "0222220\n"
            "0222220\n"
            "0022200\n"
            "0000000\n");
  // Filling with another colour than the border over mixed pixels still ends.
  Screen t;
  t.SetClip(0, 0, 9, 9);
  t.Box(0, 0, 9, 9, 1);
  t.SetPixel(4, 4, 6);
  t.FloodFill(2, 2, 3, 1);
  EXPECT_EQ(t.Pixel(4, 4), 3);
  EXPECT_EQ(t.Pixel(0, 0), 1);
  EXPECT_EQ(t.Pixel(10, 10), 0);
  // An open region is bounded by the clipping rectangle.
  Screen open;
  open.SetClip(10, 10, 20, 20);
  open.FloodFill(15, 15, 4, 1);
  EXPECT_EQ(open.Pixel(10, 10), 4);
  EXPECT_EQ(open.Pixel(9, 10), 0);
  EXPECT_EQ(open.Pixel(21, 21), 0);
  // Starting on a border pixel paints nothing.
  Screen onBorder;
  onBorder.SetPixel(5, 5, 7);
  onBorder.FloodFill(5, 5, 3, 7);
  EXPECT_EQ(onBorder.Pixel(5, 5), 7);
  EXPECT_EQ(onBorder.Pixel(6, 5), 0);
}

TEST(ScreenFloodFill, PaintsTheFourConnectedRegionOfTheSeedWithinTheClip) {
  // Screens of scattered pixels and lines of a few colours, filled from many seeds with the
  // border colour and with another: each time exactly the seed's 4-connected region of pixels
  // not in the border colour, within the clip, is painted, as a plain search finds it.
  std::uint64_t state = 4;
  auto pick = [&](int count) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<int>((state >> 33) % static_cast<std::uint64_t>(count));
  };
  for (int round = 0; round < 120; ++round) {
    Screen s;
    for (int i = 0; i < 40; ++i) {
      s.Line(static_cast<float>(pick(640)), static_cast<float>(pick(480)), static_cast<float>(pick(640)),
             static_cast<float>(pick(480)), 1 + pick(3));
    }
    for (int i = 0; i < 3000; ++i) s.SetPixel(pick(640), pick(480), pick(4));
    for (int i = 0; i < 30; ++i) s.Circle(static_cast<float>(pick(640)), static_cast<float>(pick(480)), 2 + pick(6), 1 + pick(3));
    const int cx1 = pick(100), cy1 = pick(100), cx2 = 639 - pick(100), cy2 = 479 - pick(100);
    s.SetClip(cx1, cy1, cx2, cy2);
    const int border = 1 + pick(3), colour = round % 2 == 0 ? border : 4 + pick(12);
    const int seedX = pick(640), seedY = pick(480);
    std::array<std::uint8_t, Screen::kWidth * Screen::kHeight> expected = s.Pixels();
    if (seedX >= cx1 && seedX <= cx2 && seedY >= cy1 && seedY <= cy2) {
      std::vector<std::uint8_t> seen(expected.size(), 0);
      std::vector<std::pair<int, int>> todo = {{seedX, seedY}};
      while (!todo.empty()) {
        const auto [x, y] = todo.back();
        todo.pop_back();
        const std::size_t at = static_cast<std::size_t>(y) * Screen::kWidth + static_cast<std::size_t>(x);
        if (x < cx1 || x > cx2 || y < cy1 || y > cy2 || seen[at] != 0 || s.Pixel(x, y) == border) continue;
        seen[at] = 1;
        expected[at] = static_cast<std::uint8_t>(colour);
        todo.insert(todo.end(), {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}});
      }
    }
    s.FloodFill(static_cast<float>(seedX), static_cast<float>(seedY), colour, border);
    ASSERT_TRUE(s.Pixels() == expected) << "round " << round;
  }
}

TEST(ScreenPixelOf, RoundsAsNearbyintDoesHalvesToEven) {
  // Whole and half values, their neighbours one unit in the last place away, both sides of
  // the size where the quick rounding gives way, and values far off the screen.
  std::vector<float> values = {0.0f, -0.0f, 0.5f, -0.5f, 1.5f, 2.5f, -2.5f, 0.49999997f, 639.5f, 640.5f, 1e-30f,
                               4194303.5f, 4194304.0f, 4194304.5f, 4194305.0f, -4194303.5f, -4194304.0f, -4194305.0f,
                               8388607.5f, 16777216.0f, 3e8f, -3e8f, 1e30f, -1e30f};
  for (int i = -2000; i <= 2000; ++i) {
    const float half = static_cast<float>(i) + 0.5f;
    values.insert(values.end(), {half, std::nextafter(half, 1e9f), std::nextafter(half, -1e9f), static_cast<float>(i) / 7});
  }
  for (const float v : values) {
    const double expected = std::clamp(std::nearbyint(static_cast<double>(v)), -268435456.0, 268435456.0);
    EXPECT_EQ(Screen::PixelOf(v), static_cast<long long>(expected)) << v;
  }
  EXPECT_EQ(Screen::PixelOf(std::numeric_limits<float>::quiet_NaN()), 0);
  EXPECT_EQ(Screen::PixelOf(std::numeric_limits<float>::infinity()), 268435456);
  EXPECT_EQ(Screen::PixelOf(-std::numeric_limits<float>::infinity()), -268435456);
}

TEST(ScreenKeptFigure, PaintsWhatItsPrimitivesPaintOverAnyScreenOrLeavesThemToTheCaller) {
  // Figures of lines and circles, open and closed, filled and not, drawn again and again over
  // crowded screens of a few colours (the figure's own among them), at anchors all over the
  // screen and past its clip: a kept figure either paints what its primitives and the fill
  // paint there, pixel for pixel, or paints nothing and says so; and it is painted whenever
  // it lies wholly inside the clip with an outline that holds its fill, in a box of at most
  // 8 x 8 pixels.
  struct Figure {
    const char* what;
    bool fill;
    bool kept;  // the fill is held by the outline, and the figure fits 8 x 8 pixels
    std::function<void(Screen&, float, float, int)> draw;
  };
  const Figure figures[] = {
      {"filled triangle", true, true,
       [](Screen& s, float x, float y, int c) {
         s.Line(x - 3, y - 2, x + 3, y - 2, c);
         s.Line(x - 3, y - 2, x, y + 3, c);
         s.Line(x, y + 3, x + 3, y - 2, c);
       }},
      {"triangle 9 pixels wide", true, false,
       [](Screen& s, float x, float y, int c) {
         s.Line(x - 4, y - 2, x + 4, y - 2, c);
         s.Line(x - 4, y - 2, x, y + 4, c);
         s.Line(x, y + 4, x + 4, y - 2, c);
       }},
      {"filled circle", true, true, [](Screen& s, float x, float y, int c) { s.Circle(x, y, 2, c); }},
      {"ring of radius 6", true, false,
       [](Screen& s, float x, float y, int c) { s.Circle(x, y, 6, c); }},
      {"filled box, its anchor on the outline", true, true,
       [](Screen& s, float x, float y, int c) { s.Box(x, y, x + 4, y + 3, c); }},
      {"8 x 8 ring", true, true,
       [](Screen& s, float x, float y, int c) { s.Box(x - 4, y - 3, x + 3, y + 4, c); }},
      {"8 x 8 ring holding a cross: four rooms, one filled", true, true,
       [](Screen& s, float x, float y, int c) {
         s.Box(x - 4, y - 4, x + 3, y + 3, c);
         s.Line(x - 4, y + 1, x + 3, y + 1, c);
         s.Line(x + 1, y - 4, x + 1, y + 3, c);
       }},
      {"open corner: the fill leaks", true, false,
       [](Screen& s, float x, float y, int c) {
         s.Line(x - 2, y - 2, x + 2, y - 2, c);
         s.Line(x - 2, y - 2, x - 2, y + 2, c);
       }},
      {"plus sign", false, true,
       [](Screen& s, float x, float y, int c) {
         s.Line(x - 3, y, x + 3, y, c);
         s.Line(x, y - 3, x, y + 3, c);
       }},
  };
  std::uint64_t state = 11;
  auto pick = [&](int count) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<int>((state >> 33) % static_cast<std::uint64_t>(count));
  };
  for (std::size_t f = 0; f < std::size(figures); ++f) {
    const Figure& figure = figures[f];
    SCOPED_TRACE(figure.what);
    int painted = 0;
    for (int round = 0; round < 12; ++round) {
      Screen kept;
      // Crowded: every pixel of colours 0-3, or sparse: a few pixels and lines.
      const bool crowded = round % 2 == 0;
      for (int i = 0; i < (crowded ? 200000 : 2000); ++i) kept.SetPixel(pick(640), pick(480), pick(4));
      for (int i = 0; i < 20; ++i) {
        kept.Line(static_cast<float>(pick(640)), static_cast<float>(pick(480)), static_cast<float>(pick(640)),
                  static_cast<float>(pick(480)), 1 + pick(3));
      }
      const int cx1 = pick(60), cy1 = pick(60), cx2 = 639 - pick(60), cy2 = 479 - pick(60);
      kept.SetClip(cx1, cy1, cx2, cy2);
      Screen plain = kept;
      for (int i = 0; i < 600; ++i) {
        // Near the clip's edges as often as anywhere else.
        const int x = i % 3 == 0 ? cx1 - 6 + pick(12) : i % 3 == 1 ? cx2 - 6 + pick(12) : pick(640);
        const int y = i % 2 == 0 ? (pick(2) == 0 ? cy1 : cy2) - 6 + pick(12) : pick(480);
        const int colour = 1 + pick(3);
        const bool inside = x - 5 >= cx1 && x + 5 <= cx2 && y - 5 >= cy1 && y + 5 <= cy2;
        figure.draw(plain, static_cast<float>(x), static_cast<float>(y), colour);
        if (figure.fill) plain.FloodFill(static_cast<float>(x), static_cast<float>(y), colour, colour);
        if (kept.DrawKeptFigure(f, x, y, colour, figure.fill, figure.draw)) {
          ++painted;
        } else {
          EXPECT_FALSE(inside && figure.kept) << x << ", " << y;
          figure.draw(kept, static_cast<float>(x), static_cast<float>(y), colour);
          if (figure.fill) kept.FloodFill(static_cast<float>(x), static_cast<float>(y), colour, colour);
        }
        ASSERT_TRUE(kept.Pixels() == plain.Pixels()) << "round " << round << ", figure at " << x << ", " << y;
      }
    }
    if (figure.kept) {
      EXPECT_GT(painted, 1000);
    } else {
      EXPECT_EQ(painted, 0);
    }
  }
}

TEST(ScreenText, PaintsWholeCellsAndIsNotClipped) {
  Screen s;
  s.SetClip(1, 1, 639, 465);
  for (int x = 0; x < 16; ++x) s.SetPixel(x, 1, 9);  // under the first text row
  s.Text(1, 1, "I ", 14);
  // The cell of the blank is all colour 0, the I has glyph pixels in colour 14 only.
  int glyphPixels = 0;
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 16; ++x) {
      const int c = s.Pixel(x, y);
      EXPECT_TRUE(c == 0 || c == 14);
      if (x >= 8) {
        EXPECT_EQ(c, 0);
      }
      glyphPixels += c == 14;
    }
  }
  EXPECT_GT(glyphPixels, 6);
  // Row 60 lies outside the map area's clip, text is written there all the same.
  s.Text(60, 80, "XY", 15);  // Y falls past column 80 and is dropped
  int bottom = 0;
  for (int y = 472; y < 480; ++y)
    for (int x = 632; x < 640; ++x) bottom += s.Pixel(x, y) == 15;
  EXPECT_GT(bottom, 6);
}

TEST(ScreenPalette, DisplayedColoursFollowThePalette) {
  Screen s;
  s.SetPixel(0, 0, 6);
  s.SetPixel(1, 0, 15);
  std::vector<std::uint8_t> rgb(640 * 480 * 3);
  s.DisplayedRgb(rgb.data());
  EXPECT_EQ(rgb[0], 170);  // brown 42/21/0
  EXPECT_EQ(rgb[1], 85);
  EXPECT_EQ(rgb[2], 0);
  EXPECT_EQ(rgb[3], 255);
  s.SetPaletteEntry(15, {0, 63, 0});
  s.DisplayedRgb(rgb.data());
  EXPECT_EQ(rgb[3], 0);
  EXPECT_EQ(rgb[4], 255);
  s.RestoreDefaultPalette();
  EXPECT_EQ(s.GetPalette(), DefaultPalette());
}

}  // namespace
}  // namespace sm::platform
