// SPDX-License-Identifier: MIT
// The fan-out to several listeners.
#include "scene/scene.hpp"

namespace sm::scene {

// One listener that wants the values is enough for the whole run to read them, so the others may
// find ReportMark::values filled without having asked. With no listeners added the answer is
// false.
bool ListenerFanout::WantsDatabaseValues() const {
  for (const Listener* l : m_listeners) {
    if (l->WantsDatabaseValues()) return true;
  }
  return false;
}
// Each listener is asked this question itself. The base class default would derive the answer from
// WantsDatabaseValues and so miss a listener that overrides only this method.
bool ListenerFanout::WantsTornadoTracks() const {
  for (const Listener* l : m_listeners) {
    if (l->WantsTornadoTracks()) return true;
  }
  return false;
}
// Overridden for the same reason: a listener may want whole tornadoes while declining both tracks
// and database values.
bool ListenerFanout::WantsTornadoes() const {
  for (const Listener* l : m_listeners) {
    if (l->WantsTornadoes()) return true;
  }
  return false;
}
// The list holds plain pointers that the fan-out does not own, so each added listener must outlive
// the run. A listener added after this call would miss the RunInfo.
void ListenerFanout::Begin(const RunInfo& run) {
  for (Listener* l : m_listeners) l->Begin(run);
}
void ListenerFanout::Background(const platform::Screen& screen) {
  for (Listener* l : m_listeners) l->Background(screen);
}
void ListenerFanout::Outline(OutlineLayer layer, const OutlinePen& pen, std::span<const Point> points) {
  for (Listener* l : m_listeners) l->Outline(layer, pen, points);
}
void ListenerFanout::RadiusRing(Point centre, float dotRadius, float radiusX, float radiusY, int colour) {
  for (Listener* l : m_listeners) l->RadiusRing(centre, dotRadius, radiusX, radiusY, colour);
}
void ListenerFanout::OutlookArea(const OutlookAreaMark& area) {
  for (Listener* l : m_listeners) l->OutlookArea(area);
}
void ListenerFanout::ProbabilityOutlook(const ProbabilityOutlookMark& outlook) {
  for (Listener* l : m_listeners) l->ProbabilityOutlook(outlook);
}
void ListenerFanout::WatchBox(const WatchMark& watch) {
  for (Listener* l : m_listeners) l->WatchBox(watch);
}
void ListenerFanout::Report(const ReportMark& report) {
  for (Listener* l : m_listeners) l->Report(report);
}
void ListenerFanout::GridCounts(const GridMark& grid) {
  for (Listener* l : m_listeners) l->GridCounts(grid);
}
void ListenerFanout::Text(TextRole role, int row, int column, std::string_view text, int colour) {
  for (Listener* l : m_listeners) l->Text(role, row, column, text, colour);
}
void ListenerFanout::Finish(const platform::Screen& screen) {
  for (Listener* l : m_listeners) l->Finish(screen);
}

}  // namespace sm::scene
