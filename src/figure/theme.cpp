// SPDX-License-Identifier: MIT
// The colours, fonts and sizes of figures.
#include "figure/theme.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace sm::figure {

namespace {

constexpr std::string_view kSans = "DejaVu Sans";
constexpr std::string_view kMono = "DejaVu Sans Mono";

// A pale ground that marks stand out on: white land, the neighbours a light grey, water a
// light blue; each apart from the others in lightness too, so that they stay apart in
// greyscale and for readers with a red-green deficiency.
constexpr ThemeStyle kLight = {
    .page = From8Bit(255, 255, 255),
    .water = From8Bit(156, 195, 230),
    .land = From8Bit(255, 255, 255),
    .neighbours = From8Bit(220, 220, 220),
    .shore = From8Bit(70, 110, 160),
    .countryBorder = From8Bit(90, 90, 90),
    .stateLine = From8Bit(110, 110, 110),
    .countyLine = From8Bit(175, 175, 175),
    .graticule = From8Bit(150, 150, 150),
    .frame = From8Bit(0, 0, 0),
    .text = From8Bit(20, 20, 20),
    .mutedText = From8Bit(80, 80, 80),
    .legendFill = From8Bit(255, 255, 255),
    .legendOpacity = 0.9,
    .halo = From8Bit(255, 255, 255),
    .tornadoWatch = From8Bit(212, 0, 0),
    .severeWatch = From8Bit(0, 46, 138),
    .sansFamily = kSans,
    .monoFamily = kMono,
};

// The screen's look: black ground, the outlines in the screen's dark grey, white text.
constexpr ThemeStyle kDark = {
    .page = From8Bit(0, 0, 0),
    .water = From8Bit(0, 0, 0),
    .land = From8Bit(0, 0, 0),
    .neighbours = From8Bit(0, 0, 0),
    .shore = From8Bit(85, 85, 85),
    .countryBorder = From8Bit(85, 85, 85),
    .stateLine = From8Bit(85, 85, 85),
    .countyLine = From8Bit(85, 85, 85),
    .graticule = From8Bit(60, 60, 60),
    .frame = From8Bit(85, 85, 85),
    .text = From8Bit(255, 255, 255),
    .mutedText = From8Bit(170, 170, 170),
    .legendFill = From8Bit(0, 0, 0),
    .legendOpacity = 0.82,
    .halo = From8Bit(0, 0, 0),
    .tornadoWatch = From8Bit(170, 170, 170),
    .severeWatch = From8Bit(85, 85, 255),
    .sansFamily = kSans,
    .monoFamily = kMono,
};

// The published samples of the scales at 0, 0.1, ... 1 (matplotlib's inferno and viridis;
// ColorBrewer's 9-class Greys, white to black).
constexpr std::array<Rgb, 11> kInferno = {
    From8Bit(0x00, 0x00, 0x04), From8Bit(0x16, 0x0b, 0x39), From8Bit(0x42, 0x0a, 0x68), From8Bit(0x6a, 0x17, 0x6e),
    From8Bit(0x93, 0x26, 0x67), From8Bit(0xbc, 0x37, 0x54), From8Bit(0xdd, 0x51, 0x3a), From8Bit(0xf3, 0x78, 0x19),
    From8Bit(0xfc, 0xa5, 0x0a), From8Bit(0xf6, 0xd7, 0x46), From8Bit(0xfc, 0xff, 0xa4)};
constexpr std::array<Rgb, 11> kViridis = {
    From8Bit(0x44, 0x01, 0x54), From8Bit(0x48, 0x24, 0x75), From8Bit(0x41, 0x44, 0x87), From8Bit(0x35, 0x5f, 0x8d),
    From8Bit(0x2a, 0x78, 0x8e), From8Bit(0x21, 0x91, 0x8c), From8Bit(0x22, 0xa8, 0x84), From8Bit(0x44, 0xbf, 0x70),
    From8Bit(0x7a, 0xd1, 0x51), From8Bit(0xbd, 0xdf, 0x26), From8Bit(0xfd, 0xe7, 0x25)};
constexpr std::array<Rgb, 9> kGreys = {From8Bit(0xff, 0xff, 0xff), From8Bit(0xf0, 0xf0, 0xf0), From8Bit(0xd9, 0xd9, 0xd9),
                                       From8Bit(0xbd, 0xbd, 0xbd), From8Bit(0x96, 0x96, 0x96), From8Bit(0x73, 0x73, 0x73),
                                       From8Bit(0x52, 0x52, 0x52), From8Bit(0x25, 0x25, 0x25), From8Bit(0x00, 0x00, 0x00)};

/// The scale at t from 0 to 1, linear between its samples.
template <std::size_t N>
Rgb Sample(const std::array<Rgb, N>& samples, double t) noexcept {
  const double at = std::clamp(t, 0.0, 1.0) * static_cast<double>(N - 1);
  const std::size_t i = std::min(static_cast<std::size_t>(at), N - 2);
  const double f = at - static_cast<double>(i);
  const Rgb& a = samples[i];
  const Rgb& b = samples[i + 1];
  return {a.red + (b.red - a.red) * f, a.green + (b.green - a.green) * f, a.blue + (b.blue - a.blue) * f};
}

/// A palette at t from 0 (its light end, as far as marks on white stay visible) to 1 (dark).
Rgb Along(Palette palette, double lightest, double darkest, double t) noexcept {
  const double at = lightest + (darkest - lightest) * std::clamp(t, 0.0, 1.0);
  switch (palette) {
    case Palette::Inferno:
      return Sample(kInferno, 1 - at);
    case Palette::Viridis:
      return Sample(kViridis, 1 - at);
    case Palette::Greys:
      return Sample(kGreys, at);
  }
  return Sample(kGreys, at);
}

// Where along each scale the six ratings lie: the weakest dark enough to stand out on white
// land, the strongest the scale's dark end (inferno's darkest samples are too close to tell
// apart at a track's width, so it stops short of black).
struct Span {
  double lightest;
  double darkest;
};
constexpr Span RatingSpan(Palette palette) noexcept {
  switch (palette) {
    case Palette::Inferno:
      return {0.2, 0.8};
    case Palette::Viridis:
      return {0.15, 1.0};
    case Palette::Greys:
      return {0.375, 1.0};
  }
  return {0.375, 1.0};
}
// Count classes start nearer the light end: the lightest class is a tint on white land.
constexpr Span CountSpan(Palette palette) noexcept {
  switch (palette) {
    case Palette::Inferno:
      return {0.05, 0.85};
    case Palette::Viridis:
      return {0.0, 1.0};
    case Palette::Greys:
      return {0.25, 1.0};
  }
  return {0.25, 1.0};
}

bool SameName(std::string_view a, std::string_view b) noexcept {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace

const ThemeStyle& StyleOf(Theme theme) noexcept { return theme == Theme::Dark ? kDark : kLight; }

std::optional<Theme> ThemeOfName(std::string_view name) noexcept {
  if (SameName(name, "light")) return Theme::Light;
  if (SameName(name, "dark")) return Theme::Dark;
  return std::nullopt;
}

std::optional<Palette> PaletteOfName(std::string_view name) noexcept {
  for (Palette p : {Palette::Inferno, Palette::Viridis, Palette::Greys}) {
    if (SameName(name, PaletteName(p))) return p;
  }
  return std::nullopt;
}

std::string_view PaletteName(Palette palette) noexcept {
  switch (palette) {
    case Palette::Inferno:
      return "inferno";
    case Palette::Viridis:
      return "viridis";
    case Palette::Greys:
      return "greys";
  }
  return "inferno";
}

std::array<Rgb, 6> RatingColours(Palette palette) noexcept {
  const Span span = RatingSpan(palette);
  std::array<Rgb, 6> colours{};
  for (std::size_t i = 0; i < colours.size(); ++i) {
    colours[i] = Along(palette, span.lightest, span.darkest, static_cast<double>(i) / 5.0);
  }
  return colours;
}

Rgb UnratedColour() noexcept { return From8Bit(150, 150, 150); }

double RatingWidthPt(int rating) noexcept {
  constexpr std::array<double, 6> kWidths = {0.6, 0.8, 1.0, 1.3, 1.6, 2.0};
  return kWidths[static_cast<std::size_t>(std::clamp(rating, 0, 5))];
}

std::array<Rgb, 3> HailColours(Palette palette) noexcept {
  if (palette == Palette::Greys) return {Sample(kGreys, 0.5), Sample(kGreys, 0.75), Sample(kGreys, 1.0)};
  // ColorBrewer's Greens, classes 5, 7 and 9 of 9.
  return {From8Bit(0x74, 0xc4, 0x76), From8Bit(0x23, 0x8b, 0x45), From8Bit(0x00, 0x44, 0x1b)};
}

std::array<Rgb, 3> WindColours(Palette palette) noexcept {
  if (palette == Palette::Greys) return {Sample(kGreys, 0.5), Sample(kGreys, 0.75), Sample(kGreys, 1.0)};
  // ColorBrewer's Blues, classes 5, 7 and 9 of 9.
  return {From8Bit(0x6b, 0xae, 0xd6), From8Bit(0x21, 0x71, 0xb5), From8Bit(0x08, 0x30, 0x6b)};
}

Rgb UnmeasuredWindColour(Palette palette) noexcept {
  return palette == Palette::Greys ? Sample(kGreys, 0.625) : From8Bit(0x42, 0x92, 0xc6);
}

std::span<const int> ProbabilityLevels(bool tornado) noexcept {
  static constexpr int kTornado[] = {2, 5, 10, 15, 30, 45, 60};
  static constexpr int kOther[] = {5, 15, 25, 30, 35, 45, 60, 75, 90};
  return tornado ? std::span<const int>(kTornado) : std::span<const int>(kOther);
}

Rgb ProbabilityColour(int percent, bool tornado, Palette palette) noexcept {
  const std::span<const int> levels = ProbabilityLevels(tornado);
  std::size_t at = 0;
  for (std::size_t i = 0; i < levels.size(); ++i) {
    if (percent >= levels[i]) at = i;
  }
  // Viridis keeps its order for readers with a red-green deficiency and in greyscale, and
  // stands apart from the tracks' inferno; the greys palette keeps a figure for print grey.
  const Palette scale = palette == Palette::Greys ? Palette::Greys : Palette::Viridis;
  const Span span = CountSpan(scale);
  return Along(scale, span.lightest, span.darkest, static_cast<double>(at) / static_cast<double>(levels.size() - 1));
}

HatchPattern HatchOf(bool significant, int intensityGroup) noexcept {
  // Half the spacing, the lines thinner: denser, finer and darker than CIG2's.
  constexpr double kClose = 0.5, kBold = 0.8;
  switch (intensityGroup) {
    case 1: return {false, true, 1, 1};
    case 2: return {true, true, 1, 1};
    case 3: return {true, true, kClose, kBold};
    default: break;
  }
  return {significant, false, 1, 1};
}

void CountColours(Palette palette, std::span<Rgb> out) noexcept {
  const Span span = CountSpan(palette);
  const std::size_t n = out.size();
  for (std::size_t i = 0; i < n; ++i) {
    const double t = n <= 1 ? 0.5 : static_cast<double>(i) / static_cast<double>(n - 1);
    out[i] = Along(palette, span.lightest, span.darkest, t);
  }
}

}  // namespace sm::figure
