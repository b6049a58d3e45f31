// SPDX-License-Identifier: MIT
// The watch pass: the yearly watch files of the period, record by record, in file order.
#include "watches/watch_pass.hpp"

#include <vector>

#include "common/numbers.hpp"
#include "common/run_settings.hpp"
#include "common/text_reader.hpp"
#include "common/years.hpp"
#include "map/carto2/projection.hpp"
#include "platform/machine.hpp"
#include "scene/scene.hpp"
#include "watches/current_file.hpp"
#include "watches/watch_box.hpp"
#include "watches/watch_polygons.hpp"
#include "watches/watch_record.hpp"

namespace sm::watches {

namespace {

constexpr int kStatusRow = 60;
constexpr int kDefaultTextColour = 15;
// The years a two-digit year can stand for.
constexpr int kFirstWindowYear = 1950;
constexpr int kLastWindowYear = 2049;
// A watch record is 67 columns and a short note; a line this long is no watch record.
constexpr std::size_t kLongestWatchLine = 1024;

bool InYearWindow(int year) { return year >= kFirstWindowYear && year <= kLastWindowYear; }

/// The polygon of a watch record of a year's file: the one tied to its type, number (columns
/// 3-6, which the selection does not read), date and record time; null when there is none.
const WatchPolygon* PolygonOf(const std::vector<WatchPolygon>& polygons, const WatchRecord& record,
                              std::string_view line, int year) {
  const int number = common::RoundToWhole(common::ParseNumber(common::Columns(line, 3, 4)));
  for (const WatchPolygon& p : polygons) {
    if (p.Ties(common::RoundToWhole(record.typeCode), number, year, common::RoundToWhole(record.month),
               common::RoundToWhole(record.day), common::RoundToWhole(record.recordTime))) {
      return &p;
    }
  }
  return nullptr;
}

}  // namespace

// The digits are built one by one because std::to_string would drop the leading zero: 2005 % 100
// is 5, written as '0' and '5'. Outside the window two digits would be ambiguous, so 1949 stays
// "1949".
std::string WatchYearText(int fullYear) {
  if (!InYearWindow(fullYear)) return std::to_string(fullYear);
  const int twoDigits = fullYear % 100;
  return std::string{static_cast<char>('0' + twoDigits / 10), static_cast<char>('0' + twoDigits % 10)};
}

void RunWatchPass(const common::RunSettings& settings, const map::Projection& projection,
                  platform::Machine& machine, CurrentFileSet* currentFiles, scene::Listener* listener) {
  CurrentFile current(kCurrentWatchFile, machine.diag, currentFiles);

  const int firstYear = common::FullYear(common::ParseNumber(settings.beginYearText));
  const int lastYear = common::FullYear(common::ParseNumber(settings.endYearText));
  if (!InYearWindow(firstYear) || !InYearWindow(lastYear)) {
    // Only a malformed year text gets here (a sign, say); its "years" would be thousands of
    // missing files.
    machine.diag.Skip("watch files", "the period's years \"" + settings.beginYearText + "\" and \"" +
                                         settings.endYearText + "\" are not both two-digit years; no watch file read");
    current.Close();
    return;
  }

  bool orientationReported = false;
  for (int year = firstYear; year <= lastYear; ++year) {
    machine.screen.Text(kStatusRow, 1, WatchYearText(year), kDefaultTextColour);
    const std::string name = settings.dataDirectory + "WW" + common::YearFileText(year);
    common::TextReader reader;
    std::string error;
    if (!reader.Open(name, error, kLongestWatchLine)) {
      machine.diag.Skip(name, "no watches read for " + std::to_string(year) + ": " + error);
      continue;
    }
    // The products' own polygons of the year's watches, for the outputs that judge by them.
    std::vector<WatchPolygon> polygons;
    if (listener != nullptr) {
      std::string problem;
      polygons = ReadWatchPolygons(settings.dataDirectory, year, problem);
      if (!problem.empty()) {
        machine.diag.Skip(settings.dataDirectory + WatchPolygonFileName(year),
                          problem + "; the boxes of " + std::to_string(year) + " stand for their watches");
      }
    }
    std::vector<scene::GeoPoint> polygon;
    std::string line;
    long lineNumber = 0;
    while (reader.ReadLine(line)) {
      ++lineNumber;
      const WatchRecord record = ParseWatchRecord(line);
      if (!SelectWatchRecord(record, settings)) continue;
      current.Append(line);
      if (!IsKnownOrientation(record.orientationCode) && !orientationReported) {
        orientationReported = true;
        machine.diag.Note(name + ": line " + std::to_string(lineNumber) + ": orientation code \"" +
                          std::string(common::Columns(line, 57, 1)) +
                          "\" is not 0, 1 or 2; such boxes are drawn across the axis as for code 0");
      }
      const WatchBox box = DrawWatchBox(record, projection, machine.screen);
      if (listener != nullptr) {
        scene::WatchMark mark;
        mark.line = line;
        mark.typeCode = record.typeCode;
        for (std::size_t i = 0; i < box.corners.size(); ++i) mark.corners[i] = {box.corners[i].x, box.corners[i].y};
        mark.colour = box.colour;
        polygon.clear();
        if (const WatchPolygon* p = PolygonOf(polygons, record, line, year)) {
          for (const auto& [lat, lonWest] : p->corners) {
            polygon.push_back({static_cast<float>(lat), static_cast<float>(lonWest)});
          }
          mark.productPolygon = polygon;
          mark.forecaster = p->forecaster;
        }
        listener->WatchBox(mark);
      }
    }
    if (reader.Failed()) {
      machine.diag.Skip(name, "read failed after line " + std::to_string(lineNumber) + "; rest of the file skipped");
    } else if (reader.Overlong()) {
      machine.diag.Skip(name, reader.StopReason());
    }
  }
  current.Close();
}

}  // namespace sm::watches
