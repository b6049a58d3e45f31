// SPDX-License-Identifier: MIT
// The map pen: the polyline drawer of every outline layer, thickened by shifted copies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "map/carto2/projection.hpp"
#include "scene/scene.hpp"

namespace sm::platform {
class Screen;
}

namespace sm::map {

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

/// Places geographic points (degrees N, degrees W) on the screen as LatLonToMap and then
/// MapToScreen place them, for a layer of many points: the plane factor is taken once, and
/// the pole distance of a latitude and the turn of a longitude are kept, by the exact bits
/// of the degrees, for the points that repeat them (every border is in the files twice).
class ScreenPlacer {
 public:
  explicit ScreenPlacer(const Projection& projection);

  void Place(float lat, float lon, float& sx, float& sy);

 private:
  static constexpr std::size_t kSlots = 4096;  // a power of two
  struct Latitude {
    std::uint32_t bits;
    float poleDistance;
  };
  struct Longitude {
    std::uint32_t bits;
    MeridianTurn turn;
  };
  static constexpr int kSlotBits = 12;
  static_assert(kSlots == std::size_t{1} << kSlotBits);
  static std::size_t Slot(std::uint32_t bits) noexcept { return (bits * 0x9E3779B1u) >> (32 - kSlotBits); }

  const Projection& m_projection;
  float m_planeFactor;
  std::vector<Latitude> m_latitudes;
  std::vector<Longitude> m_longitudes;
};

/// Places a geographic point on the screen and gives it to the pen.
void PenToLatLon(ScreenPlacer& placer, MapPen& pen, float lat, float lon);

}  // namespace sm::map
