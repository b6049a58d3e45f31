// SPDX-License-Identifier: MIT
// Fields of the grid as GeoTIFF, through GDAL, in the grid's own coordinate system.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace sm::verify {

/// Name and value pairs of metadata.
using Metadata = std::vector<std::pair<std::string, std::string>>;

/// One band: a value for every cell of the grid, row by row from the north-west.
struct RasterBand {
  std::string description;
  std::vector<double> values;
  Metadata metadata;
};

/// Writes the bands as one GeoTIFF of the grid: 64-bit floating point, EPSG:5070, each pixel
/// one cell (80 km), deflate-compressed. Throws VerifyError naming shownName on failure.
void WriteGeoTiff(const std::filesystem::path& path, const std::vector<RasterBand>& bands, const Metadata& metadata,
                  const std::string& shownName);

}  // namespace sm::verify
