// SPDX-License-Identifier: MIT
// The county outlines of "CNTYMAP.DAT".
#include "map/outline_layers.hpp"

#include <cmath>
#include <string>

#include "common/degrees.hpp"
#include "common/numbers.hpp"
#include "map/map_file_reader.hpp"
#include "map/map_pen.hpp"
#include "platform/diagnostics.hpp"
#include "platform/files.hpp"

namespace sm::map {

namespace {

// Columns 1-57 of a line carry nothing the map uses; the points follow in groups of 9.
constexpr std::size_t kFirstPointColumn = 58;
constexpr std::size_t kGroupWidth = 9;
constexpr std::size_t kLatitudeWidth = 4;

bool IsLineEnd(int c) noexcept { return c == '\n' || c == '\r'; }

}  // namespace

void DrawCountyOutlines(const LayerTarget& target, const LayerPen& pen) {
  std::string error;
  platform::FilePtr file = platform::OpenForReading(kCountyMapFile, error);
  if (file == nullptr) {
    target.diag.Skip(kCountyMapFile, error);
    return;
  }
  ItemReader reader(std::move(file));
  MapPen mapPen(target.screen, pen.colour, pen.style, pen.width, target.listener, scene::OutlineLayer::Counties);
  ScreenPlacer placer(target.projection);

  // A line is read character by character, so a line of any length costs one group of
  // memory. A group that the line end cuts short keeps what is there; a group past the
  // end of the line is empty, and so has the latitude 0 that ends the line.
  std::string group;
  long lines = 0;
  long points = 0;
  // Returns false when the group's latitude ends the line.
  auto drawGroup = [&]() {
    const std::string_view text = group;
    const float latField = common::ParseNumber(common::Columns(text, 1, kLatitudeWidth));
    if (latField == 0.0f) return false;
    const float lonField =
        common::ParseNumber(common::Columns(text, kLatitudeWidth + 1, kGroupWidth - kLatitudeWidth));
    PenToLatLon(placer, mapPen, common::DdmmToDegrees(latField), common::DdmmToDegrees(lonField));
    ++points;
    return true;
  };

  while (!reader.AtEnd()) {
    mapPen.PenUp();
    std::size_t column = 1;
    bool lineDone = false;
    group.clear();
    int c = reader.Get();
    while (c != EOF && !IsLineEnd(c)) {
      if (!lineDone && column >= kFirstPointColumn) {
        group += static_cast<char>(c);
        if (group.size() == kGroupWidth) {
          lineDone = !drawGroup();
          group.clear();
        }
      }
      ++column;
      c = reader.Get();
    }
    if (!lineDone) drawGroup();
    if (column > 1) ++lines;
    if (c != EOF) reader.EndLine(c);
  }
  // A file of lines none of which holds a point is no county outline file (random bytes, a
  // file of another kind): said, as nothing is drawn.
  if (lines > 0 && points == 0 && !reader.Failed()) {
    target.diag.Skip(kCountyMapFile, std::to_string(lines) + (lines == 1 ? " line" : " lines") +
                                         " without a point of a county outline (points from column 58, 9 "
                                         "characters each); no county drawn");
  }
  if (reader.Failed()) {
    target.diag.Skip(kCountyMapFile, "line " + std::to_string(reader.Line()) + ": read error, rest of layer skipped");
  }
}

}  // namespace sm::map
