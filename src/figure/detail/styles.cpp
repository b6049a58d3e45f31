// SPDX-License-Identifier: MIT
// Colours and number forms of figures.
#include "figure/detail/styles.hpp"

#include <array>
#include <cmath>
#include <cstdlib>

#include "platform/screen.hpp"

namespace sm::figure::detail {

namespace {

constexpr double kRegisterMax = 63;  // the palette's 6-bit colour registers
constexpr double k8Bit = 255;

// The grid's colour scale runs from a dark indigo through purple and rose to a light orange:
// every class stands apart from the black ground and from its neighbours, and the lightness
// rises with the count.
constexpr std::array<Rgb, 5> kGridRamp = {From8Bit(40, 20, 100), From8Bit(110, 30, 130), From8Bit(180, 50, 110),
                                          From8Bit(235, 100, 80), From8Bit(250, 185, 110)};

}  // namespace

Rgb PaletteColour(const platform::Palette& palette, int colour) noexcept {
  const platform::PaletteEntry& e = palette[static_cast<std::size_t>(colour & 15)];
  // As the screen's PNG shows it: 6-bit values to 8 bits, rounded, 63 becoming 255.
  auto channel = [](std::uint8_t v) { return std::floor((v * k8Bit + 31) / kRegisterMax) / k8Bit; };
  return {channel(e.red), channel(e.green), channel(e.blue)};
}

Rgb CategoryColour(Category category) noexcept {
  switch (category) {
    case Category::GeneralThunder:
      return From8Bit(192, 232, 192);
    case Category::Marginal:
      return From8Bit(127, 197, 127);
    case Category::Slight:
      return From8Bit(246, 246, 127);
    case Category::Enhanced:
      return From8Bit(230, 194, 127);
    case Category::Moderate:
      return From8Bit(230, 127, 127);
    case Category::High:
      return From8Bit(255, 127, 255);
    case Category::None:
      break;
  }
  return From8Bit(128, 128, 128);
}

Rgb CategoryOutlineColour(Category category) noexcept {
  // Half way to black keeps the hue and takes the lightness far below every fill.
  constexpr double kDarkened = 0.5;
  const Rgb c = CategoryColour(category);
  return {c.red * kDarkened, c.green * kDarkened, c.blue * kDarkened};
}

std::string_view CategoryName(Category category) noexcept {
  switch (category) {
    case Category::GeneralThunder:
      return "General thunderstorms (TSTM)";
    case Category::Marginal:
      return "Marginal risk (MRGL)";
    case Category::Slight:
      return "Slight risk (SLGT)";
    case Category::Enhanced:
      return "Enhanced risk (ENH)";
    case Category::Moderate:
      return "Moderate risk (MDT)";
    case Category::High:
      return "High risk (HIGH)";
    case Category::None:
      break;
  }
  return "Other outlook area";
}

int GridScale::ClassOf(float count) const noexcept {
  int found = -1;
  for (std::size_t i = 0; i < lowerBounds.size(); ++i) {
    if (count >= lowerBounds[i]) found = static_cast<int>(i);
  }
  return found;
}

Rgb GridScale::ClassColour(int index) const noexcept {
  const double last = static_cast<double>(lowerBounds.size()) - 1;
  const double t = last <= 0 ? 0.5 : index / last;
  const double at = t * (kGridRamp.size() - 1);
  const std::size_t i = std::min(static_cast<std::size_t>(at), kGridRamp.size() - 2);
  const double f = at - static_cast<double>(i);
  const Rgb& a = kGridRamp[i];
  const Rgb& b = kGridRamp[i + 1];
  return {a.red + (b.red - a.red) * f, a.green + (b.green - a.green) * f, a.blue + (b.blue - a.blue) * f};
}

std::string GridScale::ClassLabel(int index) const {
  const std::size_t i = static_cast<std::size_t>(index);
  const std::string low = GroupedNumber(lowerBounds[i]);
  if (i + 1 >= lowerBounds.size()) return low + " or more";
  const float high = lowerBounds[i + 1] - 1;
  if (high <= lowerBounds[i]) return low;
  return low + "\u2013" + GroupedNumber(high);
}

GridScale MakeGridScale(float largestCount) {
  static constexpr std::array<std::array<float, 3>, 3> kSteps = {{{1, 2, 5}, {1, 5, 0}, {1, 0, 0}}};
  // A grid file is read as it stands: a count that is no finite number, or absurdly large,
  // must not make the scale endless.
  constexpr float kLargestScaled = 1e15f;
  if (!(largestCount < kLargestScaled)) largestCount = kLargestScaled;
  GridScale scale;
  for (const auto& steps : kSteps) {
    scale.lowerBounds.clear();
    for (double decade = 1; decade <= largestCount || scale.lowerBounds.empty(); decade *= 10) {
      for (float step : steps) {
        const double bound = step * decade;
        if (step == 0 || (bound > largestCount && !scale.lowerBounds.empty())) continue;
        scale.lowerBounds.push_back(static_cast<float>(bound));
      }
    }
    if (scale.lowerBounds.size() <= kGridClasses) return scale;
  }
  // Counts beyond a billion: the lowest classes are merged into the first.
  while (scale.lowerBounds.size() > kGridClasses) scale.lowerBounds.erase(scale.lowerBounds.begin() + 1);
  return scale;
}

std::string GroupedNumber(float value) {
  if (!std::isfinite(value)) return "?";
  const long long whole = std::llround(static_cast<double>(value));
  std::string digits = std::to_string(std::llabs(whole));
  for (std::size_t i = digits.size(); i > 3; i -= 3) digits.insert(i - 3, ",");
  return whole < 0 ? "-" + digits : digits;
}

double Lightness(const Rgb& colour) noexcept {
  // Relative luminance weights of the sRGB primaries (ITU-R BT.709).
  return 0.2126 * colour.red + 0.7152 * colour.green + 0.0722 * colour.blue;
}

}  // namespace sm::figure::detail
