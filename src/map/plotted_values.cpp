// SPDX-License-Identifier: MIT
// Small numbers on the map: a 4 x 6 digit font drawn by pen macros, right to left.
#include "map/plotted_values.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "common/numbers.hpp"
#include "platform/screen.hpp"

namespace sm::map {

namespace {

// The glyphs 0 to 9, the minus sign, then the letter U of an unknown rating (as in "EF-U");
// each starts at its anchor (0, 0) and keeps to the digits' cell, x -1 to 2 and y -3 to 2.
constexpr std::array<std::string_view, 12> kGlyphs = {
    "ta0 bg1 u3 e1 r1 f1 d3 g1 l1 h1",         // 0
    "ta0 bd2 r2 bl1 u5 g1",                    // 1
    "ta0 bf2 l3 e3 u1 h1 l1 g1",               // 2
    "ta0 bg1 f1 r1 e1 u1 h1 e1 u1 l3",         // 3
    "ta0 bd2 br1 u5 g3 r4",                    // 4
    "ta0 be2 bu1 l3 d2 r2 f1 d1 g1 l2",        // 5
    "ta0 bl1 d1 f1 r1 e1 u1 h1 l2 u1 e1 r1",   // 6
    "ta0 bd2 U1 E2 u2 l3",                     // 7
    "ta0 bl1 d1 f1 r1 e1 u1 h1 l1 h1 e1 r1 f1",// 8
    "ta0 bd2 r1 e1 u3 h1 l1 g1 d1 f1 r2",      // 9
    "ta0 bl1 r3",                              // minus sign
    "ta0 bl1 bu3 d4 f1 r1 e1 u4",              // U
};
constexpr std::size_t kMinusGlyph = 10;
constexpr std::size_t kUnknownGlyph = 11;
constexpr int kGlyphPitch = 6;  // pixels from one glyph anchor to the next
constexpr int kBackground = 0;

char Lower(char c) noexcept { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
bool IsDigit(char c) noexcept { return c >= '0' && c <= '9'; }

/// The unsigned whole number at text[i...], or fallback when no digit is there.
int ReadArgument(std::string_view text, std::size_t& i, int fallback) noexcept {
  if (i >= text.size() || !IsDigit(text[i])) return fallback;
  long value = 0;
  while (i < text.size() && IsDigit(text[i])) {
    if (value < 100000) value = value * 10 + (text[i] - '0');
    ++i;
  }
  return static_cast<int>(value);
}

/// The displacement of a move letter, or false for a letter that is no move.
bool MoveDirection(char letter, int& dx, int& dy) noexcept {
  switch (letter) {
    case 'u': dx = 0; dy = -1; return true;
    case 'd': dx = 0; dy = 1; return true;
    case 'l': dx = -1; dy = 0; return true;
    case 'r': dx = 1; dy = 0; return true;
    case 'e': dx = 1; dy = -1; return true;
    case 'f': dx = 1; dy = 1; return true;
    case 'g': dx = -1; dy = 1; return true;
    case 'h': dx = -1; dy = -1; return true;
    default: return false;
  }
}

}  // namespace

void RunMacro(platform::Screen& screen, MacroPen& pen, std::string_view macro) {
  bool blank = false;
  std::size_t i = 0;
  while (i < macro.size()) {
    const char letter = Lower(macro[i]);
    ++i;
    int dx = 0, dy = 0;
    if (letter == 'b') {
      blank = true;
    } else if (letter == 'c') {
      const int colour = ReadArgument(macro, i, pen.colour);
      if (colour >= 0 && colour <= 15) pen.colour = colour;
      blank = false;
    } else if (letter == 't' && i < macro.size() && Lower(macro[i]) == 'a') {
      ++i;
      // Only the angle 0 is used: the glyphs are never turned.
      (void)ReadArgument(macro, i, 0);
      blank = false;
    } else if (MoveDirection(letter, dx, dy)) {
      const int n = ReadArgument(macro, i, 1);
      const int x2 = pen.x + dx * n, y2 = pen.y + dy * n;
      if (!blank) {
        screen.Line(static_cast<float>(pen.x), static_cast<float>(pen.y), static_cast<float>(x2),
                    static_cast<float>(y2), pen.colour);
      }
      pen.x = x2;
      pen.y = y2;
      blank = false;
    }
    // Blanks and anything else separate commands.
  }
}

void DrawValue(platform::Screen& screen, float x, float y, std::string_view text, int colour) {
  std::string_view t = common::TrimBlanks(text);
  const bool negative = !t.empty() && t.front() == '-';
  if (negative) t.remove_prefix(1);

  // A value anchored this far off the screen shows nothing; held there, the pen arithmetic of
  // its glyphs stays far from the ends of the integers (a projection of extreme parameters
  // puts grid cells at 1E38).
  constexpr float kFarOff = 1.0e6f;
  int anchorX = common::RoundToWhole(std::clamp(x, -kFarOff, kFarOff));
  const int anchorY = common::RoundToWhole(std::clamp(y, -kFarOff, kFarOff));
  std::string colourCommand(1, 'c');
  colourCommand += std::to_string(colour);
  colourCommand += ' ';
  auto drawGlyph = [&](std::size_t glyph) {
    anchorX -= kGlyphPitch;
    screen.SetPixel(anchorX, anchorY, kBackground);
    MacroPen pen{anchorX, anchorY, colour};
    RunMacro(screen, pen, colourCommand);
    RunMacro(screen, pen, kGlyphs[glyph]);
  };
  for (auto it = t.rbegin(); it != t.rend(); ++it) {
    if (*it == kUnknownRatingText.front()) {
      drawGlyph(kUnknownGlyph);
      continue;
    }
    const float digit = common::ParseNumber(std::string_view(&*it, 1));
    drawGlyph(digit >= 0 && digit <= 9 ? static_cast<std::size_t>(digit) : 0);
  }
  if (negative) drawGlyph(kMinusGlyph);
}

}  // namespace sm::map
