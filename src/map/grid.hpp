// SPDX-License-Identifier: MIT
// The report count grid: 53 x 38 cells of the map plane kept in a ".GRD" file.
#pragma once

#include <string_view>

namespace sm::platform {
class Screen;
class Diagnostics;
}  // namespace sm::platform
namespace sm::scene {
class Listener;
}

namespace sm::map {

class Projection;

/// Creates (or resets) base + ".GRD" with every count 0, replacing the file only once
/// complete; records past the last cell of an existing longer file are kept. The grid is
/// then this run's (a lock beside it, ".NAME.GRD.lock") until EndGrid or the end of the run:
/// a second run counting into it waits, saying so through diag.
void CreateGrid(std::string_view base, platform::Diagnostics& diag);
/// Lets another run have the grid: its counts are complete and their attributes written.
void EndGrid(std::string_view base);
/// Adds 1 to the cell nearest the map-plane position (x, y), halves going up; a position
/// outside the grid changes nothing. After a failed reset the older file is left as it was.
/// A failure is reported once per grid, not once per report.
void CountReport(std::string_view base, float x, float y, platform::Diagnostics& diag);
/// Draws every cell's count at its map-plane position, in colour 14. A grid file that
/// cannot be read, or holds fewer records than cells, or that CreateGrid could not reset
/// (it holds an earlier run's counts), draws nothing and is reported. True when drawn; the
/// counts drawn are then told to the listener, if any.
bool DrawGridValues(std::string_view base, const Projection& projection, platform::Screen& screen,
                    platform::Diagnostics& diag, scene::Listener* listener = nullptr);

}  // namespace sm::map
