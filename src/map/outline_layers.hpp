// SPDX-License-Identifier: MIT
// The outline layers of the base map: each reads one kind of map file and draws it with the map pen.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "scene/scene.hpp"

namespace sm::common {
struct RunSettings;
}
namespace sm::platform {
class Screen;
class Diagnostics;
class KeySource;
}  // namespace sm::platform

namespace sm::map {

class Projection;

/// File names of the base map, in the working directory (letter case does not matter).
inline constexpr std::string_view kStandardMapFile = "STANDARD.MAP";
inline constexpr std::string_view kPcMapFile = "PCMAP.DAT";
inline constexpr std::string_view kCountyMapFile = "CNTYMAP.DAT";
/// Suffixes of the two section layers.
inline constexpr std::string_view kBoundarySuffix = "_PB.GRF";
inline constexpr std::string_view kRoadSuffix = "_RD.GRF";

/// Colours of the base map.
inline constexpr int kBaseColour = 8;
inline constexpr int kRoadColour = 13;

/// Where a layer draws and where it reports what it skipped.
struct LayerTarget {
  const Projection& projection;
  platform::Screen& screen;
  platform::Diagnostics& diag;
  /// Hears each polyline drawn (nullptr: nobody).
  scene::Listener* listener = nullptr;
};

/// How a layer draws: colour 0-15, 16-bit line style, width in whole pixels.
struct LayerPen {
  int colour;
  std::uint16_t style;
  int width;
};

/// Width of the state and national outlines: the WID= digit when given (0-9, a non-digit
/// counted as 0), else 2 with CNTY and 1 without.
[[nodiscard]] int OutlineWidth(const common::RunSettings& settings) noexcept;
/// Width of the county, section and road layers: the outline width less 2, at least 1.
[[nodiscard]] int DetailWidth(int outlineWidth) noexcept;

/// "STANDARD.MAP": pairs of latitude and longitude in hundredths of a degree after one
/// ignored pair; a pair whose first number is 0 or less lifts the pen.
void DrawStandardMap(const LayerTarget& target, const LayerPen& pen);

/// "PCMAP.DAT": a name, then blocks of a count and that many latitude, longitude pairs in
/// decimal degrees, each block followed by a name. Blocks are never joined.
void DrawPcMap(const LayerTarget& target, const LayerPen& pen);

/// "CNTYMAP.DAT": one outline per line, points from column 58 in groups of 9 characters
/// (DDMM latitude, DDDMM longitude) up to the first latitude of 0.
void DrawCountyOutlines(const LayerTarget& target, const LayerPen& pen);

/// The fifteen section files sectionsDirectory/SECTnn/Snn + suffix, in order. A "_PB.GRF"
/// layer draws only segments of type 9 and 10; any other suffix draws all. The keyboard is
/// polled once before every record: Q (either case) abandons the rest of the layer; other
/// keys are consumed and ignored. Returns false when the layer was abandoned.
bool DrawSectionLayer(const LayerTarget& target, platform::KeySource& keys, const std::string& sectionsDirectory,
                      std::string_view suffix, const LayerPen& pen);

/// A DDMMSS (or DDDMMSS) value as decimal degrees, every step single precision.
[[nodiscard]] float DdmmssToDegrees(float value) noexcept;

}  // namespace sm::map
