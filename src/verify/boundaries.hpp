// SPDX-License-Identifier: MIT
// The installation's outlines in degrees: the state borders of PCMAP.DAT (for figures) and the
// county rings of CNTYMAP.DAT (for the land of the grid, counties and states).
#pragma once

#include <string>
#include <vector>

#include "verify/conus_grid.hpp"

namespace sm::verify {

class Installation;

/// The borders of PCMAP.DAT as lines of points. A file that is missing or damaged gives the
/// borders read before it (none for a missing file) and the reason in problem.
[[nodiscard]] std::vector<std::vector<LatLon>> ReadStateBorders(const Installation& installation, std::string& problem);

/// One county ring of CNTYMAP.DAT.
struct CountyRing {
  int fips = 0;       ///< five digits: state and county
  std::string name;   ///< as the file holds it
  std::vector<LatLon> ring;
};

/// The county rings (a county of several parts has several). Throws VerifyError when the file
/// cannot be read.
[[nodiscard]] std::vector<CountyRing> ReadCountyRings(const Installation& installation);

/// True for the FIPS numbers of the 48 conterminous states and the District of Columbia.
[[nodiscard]] bool IsConterminousState(int stateFips) noexcept;

/// The cells of the grid whose centre lies in a county of the conterminous states: the land
/// the scores are counted over. One flag per cell.
[[nodiscard]] std::vector<bool> ConterminousCells(const ConusGrid& grid, const std::vector<CountyRing>& counties);

/// True when the point lies inside the ring (straight edges in degrees; the even-odd rule).
[[nodiscard]] bool RingContainsPoint(const std::vector<LatLon>& ring, const LatLon& point) noexcept;

}  // namespace sm::verify
