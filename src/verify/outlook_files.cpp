// SPDX-License-Identifier: MIT
// Reading the yearly outlook and probability files.
#include "verify/outlook_files.hpp"

#include "common/calendar.hpp"
#include "common/numbers.hpp"
#include "common/years.hpp"
#include "common/text_reader.hpp"
#include "platform/files.hpp"
#include "verification/product_fields.hpp"
#include "verification/report_fields.hpp"
#include "verify/days.hpp"
#include "verify/installation.hpp"
#include "watches/probability_file.hpp"

namespace sm::verify {

namespace {

// Headers and point lines are under 80 columns; a line this long is no outlook line.
constexpr std::size_t kLongestLine = 1024;
// Categorical point lines: six points of 11 characters (ddmm in 5, dddmm in 6); 9999 closes.
constexpr std::size_t kCategoricalPoint = 11;
// Compared with == against a parsed float, which is exact here: a float holds whole numbers of
// this size without rounding.
constexpr float kClosingMark = 9999;

// The position in the list is the rank, lowest first. CategoryOfRank checks its argument against
// 6, so that bound has to follow the length of the list.
constexpr const char* kCategories[] = {"TSTM", "MRGL", "SLGT", "ENH", "MDT", "HIGH"};

// In the categorical files a leading blank marks a header; a point line starts with its first
// latitude in column 1.
bool IsHeader(const std::string& line) { return !line.empty() && line.front() == ' '; }

int Number(std::string_view text) { return common::RoundToWhole(common::ParseNumber(text)); }

// The key fields every header of both files holds in the same columns.
void ReadKey(const std::string& line, Outlook& o) {
  // Columns counts from 1. The year has two digits in columns 8-9, and FullYear supplies the
  // century before the date becomes a day number.
  const int year = common::FullYear(common::ParseNumber(common::Columns(line, 8, 2)));
  o.date = common::DaysFromCivil(year, Number(common::Columns(line, 11, 2)), Number(common::Columns(line, 14, 2)));
  o.outlookTime = Number(common::Columns(line, 22, 4));
  o.issueTime = Number(common::Columns(line, 17, 4));
  // A number below 1 is taken as day 1, so dayNumber is at least 1 for every outlook read.
  o.dayNumber = std::max(1, Number(common::Columns(line, 5, 2)));
}

// The issue time takes no part: neighbouring headers that differ in nothing else join one outlook,
// which keeps the issue time of the first. Both readers compare a header with the last outlook
// alone, so the sections of one outlook have to follow one another in the file.
bool SameOutlook(const Outlook& a, const Outlook& b) {
  return a.date == b.date && a.outlookTime == b.outlookTime && a.dayNumber == b.dayNumber && a.hazard == b.hazard;
}

// Hands the lines of the yearly files to take, in year order and without a sign where one file
// ends and the next begins, so whatever take remembers carries over.
template <typename Take>
void ReadLines(const Installation& installation, std::string_view prefix, int firstYear, int lastYear,
               std::vector<int>& missingYears, Take take) {
  for (int year = firstYear; year <= lastYear; ++year) {
    const std::string path = installation.YearFile(prefix, year).string();
    // A year without a file is no error: it is noted for the caller and the reading goes on. A
    // file that opens here but cannot be read throws further down.
    if (!platform::CanOpenForReading(path)) {
      missingYears.push_back(year);
      continue;
    }
    common::TextReader reader;
    std::string error;
    if (!reader.Open(path, error, kLongestLine)) throw VerifyError(path + ": cannot be read (" + error + ")");
    std::string line;
    while (reader.ReadLine(line)) take(line);
    // ReadLine ends the loop in the same way at the end of the file, on a failed read and on an
    // overlong line, so the cause is asked for afterwards. Without this a truncated year would
    // pass as complete.
    if (reader.Failed() || reader.Overlong()) throw VerifyError(path + ": " + (reader.Failed() ? "read failed" : reader.StopReason()));
  }
}

}  // namespace

const char* CategoryOfRank(int rank) noexcept { return rank >= 0 && rank < 6 ? kCategories[rank] : "NONE"; }

// Adding 600 moves the hour by six and leaves the minutes alone; the remainder wraps past
// midnight: 1900 + 600 = 2500 gives 0100.
int UtcOfCst(int hhmm) noexcept { return (hhmm + 600) % 2400; }

// The words rank above all percents, so a limit of 100 separates the two kinds. A percent is read
// from exactly two decimals: "0.15" gives 1 * 10 + 5 = 15, while "0.1" is too short and gives -1.
int ProbabilityRank(const std::string& level) noexcept {
  if (level == "SIGN") return 100;
  if (level == "CIG1") return 101;
  if (level == "CIG2") return 102;
  if (level == "CIG3") return 103;
  if (level.size() == 4 && level[0] == '0' && level[1] == '.') return (level[2] - '0') * 10 + (level[3] - '0');
  return -1;
}

std::vector<Outlook> ReadCategoricalOutlooks(const Installation& installation, int firstYear, int lastYear,
                                             std::vector<int>& missingYears) {
  std::vector<Outlook> outlooks;
  // The area that point lines are added to. It points into a vector that grows, so it is set again
  // after each push_back and not used in between.
  OutlookArea* area = nullptr;
  ReadLines(installation, "ACS", firstYear, lastYear, missingYears, [&](const std::string& line) {
    if (IsHeader(line)) {
      Outlook key;
      ReadKey(line, key);
      // A header that repeats the key of the last outlook adds another area to it; any other key
      // starts a new outlook.
      if (outlooks.empty() || !SameOutlook(outlooks.back(), key)) outlooks.push_back(key);
      const verification::OutlookFields fields = verification::DecodeOutlookHeader(line);
      OutlookArea next;
      next.level = fields.category;
      next.rank = fields.rank;
      outlooks.back().areas.push_back(next);
      area = &outlooks.back().areas.back();
      return;
    }
    // Point lines ahead of the first header belong to no area and are skipped.
    if (area == nullptr) return;
    // One step per point: at = 11 reads the latitude from columns 12-16 and the longitude from
    // columns 17-22. A blank latitude ends the line, and the area may go on in the next one.
    for (std::size_t at = 0; at < line.size(); at += kCategoricalPoint) {
      const std::string_view latField = common::Columns(line, at + 1, 5);
      if (common::TrimBlanks(latField).empty()) break;
      const float lat = common::ParseNumber(latField);
      // The mark stands where a latitude would and is not kept as a point. An area that never
      // meets it stays open and is later judged as a line.
      if (lat == kClosingMark) {
        area->closed = true;
        break;
      }
      const common::LatLon p = verification::FromWestPositive(verification::PackedToDegrees(lat),
                                                                    verification::PackedToDegrees(common::ParseNumber(common::Columns(line, at + 6, 6))));
      area->points.push_back({p.latitude, p.longitude});
    }
  });
  return outlooks;
}

std::vector<Outlook> ReadProbabilisticOutlooks(const Installation& installation, int firstYear, int lastYear,
                                               std::vector<int>& missingYears) {
  std::vector<Outlook> outlooks;
  std::vector<watches::ProbabilityPoint>* area = nullptr;
  // Kept apart from the areas because AppendProbabilityPoints and CloseRing work on
  // ProbabilityPoint, not on LatLon.
  std::vector<std::vector<watches::ProbabilityPoint>> points;  // of each area of outlooks, in order
  ReadLines(installation, "PRB", firstYear, lastYear, missingYears, [&](const std::string& line) {
    if (watches::IsProbabilityHeader(line)) {
      Outlook key;
      ReadKey(line, key);
      const watches::ProbabilityHeader header = watches::ParseProbabilityHeader(line);
      key.hazard = header.hazard;
      if (outlooks.empty() || !SameOutlook(outlooks.back(), key)) outlooks.push_back(key);
      // Cleared before the level is looked at, so that lines after a NONE header are not added to
      // the area before it. The outlook itself stays in the list with no areas, which differs from
      // a day without an outlook.
      area = nullptr;
      if (header.level == "NONE") return;
      outlooks.back().areas.push_back({header.level, ProbabilityRank(header.level), {}, false});
      area = &points.emplace_back();
      return;
    }
    if (area != nullptr) watches::AppendProbabilityPoints(line, *area);
  });
  // A ring repeats its first point as its last: that is its closing, kept out of the points as
  // the categorical areas keep it.
  std::size_t next = 0;
  // Areas are added to the last outlook alone, and points grows by one entry with each, so walking
  // outlooks and areas in order meets the entries of points in the same order. An area pushed
  // without its entry would shift all that follow.
  for (Outlook& o : outlooks) {
    for (OutlookArea& a : o.areas) {
      watches::ProbabilityArea read;
      read.points = std::move(points[next++]);
      watches::CloseRing(read);
      a.closed = read.closed;
      // The file's longitudes are positive to the west, LatLon's to the east, hence the sign.
      for (const watches::ProbabilityPoint& p : read.points) a.points.push_back({p.latitude, -p.longitudeWest});
    }
  }
  return outlooks;
}

}  // namespace sm::verify
