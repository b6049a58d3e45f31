// SPDX-License-Identifier: MIT
// GeoTIFF through GDAL's own driver.
#include "verify/geotiff.hpp"

#include "export/gis/detail/gdal_output.hpp"
#include "verify/conus_grid.hpp"
#include "verify/installation.hpp"

namespace sm::verify {

// Creates a tiled-by-band Float64 raster of the grid, gives it its place and metadata, then writes
// the values band by band. Steps that are checked end in fail, which throws with GDAL's last
// message or a fallback text. Closing the dataset is part of the writing, so the messages are
// looked at once more after it.
void WriteGeoTiff(const std::filesystem::path& path, const std::vector<RasterBand>& bands, const Metadata& metadata,
                  const std::string& shownName) {
  exports::detail::RegisterDrivers();
  exports::detail::GdalMessages messages;
  const auto fail = [&]() { throw VerifyError(shownName + ": " + messages.LastFailure("GDAL could not write the GeoTIFF")); };
  GDALDriver* tiff = GetGDALDriverManager()->GetDriverByName("GTiff");
  if (tiff == nullptr) fail();
  exports::detail::Options options;
  options.Set("COMPRESS", "DEFLATE");
  options.Set("PREDICTOR", "3");  // floating-point differencing: smooth fields pack well
  options.Set("INTERLEAVE", "BAND");
  exports::detail::DatasetPtr image(tiff->Create(path.c_str(), ConusGrid::kColumns, ConusGrid::kRows,
                                                 static_cast<int>(bands.size()), GDT_Float64, options.List()));
  if (image == nullptr) fail();
  // GDAL's order is the west edge, pixel width, row skew, north edge, column skew and pixel
  // height. The height is negative because rows run southwards: each row lowers y by one cell.
  double transform[6] = {ConusGrid::kWestCell * ConusGrid::kCellMetres, ConusGrid::kCellMetres, 0,
                         ConusGrid::kNorthCell * ConusGrid::kCellMetres, 0, -ConusGrid::kCellMetres};
  image->SetGeoTransform(transform);
  OGRSpatialReference crs;
  if (crs.importFromEPSG(5070) != OGRERR_NONE) fail();
  image->SetSpatialRef(&crs);
  for (const auto& [name, value] : metadata) image->SetMetadataItem(name.c_str(), value.c_str());
  for (std::size_t i = 0; i < bands.size(); ++i) {
    // GDAL numbers bands from 1, the vector from 0.
    GDALRasterBand* band = image->GetRasterBand(static_cast<int>(i) + 1);
    band->SetDescription(bands[i].description.c_str());
    for (const auto& [name, value] : bands[i].metadata) band->SetMetadataItem(name.c_str(), value.c_str());
    // RasterIO takes a pointer to non-const data for reading and writing alike, hence the copy. It
    // gets no length, so the vector must hold kColumns * kRows values.
    std::vector<double> values = bands[i].values;
    if (band->RasterIO(GF_Write, 0, 0, ConusGrid::kColumns, ConusGrid::kRows, values.data(), ConusGrid::kColumns,
                       ConusGrid::kRows, GDT_Float64, 0, 0) != CE_None) {
      fail();
    }
  }
  // Closing writes what is left; a failure there is only in GDAL's messages.
  image.reset();
  if (!messages.LastFailure("").empty()) fail();
}

}  // namespace sm::verify
