// SPDX-License-Identifier: MIT
// The report count grid: 53 x 38 cells of the map plane kept in a ".GRD" file.
#pragma once

#include <string_view>

namespace sm::platform {
class Screen;
class Diagnostics;
}  // namespace sm::platform

namespace sm::map {

class Projection;

/// Creates (or resets) base + ".GRD" with every count 0.
void CreateGrid(std::string_view base, platform::Diagnostics& diag);
/// Adds 1 to the cell nearest the map-plane position (x, y); a position outside the grid
/// changes nothing.
void CountReport(std::string_view base, float x, float y, platform::Diagnostics& diag);
/// Draws every cell's count at its map-plane position, in colour 14.
void DrawGridValues(std::string_view base, const Projection& projection, platform::Screen& screen,
                    platform::Diagnostics& diag);

}  // namespace sm::map
