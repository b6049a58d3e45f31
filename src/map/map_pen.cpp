// SPDX-License-Identifier: MIT
// The map pen.
#include "map/map_pen.hpp"

#include <bit>

#include "platform/screen.hpp"

namespace sm::map {

MapPen::MapPen(platform::Screen& screen, int colour, std::uint16_t style, int width, scene::Listener* listener,
               scene::OutlineLayer layer)
    : m_screen(screen),
      m_colour(colour),
      m_style(style),
      m_width(width < 0 ? 0 : width),
      m_listener(listener),
      m_layer(layer) {}

MapPen::~MapPen() { TellPolyline(); }

void MapPen::TellPolyline() {
  if (m_listener == nullptr || m_polyline.empty()) return;
  m_listener->Outline(m_layer, scene::OutlinePen{m_colour, m_style, m_width}, m_polyline);
  m_polyline.clear();
}

void MapPen::PenUp() {
  TellPolyline();
  m_previousX = kPenLifted;
  m_currentX = kPenLifted;
}

void MapPen::PenTo(float x, float y) {
  if (m_previousX == kPenLifted) {
    m_previousX = x;
    m_previousY = y;
  } else {
    m_previousX = m_currentX;
    m_previousY = m_currentY;
  }
  m_currentX = x;
  m_currentY = y;
  if (m_listener != nullptr) m_polyline.push_back({x, y});
  for (int i = 0; i < m_width; ++i) {
    const auto shift = static_cast<float>(i);
    m_screen.Line(m_currentX + shift, m_currentY, m_previousX + shift, m_previousY, m_colour, m_style);
    // Unshifted, the copy shifted down is the very line just drawn (a line sets its pixels to
    // its colour, the same ones each time): only the shifted copies add pixels.
    if (i > 0) m_screen.Line(m_currentX, m_currentY + shift, m_previousX, m_previousY + shift, m_colour, m_style);
  }
}

ScreenPlacer::ScreenPlacer(const Projection& projection)
    : m_projection(projection), m_planeFactor(projection.PlaneFactor()) {
  // Every slot holds a true entry from the start: that of 0 degrees.
  const Latitude latitude{std::bit_cast<std::uint32_t>(0.0f), m_projection.PoleDistance(0.0f, m_planeFactor)};
  const Longitude longitude{std::bit_cast<std::uint32_t>(0.0f), m_projection.Turn(0.0f)};
  m_latitudes.assign(kSlots, latitude);
  m_longitudes.assign(kSlots, longitude);
}

void ScreenPlacer::Place(float lat, float lon, float& sx, float& sy) {
  // Each entry is what PoleDistance or Turn gives for its bits, which alone they depend on
  // (the projection is not changed while a layer is drawn): the same values as LatLonToMap's.
  const auto latBits = std::bit_cast<std::uint32_t>(lat);
  Latitude& latitude = m_latitudes[Slot(latBits)];
  if (latitude.bits != latBits) latitude = {latBits, m_projection.PoleDistance(lat, m_planeFactor)};
  const auto lonBits = std::bit_cast<std::uint32_t>(lon);
  Longitude& longitude = m_longitudes[Slot(lonBits)];
  if (longitude.bits != lonBits) longitude = {lonBits, m_projection.Turn(lon)};
  float x = 0;
  float y = 0;
  Projection::PlaneFromParts(latitude.poleDistance, longitude.turn, x, y);
  m_projection.MapToScreen(x, y, sx, sy);
}

void PenToLatLon(ScreenPlacer& placer, MapPen& pen, float lat, float lon) {
  float sx = 0;
  float sy = 0;
  placer.Place(lat, lon, sx, sy);
  pen.PenTo(sx, sy);
}

}  // namespace sm::map
