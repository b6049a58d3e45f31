// SPDX-License-Identifier: MIT
// The state and national outline files: "STANDARD.MAP" and "PCMAP.DAT".
#include "map/outline_layers.hpp"

#include <cmath>
#include <string>

#include "common/numbers.hpp"
#include "common/run_settings.hpp"
#include "map/map_file_reader.hpp"
#include "map/map_pen.hpp"
#include "platform/diagnostics.hpp"
#include "platform/files.hpp"

namespace sm::map {

namespace {

// Widths beyond this cannot come from the one-digit WID= field; the cap keeps a settings
// record filled by other means from asking for millions of shifted lines.
constexpr int kWidestPen = 640;

std::string LineText(long line) { return "line " + std::to_string(line) + ": "; }

// Opens a map file of the working directory; a missing file skips its layer with a message.
platform::FilePtr OpenMapFile(std::string_view name, platform::Diagnostics& diag) {
  std::string error;
  platform::FilePtr file = platform::OpenForReading(name, error);
  if (file == nullptr) diag.Skip(name, error);
  return file;
}

void ReportReadError(std::string_view name, const ItemReader& reader, platform::Diagnostics& diag) {
  if (reader.Failed()) diag.Skip(name, LineText(reader.Line()) + "read error, rest of layer skipped");
}

}  // namespace

int OutlineWidth(const common::RunSettings& settings) noexcept {
  if (settings.boundaryWidth) {
    const int width = common::RoundToWhole(*settings.boundaryWidth);
    if (width < 0) return 0;
    return width > kWidestPen ? kWidestPen : width;
  }
  return settings.countyOutlines ? 2 : 1;
}

int DetailWidth(int outlineWidth) noexcept { return outlineWidth - 2 < 1 ? 1 : outlineWidth - 2; }

void DrawStandardMap(const LayerTarget& target, const LayerPen& pen) {
  platform::FilePtr file = OpenMapFile(kStandardMapFile, target.diag);
  if (file == nullptr) return;
  ItemReader reader(std::move(file));
  MapPen mapPen(target.screen, pen.colour, pen.style, pen.width, target.listener, scene::OutlineLayer::States);
  ScreenPlacer placer(target.projection);
  mapPen.PenUp();

  // Reads one number of a pair; false ends the layer (end of file or a bad item, reported).
  std::string item;
  auto readNumber = [&](float& value, bool secondOfPair) {
    if (!reader.ReadNumberItem(item)) {
      if (secondOfPair) {
        target.diag.Skip(kStandardMapFile,
                         LineText(reader.ItemLine()) + "file ends inside a pair, its last number ignored");
      }
      return false;
    }
    if (!StartsWithNumber(item)) {
      target.diag.Skip(kStandardMapFile,
                       LineText(reader.ItemLine()) + QuoteItem(item) + " is not a number, rest of layer skipped");
      return false;
    }
    value = ItemNumber(item);
    return true;
  };

  float first = 0;
  float second = 0;
  // The first pair is not part of the outlines.
  if (readNumber(first, false) && readNumber(second, true)) {
    while (readNumber(first, false) && readNumber(second, true)) {
      if (first <= 0.0f) {
        mapPen.PenUp();
      } else {
        PenToLatLon(placer, mapPen, first / 100.0f, second / 100.0f);
      }
    }
  }
  ReportReadError(kStandardMapFile, reader, target.diag);
}

void DrawPcMap(const LayerTarget& target, const LayerPen& pen) {
  platform::FilePtr file = OpenMapFile(kPcMapFile, target.diag);
  if (file == nullptr) return;
  ItemReader reader(std::move(file));
  MapPen mapPen(target.screen, pen.colour, pen.style, pen.width, target.listener, scene::OutlineLayer::States);
  ScreenPlacer placer(target.projection);
  mapPen.PenUp();

  std::string name;
  std::string item;
  auto notANumber = [&](const std::string& what) {
    target.diag.Skip(kPcMapFile, LineText(reader.ItemLine()) + what + " " + QuoteItem(item) +
                                     " is not a number, rest of layer skipped");
  };

  reader.ReadTextItem(name);
  while (!reader.AtEnd()) {
    // Only blanks and empty lines after the last name: the file is done.
    if (!reader.ReadNumberItem(item)) break;
    if (!StartsWithNumber(item)) {
      notANumber("block count");
      break;
    }
    const float count = ItemNumber(item);
    const long countLine = reader.ItemLine();
    if (count < 0.0f) {
      target.diag.Skip(kPcMapFile, LineText(countLine) + "block count " + common::NumberText(count) +
                                       " is negative, block has no points");
    }
    // The points of a block are counted like a loop from 1 to the count: a fractional count
    // drops its fraction. The loop ends with the file at the latest, whatever the count says,
    // and nothing is kept per point.
    bool complete = true;
    double read = 0;
    for (double i = 1; i <= static_cast<double>(count); ++i) {
      float lat = 0;
      float lon = 0;
      if (!reader.ReadNumberItem(item)) {
        complete = false;
        break;
      }
      if (!StartsWithNumber(item)) {
        notANumber("latitude");
        ReportReadError(kPcMapFile, reader, target.diag);
        return;
      }
      lat = ItemNumber(item);
      if (!reader.ReadNumberItem(item)) {
        complete = false;
        break;
      }
      if (!StartsWithNumber(item)) {
        notANumber("longitude");
        ReportReadError(kPcMapFile, reader, target.diag);
        return;
      }
      lon = ItemNumber(item);
      PenToLatLon(placer, mapPen, lat, lon);
      read = i;
    }
    if (!complete) {
      target.diag.Skip(kPcMapFile, LineText(countLine) + "file ends inside a block of " + common::NumberText(count) +
                                       " points (" + common::NumberText(static_cast<float>(read)) +
                                       " read)");
      break;
    }
    mapPen.PenUp();
    reader.ReadTextItem(name);
  }
  ReportReadError(kPcMapFile, reader, target.diag);
}

}  // namespace sm::map
