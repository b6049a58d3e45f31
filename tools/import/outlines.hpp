// SPDX-License-Identifier: MIT
// Outline data (TopoJSON or GeoJSON) read into outlines, for the base-map files
// (import/outline_texts.hpp).
#pragma once

#include <string>
#include <vector>

#include "import/import_common.hpp"

namespace sm::importer {

/// A point of an outline: degrees north and degrees WEST (positive), as the map files hold
/// them. East longitudes beyond 90 E (the far Aleutians) become west longitudes above 180.
struct OutlinePoint {
  double lat = 0;
  double lonWest = 0;
};

/// One polyline with the names of the areas it borders.
struct OutlineLine {
  std::vector<OutlinePoint> points;
  std::vector<std::string> names;  ///< upper-case ASCII names (state or county)
  std::string id;                  ///< the area's identifier (FIPS) for rings, else empty
  std::vector<std::string> areaIds;  ///< borders of a topology: the identifiers of the areas it bounds
  bool stateBorder = false;        ///< also part of a state outline (counties: type 9)
};

/// What an outline file gave.
struct Outlines {
  std::vector<OutlineLine> borders;  ///< each shared border once (TopoJSON arcs), or rings
  std::vector<OutlineLine> rings;    ///< every area's own rings, closed, with its id and name
};

/// Reads a TopoJSON topology (decoding its quantised, delta-coded arcs) or a GeoJSON
/// feature collection. objectName picks the TopoJSON object whose geometries are the areas
/// ("states", "counties"; a topology without it gives its first object); stateObject (when present) marks the arcs of state outlines.
/// GeoJSON gives every ring or line both as a border and as a ring. Throws ImportError with
/// the file name for anything that is not such a file. The file is read in one pass without
/// a parse tree of the whole: each arc, geometry or feature is parsed alone and reduced to
/// its points or arc references as it ends, so that memory beyond the outlines given back is
/// that of the largest single outline. Files over 64 MiB, or nesting lists and objects deeper
/// than 256 levels, are refused; running out of memory is an ImportError naming the file.
[[nodiscard]] Outlines ReadOutlines(const std::string& path, const std::string& objectName, const std::string& stateObject);

}  // namespace sm::importer
