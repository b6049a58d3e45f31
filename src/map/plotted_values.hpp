// SPDX-License-Identifier: MIT
// Small numbers on the map: a 4 x 6 digit font drawn by pen macros, right to left.
#pragma once

#include <string_view>

namespace sm::platform {
class Screen;
}

namespace sm::map {

/// The value text of a tornado without a rating: FSCALE draws it as the glyph U.
constexpr std::string_view kUnknownRatingText = "U";

/// Draws the digits of text (blanks at both ends removed, a leading "-" drawn as a minus sign
/// left of the digits) so that the last character's glyph is anchored at (x - 6, y), the one
/// before at (x - 12, y), and so on. Each anchor pixel is first set to colour 0. The letter U
/// draws the glyph U (a U open at the top, in the digits' 4 x 6 cell); any other character
/// that is not a digit draws the glyph 0; an empty text draws nothing. x and y are screen
/// pixels, rounded to the nearest pixel (halves to even).
void DrawValue(platform::Screen& screen, float x, float y, std::string_view text, int colour);

/// The pen of the macro language: a pixel position and a colour.
struct MacroPen {
  int x = 0;
  int y = 0;
  int colour = 15;
};

/// Runs a pen macro: commands c n (colour), ta n (angle; only 0, no rotation), moves u d l r
/// e f g h n (up, down, left, right and the four diagonals, n pixels, 1 when n is left out),
/// each optionally prefixed by b (move without drawing). Letters may be upper or lower case;
/// blanks separate commands. A drawing move draws a line with both end pixels. Characters
/// that start no command are passed over.
void RunMacro(platform::Screen& screen, MacroPen& pen, std::string_view macro);

}  // namespace sm::map
