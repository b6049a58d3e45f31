// SPDX-License-Identifier: MIT
// The map pen: the polyline drawer of every outline layer, thickened by shifted copies.
#pragma once

#include <cstdint>
#include <vector>

#include "scene/scene.hpp"

namespace sm::platform {
class Screen;
}

namespace sm::map {

class Projection;

/// Marks a lifted pen: a previous point whose x is this has no line to draw back to.
constexpr float kPenLifted = -999.0f;

/// Draws polylines point by point in screen pixels (MapToScreen's results, fractions kept).
/// Colour, line style and width are fixed for a layer; the pen starts lifted. With a
/// listener, each polyline (the points between two lifts) is also told to it, as the layer's.
class MapPen {
 public:
  /// colour 0-15; style a 16-bit line pattern; width in whole pixels (0 draws nothing).
  MapPen(platform::Screen& screen, int colour, std::uint16_t style, int width, scene::Listener* listener = nullptr,
         scene::OutlineLayer layer = scene::OutlineLayer::States);
  ~MapPen();
  MapPen(const MapPen&) = delete;
  MapPen& operator=(const MapPen&) = delete;

  /// Lifts the pen: the next point starts a new polyline.
  void PenUp();
  /// Adds a point. The first point after PenUp draws a dot (an L of width pixels to the
  /// right and downward); every later point draws the segment back to the point before,
  /// as width copies shifted right by 0..width-1 and width copies shifted down.
  void PenTo(float x, float y);

  [[nodiscard]] int Width() const noexcept { return m_width; }

 private:
  platform::Screen& m_screen;
  int m_colour;
  std::uint16_t m_style;
  int m_width;
  float m_currentX = kPenLifted;
  float m_currentY = 0;
  float m_previousX = kPenLifted;
  float m_previousY = 0;
  scene::Listener* m_listener;
  scene::OutlineLayer m_layer;
  std::vector<scene::Point> m_polyline;  // the points since the last lift, for the listener

  void TellPolyline();
};

/// Projects a geographic point (degrees N, degrees W) to the screen and gives it to the pen.
void PenToLatLon(const Projection& projection, MapPen& pen, float lat, float lon);

}  // namespace sm::map
