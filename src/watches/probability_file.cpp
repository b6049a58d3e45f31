// SPDX-License-Identifier: MIT
// Reading the yearly files of probabilistic outlooks.
#include "watches/probability_file.hpp"

#include <algorithm>

#include "common/numbers.hpp"
#include "common/text_reader.hpp"

namespace sm::watches {

using common::Columns;
using common::ParseNumber;
using common::TrimBlanks;

namespace {

// Headers and point lines are under 80 columns; a line this long is no line of the format.
constexpr std::size_t kLongestLine = 1024;
// A point: latitude in 4, a blank, longitude in 5, a blank before the next.
constexpr std::size_t kPointWidth = 11;
constexpr double kHundredths = 100.0;

}  // namespace

bool IsProbabilityHeader(std::string_view line) noexcept { return !line.empty() && line.front() == ' '; }

ProbabilityHeader ParseProbabilityHeader(std::string_view line) {
  ProbabilityHeader h;
  // A blank day field reads 0 and is raised to 1, so a parsed day number is at least 1 and 0 stays
  // free to mean that no day was found yet.
  h.dayNumber = std::max(1, common::RoundToWhole(ParseNumber(Columns(line, 5, 2))));
  h.yearText = std::string(Columns(line, 8, 2));
  h.month = ParseNumber(Columns(line, 11, 2));
  h.day = ParseNumber(Columns(line, 14, 2));
  h.issueTime = ParseNumber(Columns(line, 17, 4));
  h.outlookTime = ParseNumber(Columns(line, 22, 4));
  h.hazard = std::string(TrimBlanks(Columns(line, 27, 4)));
  h.level = std::string(TrimBlanks(Columns(line, 32, 4)));
  return h;
}

void AppendProbabilityPoints(std::string_view line, std::vector<ProbabilityPoint>& points) {
  // The last point of a line needs no trailing blank: 21 characters hold two points, at 0 and 11.
  // A shorter remainder is dropped.
  for (std::size_t at = 0; at + kPointWidth - 1 <= line.size(); at += kPointWidth) {
    points.push_back({ParseNumber(line.substr(at, 4)) / kHundredths, ParseNumber(line.substr(at + 5, 5)) / kHundredths});
  }
}

void CloseRing(ProbabilityArea& area) {
  const std::vector<ProbabilityPoint>& p = area.points;
  // A ring needs four points, as in A B C A, which is then stored as A B C with the repeat
  // removed. With fewer points, or differing ends, the list stays as read and open.
  area.closed = p.size() > 3 && p.front().latitude == p.back().latitude && p.front().longitudeWest == p.back().longitudeWest;
  if (area.closed) area.points.pop_back();
}

bool ReadProbabilityOutlook(const std::string& path, std::string_view yearText, float month, float day, float outlookTime,
                            std::string_view hazard, ProbabilityOutlook& outlook, std::string& error) {
  outlook = {};
  common::TextReader reader;
  if (!reader.Open(path, error, kLongestLine)) return false;
  // Every matching area of every day, then the lowest day's.
  std::vector<ProbabilityArea> areas;
  int lowestDay = 0;
  std::string lowestHeader;
  ProbabilityArea* area = nullptr;
  std::string line;
  while (reader.ReadLine(line)) {
    if (IsProbabilityHeader(line)) {
      // Clearing this first makes the point lines under a header that is not kept fall away.
      area = nullptr;
      const ProbabilityHeader h = ParseProbabilityHeader(line);
      if (h.yearText != yearText || h.month != month || h.day != day || h.outlookTime != outlookTime || h.hazard != hazard) {
        continue;
      }
      // A later header of the same day does not replace the first one's line.
      if (lowestDay == 0 || h.dayNumber < lowestDay) {
        lowestDay = h.dayNumber;
        lowestHeader = line;
      }
      outlook.forecast = true;
      // A NONE header still counts for the forecast flag and the lowest day, but adds no area.
      if (h.level == "NONE") continue;
      areas.push_back({line, h, {}, false});
      // This pointer is good only until the next push_back, which comes after it has been cleared.
      area = &areas.back();
      continue;
    }
    if (area != nullptr) AppendProbabilityPoints(line, area->points);
  }
  if (reader.Failed() || reader.Overlong()) {
    error = reader.Failed() ? "read failed" : reader.StopReason();
    outlook = {};
    return false;
  }
  outlook.headerLine = std::move(lowestHeader);
  for (ProbabilityArea& a : areas) {
    // The lowest day is known only after the whole file is read. If day 1 says NONE and day 2 has
    // areas, none are returned.
    if (a.header.dayNumber != lowestDay) continue;
    CloseRing(a);
    outlook.areas.push_back(std::move(a));
  }
  return true;
}

}  // namespace sm::watches
