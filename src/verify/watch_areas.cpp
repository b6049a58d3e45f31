// SPDX-License-Identifier: MIT
// The watches of a period and their areas on the judging plane.
#include "verify/watch_areas.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "common/calendar.hpp"
#include "common/numbers.hpp"
#include "common/text_reader.hpp"
#include "platform/files.hpp"
#include "verification/earth.hpp"
#include "verify/days.hpp"
#include "geometry/sphere.hpp"
#include "verify/run_common.hpp"
#include "watches/watch_polygons.hpp"

namespace sm::verify {

namespace {

using geometry::PlanePoint;

// Watch lines are under 80 columns; a line this long is no watch line.
constexpr std::size_t kLongestWatchLine = 1024;
// A point this close to a watch's outline (km of the judging plane) is in the watch.
constexpr double kOnOutlineKm = 1e-6;

// The area on the sphere of a ring of the judging plane, through its corners' positions:
// the spherical excess of the polygon of great circles between them.
double AreaKm2(const std::vector<PlanePoint>& ring) {
  std::vector<geometry::UnitVector> corners;
  for (const PlanePoint& p : ring) {
    double lat = 0, lonWest = 0;
    verification::PlaneToEarth(p, lat, lonWest);
    corners.push_back(geometry::ToUnitVector(lat, -lonWest));
  }
  if (corners.size() < 3) return 0;
  // Sum of the signed areas of the triangles from the first corner (each by the formula of
  // Van Oosterom and Strackee).
  double excess = 0;
  const geometry::UnitVector& a = corners[0];
  for (std::size_t i = 1; i + 1 < corners.size(); ++i) {
    const geometry::UnitVector& b = corners[i];
    const geometry::UnitVector& c = corners[i + 1];
    const double triple = a.x * (b.y * c.z - b.z * c.y) - a.y * (b.x * c.z - b.z * c.x) + a.z * (b.x * c.y - b.y * c.x);
    const double dot = 1 + (a.x * b.x + a.y * b.y + a.z * b.z) + (b.x * c.x + b.y * c.y + b.z * c.z) +
                       (c.x * a.x + c.y * a.y + c.z * a.z);
    excess += 2 * std::atan2(triple, dot);
  }
  return std::abs(excess) * geometry::kEarthRadiusKm * geometry::kEarthRadiusKm;
}

}  // namespace

std::vector<WatchArea> ReadWatchAreas(const Installation& installation, int firstYear, int lastYear, std::ostream& err,
                                      std::vector<int>& missingYears, long& withoutPolygon) {
  std::vector<WatchArea> watches;
  for (int year = firstYear; year <= lastYear; ++year) {
    const std::string path = installation.YearFile("WW", year).string();
    if (!platform::CanOpenForReading(path)) {
      missingYears.push_back(year);
      continue;
    }
    std::string problem;
    const std::vector<watches::WatchPolygon> polygons = watches::ReadWatchPolygons(installation.DataPrefix(), year, problem);
    if (!problem.empty()) err << "stormap-verify: " << watches::WatchPolygonFileName(year) << ": " << problem << '\n';
    common::TextReader reader;
    std::string error, line;
    if (!reader.Open(path, error, kLongestWatchLine)) throw VerifyError(path + ": cannot be read (" + error + ")");
    while (reader.ReadLine(line)) {
      if (common::TrimBlanks(line).empty()) continue;
      WatchArea w;
      w.fields = verification::DecodeWatch(line);
      const std::optional<common::CstMoment> until = w.fields.InForceUntil();
      if (!w.fields.issue || !w.fields.start || !until || (w.fields.typeCode != 1 && w.fields.typeCode != 2)) continue;
      w.start = w.fields.start->minutes;
      w.until = until->minutes;
      int y = 0, m = 0, d = 0;
      common::CivilFromDays(CstDayOf(w.fields.issue->minutes), y, m, d);
      const int hhmm = static_cast<int>(w.fields.issue->minutes - CstDayOf(w.fields.issue->minutes) * kMinutesPerDay);
      for (const watches::WatchPolygon& p : polygons) {
        if (!p.Ties(w.fields.typeCode, w.fields.number.value_or(0), y, m, d, hhmm / 60 * 100 + hhmm % 60)) continue;
        for (const auto& [lat, lonWest] : p.corners) w.area.push_back(verification::EarthToPlane(lat, lonWest));
        w.productPolygon = true;
        break;
      }
      if (!w.productPolygon) {
        w.area = verification::RecordAreaOf(w.fields);
        ++withoutPolygon;
      }
      if (w.area.size() < 3) continue;
      w.west = w.south = std::numeric_limits<double>::infinity();
      w.east = w.north = -std::numeric_limits<double>::infinity();
      for (const PlanePoint& p : w.area) {
        w.west = std::min(w.west, p.x);
        w.east = std::max(w.east, p.x);
        w.south = std::min(w.south, p.y);
        w.north = std::max(w.north, p.y);
      }
      w.areaKm2 = AreaKm2(w.area);
      watches.push_back(std::move(w));
    }
    if (reader.Failed() || reader.Overlong()) throw VerifyError(path + ": " + (reader.Failed() ? "read failed" : reader.StopReason()));
  }
  return watches;
}

bool AreaHolds(const WatchArea& w, const PlanePoint& p) {
  if (p.x < w.west || p.x > w.east || p.y < w.south || p.y > w.north) return false;
  return geometry::RingContains(w.area, p, kOnOutlineKm);
}

bool Holds(const WatchArea& w, std::int64_t minute, const PlanePoint& p) {
  return minute >= w.start && minute <= w.until && AreaHolds(w, p);
}

PlanePoint PlaneOf(const LatLon& p) { return verification::EarthToPlane(p.latitude, -p.longitude); }

}  // namespace sm::verify
