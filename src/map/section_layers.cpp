// SPDX-License-Identifier: MIT
// The high-resolution boundary and road sections: fifteen files of 20-byte records each.
#include "map/outline_layers.hpp"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "common/numbers.hpp"
#include "map/map_file_reader.hpp"
#include "map/map_pen.hpp"
#include "platform/diagnostics.hpp"
#include "platform/files.hpp"
#include "platform/keyboard.hpp"

namespace sm::map {

namespace {

constexpr int kSectionCount = 15;
constexpr std::size_t kRecordBytes = 20;

// The segment types of the political-boundary files that are drawn.
constexpr float kBoundaryTypeA = 9;
constexpr float kBoundaryTypeB = 10;

std::string TwoDigits(int n) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d", n);
  return text;
}

bool IsQuit(const std::string& key) { return key == "Q" || key == "q"; }

// Bytes a DOS-era file may carry after its last record: an end-of-file mark and line ends.
bool OnlyFileEndPadding(const char* bytes, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    if (bytes[i] != '\x1a' && bytes[i] != '\r' && bytes[i] != '\n') return false;
  }
  return true;
}

// What one section file's drawing ended with.
enum class SectionEnd { Done, Quit };

SectionEnd DrawSectionFile(const LayerTarget& target, platform::KeySource& keys, const std::string& name,
                           bool boundaries, MapPen& mapPen, ScreenPlacer& placer) {
  std::string error;
  platform::FilePtr file = platform::OpenForReading(name, error);
  if (file == nullptr) {
    target.diag.Skip(name, error);
    return SectionEnd::Done;
  }
  RecordReader reader(std::move(file));
  char record[kRecordBytes];
  long recordNumber = 0;
  bool reported = false;
  // Reads the next record; false at a record cut short, which ends the file. That is said on
  // standard error unless the file simply ended between two segments.
  auto readRecord = [&](bool header) {
    ++recordNumber;
    const std::size_t got = reader.Read(record, kRecordBytes);
    if (got == kRecordBytes) return true;
    const std::string where = "record " + std::to_string(recordNumber) + ": ";
    if (reader.Failed()) {
      target.diag.Skip(name, where + "read error, rest of file skipped");
    } else if (!header) {
      target.diag.Skip(name, where + "file ends inside a segment (" + std::to_string(got) +
                                 " of 20 bytes of a point record), rest of file skipped");
    } else if (!OnlyFileEndPadding(record, got)) {
      target.diag.Skip(name, where + "file ends inside a header record (" + std::to_string(got) +
                                 " of 20 bytes), rest of file skipped");
    }
    reported = true;
    return false;
  };

  while (!reader.AtEnd()) {
    if (IsQuit(keys.ReadKey())) return SectionEnd::Quit;
    if (!readRecord(true)) return SectionEnd::Done;
    const std::string_view header(record, kRecordBytes);
    const float type = common::ParseNumber(common::Columns(header, 8, 2));
    const float count = common::ParseNumber(common::Columns(header, 10, 6));
    const bool drawn = !boundaries || type == kBoundaryTypeA || type == kBoundaryTypeB;
    mapPen.PenUp();
    // Counted like a loop from 1 to the count: a fractional count drops its fraction, and
    // the file's end ends the loop whatever the count says.
    for (double i = 1; i <= static_cast<double>(count); ++i) {
      if (IsQuit(keys.ReadKey())) return SectionEnd::Quit;
      if (!readRecord(false)) return SectionEnd::Done;
      if (!drawn) continue;
      // Blanks stand for zeros anywhere in a point field.
      for (char& c : record) {
        if (c == ' ') c = '0';
      }
      const std::string_view point(record, kRecordBytes);
      const float lat = common::ParseNumber(common::Columns(point, 1, 7));
      const float lon = common::ParseNumber(common::Columns(point, 8, 8));
      PenToLatLon(placer, mapPen, DdmmssToDegrees(lat), DdmmssToDegrees(lon));
    }
  }
  if (reader.Failed() && !reported) target.diag.Skip(name, "read error, rest of file skipped");
  return SectionEnd::Done;
}

}  // namespace

float DdmmssToDegrees(float value) noexcept {
  // The degree, minute and second digits are taken apart exactly. Taking them apart in
  // single precision (v / 10000, then the fraction times 100, twice) turns 354800 into
  // 35 degrees 47 minutes 99 seconds, 39 seconds north of the point the file means.
  const double v = value;
  const double degrees = std::floor(v / 10000.0);
  const double minutesAndSeconds = v - degrees * 10000.0;
  const double minutes = std::floor(minutesAndSeconds / 100.0);
  const double seconds = std::floor(minutesAndSeconds - minutes * 100.0);
  return static_cast<float>(degrees) + static_cast<float>(minutes) / 60.0f + static_cast<float>(seconds) / 3600.0f;
}

bool DrawSectionLayer(const LayerTarget& target, platform::KeySource& keys, const std::string& sectionsDirectory,
                      std::string_view suffix, const LayerPen& pen) {
  const bool boundaries = suffix == kBoundarySuffix;
  const std::string kind = boundaries ? "political-boundary" : "road";
  std::error_code ec;
  const std::string directory = sectionsDirectory.empty() ? std::string(".") : sectionsDirectory;
  if (!std::filesystem::is_directory(platform::ResolvePath(directory), ec)) {
    // One line for the whole layer rather than one for each of its fifteen files.
    target.diag.Skip(directory, "sections directory not found, " + kind + " sections not drawn");
    return true;
  }
  auto sectionName = [&](int n) {
    const std::string nn = TwoDigits(n);
    return (std::filesystem::path(directory) / ("SECT" + nn) / ("S" + nn + std::string(suffix))).string();
  };
  // A layer none of whose files exists is one line too; otherwise each missing file is named.
  int present = 0;
  for (int n = 1; n <= kSectionCount; ++n) present += platform::CanOpenForReading(sectionName(n)) ? 1 : 0;
  if (present == 0) {
    target.diag.Skip(directory, "no section file SECTnn/Snn" + std::string(suffix) + " (nn 01 to 15) found, " + kind +
                                    " sections not drawn");
    return true;
  }
  MapPen mapPen(target.screen, pen.colour, pen.style, pen.width, target.listener,
                boundaries ? scene::OutlineLayer::Sections : scene::OutlineLayer::Roads);
  ScreenPlacer placer(target.projection);
  for (int n = 1; n <= kSectionCount; ++n) {
    if (DrawSectionFile(target, keys, sectionName(n), boundaries, mapPen, placer) == SectionEnd::Quit) return false;
  }
  return true;
}

}  // namespace sm::map
