// SPDX-License-Identifier: MIT
// The plotted-value digits: glyph macros, their interpreter and the right-to-left layout.
#include "map/plotted_values.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "platform/screen.hpp"
#include "support/test_support.hpp"

namespace sm::map {
namespace {

// Each glyph alone, anchored at (10, 10) on a screen painted in colour 5, so that the anchor
// pixel shows black where the glyph leaves it; the patch is x 7..13, y 6..13.
TEST(DrawValue, EveryGlyph) {
  struct Case {
    const char* text;
    // One character per pixel, the colour as a hex digit: C is the 12 passed to DrawValue, 5 the
    // painted background, 0 the black pixel left at the anchor. The glyphs 4, 9 and the minus sign
    // draw over that pixel, so their patches hold no 0.
    const char* patch;
  };
  const Case cases[] = {
      {"0", R"(
5555555
555CC55
55C55C5
55C55C5
55C05C5
55C55C5
555CC55
5555555
)"},
      {"1", R"(
5555555
5555C55
555CC55
5555C55
5550C55
5555C55
555CCC5
5555555
)"},
      {"2", R"(
5555555
555CC55
55C55C5
55555C5
5550C55
555C555
55CCCC5
5555555
)"},
      {"3", R"(
5555555
55CCCC5
55555C5
5555C55
55505C5
55C55C5
555CC55
5555555
)"},
      {"4", R"(
5555555
5555C55
555CC55
55C5C55
5CCCCC5
5555C55
5555C55
5555555
)"},
      {"5", R"(
5555555
55CCCC5
55C5555
55CCC55
55505C5
55555C5
55CCC55
5555555
)"},
      {"6", R"(
5555555
555CC55
55C5555
55CCC55
55C05C5
55C55C5
555CC55
5555555
)"},
      {"7", R"(
5555555
55CCCC5
55555C5
55555C5
5550C55
555C555
555C555
5555555
)"},
      {"8", R"(
5555555
555CC55
55C55C5
555CC55
55C05C5
55C55C5
555CC55
5555555
)"},
      {"9", R"(
5555555
555CC55
55C55C5
55C55C5
555CCC5
55555C5
555CC55
5555555
)"},
      {"-", R"(
5555555
5555555
5555555
5555555
55CCCC5
5555555
5555555
5555555
)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    platform::Screen screen;
    // A new screen has no pixel of the border colour 15, so the fill from the corner reaches the
    // whole screen.
    screen.FloodFill(0, 0, 5, 15);
    // The rightmost glyph is anchored 6 pixels left of the x given, so 16 puts it at 10.
    DrawValue(screen, 16, 10, c.text, 12);
    EXPECT_EQ(sm::test::ScreenPatch(screen, 7, 6, 7, 8), sm::test::PatchRows(c.patch));
  }
}

// The x given is the right end of the text: the last character is anchored at x - 6 and each one
// before it 6 further left. For "-12" at x 30 the 2 is anchored at 24, the 1 at 18 and the minus
// sign at 12. A leading blank leaves its place empty.
TEST(DrawValue, TextsLaidOutRightToLeft) {
  struct Case {
    const char* what;
    const char* text;
    // Fractions are allowed: 30.5 and 10.5 give the same pixels as 30 and 10, where rounding
    // halves up would move the glyph one pixel right and down.
    float x, y;
    int colour;
    const char* patch;  // x 4..31, y 5..14
  };
  const Case cases[] = {
      {"a blank and 3: one glyph at x - 6", " 3", 30, 10, 14, R"(
0000000000000000000000000000
0000000000000000000000000000
0000000000000000000EEEE00000
0000000000000000000000E00000
000000000000000000000E000000
0000000000000000000000E00000
0000000000000000000E00E00000
00000000000000000000EE000000
0000000000000000000000000000
0000000000000000000000000000
)"},
      {"-12: 2, 1, then the minus sign", "-12", 30, 10, 12, R"(
0000000000000000000000000000
0000000000000000000000000000
000000000000000C0000CC000000
00000000000000CC000C00C00000
000000000000000C000000C00000
0000000CCCC0000C00000C000000
000000000000000C0000C0000000
00000000000000CCC00CCCC00000
0000000000000000000000000000
0000000000000000000000000000
)"},
      {"175 in colour 2 covers x - 19 to x - 4", "175", 30, 10, 2, R"(
0000000000000000000000000000
0000000000000000000000000000
0000000002000222200222200000
0000000022000000200200000000
0000000002000000200222000000
0000000002000002000000200000
0000000002000020000000200000
0000000022200020000222000000
0000000000000000000000000000
0000000000000000000000000000
)"},
      {"a letter draws the glyph 0", "a", 30, 10, 9, R"(
0000000000000000000000000000
0000000000000000000000000000
0000000000000000000099000000
0000000000000000000900900000
0000000000000000000900900000
0000000000000000000900900000
0000000000000000000900900000
0000000000000000000099000000
0000000000000000000000000000
0000000000000000000000000000
)"},
      {"a half pixel rounds to the even pixel", "1", 30.5f, 10.5f, 15, R"(
0000000000000000000000000000
0000000000000000000000000000
000000000000000000000F000000
00000000000000000000FF000000
000000000000000000000F000000
000000000000000000000F000000
000000000000000000000F000000
00000000000000000000FFF00000
0000000000000000000000000000
0000000000000000000000000000
)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::Screen screen;
    DrawValue(screen, c.x, c.y, c.text, c.colour);
    EXPECT_EQ(sm::test::ScreenPatch(screen, 4, 5, 28, 10), sm::test::PatchRows(c.patch));
  }
}

// The background is 5 rather than black, so that a stray anchor pixel, which is drawn in 0, would
// be caught as well.
TEST(DrawValue, EmptyOrBlankTextDrawsNothing) {
  for (const char* text : {"", "   "}) {
    platform::Screen screen;
    screen.FloodFill(0, 0, 5, 15);
    DrawValue(screen, 100, 100, text, 12);
    EXPECT_TRUE(std::all_of(screen.Pixels().begin(), screen.Pixels().end(), [](std::uint8_t p) { return p == 5; }));
  }
}

TEST(DrawValue, ClippedByTheScreen) {
  platform::Screen screen;
  // The limits are inclusive, so row 465 is still drawn. Glyphs anchored at y 466 span rows 463 to
  // 468: their upper three rows appear and the rest is cut, although the anchor itself lies
  // outside the clip.
  screen.SetClip(1, 1, 639, 465);
  DrawValue(screen, 20, 466, "88", 12);
  EXPECT_EQ(sm::test::ScreenPatch(screen, 4, 460, 16, 10), sm::test::PatchRows(R"(
0000000000000000
0000000000000000
0000000000000000
0000CC0000CC0000
000C00C00C00C000
0000CC0000CC0000
0000000000000000
0000000000000000
0000000000000000
0000000000000000
)"));
}

// Checks both results of a macro: the pixels drawn, and the pen, which RunMacro updates in place.
TEST(RunMacro, MovesColoursBlankMovesAndCase) {
  struct Case {
    const char* macro;
    int x, y, colour;  // the pen afterwards
    const char* patch;  // x 0..9, y 0..7, pen from (4, 4) in colour 15
  };
  // In the second case the blank move goes to (4, 2), R2 draws to (6, 2), and F2 starts by
  // redrawing that corner in colour 4 on its way to (8, 4). In the third, h1 takes the pen from
  // (1, 0) to (0, -1), off the screen, and d without a number moves one step back to (0, 0); a pen
  // held at the edge would end at y 1 instead.
  const Case cases[] = {
      {"r3", 7, 4, 15, R"(
0000000000
0000000000
0000000000
0000000000
0000FFFF00
0000000000
0000000000
0000000000
)"},
      {"BU2 R2 c4 F2 g1", 7, 5, 4, R"(
0000000000
0000000000
0000FF4000
0000000400
0000000040
0000000400
0000000000
0000000000
)"},
      {"ta0 bl4 bu3 e1 h1 d", 0, 0, 15, R"(
FF00000000
F000000000
0000000000
0000000000
0000000000
0000000000
0000000000
0000000000
)"},
      {"c99 l2", 2, 4, 15, R"(
0000000000
0000000000
0000000000
0000000000
00FFF00000
0000000000
0000000000
0000000000
)"},  // a colour out of range is passed over
      {"x?! u1", 4, 3, 15, R"(
0000000000
0000000000
0000000000
0000F00000
0000F00000
0000000000
0000000000
0000000000
)"},  // characters that start no command are passed over
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.macro);
    platform::Screen screen;
    // A new pen for each case, since position and colour would otherwise carry over from the macro
    // before.
    MacroPen pen{4, 4, 15};
    RunMacro(screen, pen, c.macro);
    EXPECT_EQ(pen.x, c.x);
    EXPECT_EQ(pen.y, c.y);
    EXPECT_EQ(pen.colour, c.colour);
    EXPECT_EQ(sm::test::ScreenPatch(screen, 0, 0, 10, 8), sm::test::PatchRows(c.patch));
  }
}

}  // namespace
}  // namespace sm::map
