// SPDX-License-Identifier: MIT
// The grid's image and table beside an export.
#include "export/gis/grid_files.hpp"

#include "export/export_target.hpp"
#include "export/exporter.hpp"
#include "export/gis/detail/gdal_output.hpp"
#include "export/gis/layer_schemas.hpp"
#include "export/gis/map_crs.hpp"
#include "verification/report_fields.hpp"

namespace sm::exports {

namespace {

// Turns a run's grid of counts into a GeoTIFF image and then a CSV table, both created at paths
// taken from staged. One message collector spans the whole of WriteGridFiles, and every early
// return goes through Failure, which puts the plain file name before GDAL's last message, or
// before a fixed text when there is none. The image is closed and checked before the table begins,
// so a failed image means no table.
std::string Failure(const detail::GdalMessages& messages, const std::string& file) {
  return file + ": " + messages.LastFailure("GDAL gave no reason");
}

}  // namespace

std::string WriteGridFiles(const GridCells& grid, const map::ProjectionState& state,
                           const OGRSpatialReference& mapPlane, OGRCoordinateTransformation& toGeographic,
                           const detail::StagedFiles& staged, const std::string& fileName, const RunText& run) {
  detail::GdalMessages messages;
  // The image: one band of counts, row by row from the map-plane y nearest the pole, in the
  // map's own coordinate system; each pixel is one map unit square around its cell centre.
  GDALDriver* tiff = GetGDALDriverManager()->GetDriverByName("GTiff");
  const std::string imageName = GridImageName(fileName);
  detail::DatasetPtr image(tiff == nullptr ? nullptr
                                           : tiff->Create(staged.Stage(imageName).c_str(), grid.columns, grid.rows, 1,
                                                          GDT_Float32, nullptr));
  if (image == nullptr) {
    return Failure(messages, imageName);
  }
  const double metres = MetresPerMapUnit(state);
  // North is minus the map-plane y, and the origin is the outer corner of the first cell, half a
  // unit from its centre. With firstX = 10 and firstY = 20 it lies at 9.5 * metres east and -19.5
  // * metres north; the negative last term steps down from there, so row 0 is centred on -20 *
  // metres, as in the table below.
  double transform[6] = {(grid.firstX - 0.5) * metres, metres, 0, -(grid.firstY - 0.5) * metres, 0, -metres};
  image->SetGeoTransform(transform);
  image->SetSpatialRef(&mapPlane);
  image->SetMetadataItem("TIFFTAG_SOFTWARE", ProgramVersionText().c_str());
  image->SetMetadataItem("command_line", run.commandLine.c_str());
  image->SetMetadataItem("run_line", run.runLine.c_str());
  if (!run.furtherSelection.empty()) image->SetMetadataItem("further_selection", run.furtherSelection.c_str());
  GDALRasterBand* band = image->GetRasterBand(1);
  band->SetDescription("reports counted in the cell");
  // GDAL takes one buffer for reading and writing; a write only reads it.
  if (band->RasterIO(GF_Write, 0, 0, grid.columns, grid.rows, const_cast<float*>(grid.counts.data()), grid.columns, grid.rows,
                     GDT_Float32, 0, 0) != CE_None) {
    return Failure(messages, imageName);
  }
  // GDAL may hold writes back until the dataset is closed, so a full disk can show only here. The
  // reset gives no status, hence the look at the messages after it.
  image.reset();
  if (!messages.LastFailure("").empty()) {
    return Failure(messages, imageName);
  }

  // The table: a row per cell with the position of its centre.
  GDALDriver* csv = GetGDALDriverManager()->GetDriverByName("CSV");
  const std::string tableName = GridTableName(fileName);
  detail::DatasetPtr table(csv == nullptr ? nullptr
                                          : csv->Create(staged.Stage(tableName).c_str(), 0, 0, 0, GDT_Unknown, nullptr));
  if (table == nullptr) {
    return Failure(messages, tableName);
  }
  detail::Options options;
  options.Set("CREATE_CSVT", "YES");
  options.Set("STRING_QUOTING", "IF_NEEDED");
  const std::vector<detail::FieldDefinition> fields = {{"latitude", OFTReal, 10, kDegreesDecimals},
                                                 {"longitude", OFTReal, kDegreesWidth, kDegreesDecimals},
                                                 {"count", OFTReal},
                                                 {"map_x", OFTInteger},
                                                 {"map_y", OFTInteger}};
  OGRLayer* cells = detail::CreateLayer(*table, "grid", nullptr, wkbNone, fields, options);
  if (cells == nullptr) {
    return Failure(messages, tableName);
  }
  detail::FeaturePtr f(OGRFeature::CreateFeature(cells->GetLayerDefn()));
  for (int row = 0; row < grid.rows; ++row) {
    for (int column = 0; column < grid.columns; ++column) {
      const int x = grid.firstX + column, y = grid.firstY + row;
      double east = x * metres, north = -y * metres;
      // Transform works in place: metres go in, degrees come out, longitude in east and latitude
      // in north.
      if (!toGeographic.Transform(1, &east, &north)) {
        return Failure(messages, tableName);
      }
      // The longitude is positive eastward and is negated for a function that takes west as
      // positive: -97.5 goes in as 97.5.
      const common::LatLon centre = verification::FromWestPositive(north, -east);
      // One feature serves every row, and CreateFeature can leave the id it gave in it. Clearing
      // the id makes each call add a new row; the fields need no clearing, as all five are set
      // each time.
      f->SetFID(OGRNullFID);
      f->SetField("latitude", centre.latitude);
      f->SetField("longitude", centre.longitude);
      // The counts must hold rows * columns values: with 50 columns, row 2 and column 3 read index
      // 103.
      f->SetField("count", static_cast<double>(grid.counts[static_cast<std::size_t>(row * grid.columns + column)]));
      f->SetField("map_x", x);
      f->SetField("map_y", y);
      if (cells->CreateFeature(f.get()) != OGRERR_NONE) {
        return Failure(messages, tableName);
      }
    }
  }
  return {};
}

}  // namespace sm::exports
