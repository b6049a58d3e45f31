// SPDX-License-Identifier: MIT
// Reading the outline files for figures and the land of the grid.
#include "verify/boundaries.hpp"

#include <algorithm>
#include <cmath>

#include "common/numbers.hpp"
#include "common/text_reader.hpp"
#include "map/map_file_reader.hpp"
#include "platform/files.hpp"
#include "verify/installation.hpp"

namespace sm::verify {

namespace {

// Reads the installation's outlines and works out which grid cells are land. The state borders
// only decorate figures, so their reader returns what it has and describes a fault in a string,
// while the county rings decide the land and a fault there throws. Both readers turn the files'
// west-positive longitudes into negative ones. The land cells come from testing each cell centre
// against the rings of the conterminous states.
constexpr const char* kStateBorders = "PCMAP.DAT";
constexpr const char* kCountyRings = "CNTYMAP.DAT";
// CNTYMAP.DAT: the FIPS number in columns 1-5, the name in 7-57, points from 58 in groups of 9
// (DDMM and DDDMM, west positive).
constexpr std::size_t kNameColumn = 7, kNameWidth = 51, kPointsColumn = 58, kPointWidth = 9;
// The longest county line of the default installation is some 60 KB.
constexpr std::size_t kLongestCountyLine = std::size_t{16} << 20;

// Degrees of packed degrees and minutes (ddmm, dddmm).
double Packed(std::string_view digits) {
  const double value = common::ParseNumber(digits);
  // The hundreds are whole degrees and the rest minutes: "3530" gives 35 + 30/60 = 35.5, and
  // "09745" gives 97.75.
  const double degrees = std::floor(value / 100);
  return degrees + (value - degrees * 100) / 60;
}

}  // namespace

// The file is a run of blocks, each a name, a count of points and then that many pairs of latitude
// and longitude. On success problem is left as it was, so a caller that tests it should pass it in
// empty.
std::vector<std::vector<LatLon>> ReadStateBorders(const Installation& installation, std::string& problem) {
  std::vector<std::vector<LatLon>> borders;
  std::string error;
  platform::FilePtr file = platform::OpenForReading(installation.File(kStateBorders).string(), error);
  if (!file) {
    problem = std::string(kStateBorders) + ": " + error + "; the figure has no state borders";
    return borders;
  }
  map::ItemReader reader(std::move(file));
  std::string item;
  reader.ReadTextItem(item);  // the first block's name
  while (!reader.AtEnd()) {
    if (!reader.ReadNumberItem(item)) break;
    const double count = common::ParseNumber(item);
    std::vector<LatLon> line;
    // The count stays a double, so a damaged, huge number needs no conversion to an integer; the
    // loop then ends at the first item that cannot be read.
    for (double i = 1; i <= count; ++i) {
      std::string lat, lon;
      // This leaves only the loop over the points: those read so far can still become a line
      // below.
      if (!reader.ReadNumberItem(lat) || !reader.ReadNumberItem(lon)) break;
      line.push_back({common::ParseNumber(lat), -common::ParseNumber(lon)});
    }
    if (line.size() >= 2) borders.push_back(std::move(line));
    if (!reader.ReadTextItem(item)) break;  // the next block's name
  }
  if (reader.Failed()) problem = std::string(kStateBorders) + ": read failed; the figure has the borders read before";
  return borders;
}

std::vector<CountyRing> ReadCountyRings(const Installation& installation) {
  const std::string path = installation.File(kCountyRings).string();
  common::TextReader reader;
  std::string error;
  if (!reader.Open(path, error, kLongestCountyLine)) throw VerifyError(path + ": cannot be read (" + error + ")");
  std::vector<CountyRing> counties;
  std::string line;
  while (reader.ReadLine(line)) {
    // A line that ends before column 58 has no points.
    if (line.size() < kPointsColumn) continue;
    CountyRing county;
    // Leading zeros go: "01001" becomes 1001, whose state is 1001 / 1000 = 1.
    county.fips = common::RoundToWhole(common::ParseNumber(common::Columns(line, 1, 5)));
    county.name = std::string(common::TrimBlanks(common::Columns(line, kNameColumn, kNameWidth)));
    // Column 58 is index 57. Only whole groups are taken: a line of 75 characters gives points at
    // 57 and 66, and a shorter rest at the end is dropped.
    for (std::size_t at = kPointsColumn - 1; at + kPointWidth <= line.size(); at += kPointWidth) {
      const std::string_view point(line.data() + at, kPointWidth);
      county.ring.push_back({Packed(point.substr(0, 4)), -Packed(point.substr(4, 5))});
    }
    // Fewer than three points enclose no area.
    if (county.ring.size() >= 3) counties.push_back(std::move(county));
  }
  // A failed read and an overlong line also end the loop above, so they must be told from the true
  // end of the file here; otherwise a partial set of counties would pass as complete.
  if (reader.Failed() || reader.Overlong()) throw VerifyError(path + ": " + (reader.Failed() ? "read failed" : reader.StopReason()));
  return counties;
}

bool IsConterminousState(int stateFips) noexcept {
  // The states and DC are 1-56 without the numbers never given (3, 7, 14, 43, 52), Alaska (2)
  // and Hawaii (15).
  return stateFips >= 1 && stateFips <= 56 && stateFips != 2 && stateFips != 3 && stateFips != 7 && stateFips != 14 &&
         stateFips != 15 && stateFips != 43 && stateFips != 52;
}

// Counts the edges met going east from the point; an odd number means inside. The first edge runs
// from the last point to the first, so the ring need not repeat its first point. An empty ring
// never enters the loop and gives false.
bool RingContainsPoint(const std::vector<LatLon>& ring, const LatLon& p) noexcept {
  bool inside = false;
  const std::size_t n = ring.size();
  for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
    const LatLon& a = ring[j];
    const LatLon& b = ring[i];
    // Comparing both ends with the same strict test counts a corner at exactly the point's
    // latitude once where the ring passes through it. It also skips level edges, which would
    // divide by zero below.
    if ((a.latitude > p.latitude) != (b.latitude > p.latitude)) {
      // The longitude where the edge crosses the point's latitude: from 30 N 100 W to 40 N 90 W,
      // latitude 35 gives -100 + 5 * 10 / 10 = -95, which is east of a point at -97.
      const double lon = a.longitude + (p.latitude - a.latitude) * (b.longitude - a.longitude) / (b.latitude - a.latitude);
      if (lon > p.longitude) inside = !inside;
    }
  }
  return inside;
}

std::vector<bool> ConterminousCells(const ConusGrid& grid, const std::vector<CountyRing>& counties) {
  std::vector<bool> land(ConusGrid::kCells, false);
  for (const CountyRing& county : counties) {
    if (!IsConterminousState(county.fips / 1000)) continue;
    // The box starts inside out so that the first point sets all four sides; an empty ring leaves
    // it so, and no centre passes.
    double south = 90, north = -90, west = 180, east = -180;
    for (const LatLon& p : county.ring) {
      south = std::min(south, p.latitude);
      north = std::max(north, p.latitude);
      west = std::min(west, p.longitude);
      east = std::max(east, p.longitude);
    }
    for (int cell = 0; cell < ConusGrid::kCells; ++cell) {
      // Flags only go from false to true, so the order of the counties does not matter and a cell
      // once found needs no further tests.
      if (land[static_cast<std::size_t>(cell)]) continue;
      const LatLon& c = grid.Centre(cell);
      // The cheap box test spares most centres the walk around the whole ring.
      if (c.latitude < south || c.latitude > north || c.longitude < west || c.longitude > east) continue;
      if (RingContainsPoint(county.ring, c)) land[static_cast<std::size_t>(cell)] = true;
    }
  }
  return land;
}

}  // namespace sm::verify
