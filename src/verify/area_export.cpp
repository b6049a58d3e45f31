// SPDX-License-Identifier: MIT
// Outlook areas through GDAL's vector drivers.
#include "verify/area_export.hpp"

#include "export/gis/detail/gdal_output.hpp"
#include "verify/installation.hpp"

namespace sm::verify {

// Writes outlook areas to a GIS vector file through GDAL. The path's extension selects the driver,
// with only the ASCII capitals lowered first, so ".SHP" and ".shp" agree, and an unlisted
// extension gives an empty name. The writer takes such a driver name, sorts the areas into closed
// and open ones, and gives each kind its own layer of one shared field list. A failed GDAL step
// becomes a VerifyError under the name shown to the user.
std::string AreaDriverOf(const std::filesystem::path& path) {
  std::string extension = path.extension().string();
  for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (extension == ".geojson" || extension == ".json") return "GeoJSON";
  if (extension == ".gpkg") return "GPKG";
  if (extension == ".kml") return "KML";
  if (extension == ".shp") return "ESRI Shapefile";
  return {};
}

void WriteOutlookAreas(const std::filesystem::path& path, const std::string& driverName, const std::vector<ExportedArea>& areas,
                       const std::string& shownName) {
  // The drivers must be registered before the lookup by name below, which would otherwise find
  // none.
  exports::detail::RegisterDrivers();
  exports::detail::GdalMessages messages;
  const auto fail = [&]() { throw VerifyError(shownName + ": " + messages.LastFailure("GDAL could not write the areas")); };
  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName(driverName.c_str());
  if (driver == nullptr) fail();
  // No width, height or bands and an unknown pixel type: this is how GDAL is asked for a vector
  // dataset.
  exports::detail::DatasetPtr dataset(driver->Create(path.c_str(), 0, 0, 0, GDT_Unknown, nullptr));
  if (dataset == nullptr) fail();
  OGRSpatialReference wgs84;
  wgs84.importFromEPSG(4326);
  // Without this, GDAL 3 takes EPSG:4326 as latitude first, while the points below are added as
  // longitude, latitude.
  wgs84.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  const std::vector<exports::detail::FieldDefinition> fields = {
      {"date", OFTString, 10},      {"issuance_utc", OFTString, 4}, {"hazard", OFTString, 12}, {"level", OFTString, 4},
      {"probability", OFTReal, 5, 2}, {"significant", OFTInteger, 1}, {"fill", OFTString, 7}};
  // A shapefile and a GeoJSON file hold one layer: the lines go to a second file beside it.
  const bool oneLayerPerFile = driverName == "ESRI Shapefile" || driverName == "GeoJSON";
  // This layer is made even when no area is closed, unlike the one for the lines.
  OGRLayer* polygons = exports::detail::CreateLayer(*dataset, oneLayerPerFile ? path.stem().string() : "outlook_areas", &wgs84,
                                                    wkbPolygon, fields, {});
  if (polygons == nullptr) fail();
  exports::detail::DatasetPtr lineDataset;
  OGRLayer* lines = nullptr;
  // Makes the line layer at the first open area and returns the same one afterwards, so closed
  // areas alone leave no empty layer or second file. A layer belongs to its dataset, which is why
  // lineDataset is held outside the lambda.
  const auto linesLayer = [&]() {
    if (lines != nullptr) return lines;
    if (oneLayerPerFile) {
      // For example, out/day.shp gives out/day_lines.shp.
      const std::filesystem::path beside = path.parent_path() / (path.stem().string() + "_lines" + path.extension().string());
      lineDataset.reset(driver->Create(beside.c_str(), 0, 0, 0, GDT_Unknown, nullptr));
      if (lineDataset == nullptr) fail();
      lines = exports::detail::CreateLayer(*lineDataset, beside.stem().string(), &wgs84, wkbLineString, fields, {});
    } else {
      lines = exports::detail::CreateLayer(*dataset, "outlook_lines", &wgs84, wkbLineString, fields, {});
    }
    if (lines == nullptr) fail();
    return lines;
  };
  // The polygons first, then the lines: some formats (KML) write one layer after the other.
  std::vector<const ExportedArea*> ordered;
  // Two passes keep the caller's order within each group; the pointers refer into areas, which is
  // not changed here.
  for (const ExportedArea& e : areas) {
    if (e.area->closed) ordered.push_back(&e);
  }
  for (const ExportedArea& e : areas) {
    if (!e.area->closed) ordered.push_back(&e);
  }
  for (const ExportedArea* each : ordered) {
    const ExportedArea& e = *each;
    OGRLayer* layer = e.area->closed ? polygons : linesLayer();
    exports::detail::FeaturePtr feature(OGRFeature::CreateFeature(layer->GetLayerDefn()));
    // By their order: a shapefile cuts the names to ten characters.
    feature->SetField(0, e.date.c_str());
    feature->SetField(1, e.issuance.c_str());
    feature->SetField(2, e.hazard.c_str());
    feature->SetField(3, e.area->level.c_str());
    const bool significant = e.area->rank >= ProbabilityRank("SIGN");
    // A rank of 15 is written as 0.15. For the other areas the field is left unset rather than
    // zero, which would read as a probability.
    if (e.hazard != "categorical" && !significant) feature->SetField(4, e.area->rank / 100.0);
    feature->SetField(5, significant ? 1 : 0);
    feature->SetField(6, e.fill.c_str());
    if (e.area->closed) {
      OGRLinearRing ring;
      for (const LatLon& p : e.area->points) ring.addPoint(p.longitude, p.latitude);
      // Adds the first point again at the end where it is missing, so the points may come with or
      // without it.
      ring.closeRings();
      OGRPolygon polygon;
      polygon.addRing(&ring);
      // SetGeometry copies the shape, so the local polygon may go at the end of this block.
      feature->SetGeometry(&polygon);
    } else {
      OGRLineString line;
      for (const LatLon& p : e.area->points) line.addPoint(p.longitude, p.latitude);
      feature->SetGeometry(&line);
    }
    if (layer->CreateFeature(feature.get()) != OGRERR_NONE) fail();
  }
  // Closing a dataset can still write data and fail, so both are closed before the messages are
  // looked at a last time.
  lineDataset.reset();
  dataset.reset();
  if (!messages.LastFailure("").empty()) fail();
}

}  // namespace sm::verify
