// SPDX-License-Identifier: MIT
// The map attribute file written beside every saved image and grid.
#include "map/map_attributes.hpp"

#include "common/numbers.hpp"
#include "common/text_reader.hpp"
#include "platform/diagnostics.hpp"
#include "platform/file_set.hpp"
#include "platform/files.hpp"
#include "platform/places.hpp"

namespace sm::map {

namespace {

std::string AttributeFileName(std::string_view base) { return std::string(base) + ".ATT"; }

// Line 1 is the command line of a run: far shorter than this on any system.
constexpr std::size_t kLongestLine = 65536;

/// The print form without its trailing blank: " 2", " .5", "-3".
std::string ScaleText(float scale) {
  std::string text = common::PrintForm(scale);
  if (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

}  // namespace

std::string MapAttributesText(std::string_view commandLine) {
  // The station and scale sit at fixed columns of the command line.
  const std::string_view station = common::Columns(commandLine, 25, 3);
  const float scale = common::ParseNumber(common::Columns(commandLine, 29, 3));
  std::string contents;
  contents.append(commandLine).append("\r\n");
  contents.append(station).append("\r\n");
  contents.append(common::PrintForm(scale)).append("\r\n");
  return contents;
}

std::string MapAttributesName(std::string_view base) { return AttributeFileName(base); }

void WriteMapAttributes(std::string_view commandLine, std::string_view base, platform::Diagnostics& diag) {
  const std::string name = AttributeFileName(base);
  std::string error;
  if (!platform::ReplaceFileContents(name, MapAttributesText(commandLine), error)) {
    diag.Skip(name, "map attributes not written: " + error);
  }
}

MapAttributes ReadMapAttributes(std::string_view base, platform::Diagnostics& diag) {
  MapAttributes result;
  result.scaleText = ScaleText(0);
  const std::string name = AttributeFileName(base);
  // The attributes and the planes of one saved image: the lock taken here is held until
  // the planes are loaded (LoadPlanes ends it), so a run saving the image meanwhile waits.
  const std::filesystem::path onDisk = platform::ReadingPath(name);
  platform::LockFileSet(onDisk, false, diag, (onDisk.parent_path() / onDisk.stem()).string());
  common::TextReader reader;
  std::string error;
  if (!reader.Open(name, error, kLongestLine)) {
    diag.Skip(name, "map attributes not read: " + error);
    return result;
  }
  float scale = 0;
  const bool complete = reader.ReadLine(result.commandLine) && reader.ReadItem(result.stationText) &&
                        reader.ReadNumber(scale);
  result.scaleText = ScaleText(scale);
  result.ok = complete && !reader.Failed() && !reader.Overlong();
  if (reader.Failed() || reader.Overlong()) {
    diag.Skip(name, "map attributes not read: " + reader.StopReason());
  } else if (!result.ok) {
    diag.Skip(name, "map attribute file is incomplete (three lines expected)");
  }
  return result;
}

}  // namespace sm::map
