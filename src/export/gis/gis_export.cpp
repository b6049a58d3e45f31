// SPDX-License-Identifier: MIT
// The export listener: layers filled through GDAL/OGR as the run's marks come.
#include "export/gis/gis_export.hpp"

#include <cpl_json.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <optional>
#include <vector>

#include "common/run_settings.hpp"
#include "export/gis/detail/feature_writer.hpp"
#include "export/gis/detail/gdal_output.hpp"
#include "export/gis/detail/spatial_index.hpp"
#include "export/gis/detail/staged_files.hpp"
#include "export/export_target.hpp"
#include "export/gis/map_crs.hpp"
#include "map/carto2/projection.hpp"
#include "platform/diagnostics.hpp"
#include "platform/files.hpp"
#include "verification/verifier.hpp"

namespace sm::exports {

namespace fs = std::filesystem;
using detail::FieldDefinition;
using verification::CstMinute;
using verification::LonLat;
using verification::ReportClass;

namespace {

constexpr const char* kSummaryPrefix = "stormap verification: ";
// A run over decades may select thousands of watches; the summary names the first ones.
constexpr std::size_t kWatchesInSummary = 100;
// ISO 8601 texts: "1974-04-03T13:30-06:00" and "1974-04-03T19:30Z".
constexpr int kCstTextWidth = 22, kUtcTextWidth = 17;
constexpr int kDegreesWidth = 11, kDegreesDecimals = 6;

const char* DriverName(ExportFormat format) {
  switch (format) {
    case ExportFormat::GeoPackage: return "GPKG";
    case ExportFormat::GeoJson: return "GeoJSON";
    case ExportFormat::Csv: return "CSV";
    // The KML driver writes as it goes; LIBKML would hold the whole document in memory.
    case ExportFormat::Kml: return "KML";
    case ExportFormat::Shapefile: return "ESRI Shapefile";
  }
  return "GPKG";
}

OGRwkbGeometryType GeometryOf(LayerShape shape) {
  switch (shape) {
    case LayerShape::Any: return wkbUnknown;
    case LayerShape::Point: return wkbPoint;
    case LayerShape::Line: return wkbLineString;
    case LayerShape::Polygon: return wkbPolygon;
    case LayerShape::None: return wkbNone;
  }
  return wkbUnknown;
}

/// Builds a layer's field list and remembers where each field is.
class Schema {
 public:
  int Add(FieldDefinition definition) {
    m_fields.push_back(definition);
    return static_cast<int>(m_fields.size()) - 1;
  }
  /// Two fields for a moment: CST and UTC.
  int AddMoment(const char* cstName, const char* utcName) {
    const int first = Add({cstName, OFTString, kCstTextWidth});
    Add({utcName, OFTString, kUtcTextWidth});
    return first;
  }
  [[nodiscard]] const std::vector<FieldDefinition>& Fields() const noexcept { return m_fields; }

 private:
  std::vector<FieldDefinition> m_fields;
};

struct ReportColumns {
  Schema schema;
  int runOrder, kind, kindCode, time, state, stateFips, counties, fScale, scale, hail, wind, fatalities, injuries,
      damage, om, source, startLat, startLon, endLat, endLon;
  int inGrid = -1, watches = -1, outlook = -1;
  // Whole numbers of 32 bits: KML has no wider type, and no count or database number needs one.
  ReportColumns(bool grid, bool withWatches, bool withOutlook) {
    runOrder = schema.Add({"run_order", OFTInteger, 10});
    kind = schema.Add({"kind", OFTString, 8});
    kindCode = schema.Add({"kind_code", OFTInteger, 1});
    time = schema.AddMoment("time_cst", "time_utc");
    state = schema.Add({"state", OFTString, 2});
    stateFips = schema.Add({"state_fips", OFTInteger, 2});
    counties = schema.Add({"counties", OFTString, 23});
    fScale = schema.Add({"f_scale", OFTInteger, 1});
    scale = schema.Add({"scale", OFTString, 2});
    hail = schema.Add({"hail_in", OFTReal, 5, 2});
    wind = schema.Add({"wind_kt", OFTInteger, 3});
    fatalities = schema.Add({"fatalities", OFTInteger, 4});
    injuries = schema.Add({"injuries", OFTInteger, 5});
    damage = schema.Add({"damage", OFTInteger, 1});
    om = schema.Add({"om", OFTInteger, 10});
    source = schema.Add({"source", OFTString, 13});
    startLat = schema.Add({"start_lat", OFTReal, kDegreesWidth, kDegreesDecimals});
    startLon = schema.Add({"start_lon", OFTReal, kDegreesWidth, kDegreesDecimals});
    endLat = schema.Add({"end_lat", OFTReal, kDegreesWidth, kDegreesDecimals});
    endLon = schema.Add({"end_lon", OFTReal, kDegreesWidth, kDegreesDecimals});
    if (grid) inGrid = schema.Add({"in_grid", OFTInteger, 1});
    if (withWatches) watches = schema.Add({"watches", OFTString, 80});
    if (withOutlook) outlook = schema.Add({"outlook", OFTString, 8});
  }
};

struct CountColumns {
  int tornadoes, hail, wind, reports;
  void AddTo(Schema& schema) {
    tornadoes = schema.Add({"tornadoes", OFTInteger, 7});
    hail = schema.Add({"hail", OFTInteger, 7});
    wind = schema.Add({"wind", OFTInteger, 7});
    reports = schema.Add({"reports", OFTInteger, 7});
  }
};

struct WatchColumns {
  Schema schema;
  int runOrder, type, number, forecaster, issue, start, end, earlyEnd, leadMinutes;
  CountColumns counts;
  WatchColumns() {
    runOrder = schema.Add({"run_order", OFTInteger, 6});
    type = schema.Add({"type", OFTString, 11});
    number = schema.Add({"number", OFTInteger, 4});
    forecaster = schema.Add({"forecaster", OFTInteger, 2});
    issue = schema.AddMoment("issue_cst", "issue_utc");
    start = schema.AddMoment("start_cst", "start_utc");
    end = schema.AddMoment("end_cst", "end_utc");
    earlyEnd = schema.AddMoment("early_cst", "early_utc");
    counts.AddTo(schema);
    leadMinutes = schema.Add({"lead_min", OFTInteger, 7});
  }
};

struct AreaColumns {
  Schema schema;
  int runOrder, category, riskCode, day, issue, valid, closed;
  AreaColumns() {
    runOrder = schema.Add({"run_order", OFTInteger, 6});
    category = schema.Add({"category", OFTString, 8});
    riskCode = schema.Add({"risk_code", OFTInteger, 2});
    day = schema.Add({"day", OFTInteger, 2});
    issue = schema.AddMoment("issue_cst", "issue_utc");
    valid = schema.AddMoment("valid_cst", "valid_utc");
    closed = schema.Add({"closed", OFTInteger, 1});
  }
};

struct CategoryColumns {
  Schema schema;
  int category, riskCode;
  CountColumns counts;
  CategoryColumns() {
    category = schema.Add({"category", OFTString, 8});
    riskCode = schema.Add({"risk_code", OFTInteger, 2});
    counts.AddTo(schema);
  }
};

/// The feature being filled for a layer, its fields addressed by their place in the Schema:
/// a driver may hold fields of its own before ours (KML's Name and Description, CSV's WKT).
class Row {
 public:
  Row(OGRFeature& feature, const std::vector<int>& places) : m_f(feature), m_places(places) {}
  void Text(int field, const std::string& text) {
    if (text.empty()) {
      m_f.SetFieldNull(Place(field));
    } else {
      m_f.SetField(Place(field), detail::ValidText(text).c_str());
    }
  }
  void Text(int field, std::string_view text) { Text(field, std::string(text)); }
  void Whole(int field, std::int64_t value) { m_f.SetField(Place(field), static_cast<GIntBig>(value)); }
  void Real(int field, double value) { m_f.SetField(Place(field), value); }
  template <typename T>
  void Number(int field, const std::optional<T>& value) {
    if (!value) {
      m_f.SetFieldNull(Place(field));
    } else if constexpr (std::is_floating_point_v<T>) {
      Real(field, static_cast<double>(*value));
    } else {
      Whole(field, static_cast<std::int64_t>(*value));
    }
  }
  void Moment(int firstField, const std::optional<CstMinute>& moment) {
    Text(firstField, moment ? verification::IsoCst(*moment) : std::string());
    Text(firstField + 1, moment ? verification::IsoUtc(*moment) : std::string());
  }
  void Counts(const CountColumns& c, const verification::ClassCounts& counts) {
    Whole(c.tornadoes, counts.tornadoes);
    Whole(c.hail, counts.hail);
    Whole(c.wind, counts.wind);
    Whole(c.reports, counts.Total());
  }

 private:
  int Place(int field) const { return m_places[static_cast<std::size_t>(field)]; }
  OGRFeature& m_f;
  const std::vector<int>& m_places;
};

}  // namespace

class ExportListener::Impl {
 public:
  Impl(ExportRequest request, platform::Diagnostics& diag, std::ostream& summary)
      : m_request(std::move(request)), m_diag(diag), m_summary(summary) {}
  ~Impl() {
    if (!m_finished) m_diag.Skip(m_request.path, "not exported: the run ended before it drew its map");
  }
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  void Begin(const scene::RunInfo& run);
  void OutlookArea(const scene::OutlookAreaMark& area);
  void WatchBox(const scene::WatchMark& watch);
  void Report(const scene::ReportMark& report);
  void GridCounts(const scene::GridMark& grid);
  void Finish();

 private:
  struct Layer {
    PlannedLayer plan;
    OGRLayer* layer = nullptr;
    detail::FeatureWriter* writer = nullptr;  // the thread that writes into the layer's file
    detail::SpatialIndexBuilder* tree = nullptr;  // the layer's spatial index, built beside
    std::vector<int> places;                   // where each field of the Schema is in the layer
  };

  bool Fail(const detail::GdalMessages& messages, std::string_view what);
  void FailWith(std::string reason);
  /// The layer of the plan at index (creating it and every layer planned before it).
  Layer* LayerAt(std::size_t index);
  /// The first planned layer of this content that takes the geometry and the class.
  Layer* LayerFor(LayerContent content, LayerShape shape, std::optional<ReportClass> reportClass);
  GDALDataset* DatasetFor(const std::string& file);
  detail::FeatureWriter* WriterFor(const std::string& file);
  /// Hands the filled feature over to be written; false once a write into its file failed.
  bool Write(Layer& layer, detail::FeaturePtr feature);
  /// Waits until every feature handed over is written, and takes over their failures.
  void DrainWriters();
  /// Puts the spatial indexes built beside the writing into the closed GeoPackage file.
  void InstallSpatialIndexes();
  std::optional<LonLat> ScreenToLonLat(scene::Point p) const;
  void WriteWatches();
  void WriteCategories();
  void WriteGrid();
  void WriteMetadataFile();
  [[nodiscard]] std::string MetadataJson() const;

  ExportRequest m_request;
  platform::Diagnostics& m_diag;
  std::ostream& m_summary;
  ExportFormat m_format = ExportFormat::GeoPackage;
  fs::path m_target;
  std::string m_runLine;
  std::string m_furtherSelection;  // what the named options selected beyond the line; empty for none
  bool m_begun = false;
  bool m_finished = false;
  bool m_grid = false;
  std::string m_failure;  // the first failure; nothing more is written after it
  map::ProjectionState m_state;
  std::optional<verification::Verifier> m_verifier;
  detail::StagedFiles m_staged;
  std::vector<std::pair<std::string, detail::DatasetPtr>> m_datasets;
  std::vector<std::unique_ptr<detail::SpatialIndexBuilder>> m_trees;
  // Declared after the datasets and the trees: the threads stop and their features go before
  // any dataset closes or tree goes.
  std::vector<std::pair<std::string, std::unique_ptr<detail::FeatureWriter>>> m_writers;
  std::vector<Layer> m_layers;
  std::size_t m_created = 0;
  OGRSpatialReference m_geographic;
  OGRSpatialReference m_mapPlane;
  std::unique_ptr<OGRCoordinateTransformation> m_toGeographic;
  std::optional<ReportColumns> m_reportColumns;
  WatchColumns m_watchColumns;
  AreaColumns m_areaColumns;
  CategoryColumns m_categoryColumns;
  std::vector<std::array<std::optional<LonLat>, 4>> m_watchCorners;
  std::int64_t m_reports = 0;
  int m_areas = 0;
  std::vector<float> m_gridCounts;
  int m_gridColumns = 0, m_gridRows = 0, m_gridFirstX = 0, m_gridFirstY = 0;
};

bool ExportListener::Impl::Fail(const detail::GdalMessages& messages, std::string_view what) {
  FailWith(std::string(what) + ": " + messages.LastFailure("GDAL gave no reason"));
  return false;
}

void ExportListener::Impl::FailWith(std::string reason) {
  if (m_failure.empty()) m_failure = std::move(reason);
}

void ExportListener::Impl::Begin(const scene::RunInfo& run) {
  detail::KeepSqliteFromSharingALock();
  detail::RegisterDrivers();
  detail::GdalMessages messages;
  m_begun = true;
  m_format = FormatOfName(m_request.path).value_or(ExportFormat::GeoPackage);
  m_target = m_request.path;  // the user's name, used as given
  // Whatever was typed, as every format can hold it.
  m_request.commandLine = detail::ValidText(m_request.commandLine);
  m_runLine = detail::ValidText(run.settings.commandLine);
  m_furtherSelection = detail::ValidText(run.furtherSelection);
  m_state = run.projection.state;
  const bool watches = run.settings.watchKinds != -1;
  const bool outlook = run.settings.outlookTime != -1;
  m_grid = run.settings.countGrid == 1;
  m_verifier.emplace(watches, outlook, verification::MapArea{run.clipLeft, run.clipTop, run.clipRight, run.clipBottom});
  m_reportColumns.emplace(m_grid, watches, outlook);
  for (PlannedLayer& plan : PlanLayers(m_format, m_target.filename().string(), watches, outlook)) {
    m_layers.push_back({std::move(plan), nullptr, nullptr, nullptr, {}});
  }
  std::string error;
  if (!m_staged.Open(m_target, m_diag, error)) {
    FailWith("cannot write beside it: " + error);
    return;
  }
  // Positions are degrees of WGS 84, longitude first.
  m_geographic.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  m_mapPlane.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  if (m_geographic.importFromEPSG(4326) != OGRERR_NONE) {
    Fail(messages, "the coordinate system WGS 84 is unknown to PROJ");
    return;
  }
  if (m_mapPlane.importFromProj4(MapPlaneProjDefinition(m_state).c_str()) != OGRERR_NONE) {
    Fail(messages, "the map's coordinate system is not understood by PROJ");
    return;
  }
  // Named, so that a GIS shows what it is instead of "unknown".
  (void)m_mapPlane.SetProjCS("stormap map plane: north polar stereographic on the sphere of 6371 km");
  std::unique_ptr<OGRSpatialReference> sphere(m_mapPlane.CloneGeogCS());
  sphere->SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  m_toGeographic.reset(OGRCreateCoordinateTransformation(&m_mapPlane, sphere.get()));
  if (m_toGeographic == nullptr) {
    Fail(messages, "no transformation from the map plane to degrees");
    return;
  }
  // The single-file formats hold one transaction from here to Finish.
  if (m_format == ExportFormat::GeoPackage || m_format == ExportFormat::Kml) (void)DatasetFor(m_layers.front().plan.file);
}

GDALDataset* ExportListener::Impl::DatasetFor(const std::string& file) {
  for (auto& [name, dataset] : m_datasets) {
    if (name == file) return dataset.get();
  }
  detail::GdalMessages messages;
  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName(DriverName(m_format));
  if (driver == nullptr) {
    FailWith(std::string("GDAL has no ") + DriverName(m_format) + " driver");
    return nullptr;
  }
  detail::DatasetPtr dataset(driver->Create(m_staged.Stage(file).c_str(), 0, 0, 0, GDT_Unknown, nullptr));
  if (dataset == nullptr) {
    Fail(messages, file);
    return nullptr;
  }
  if (m_format == ExportFormat::GeoPackage) {
    dataset->SetMetadataItem("program", ProgramVersionText().c_str());
    dataset->SetMetadataItem("command_line", m_request.commandLine.c_str());
    dataset->SetMetadataItem("run_line", m_runLine.c_str());
    if (!m_furtherSelection.empty()) dataset->SetMetadataItem("further_selection", m_furtherSelection.c_str());
  }
  // One transaction for everything written into the file: far faster than one per feature.
  // Formats without transactions refuse, and write as they go.
  (void)dataset->StartTransaction(FALSE);
  m_datasets.emplace_back(file, std::move(dataset));
  m_writers.emplace_back(file, std::make_unique<detail::FeatureWriter>(file, m_request.runner));
  return m_datasets.back().second.get();
}

detail::FeatureWriter* ExportListener::Impl::WriterFor(const std::string& file) {
  for (auto& [name, writer] : m_writers) {
    if (name == file) return writer.get();
  }
  return nullptr;
}

void ExportListener::Impl::DrainWriters() {
  for (auto& [name, writer] : m_writers) {
    std::string failure = writer->Drain();
    if (!failure.empty()) FailWith(std::move(failure));
  }
}

ExportListener::Impl::Layer* ExportListener::Impl::LayerAt(std::size_t index) {
  if (!m_failure.empty() || index >= m_layers.size()) return nullptr;
  // Layers are made in the planned order (KML cannot go back to an earlier folder), and only
  // while no feature is being written.
  if (m_created <= index) DrainWriters();
  while (m_created <= index) {
    if (!m_failure.empty()) return nullptr;
    Layer& l = m_layers[m_created];
    GDALDataset* dataset = DatasetFor(l.plan.file);
    if (dataset == nullptr) return nullptr;
    detail::GdalMessages messages;
    const Schema* schema = nullptr;
    switch (l.plan.content) {
      case LayerContent::Reports: schema = &m_reportColumns->schema; break;
      case LayerContent::Watches: schema = &m_watchColumns.schema; break;
      case LayerContent::OutlookAreas: schema = &m_areaColumns.schema; break;
      case LayerContent::OutlookCategories: schema = &m_categoryColumns.schema; break;
    }
    detail::Options options;
    if (m_format == ExportFormat::GeoJson) {
      options.Set("NATIVE_MEDIA_TYPE", "application/vnd.geo+json");
      options.Set("NATIVE_DATA", MetadataJson());
    }
    const bool indexed = m_format == ExportFormat::GeoPackage && l.plan.shape != LayerShape::None;
    // GDAL would index the layer's features one by one once the file is closed; the index
    // is built beside the writing instead.
    if (indexed) options.Set("SPATIAL_INDEX", "NO");
    if (m_format == ExportFormat::Csv) {
      options.Set("CREATE_CSVT", "YES");
      options.Set("STRING_QUOTING", "IF_NEEDED");
      if (l.plan.shape != LayerShape::None) options.Set("GEOMETRY", "AS_WKT");
    }
    const OGRwkbGeometryType geometry = m_format == ExportFormat::Csv && l.plan.content == LayerContent::Reports
                                            ? wkbNone
                                            : GeometryOf(l.plan.shape);
    l.layer = detail::CreateLayer(*dataset, l.plan.layer, geometry == wkbNone ? nullptr : &m_geographic, geometry,
                                  schema->Fields(), options);
    if (l.layer == nullptr) {
      Fail(messages, l.plan.file + ": layer " + l.plan.layer);
      return nullptr;
    }
    for (const FieldDefinition& definition : schema->Fields()) {
      l.places.push_back(l.layer->GetLayerDefn()->GetFieldIndex(definition.name));
    }
    if (std::find(l.places.begin(), l.places.end(), -1) != l.places.end()) {
      FailWith(l.plan.file + ": layer " + l.plan.layer + ": a field was not made as asked");
      return nullptr;
    }
    l.writer = WriterFor(l.plan.file);
    if (indexed) {
      m_trees.push_back(std::make_unique<detail::SpatialIndexBuilder>(
          l.plan.layer, m_staged.Stage(".index-" + std::to_string(m_trees.size()) + ".db"), m_request.runner));
      l.tree = m_trees.back().get();
    }
    ++m_created;
  }
  return &m_layers[index];
}

ExportListener::Impl::Layer* ExportListener::Impl::LayerFor(LayerContent content, LayerShape shape,
                                                            std::optional<ReportClass> reportClass) {
  for (std::size_t i = 0; i < m_layers.size(); ++i) {
    const PlannedLayer& p = m_layers[i].plan;
    if (p.content != content) continue;
    if (p.reportClass && reportClass && *p.reportClass != *reportClass) continue;
    if (p.shape != LayerShape::Any && p.shape != LayerShape::None && p.shape != shape) continue;
    return LayerAt(i);
  }
  return nullptr;
}

bool ExportListener::Impl::Write(Layer& layer, detail::FeaturePtr feature) {
  feature->SetFID(OGRNullFID);
  layer.writer->Submit(*layer.layer, std::move(feature), layer.tree);
  return !layer.writer->Failed();
}

std::optional<LonLat> ExportListener::Impl::ScreenToLonLat(scene::Point p) const {
  double x = 0, y = 0;
  ScreenToMapPlane(m_state, p.x, p.y, x, y);
  const double metres = MetresPerMapUnit(m_state);
  double east = x * metres, north = -y * metres;
  if (m_toGeographic == nullptr || !m_toGeographic->Transform(1, &east, &north)) return std::nullopt;
  // east now holds the longitude (east positive), north the latitude.
  return verification::FromWestPositive(north, -east);
}

void ExportListener::Impl::OutlookArea(const scene::OutlookAreaMark& area) {
  if (!m_begun) return;
  m_verifier->AddOutlookArea(area);
  ++m_areas;
  if (!m_failure.empty()) return;
  const verification::VerifiedOutlookArea& a = m_verifier->OutlookAreas().back();
  // A ring of at least three points is an area; any other path stays the line it is.
  const bool ring = area.closed && area.geoPath.size() >= 4;
  OGRLineString line;
  for (const scene::GeoPoint& g : area.geoPath) {
    const LonLat p = verification::FromWestPositive(verification::DegreesFromSingle(g.latitude),
                                                    verification::DegreesFromSingle(g.longitude));
    line.addPoint(p.longitude, p.latitude);
  }
  if (line.getNumPoints() == 1) line.addPoint(line.getX(0), line.getY(0));
  Layer* layer = LayerFor(LayerContent::OutlookAreas, ring ? LayerShape::Polygon : LayerShape::Line, std::nullopt);
  if (layer == nullptr) return;
  detail::FeaturePtr feature = layer->writer->Take(*layer->layer);
  Row row(*feature, layer->places);
  OGRFeature& f = *feature;
  const AreaColumns& c = m_areaColumns;
  row.Whole(c.runOrder, m_areas);
  row.Text(c.category, a.fields.category);
  row.Whole(c.riskCode, a.fields.riskCode);
  row.Whole(c.day, a.fields.day);
  row.Moment(c.issue, a.fields.issue);
  row.Moment(c.valid, a.fields.valid);
  row.Whole(c.closed, area.closed ? 1 : 0);
  if (ring) {
    OGRPolygon polygon;
    OGRLinearRing outline;
    outline.addSubLineString(&line);
    polygon.addRing(&outline);
    f.SetGeometry(&polygon);
  } else {
    f.SetGeometry(&line);
  }
  Write(*layer, std::move(feature));
}

void ExportListener::Impl::WatchBox(const scene::WatchMark& watch) {
  if (!m_begun) return;
  m_verifier->AddWatch(watch);
  std::array<std::optional<LonLat>, 4> corners;
  for (std::size_t i = 0; i < corners.size(); ++i) corners[i] = ScreenToLonLat(watch.corners[i]);
  m_watchCorners.push_back(corners);
}

void ExportListener::Impl::Report(const scene::ReportMark& report) {
  if (!m_begun) return;
  const verification::ReportFields fields = verification::DecodeReport(report.recordText);
  verification::Verdict verdict;
  m_verifier->Verify(report, fields, verdict);
  ++m_reports;
  if (!m_failure.empty()) return;
  Layer* layer = LayerFor(LayerContent::Reports, fields.end ? LayerShape::Line : LayerShape::Point, fields.reportClass);
  if (layer == nullptr) return;
  detail::FeaturePtr feature = layer->writer->Take(*layer->layer);
  Row row(*feature, layer->places);
  OGRFeature& f = *feature;
  const ReportColumns& c = *m_reportColumns;
  row.Whole(c.runOrder, m_reports);
  row.Text(c.kind, verification::ReportClassName(fields.reportClass));
  row.Whole(c.kindCode, fields.kindCode);
  row.Moment(c.time, fields.time);
  row.Text(c.state, fields.state);
  row.Whole(c.stateFips, fields.stateFips);
  row.Text(c.counties, fields.counties);
  row.Number(c.fScale, fields.fScale);
  row.Text(c.scale, fields.scaleName);
  row.Number(c.hail, fields.hailInches);
  row.Number(c.wind, fields.windKnots);
  row.Whole(c.fatalities, fields.fatalities);
  row.Whole(c.injuries, fields.injuries);
  row.Whole(c.damage, fields.damageClass);
  row.Number(c.om, fields.databaseNumber);
  row.Text(c.source, verification::ReportSourceName(fields.source));
  row.Real(c.startLat, fields.start.latitude);
  row.Real(c.startLon, fields.start.longitude);
  row.Number(c.endLat, fields.end ? std::optional<double>(fields.end->latitude) : std::nullopt);
  row.Number(c.endLon, fields.end ? std::optional<double>(fields.end->longitude) : std::nullopt);
  if (c.inGrid >= 0) row.Whole(c.inGrid, report.countedInGrid ? 1 : 0);
  if (c.watches >= 0) row.Text(c.watches, verdict.watchNumbers);
  if (c.outlook >= 0) row.Text(c.outlook, verdict.category);
  if (layer->plan.shape != LayerShape::None && m_format != ExportFormat::Csv) {
    if (fields.end) {
      OGRLineString track;
      track.addPoint(fields.start.longitude, fields.start.latitude);
      track.addPoint(fields.end->longitude, fields.end->latitude);
      f.SetGeometry(&track);
    } else {
      OGRPoint point(fields.start.longitude, fields.start.latitude);
      f.SetGeometry(&point);
    }
  }
  Write(*layer, std::move(feature));
}

void ExportListener::Impl::GridCounts(const scene::GridMark& grid) {
  if (!m_begun) return;
  m_gridCounts.assign(grid.counts.begin(), grid.counts.end());
  m_gridColumns = grid.columns;
  m_gridRows = grid.rows;
  m_gridFirstX = grid.firstX;
  m_gridFirstY = grid.firstY;
}

void ExportListener::Impl::WriteWatches() {
  Layer* layer = LayerFor(LayerContent::Watches, LayerShape::Polygon, std::nullopt);
  if (layer == nullptr) return;
  const WatchColumns& c = m_watchColumns;
  int order = 0;
  for (const verification::VerifiedWatch& w : m_verifier->Watches()) {
    const auto& corners = m_watchCorners[static_cast<std::size_t>(order)];
    detail::FeaturePtr feature = layer->writer->Take(*layer->layer);
    Row row(*feature, layer->places);
    OGRFeature& f = *feature;
    row.Whole(c.runOrder, ++order);
    row.Text(c.type, w.fields.typeName);
    row.Number(c.number, w.fields.number);
    row.Number(c.forecaster, w.fields.forecaster);
    row.Moment(c.issue, w.fields.issue);
    row.Moment(c.start, w.fields.start);
    row.Moment(c.end, w.fields.end);
    row.Moment(c.earlyEnd, w.fields.earlyEnd);
    row.Counts(c.counts, w.inside);
    row.Number(c.leadMinutes, w.LeadMinutes());
    OGRLinearRing ring;
    for (std::size_t i = 0; i <= corners.size(); ++i) {
      const std::optional<LonLat>& p = corners[i % corners.size()];
      if (p) ring.addPoint(p->longitude, p->latitude);
    }
    OGRPolygon polygon;
    if (ring.getNumPoints() == 5) {
      polygon.addRing(&ring);
      f.SetGeometry(&polygon);
    } else {
      f.SetGeometryDirectly(nullptr);
    }
    if (!Write(*layer, std::move(feature))) return;
  }
}

void ExportListener::Impl::WriteCategories() {
  Layer* layer = LayerFor(LayerContent::OutlookCategories, LayerShape::None, std::nullopt);
  if (layer == nullptr) return;
  const CategoryColumns& c = m_categoryColumns;
  for (const verification::CategoryRow& row : m_verifier->CategoryTable()) {
    detail::FeaturePtr feature = layer->writer->Take(*layer->layer);
    Row fill(*feature, layer->places);
    fill.Text(c.category, row.category);
    fill.Number(c.riskCode, row.riskCode);
    fill.Counts(c.counts, row.reports);
    if (!Write(*layer, std::move(feature))) return;
  }
}

void ExportListener::Impl::WriteGrid() {
  if (m_gridCounts.empty() || !m_failure.empty()) return;
  detail::GdalMessages messages;
  const std::string fileName = m_target.filename().string();
  // The image: one band of counts, row by row from the map-plane y nearest the pole, in the
  // map's own coordinate system; each pixel is one map unit square around its cell centre.
  GDALDriver* tiff = GetGDALDriverManager()->GetDriverByName("GTiff");
  const std::string imageName = GridImageName(fileName);
  detail::DatasetPtr image(tiff == nullptr ? nullptr
                                           : tiff->Create(m_staged.Stage(imageName).c_str(), m_gridColumns, m_gridRows, 1,
                                                          GDT_Float32, nullptr));
  if (image == nullptr) {
    Fail(messages, imageName);
    return;
  }
  const double metres = MetresPerMapUnit(m_state);
  double transform[6] = {(m_gridFirstX - 0.5) * metres, metres, 0, -(m_gridFirstY - 0.5) * metres, 0, -metres};
  image->SetGeoTransform(transform);
  image->SetSpatialRef(&m_mapPlane);
  image->SetMetadataItem("TIFFTAG_SOFTWARE", ProgramVersionText().c_str());
  image->SetMetadataItem("command_line", m_request.commandLine.c_str());
  image->SetMetadataItem("run_line", m_runLine.c_str());
  if (!m_furtherSelection.empty()) image->SetMetadataItem("further_selection", m_furtherSelection.c_str());
  GDALRasterBand* band = image->GetRasterBand(1);
  band->SetDescription("reports counted in the cell");
  if (band->RasterIO(GF_Write, 0, 0, m_gridColumns, m_gridRows, m_gridCounts.data(), m_gridColumns, m_gridRows,
                     GDT_Float32, 0, 0) != CE_None) {
    Fail(messages, imageName);
    return;
  }
  image.reset();
  if (!messages.LastFailure("").empty()) {
    Fail(messages, imageName);
    return;
  }

  // The table: a row per cell with the position of its centre.
  GDALDriver* csv = GetGDALDriverManager()->GetDriverByName("CSV");
  const std::string tableName = GridTableName(fileName);
  detail::DatasetPtr table(csv == nullptr ? nullptr
                                          : csv->Create(m_staged.Stage(tableName).c_str(), 0, 0, 0, GDT_Unknown, nullptr));
  if (table == nullptr) {
    Fail(messages, tableName);
    return;
  }
  detail::Options options;
  options.Set("CREATE_CSVT", "YES");
  options.Set("STRING_QUOTING", "IF_NEEDED");
  const std::vector<FieldDefinition> fields = {{"latitude", OFTReal, 10, kDegreesDecimals},
                                         {"longitude", OFTReal, kDegreesWidth, kDegreesDecimals},
                                         {"count", OFTReal},
                                         {"map_x", OFTInteger},
                                         {"map_y", OFTInteger}};
  OGRLayer* cells = detail::CreateLayer(*table, "grid", nullptr, wkbNone, fields, options);
  if (cells == nullptr) {
    Fail(messages, tableName);
    return;
  }
  detail::FeaturePtr f(OGRFeature::CreateFeature(cells->GetLayerDefn()));
  for (int row = 0; row < m_gridRows; ++row) {
    for (int column = 0; column < m_gridColumns; ++column) {
      const int x = m_gridFirstX + column, y = m_gridFirstY + row;
      double east = x * metres, north = -y * metres;
      if (!m_toGeographic->Transform(1, &east, &north)) {
        Fail(messages, tableName);
        return;
      }
      const LonLat centre = verification::FromWestPositive(north, -east);
      f->SetFID(OGRNullFID);
      f->SetField("latitude", centre.latitude);
      f->SetField("longitude", centre.longitude);
      f->SetField("count", static_cast<double>(m_gridCounts[static_cast<std::size_t>(row * m_gridColumns + column)]));
      f->SetField("map_x", x);
      f->SetField("map_y", y);
      if (cells->CreateFeature(f.get()) != OGRERR_NONE) {
        Fail(messages, tableName);
        return;
      }
    }
  }
}

void ExportListener::Impl::InstallSpatialIndexes() {
  if (m_trees.empty()) return;
  std::vector<detail::SpatialIndexBuilder*> trees;
  for (const auto& tree : m_trees) {
    std::string failure = tree->Finish();
    if (!failure.empty()) FailWith(m_target.filename().string() + ": " + failure);
    trees.push_back(tree.get());
  }
  // The model: GDAL's own index of each layer, made in a GeoPackage of empty layers.
  const fs::path model = m_staged.Stage(".index-model.gpkg");
  if (m_failure.empty()) {
    detail::GdalMessages messages;
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GPKG");
    detail::DatasetPtr dataset(driver == nullptr ? nullptr
                                                 : driver->Create(model.c_str(), 0, 0, 0, GDT_Unknown, nullptr));
    bool made = dataset != nullptr;
    for (const Layer& l : m_layers) {
      if (l.tree == nullptr || !made) continue;
      detail::Options options;
      options.Set("SPATIAL_INDEX", "YES");
      made = dataset->CreateLayer(l.plan.layer.c_str(), &m_geographic, GeometryOf(l.plan.shape), options.List()) !=
             nullptr;
    }
    dataset.reset();
    if (!made || !messages.LastFailure("").empty()) Fail(messages, m_target.filename().string() + ": spatial index");
  }
  std::string error;
  if (m_failure.empty() && !detail::InstallSpatialIndexes(m_staged.Stage(m_target.filename().string()), model, trees,
                                                          error)) {
    FailWith(m_target.filename().string() + ": " + error);
  }
  // Neither the model nor the scratch trees are part of the export.
  m_trees.clear();
  std::error_code ec;
  fs::remove(model, ec);
}

std::string ExportListener::Impl::MetadataJson() const {
  CPLJSONObject run;
  run.Add("program", ProgramVersionText());
  run.Add("command_line", m_request.commandLine);
  run.Add("run_line", m_runLine);
  if (!m_furtherSelection.empty()) run.Add("further_selection", m_furtherSelection);
  CPLJSONObject root;
  root.Add("stormap", run);
  return root.Format(CPLJSONObject::PrettyFormat::Plain);
}

void ExportListener::Impl::WriteMetadataFile() {
  const std::optional<std::string> name = MetadataFileName(m_format, m_target.filename().string());
  if (!name || !m_failure.empty()) return;
  const std::string text = "program: " + ProgramVersionText() + "\ncommand_line: " + m_request.commandLine +
                           "\nrun_line: " + m_runLine + "\n" +
                           (m_furtherSelection.empty() ? std::string() : "further_selection: " + m_furtherSelection + "\n");
  std::string error;
  if (!platform::ReplaceFileContents(m_staged.Stage(*name).string(), text, error)) FailWith(*name + ": " + error);
}

void ExportListener::Impl::Finish() {
  m_finished = true;
  if (!m_begun) return;
  // The products whose counts are complete now, each layer made as it is written (KML cannot
  // go back to a folder once the next is begun); then every planned layer exists, empty or not.
  if (m_verifier->VerifiesWatches()) WriteWatches();
  if (m_verifier->VerifiesOutlook()) WriteCategories();
  if (!m_layers.empty()) (void)LayerAt(m_layers.size() - 1);
  DrainWriters();
  WriteGrid();
  WriteMetadataFile();
  {
    detail::GdalMessages messages;
    for (auto& [name, dataset] : m_datasets) {
      if (m_failure.empty() && dataset->CommitTransaction() == OGRERR_FAILURE) Fail(messages, name);
    }
    m_writers.clear();
    for (auto& [name, dataset] : m_datasets) {
      dataset.reset();
      if (m_failure.empty() && !messages.LastFailure("").empty()) Fail(messages, name);
    }
  }
  InstallSpatialIndexes();
  if (m_verifier->VerifiesWatches() || m_verifier->VerifiesOutlook()) {
    m_verifier->WriteSummary(m_summary, kSummaryPrefix, kWatchesInSummary);
  }
  std::vector<fs::path> committed;
  std::string error;
  if (m_failure.empty() && !m_staged.Commit(committed, m_diag, error)) FailWith(error);
  if (!m_failure.empty()) {
    m_diag.OutputFailed(m_target.string(), "not exported: " + m_failure);
    return;
  }
  const std::size_t others = committed.size() - 1;
  m_diag.Note("export written to " + m_target.string() +
              (others == 0 ? "" : " and " + std::to_string(others) + (others == 1 ? " file" : " files") + " beside it"));
}

ExportListener::ExportListener(ExportRequest request, platform::Diagnostics& diag, std::ostream& summary)
    : m_impl(std::make_unique<Impl>(std::move(request), diag, summary)) {}
ExportListener::~ExportListener() = default;
void ExportListener::Begin(const scene::RunInfo& run) { m_impl->Begin(run); }
void ExportListener::OutlookArea(const scene::OutlookAreaMark& area) { m_impl->OutlookArea(area); }
void ExportListener::WatchBox(const scene::WatchMark& watch) { m_impl->WatchBox(watch); }
void ExportListener::Report(const scene::ReportMark& report) { m_impl->Report(report); }
void ExportListener::GridCounts(const scene::GridMark& grid) { m_impl->GridCounts(grid); }
void ExportListener::Finish(const platform::Screen& screen) {
  (void)screen;
  m_impl->Finish();
}

}  // namespace sm::exports
