// SPDX-License-Identifier: MIT
// Drawing, counting and printing the reports that passed selection.
#pragma once

#include "reports/report_record.hpp"
#include "reports/report_selection.hpp"
#include "reports/statistics.hpp"

namespace sm::common {
struct RunSettings;
}
namespace sm::platform {
class Machine;
class Screen;
}  // namespace sm::platform
namespace sm::scene {
class Listener;
}

namespace sm::reports {

class SymbolPainter;
class TornadoTally;
struct DatabaseValues;
struct TornadoSegment;

/// One selected report: adds it to the statistics (and a tornado segment to the whole
/// tornadoes of tornadoes, when given), prints its 80 bytes as one line for SAM, then counts it
/// in the grid of GRID= (at the map-plane start point) or draws it: at once, or through painter
/// when one is given. databaseValues are the record's own values of the database, when read.
/// segment, when given, is the tornado segment as tornadoes counts it, prepared already
/// (TornadoTally::Prepare of the record and its values). listener, when given, hears the report.
void PlotReport(const ReportRecord& record, const PlotValues& values, const common::RunSettings& settings,
                StatisticsTable& statistics, platform::Machine& machine, SymbolPainter* painter = nullptr,
                TornadoTally* tornadoes = nullptr, const DatabaseValues* databaseValues = nullptr,
                const TornadoSegment* segment = nullptr, scene::Listener* listener = nullptr);

/// Draws one report in its colour: a tornado-class point as a filled down-pointing triangle
/// (or its F-scale with FSCALE), a track three pixels thick (and its F-scale with FSCALE),
/// hail as a filled dot (or its size with HAIL), wind as a plus sign (or its speed with WIND,
/// unless the speed is 0).
void DrawReportSymbol(platform::Screen& screen, const PlotValues& values, const common::RunSettings& settings);

}  // namespace sm::reports
