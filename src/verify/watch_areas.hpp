// SPDX-License-Identifier: MIT
// The watches of an installation's years with the areas they are judged by: each watch's
// product polygon where one is kept beside the watch file, else the box its record describes,
// on the judging plane of the verification.
#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

#include "geometry/containment.hpp"
#include "verification/product_fields.hpp"
#include "verify/conus_grid.hpp"
#include "verify/installation.hpp"

namespace sm::verify {

/// One tornado (type 1) or severe thunderstorm (type 2) watch and its area.
struct WatchArea {
  verification::WatchFields fields;
  std::int64_t start = 0, until = 0;          ///< in force, CST minutes (both included)
  std::vector<geometry::PlanePoint> area;  ///< the judging plane
  bool productPolygon = false;                 ///< the product's own polygon (else the record's box)
  double west = 0, east = 0, north = 0, south = 0;
  double areaKm2 = 0;  ///< on the sphere
  [[nodiscard]] bool Tornado() const noexcept { return fields.typeCode == 1; }
};

/// The watches of the years firstYear to lastYear, in the order of their files. The years
/// without a watch file are added to missingYears; a polygon file that cannot be read is said
/// so on err; withoutPolygon counts the watches judged by their record's box.
[[nodiscard]] std::vector<WatchArea> ReadWatchAreas(const Installation& installation, int firstYear, int lastYear,
                                                    std::ostream& err, std::vector<int>& missingYears, long& withoutPolygon);

/// Whether the watch's area holds a point of the judging plane (its outline included).
[[nodiscard]] bool AreaHolds(const WatchArea& w, const geometry::PlanePoint& p);

/// Whether the watch holds the point at the moment (CST minutes): in force and inside.
[[nodiscard]] bool Holds(const WatchArea& w, std::int64_t minute, const geometry::PlanePoint& p);

/// A position on the judging plane.
[[nodiscard]] geometry::PlanePoint PlaneOf(const LatLon& p);

}  // namespace sm::verify
