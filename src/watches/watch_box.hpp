// SPDX-License-Identifier: MIT
// The watch box: a four-sided outline around a watch axis, built in the map plane.
#pragma once

#include <array>

namespace sm::map {
class Projection;
}
namespace sm::platform {
class Screen;
}

namespace sm::watches {

struct WatchRecord;

constexpr int kTornadoWatchColour = 7;
constexpr int kSevereWatchColour = 9;

/// A position on the screen in absolute pixels, fractions kept.
struct ScreenPoint {
  float x = 0;
  float y = 0;
};

/// The corners of a watch box on the screen, in drawing order (P1, P2, P3, P4), and its colour.
struct WatchBox {
  std::array<ScreenPoint, 4> corners{};
  int colour = kSevereWatchColour;
};

/// True for the orientation codes that watch records define: 0, 1 and 2.
[[nodiscard]] bool IsKnownOrientation(float orientationCode) noexcept;

/// The box of one watch record: the axis end points projected into the map plane, the sides
/// through them at right angles to the axis (code 0), along the meridian (1) or along the
/// parallel (2) of each end point, half-width x 1.84 kilometres out on both sides.
/// A code other than 0, 1 and 2 is built as code 0. Colour 7 for a tornado watch (type 1),
/// else 9.
[[nodiscard]] WatchBox ComputeWatchBox(const WatchRecord& record, const map::Projection& projection);

/// Draws the box of one watch record as four solid lines, P1-P2, P2-P3, P3-P4, P4-P1
/// (clipped by the screen), and returns it.
WatchBox DrawWatchBox(const WatchRecord& record, const map::Projection& projection, platform::Screen& screen);

}  // namespace sm::watches
