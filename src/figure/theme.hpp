// SPDX-License-Identifier: MIT
// The look of figures: the colours of the base map, the fonts and sizes of their text and
// lines, and the ordered colour scales of ratings, sizes, speeds and counts. Plain data, so
// that every kind of figure (maps, diagrams) is drawn in the same style.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace sm::figure {

/// A colour with components from 0 to 1 (sRGB).
struct Rgb {
  double red = 0;
  double green = 0;
  double blue = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

/// An 8-bit sRGB colour as written "#rrggbb".
[[nodiscard]] constexpr Rgb From8Bit(int red, int green, int blue) noexcept {
  constexpr double k8Bit = 255;
  return {red / k8Bit, green / k8Bit, blue / k8Bit};
}

/// The two looks of a figure: light (for print: pale land, blue water, the neighbouring
/// countries in grey, sizes in points) and dark (the screen's look drawn large: black ground,
/// the screen's colours and proportions).
enum class Theme : std::uint8_t { Light, Dark };

/// Colours, fonts and sizes of one theme. Sizes are in points (1/72 inch); a figure in
/// pixels draws them at its resolution.
struct ThemeStyle {
  Rgb page;            ///< around the map frame
  Rgb water;           ///< oceans and lakes
  Rgb land;            ///< the United States
  Rgb neighbours;      ///< every other country
  Rgb shore;           ///< the line along coasts and lake shores
  Rgb countryBorder;   ///< borders between countries
  Rgb stateLine;       ///< the base map's state outlines
  Rgb countyLine;      ///< county outlines and the finer layers
  Rgb graticule;       ///< parallels and meridians
  Rgb frame;           ///< the map frame
  Rgb text;            ///< titles, labels, the legend
  Rgb mutedText;       ///< notes: projection, data source
  Rgb legendFill;      ///< the legend's box
  double legendOpacity = 1;
  Rgb halo;            ///< the edge that keeps marks apart from what lies under them
  Rgb tornadoWatch;    ///< the convention forecasters know: tornado watches red
  Rgb severeWatch;     ///< severe thunderstorm watches blue
  std::string_view sansFamily;  ///< proportional text
  std::string_view monoFamily;  ///< values that line up in columns
  double titlePt = 10;        ///< the title line
  double textPt = 8;          ///< labels, the legend, notes
  double shoreWidthPt = 0.4;
  double borderWidthPt = 0.6;
  double stateWidthPt = 0.5;
  double countyWidthPt = 0.2;
  double graticuleWidthPt = 0.3;
  double frameWidthPt = 0.6;
  double marginPt = 6;        ///< between the page's edge and what is drawn
};

/// The style of a theme.
[[nodiscard]] const ThemeStyle& StyleOf(Theme theme) noexcept;

/// The theme of a name ("light", "dark", in any letter case), or nullopt.
[[nodiscard]] std::optional<Theme> ThemeOfName(std::string_view name) noexcept;

/// The ordered colour scales a figure offers for ratings, sizes and counts. Inferno and
/// viridis are the perceptually uniform scales of matplotlib (public domain), which keep
/// their order for readers with a red-green deficiency and in greyscale; greys is
/// ColorBrewer's single-hue grey scale, for print without colour.
enum class Palette : std::uint8_t { Inferno, Viridis, Greys };

/// The palette of a name ("inferno", "viridis", "greys", in any letter case), or nullopt.
[[nodiscard]] std::optional<Palette> PaletteOfName(std::string_view name) noexcept;
[[nodiscard]] std::string_view PaletteName(Palette palette) noexcept;

/// The tornado ratings F0/EF0 to F5/EF5 in a palette, weakest first: on a pale ground the
/// weakest is the lightest and the strongest the darkest.
[[nodiscard]] std::array<Rgb, 6> RatingColours(Palette palette) noexcept;
/// A tornado without a rating: neutral grey.
[[nodiscard]] Rgb UnratedColour() noexcept;
/// Track widths in points, F0 to F5: stronger tornadoes draw wider.
[[nodiscard]] double RatingWidthPt(int rating) noexcept;
constexpr double kUnratedWidthPt = 0.6;

/// Hail by size and wind by speed, each in three classes, smallest first (greens and blues,
/// or greys in the greys palette).
[[nodiscard]] std::array<Rgb, 3> HailColours(Palette palette) noexcept;
[[nodiscard]] std::array<Rgb, 3> WindColours(Palette palette) noexcept;
/// Wind reports without a measured speed.
[[nodiscard]] Rgb UnmeasuredWindColour(Palette palette) noexcept;

/// The probabilities the outlooks of a hazard use, lowest first (percent): tornado 2 to 60,
/// the others (hail, wind, any severe) 5 to 90 with the 25 and 35 of older products.
[[nodiscard]] std::span<const int> ProbabilityLevels(bool tornado) noexcept;
/// The fill of a probability of the probabilistic outlooks (percent): its place among the
/// hazard's levels (a probability between two takes the lower), lightest lowest, on viridis
/// (on greys with the greys palette), the same colour for a level on every day.
[[nodiscard]] Rgb ProbabilityColour(int percent, bool tornado, Palette palette) noexcept;

/// How the hatched areas of the probabilistic outlooks are hatched, a pattern of its own for
/// each: SIGN lines rising to the right, CIG1 falling, CIG2 both (crossed), CIG3 crossed at
/// half the spacing with lines x 0.8 wide. Where groups nest, the highest one's pattern alone
/// is drawn.
struct HatchPattern {
  bool rising = false;   ///< lines rising to the right at 45 degrees
  bool falling = false;  ///< lines falling to the right at 45 degrees
  double spacing = 1;    ///< times the figure's hatch spacing
  double width = 1;      ///< times the figure's hatch line width
};
[[nodiscard]] HatchPattern HatchOf(bool significant, int intensityGroup) noexcept;

/// n colours for ordered classes of counts (a grid, a histogram), lightest first, evenly
/// spaced in lightness along the palette, so that neighbouring classes stay apart.
/// n from 1 to 16; returns the first n entries.
void CountColours(Palette palette, std::span<Rgb> out) noexcept;

}  // namespace sm::figure
