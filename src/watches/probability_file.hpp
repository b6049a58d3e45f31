// SPDX-License-Identifier: MIT
// The yearly files of probabilistic outlooks, PRB<year>, beside the categorical ACS<year>: per
// area a header line (day, date, issue and outlook time, hazard, level) and point lines.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sm::watches {

/// The fields of an area header of a PRB file (1-based columns; numbers are ParseNumber
/// values, a blank field reads 0).
struct ProbabilityHeader {
  int dayNumber = 1;       ///< columns 5-6: the outlook's day (1, 2, 3); 1 when blank
  std::string yearText;    ///< columns 8-9: two-digit year of the valid start in CST, compared as text
  float month = 0;         ///< columns 11-12
  float day = 0;           ///< columns 14-15
  float issueTime = 0;     ///< columns 17-20: hhmm CST
  float outlookTime = 0;   ///< columns 22-25: the valid start, hhmm CST
  std::string hazard;      ///< columns 27-30 trimmed: TORN, HAIL, WIND, SVR
  std::string level;       ///< columns 32-35 trimmed: 0.02 ... 0.90, SIGN, CIG1-CIG3, NONE
};

/// True for an area header: its first character is a blank.
[[nodiscard]] bool IsProbabilityHeader(std::string_view line) noexcept;

[[nodiscard]] ProbabilityHeader ParseProbabilityHeader(std::string_view line);

/// One point of an area: degrees north and degrees west, to the hundredth the file holds.
struct ProbabilityPoint {
  double latitude = 0;
  double longitudeWest = 0;
};

/// Appends the points of a point line ("LLLL OOOOO" in hundredths, separated by one blank).
void AppendProbabilityPoints(std::string_view line, std::vector<ProbabilityPoint>& points);

/// One area of a probabilistic outlook.
struct ProbabilityArea {
  std::string headerLine;  ///< as read
  ProbabilityHeader header;
  /// A ring without its closing point repeated, or a line with the area to its right.
  std::vector<ProbabilityPoint> points;
  bool closed = false;  ///< a ring: the file's last point repeated its first
};

/// Takes a ring's closing point off: an area whose last point repeats its first (of more
/// than three) is a ring.
void CloseRing(ProbabilityArea& area);

/// What a PRB file holds of one outlook.
struct ProbabilityOutlook {
  std::vector<ProbabilityArea> areas;  ///< in the file's order
  std::string headerLine;  ///< the first header line of the section (one of NONE too); empty without one
  bool forecast = false;  ///< the file has a section of the hazard for that outlook (one of NONE counts)
};

/// The areas of one hazard's section of the outlook of a date (yearText as the header has it,
/// month, day) and outlook time in the PRB file at path. Where the file holds that date and
/// time for several days (a day 2 outlook valid at the same time as a day 1), the lowest day
/// is taken. Returns false and sets error when the file cannot be read (a missing file, a
/// read failure, a line far longer than any of the format).
[[nodiscard]] bool ReadProbabilityOutlook(const std::string& path, std::string_view yearText, float month, float day,
                                          float outlookTime, std::string_view hazard, ProbabilityOutlook& outlook,
                                          std::string& error);

}  // namespace sm::watches
