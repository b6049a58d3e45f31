// SPDX-License-Identifier: MIT
// Drawing, counting and printing the reports that passed selection.
#include "reports/report_plotting.hpp"

#include <cstdint>
#include <string>

#include "common/numbers.hpp"
#include "common/run_settings.hpp"
#include "map/grid.hpp"
#include "platform/machine.hpp"
#include "platform/screen.hpp"
#include "map/plotted_values.hpp"
#include "reports/symbol_painter.hpp"
#include "reports/tornado_counts.hpp"
#include "scene/scene.hpp"

namespace sm::reports {

namespace {

// Half the width of a plotted-value glyph cell: values of hail and wind are centred on the report.
constexpr float kHalfGlyphPitch = 3;

/// The F-scale that FSCALE writes: the rating, or U for a tornado without one.
std::string RatingText(const PlotValues& v) {
  return v.unrated ? std::string(map::kUnknownRatingText) : common::NumberText(v.magnitude);
}

void DrawCentredValue(platform::Screen& screen, const PlotValues& v) {
  const std::string text = common::NumberText(v.magnitude);
  map::DrawValue(screen, v.start.x + kHalfGlyphPitch * static_cast<float>(text.size()), v.start.y, text, v.colour);
}


void TellReport(scene::Listener& listener, const ReportRecord& record, const PlotValues& values, bool counted,
                const DatabaseValues* databaseValues, const TornadoEntry* tornado) {
  const ReportPosition position = values.placed ? values.position : PositionOf(record);
  scene::ReportMark mark;
  mark.record = &record;
  mark.values = databaseValues;
  mark.tornado = tornado;
  mark.recordText = record.Text();
  mark.kind = record.kind;
  mark.plotKind = values.plotKind;
  mark.colour = values.colour;
  mark.magnitude = values.magnitude;
  mark.start = {values.start.x, values.start.y};
  mark.end = {values.end.x, values.end.y};
  mark.mapStart = {values.mapStart.x, values.mapStart.y};
  mark.geoStart = {position.startLatitude, position.startLongitude};
  // As the selection reads it: a track has an end point only when both of its fields are set.
  if (record.IsTornadoClass() && position.endLatitude != 0 && position.endLongitude != 0) {
    mark.geoEnd = {position.endLatitude, position.endLongitude};
  }
  mark.countedInGrid = counted;
  listener.Report(mark);
}

}  // namespace

void PlotReport(const ReportRecord& record, const PlotValues& values, const common::RunSettings& settings,
                StatisticsTable& statistics, platform::Machine& machine, SymbolPainter* painter, TornadoTally* tornadoes,
                const DatabaseValues* databaseValues, const TornadoSegment* segment, scene::Listener* listener) {
  AccumulateStatistics(statistics, record);
  const TornadoEntry* tornado = tornadoes == nullptr ? nullptr
                                : segment != nullptr ? tornadoes->Add(*segment)
                                                     : tornadoes->Add(record, databaseValues);
  if (settings.printSelectedRecords) machine.GetPrinter().WriteLine(record.Text());
  const bool counted = settings.countGrid;
  if (counted) {
    map::CountReport(settings.gridDirectory + settings.gridName, values.mapStart.x, values.mapStart.y, machine.diag);
  } else if (painter != nullptr) {
    painter->Paint(values);
  } else {
    DrawReportSymbol(machine.screen, values, settings);
  }
  if (listener != nullptr) TellReport(*listener, record, values, counted, databaseValues, tornado);
}

namespace {

// The symbols are drawn from records of their pixels (Screen::DrawKeptFigure), one for each
// shape their rounding gives: the symbol's kind and the whole offsets of its corners from its
// anchor pixel, as the primitives round them, name the shape.
using platform::Screen;

constexpr long long kLargestOffset = 8;  // far beyond the symbols' 3 pixels; never reached on the screen

/// The anchor pixel of a symbol at (sx, sy), and the whole offsets from it of the points 3
/// pixels to its left and right, up pixels above it and down pixels below it, as rounded by
/// the primitives.
struct SymbolBox {
  long long x, y, left, right, top, bottom;
};
[[gnu::always_inline]] inline SymbolBox BoxOf(float sx, float sy, float up, float down) {
  const long long x = Screen::PixelOf(sx), y = Screen::PixelOf(sy);
  return {x, y, Screen::PixelOf(sx - 3) - x, Screen::PixelOf(sx + 3) - x, Screen::PixelOf(sy - up) - y,
          Screen::PixelOf(sy + down) - y};
}

/// The key of a symbol's shape: its kind and the offsets of its box; false for offsets beyond
/// kLargestOffset.
[[gnu::always_inline]] inline bool FigureKey(int kind, const SymbolBox& box, std::uint64_t& key) {
  auto part = [](long long offset) { return static_cast<std::uint64_t>(offset + kLargestOffset); };
  const std::uint64_t l = part(box.left), r = part(box.right), t = part(box.top), b = part(box.bottom);
  constexpr std::uint64_t kParts = 2 * kLargestOffset;
  if ((l > kParts) | (r > kParts) | (t > kParts) | (b > kParts)) return false;
  key = static_cast<std::uint64_t>(kind) << 32 | l << 24 | r << 16 | t << 8 | b;
  return true;
}

/// A tornado-class point: the down-pointing triangle, filled.
void DrawTriangle(Screen& screen, float sx, float sy, int c) {
  const SymbolBox box = BoxOf(sx, sy, 2, 3);
  std::uint64_t key = 0;
  if (FigureKey(1, box, key) &&
      screen.DrawKeptFigure(key, box.x, box.y, c, true, [box](Screen& s, float ax, float ay, int colour) {
        const auto l = static_cast<float>(box.left), r = static_cast<float>(box.right);
        const auto t = static_cast<float>(box.top), b = static_cast<float>(box.bottom);
        s.Line(ax + l, ay + t, ax + r, ay + t, colour);
        s.Line(ax + l, ay + t, ax, ay + b, colour);
        s.Line(ax, ay + b, ax + r, ay + t, colour);
      })) {
    return;
  }
  screen.Line(sx - 3, sy - 2, sx + 3, sy - 2, c);
  screen.Line(sx - 3, sy - 2, sx, sy + 3, c);
  screen.Line(sx, sy + 3, sx + 3, sy - 2, c);
  screen.FloodFill(sx, sy, c, c);
}

/// Hail: a circle of radius 2, filled.
void DrawDot(Screen& screen, float sx, float sy, int c) {
  const long long x = Screen::PixelOf(sx), y = Screen::PixelOf(sy);
  constexpr std::uint64_t kKey = std::uint64_t{6} << 32;
  if (screen.DrawKeptFigure(kKey, x, y, c, true, [](Screen& s, float ax, float ay, int colour) { s.Circle(ax, ay, 2, colour); })) {
    return;
  }
  screen.Circle(sx, sy, 2, c);
  screen.FloodFill(sx, sy, c, c);
}

/// Wind: a plus sign.
void DrawPlus(Screen& screen, float sx, float sy, int c) {
  const SymbolBox box = BoxOf(sx, sy, 3, 3);
  std::uint64_t key = 0;
  if (FigureKey(7, box, key) &&
      screen.DrawKeptFigure(key, box.x, box.y, c, false, [box](Screen& s, float ax, float ay, int colour) {
        s.Line(ax + static_cast<float>(box.left), ay, ax + static_cast<float>(box.right), ay, colour);
        s.Line(ax, ay + static_cast<float>(box.top), ax, ay + static_cast<float>(box.bottom), colour);
      })) {
    return;
  }
  screen.Line(sx - 3, sy, sx + 3, sy, c);
  screen.Line(sx, sy - 3, sx, sy + 3, c);
}

}  // namespace

void DrawReportSymbol(platform::Screen& screen, const PlotValues& v, const common::RunSettings& settings) {
  const float sx = v.start.x, sy = v.start.y;
  const int c = v.colour;
  switch (v.plotKind) {
    case 1:
      if (v.end == v.start) {
        if (settings.plotFScale) {
          map::DrawValue(screen, sx + 4, sy, RatingText(v), c);
        } else {
          DrawTriangle(screen, sx, sy, c);
        }
      } else {
        const float ex = v.end.x, ey = v.end.y;
        // Three lines a pixel apart, drawn as one where their ends round to pixels a pixel apart.
        const long long x1 = Screen::PixelOf(sx), y1 = Screen::PixelOf(sy);
        const long long x2 = Screen::PixelOf(ex), y2 = Screen::PixelOf(ey);
        if (Screen::PixelOf(sx + 1) != x1 + 1 || Screen::PixelOf(ex + 1) != x2 + 1 || Screen::PixelOf(sy + 1) != y1 + 1 ||
            Screen::PixelOf(ey + 1) != y2 + 1 || !screen.ThickenedLineInside(x1, y1, x2, y2, c)) {
          screen.Line(sx, sy, ex, ey, c);
          screen.Line(sx + 1, sy, ex + 1, ey, c);
          screen.Line(sx, sy + 1, ex, ey + 1, c);
        }
        if (settings.plotFScale) map::DrawValue(screen, sx + 2, sy - 2, RatingText(v), c);
      }
      break;
    case 6:
      if (settings.plotHailSize) {
        DrawCentredValue(screen, v);
      } else {
        DrawDot(screen, sx, sy, c);
      }
      break;
    case 7:
      if (settings.plotWindSpeed && v.magnitude != 0) {
        DrawCentredValue(screen, v);
      } else {
        DrawPlus(screen, sx, sy, c);
      }
      break;
    default:
      break;
  }
}

}  // namespace sm::reports
