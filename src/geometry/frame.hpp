// SPDX-License-Identifier: MIT
// Plane geometry of the drawn map, shared by what draws it and what judges by it. Cutting
// lines and areas to a rectangle far around the screen before they are drawn: the drawing
// library holds positions in fixed point, so a point projected far away (or no number at all)
// must not reach it, while what lies on the screen stays exactly as it was. And the area an
// open outlook line stands for, closed along the map's frame.
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "scene/scene.hpp"

namespace sm::geometry {

using scene::Point;

/// A rectangle in screen pixels: left <= x <= right, top <= y <= bottom.
struct Bounds {
  double left = 0;
  double top = 0;
  double right = 0;
  double bottom = 0;
};

/// Where drawing may reach: 100 screens either side of the screen. Anything farther is
/// outside every figure's map area anyway.
constexpr Bounds kDrawable = {-64000, -48000, 64000, 48000};

[[nodiscard]] bool Inside(const Point& p, const Bounds& b) noexcept;

/// The frame an open outlook line is closed along: the map area (left, top)-(right, bottom),
/// both included, one pixel wider on every side, grown with GrowToHold to hold every drawable
/// point of the run's open lines, so that each end can be carried to it.
[[nodiscard]] Bounds MapFrame(int left, int top, int right, int bottom) noexcept;
/// Grows the frame to hold each point of the line that lies within kDrawable, with a pixel to
/// spare; points beyond it (or no number) are left out and keep the line from closing.
void GrowToHold(Bounds& frame, const std::vector<Point>& line) noexcept;

/// The part of the segment a-b inside b (Liang-Barsky), or nullopt when none of it is, or
/// when an end is no finite number.
[[nodiscard]] std::optional<std::pair<Point, Point>> ClipSegment(Point a, Point b, const Bounds& bounds) noexcept;

/// The part of the polygon (its corners in order, closed from the last back to the first)
/// inside b (Sutherland-Hodgman); corners that are no finite number are left out.
[[nodiscard]] std::vector<Point> ClipPolygon(const std::vector<Point>& corners, const Bounds& bounds);

/// The area an open outlook line stands for, as a polygon: the risk lies to the right of the
/// line as its points run (on a map with north up), out to the rectangle frame. Each end is
/// carried straight to the nearest edge of the frame (or, where that would cross the line, on
/// in the direction of its last segment), and the frame is followed back from the far end to
/// the near one on the side that keeps the area on the right. Empty when the line cannot
/// close so: fewer than two distinct finite points, a point outside the frame, or ends that
/// cross the line or each other either way.
[[nodiscard]] std::vector<Point> CloseAlongFrame(const std::vector<Point>& line, const Bounds& frame);

}  // namespace sm::geometry
