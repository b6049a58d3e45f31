// SPDX-License-Identifier: MIT
// Drawing, counting and printing the reports that passed selection.
#include "reports/report_plotting.hpp"

#include <string>

#include "common/numbers.hpp"
#include "common/run_settings.hpp"
#include "map/grid.hpp"
#include "platform/machine.hpp"
#include "reports/plotted_values.hpp"
#include "scene/scene.hpp"

namespace sm::reports {

namespace {

// Half the width of a plotted-value glyph cell: values of hail and wind are centred on the report.
constexpr float kHalfGlyphPitch = 3;

/// The F-scale that FSCALE writes: the rating, or U for a tornado without one.
std::string RatingText(const PlotValues& v) {
  return v.unrated ? std::string(kUnknownRatingText) : common::NumberText(v.magnitude);
}

void DrawCentredValue(platform::Screen& screen, const PlotValues& v) {
  const std::string text = common::NumberText(v.magnitude);
  DrawValue(screen, v.start.x + kHalfGlyphPitch * static_cast<float>(text.size()), v.start.y, text, v.colour);
}


void TellReport(scene::Listener& listener, const ReportRecord& record, const PlotValues& values, bool counted) {
  const ReportPosition position = values.placed ? values.position : PositionOf(record);
  scene::ReportMark mark;
  mark.recordText = record.Text();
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
                StatisticsTable& statistics, platform::Machine& machine) {
  AccumulateStatistics(statistics, record);
  if (settings.printSelectedRecords == 1) machine.GetPrinter().WriteLine(record.Text());
  const bool counted = settings.countGrid == 1;
  if (counted) {
    map::CountReport(settings.gridDirectory + settings.gridName, values.mapStart.x, values.mapStart.y, machine.diag);
  } else {
    DrawReportSymbol(machine.screen, values, settings);
  }
  if (scene::Listener* listener = machine.Scene()) TellReport(*listener, record, values, counted);
}

void DrawReportSymbol(platform::Screen& screen, const PlotValues& v, const common::RunSettings& settings) {
  const float sx = v.start.x, sy = v.start.y;
  const int c = v.colour;
  switch (v.plotKind) {
    case 1:
      if (v.end == v.start) {
        if (settings.plotFScale == 1) {
          DrawValue(screen, sx + 4, sy, RatingText(v), c);
        } else {
          screen.Line(sx - 3, sy - 2, sx + 3, sy - 2, c);
          screen.Line(sx - 3, sy - 2, sx, sy + 3, c);
          screen.Line(sx, sy + 3, sx + 3, sy - 2, c);
          screen.FloodFill(sx, sy, c, c);
        }
      } else {
        const float ex = v.end.x, ey = v.end.y;
        screen.Line(sx, sy, ex, ey, c);
        screen.Line(sx + 1, sy, ex + 1, ey, c);
        screen.Line(sx, sy + 1, ex, ey + 1, c);
        if (settings.plotFScale == 1) DrawValue(screen, sx + 2, sy - 2, RatingText(v), c);
      }
      break;
    case 6:
      if (settings.plotHailSize == 1) {
        DrawCentredValue(screen, v);
      } else {
        screen.Circle(sx, sy, 2, c);
        screen.FloodFill(sx, sy, c, c);
      }
      break;
    case 7:
      if (settings.plotWindSpeed == 1 && v.magnitude != 0) {
        DrawCentredValue(screen, v);
      } else {
        screen.Line(sx - 3, sy, sx + 3, sy, c);
        screen.Line(sx, sy - 3, sx, sy + 3, c);
      }
      break;
    default:
      break;
  }
}

}  // namespace sm::reports
