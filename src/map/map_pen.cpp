// SPDX-License-Identifier: MIT
// The map pen.
#include "map/map_pen.hpp"

#include "map/carto2/projection.hpp"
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
    m_screen.Line(m_currentX, m_currentY + shift, m_previousX, m_previousY + shift, m_colour, m_style);
  }
}

void PenToLatLon(const Projection& projection, MapPen& pen, float lat, float lon) {
  float x = 0;
  float y = 0;
  projection.LatLonToMap(lat, lon, x, y);
  float sx = 0;
  float sy = 0;
  projection.MapToScreen(x, y, sx, sy);
  pen.PenTo(sx, sy);
}

}  // namespace sm::map
