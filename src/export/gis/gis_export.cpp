// SPDX-License-Identifier: MIT
// The export listener: layers filled through GDAL/OGR as the run's marks come.
#include "export/gis/gis_export.hpp"

#include <cpl_json.h>
#include <gdal_utils.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

#include "common/numbers.hpp"
#include "common/run_settings.hpp"
#include "export/gis/detail/feature_writer.hpp"
#include "export/gis/detail/gdal_output.hpp"
#include "export/gis/detail/kml_times.hpp"
#include "export/gis/detail/spatial_index.hpp"
#include "export/gis/detail/staged_files.hpp"
#include "export/gis/feature_rows.hpp"
#include "export/gis/grid_files.hpp"
#include "export/gis/layer_schemas.hpp"
#include "export/export_target.hpp"
#include "export/gis/map_crs.hpp"
#include "map/carto2/projection.hpp"
#include "platform/diagnostics.hpp"
#include "platform/files.hpp"
#include "reports/tornado_counts.hpp"
#include "verification/earth.hpp"
#include "verification/verifier.hpp"

namespace sm::exports {

namespace fs = std::filesystem;
using detail::FieldDefinition;
using common::LatLon;
using verification::ReportClass;

namespace {

constexpr const char* kSummaryPrefix = "stormap verification: ";
// A run over decades may select thousands of watches; the summary names the first ones.
constexpr std::size_t kWatchesInSummary = 100;
// The KML is made from the layers written into a GeoPackage beside it: KML cannot go back to a
// folder once the next is begun, and the reports of every kind come mixed.
constexpr const char* kKmlSource = ".kml-layers.gpkg";

// KML maps to GPKG because its layers first pass through a GeoPackage. Code that means a real
// GeoPackage must therefore test m_format and not this name.
const char* DriverName(ExportFormat format) {
  switch (format) {
    case ExportFormat::GeoPackage: return "GPKG";
    case ExportFormat::GeoJson: return "GeoJSON";
    case ExportFormat::Csv: return "CSV";
    case ExportFormat::Kml: return "GPKG";  // the layers, translated to KML at the end
    case ExportFormat::Shapefile: return "ESRI Shapefile";
  }
  // Only a value that no case names gets here; the switch itself has no default.
  return "GPKG";
}

/// What the export keeps of a whole tornado from its first segment, for its layer at the end.
struct TornadoFacts {
  // Taken from the first segment and written to the tornado's row by WriteTornadoes.
  std::optional<common::CstMoment> time;
  // Meaningful only when hasTrack is set; WriteTornadoes tests that flag before it reads any of
  // these values.
  reports::TrackValues track;
  bool hasTrack = false;
  bool enhancedScale = false;
  LatLon start;  ///< of the first segment
  // Empty when the first segment has no end point. The track's own end replaces it where the
  // values give the track's start.
  std::optional<LatLon> end;
  // Chooses between "database" and "minute" in the position column.
  bool exactPosition = false;
  // These start as the first segment's losses, and Report replaces them when the record values
  // carry a loss for the whole track. A loss given as a damage class empties lossDollars and fills
  // lossClass instead.
  std::optional<double> lossDollars, cropLossDollars;
  std::optional<int> lossClass;
};

}  // namespace

// Does the export's work in three phases. Begin fixes the format, plans the layers and opens the
// staging. The marks then either become features at once (reports, probability areas) or are kept
// for later (outlook areas, watches, grid counts). Finish writes what needs the whole run, closes
// the files and commits them. A failure in any phase is stored in m_failure and not thrown, so the
// run and the verification go on, and Finish reports it.
class ExportListener::Impl {
 public:
  // Both references are kept and not copied. The diagnostics must outlive this object, as even the
  // destructor may use them.
  Impl(ExportRequest request, platform::Diagnostics& diag, std::ostream& summary)
      : m_request(std::move(request)), m_diag(diag), m_summary(summary) {}
  // Finish sets m_finished as its first step, so this message appears only for a run that never
  // got there. An export that failed inside Finish is not reported a second time.
  ~Impl() {
    if (!m_finished) m_diag.Skip(m_request.path, "not exported: the run ended before it drew its map");
  }
  // Not copyable: the layers hold raw pointers to layers, writers and trees that this object owns.
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  void Begin(const scene::RunInfo& run);
  void OutlookArea(const scene::OutlookAreaMark& area);
  void ProbabilityOutlook(const scene::ProbabilityOutlookMark& outlook);
  void WatchBox(const scene::WatchMark& watch);
  void Report(const scene::ReportMark& report);
  void GridCounts(const scene::GridMark& grid);
  void Finish();

 private:
  // A planned layer and, once LayerAt has made it, its handles. The pointers are null until then
  // and own nothing: the objects belong to m_datasets, m_writers and m_trees.
  struct Layer {
    PlannedLayer plan;
    OGRLayer* layer = nullptr;
    detail::FeatureWriter* writer = nullptr;  // the thread that writes into the layer's file
    // Stays null for a layer without geometry and for every format but GeoPackage.
    detail::SpatialIndexBuilder* tree = nullptr;  // the layer's spatial index, built beside
    // Runs parallel to the schema's field list. LayerAt refuses a layer in which any entry would
    // be -1.
    std::vector<int> places;                   // where each field of the Schema is in the layer
  };
  /// A watch as the run drew it, for its two layers.
  struct WatchShapes {
    std::vector<LatLon> product;  // the product's polygon; empty where there is none
    // A corner is empty when it could not be converted to degrees.
    std::array<std::optional<LatLon>, 4> box;  // the drawn box
  };

  bool Fail(const detail::GdalMessages& messages, std::string_view what);
  void FailWith(std::string reason);
  /// The layer of the plan at index (creating it and every layer planned before it).
  Layer* LayerAt(std::size_t index);
  /// The planned layer of this content; null when the plan has none.
  Layer* LayerFor(LayerContent content);
  // Reads the column sets that Begin creates, so it must not be called before Begin.
  const Schema& SchemaOf(LayerContent content) const;
  // Finds the open file of this name or creates it along with its writer; null after a failure,
  // which is then already recorded.
  GDALDataset* DatasetFor(const std::string& file);
  detail::FeatureWriter* WriterFor(const std::string& file);
  /// Hands the filled feature over to be written; false once a write into its file failed.
  bool Write(Layer& layer, detail::FeaturePtr feature);
  /// Waits until every feature handed over is written, and takes over their failures.
  void DrainWriters();
  /// Puts the spatial indexes built beside the writing into the closed GeoPackage file.
  void InstallSpatialIndexes();
  /// KML: the layers written into a GeoPackage beside it, translated into the KML file.
  void TranslateToKml();
  // Empty when the transformation is missing or rejects the point.
  std::optional<LatLon> ScreenToLatLon(scene::Point p) const;
  void WriteReport(Layer& layer, const ReportColumns& c, const scene::ReportMark& report,
                   const verification::ReportFields& fields, const verification::Verdict& verdict, bool track);
  void WriteOutlook();
  void WriteTornadoes();
  void WriteWatches();
  void WriteCategories();
  void WriteGrid();
  void WriteMetadataFile();
  [[nodiscard]] std::string MetadataJson() const;

  ExportRequest m_request;
  platform::Diagnostics& m_diag;
  std::ostream& m_summary;
  ExportFormat m_format = ExportFormat::GeoPackage;
  // The layers go into the GeoPackage named by kKmlSource, and Finish translates that file.
  bool m_kml = false;
  bool m_dateTimes = true;
  fs::path m_target;
  std::string m_runLine;
  std::string m_furtherSelection;  // what the named options selected beyond the line; empty for none
  // Guards the mark methods and Finish: before Begin there is no verifier and no plan. It stays
  // true when Begin fails later on.
  bool m_begun = false;
  bool m_finished = false;
  // Whether the run counts a grid; it is passed to the report column sets.
  bool m_grid = false;
  std::string m_failure;  // the first failure; nothing more is written after it
  map::ProjectionState m_state;
  // Optional because it needs the run's settings. Begin fills it before anything there can record
  // a failure, so m_begun is enough to know that it exists.
  std::optional<verification::Verifier> m_verifier;
  // Borrowed from the run and read in Finish, so the tally must live until then.
  const reports::TornadoTally* m_tally = nullptr;
  // Declared before the datasets, so it is destroyed after them and the files are closed by the
  // time the staging goes.
  detail::StagedFiles m_staged;
  // Open files by name, in order of creation. Each has a writer of the same name in m_writers.
  std::vector<std::pair<std::string, detail::DatasetPtr>> m_datasets;
  std::vector<std::unique_ptr<detail::SpatialIndexBuilder>> m_trees;
  // Declared after the datasets and the trees: the threads stop and their features go before
  // any dataset closes or tree goes.
  std::vector<std::pair<std::string, std::unique_ptr<detail::FeatureWriter>>> m_writers;
  // Filled in Begin and not resized afterwards, so the pointers that LayerAt returns stay valid.
  std::vector<Layer> m_layers;
  // How many layers exist, counted from the front of the plan: with 3, the layers at 0, 1 and 2
  // are made.
  std::size_t m_created = 0;
  // The system declared for the layers that have geometry.
  OGRSpatialReference m_geographic;
  // The plane the map is drawn on, in metres; it is the source of m_toGeographic and also goes to
  // the grid files.
  OGRSpatialReference m_mapPlane;
  std::unique_ptr<OGRCoordinateTransformation> m_toGeographic;
  // Each set matches the schema of one layer, and a row must be filled with the set its layer was
  // made from. They are optional because they depend on the run's settings.
  std::optional<ReportColumns> m_allColumns, m_segmentColumns, m_pointColumns, m_hailColumns, m_windColumns;
  std::optional<TornadoColumns> m_tornadoColumns;
  std::optional<WatchColumns> m_watchColumns;
  std::optional<BoxColumns> m_boxColumns;
  std::optional<AreaColumns> m_areaColumns, m_lineColumns;
  std::optional<CategoryColumns> m_categoryColumns;
  std::optional<ProbabilityColumns> m_probabilityColumns;
  // Entry i belongs to watch i of the verifier, which is how WriteWatches pairs them. WatchBox
  // must therefore push one entry here for each watch it adds there.
  std::vector<WatchShapes> m_watchShapes;
  std::unordered_map<std::uint64_t, TornadoFacts> m_tornadoFacts;  // by the tally's serial
  // Raised before a report is written, so the first one has run order 1.
  std::int64_t m_reports = 0;
  // A copy of the counts, kept until Finish writes the grid files; empty when no counts came.
  GridCells m_gridCells;
};

// Joins the subject and GDAL's last failure text with a colon, as in "storms.csv: GDAL gave no
// reason" when GDAL left no message. The result is false whatever happened.
bool ExportListener::Impl::Fail(const detail::GdalMessages& messages, std::string_view what) {
  FailWith(std::string(what) + ": " + messages.LastFailure("GDAL gave no reason"));
  return false;
}

void ExportListener::Impl::FailWith(std::string reason) {
  // Only the first reason is kept, since later ones often just follow from it. An empty reason
  // would count as no failure, because an empty m_failure is what the rest of the class tests for.
  if (m_failure.empty()) m_failure = std::move(reason);
}

// Prepares everything the marks need. After an early return the verifier still works, while
// LayerAt returns null for every layer, so nothing is written but the summary is still complete.
void ExportListener::Impl::Begin(const scene::RunInfo& run) {
  detail::KeepSqliteFromSharingALock();
  detail::RegisterDrivers();
  detail::GdalMessages messages;
  // Set before the first step that can fail, so that Finish still reports the failure.
  m_begun = true;
  // A name that tells no format is exported as a GeoPackage.
  m_format = FormatOfName(m_request.path).value_or(ExportFormat::GeoPackage);
  m_kml = m_format == ExportFormat::Kml;
  // A shapefile's table has no DateTime: its times are ISO texts.
  m_dateTimes = m_format != ExportFormat::Shapefile;
  m_target = m_request.path;  // the user's name, used as given
  // Whatever was typed, as every format can hold it.
  m_request.commandLine = detail::ValidText(m_request.commandLine);
  m_runLine = detail::ValidText(run.settings.commandLine);
  m_furtherSelection = detail::ValidText(run.furtherSelection);
  m_state = run.projection.state;
  m_tally = run.tornadoes;
  // These three flags shape the report columns; the first two also decide which layers are planned
  // and what the verifier checks.
  const bool watches = run.settings.watchKinds != common::WatchKinds::None;
  const bool outlook = run.settings.outlookTime.has_value();
  m_grid = run.settings.countGrid;
  // The open outlook lines are closed along the national outline of the installation.
  verification::NationalBorder border = outlook ? verification::LoadNationalBorder(std::string(verification::kNationalOutlineFile))
                                                : verification::FrameBorder();
  // A missing national outline is no failure. The run goes on with the frame, and the border
  // column of the areas then says "frame".
  if (outlook && !border.national) {
    m_diag.Skip(border.note, "open outlook lines are closed along a fixed frame instead of the national border");
  }
  // The border is moved away here, so its note had to be read before this.
  m_verifier.emplace(watches, outlook, std::move(border));
  // All five report sets get the same flags and differ only in the layer content they are for.
  m_allColumns.emplace(LayerContent::Reports, m_dateTimes, m_grid, watches, outlook, m_kml);
  m_segmentColumns.emplace(LayerContent::TornadoSegments, m_dateTimes, m_grid, watches, outlook, m_kml);
  m_pointColumns.emplace(LayerContent::TornadoPoints, m_dateTimes, m_grid, watches, outlook, m_kml);
  m_hailColumns.emplace(LayerContent::Hail, m_dateTimes, m_grid, watches, outlook, m_kml);
  m_windColumns.emplace(LayerContent::Wind, m_dateTimes, m_grid, watches, outlook, m_kml);
  m_tornadoColumns.emplace(m_dateTimes, m_kml);
  m_watchColumns.emplace(m_dateTimes, m_kml);
  m_boxColumns.emplace(m_dateTimes, m_kml);
  // The last argument tells the two apart: true for the areas, false for the open lines.
  m_areaColumns.emplace(m_dateTimes, m_kml, true);
  m_lineColumns.emplace(m_dateTimes, m_kml, false);
  m_categoryColumns.emplace(m_dateTimes);
  m_probabilityColumns.emplace(m_dateTimes, m_kml);
  // For KML every planned layer is redirected into the one intermediate GeoPackage, so all of them
  // share a dataset and a writer.
  const std::string fileName = m_kml ? std::string(kKmlSource) : m_target.filename().string();
  for (PlannedLayer& plan :
       PlanLayers(m_format, m_target.filename().string(), watches, outlook, !m_request.probabilities.empty())) {
    if (m_kml) plan.file = fileName;
    // Only the plan is known here; the pointers and field places are filled by LayerAt.
    m_layers.push_back({std::move(plan), nullptr, nullptr, nullptr, {}});
  }
  std::string error;
  // Output goes to staged files first and takes its place only through Commit in Finish, so a
  // failed run commits nothing.
  if (!m_staged.Open(m_target, m_diag, error)) {
    FailWith("cannot write beside it: " + error);
    return;
  }
  // Positions are degrees of WGS 84, longitude first.
  m_geographic.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  // Without this setting GDAL 3 and later follow the authority's axis order, which for EPSG:4326
  // puts latitude first.
  m_mapPlane.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  if (m_geographic.importFromEPSG(4326) != OGRERR_NONE) {
    Fail(messages, "the coordinate system WGS 84 is unknown to PROJ");
    return;
  }
  // The definition is built from this run's projection state, so the plane fits the map being
  // drawn.
  if (m_mapPlane.importFromProj4(MapPlaneProjDefinition(m_state).c_str()) != OGRERR_NONE) {
    Fail(messages, "the map's coordinate system is not understood by PROJ");
    return;
  }
  // Named, so that a GIS shows what it is instead of "unknown".
  (void)m_mapPlane.SetProjCS("stormap map plane: north polar stereographic on the sphere of 6371 km");
  // The target is the map plane's own geographic system and not WGS 84, so no datum shift takes
  // part when a screen point is turned into degrees. CloneGeogCS returns a new object that the
  // caller owns.
  std::unique_ptr<OGRSpatialReference> sphere(m_mapPlane.CloneGeogCS());
  // ScreenToLatLon expects the longitude in the first value, so the clone is given the same axis
  // order.
  sphere->SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  m_toGeographic.reset(OGRCreateCoordinateTransformation(&m_mapPlane, sphere.get()));
  if (m_toGeographic == nullptr) {
    Fail(messages, "no transformation from the map plane to degrees");
    return;
  }
  // The single-file formats hold one transaction from here to Finish.
  if (m_format == ExportFormat::GeoPackage || m_kml) (void)DatasetFor(m_layers.front().plan.file);
}

// Searches by file name; the plan has few files, so a plain loop is enough. A new file is created
// at its staged path and gets its transaction and its writer before the pointer is returned.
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
  // Zero size, zero bands and an unknown pixel type ask the driver for a dataset that holds only
  // vector layers.
  detail::DatasetPtr dataset(driver->Create(m_staged.Stage(file).c_str(), 0, 0, 0, GDT_Unknown, nullptr));
  if (dataset == nullptr) {
    Fail(messages, file);
    return nullptr;
  }
  // Tests the format and not the driver: the intermediate file of a KML also uses GPKG but is
  // removed later, so it gets no metadata.
  if (m_format == ExportFormat::GeoPackage) {
    dataset->SetMetadataItem("program", ProgramVersionText().c_str());
    dataset->SetMetadataItem("command_line", m_request.commandLine.c_str());
    dataset->SetMetadataItem("run_line", m_runLine.c_str());
    if (!m_furtherSelection.empty()) dataset->SetMetadataItem("further_selection", m_furtherSelection.c_str());
  }
  // One transaction for everything written into the file: far faster than one per feature.
  // Formats without transactions refuse, and write as they go.
  (void)dataset->StartTransaction(FALSE);
  // The writer is added in the same step, because WriterFor looks it up by the same name.
  m_datasets.emplace_back(file, std::move(dataset));
  m_writers.emplace_back(file, std::make_unique<detail::FeatureWriter>(file, m_request.runner));
  return m_datasets.back().second.get();
}

// Null only for a file that DatasetFor has not made. LayerAt asks after DatasetFor has succeeded.
detail::FeatureWriter* ExportListener::Impl::WriterFor(const std::string& file) {
  for (auto& [name, writer] : m_writers) {
    if (name == file) return writer.get();
  }
  return nullptr;
}

void ExportListener::Impl::DrainWriters() {
  // The loop goes on after a failure, so that every writer is idle when it ends and not just those
  // before the failing one.
  for (auto& [name, writer] : m_writers) {
    std::string failure = writer->Drain();
    if (!failure.empty()) FailWith(std::move(failure));
  }
}

// Must return the schema of the same column set that later fills the layer's rows, since field
// places are looked up from this one.
const Schema& ExportListener::Impl::SchemaOf(LayerContent content) const {
  switch (content) {
    case LayerContent::Reports: return m_allColumns->schema;
    case LayerContent::TornadoSegments: return m_segmentColumns->schema;
    case LayerContent::TornadoPoints: return m_pointColumns->schema;
    case LayerContent::Hail: return m_hailColumns->schema;
    case LayerContent::Wind: return m_windColumns->schema;
    case LayerContent::Tornadoes: return m_tornadoColumns->schema;
    case LayerContent::Watches: return m_watchColumns->schema;
    case LayerContent::WatchBoxes: return m_boxColumns->schema;
    case LayerContent::OutlookAreas: return m_areaColumns->schema;
    case LayerContent::OutlookLines: return m_lineColumns->schema;
    case LayerContent::OutlookCategories: return m_categoryColumns->schema;
    case LayerContent::OutlookProbabilities: return m_probabilityColumns->schema;
  }
  return m_allColumns->schema;
}

// Makes the layers one after another up to index. With one layer made, a call for index 3 creates
// those at 1, 2 and 3 and then returns the last.
ExportListener::Impl::Layer* ExportListener::Impl::LayerAt(std::size_t index) {
  // After a failure even a layer that exists is refused, which is how callers come to stop
  // writing.
  if (!m_failure.empty() || index >= m_layers.size()) return nullptr;
  // Layers are made in the planned order, and only while no feature is being written.
  if (m_created <= index) DrainWriters();
  while (m_created <= index) {
    // Draining may have brought in a failure that the test at the top could not see yet.
    if (!m_failure.empty()) return nullptr;
    Layer& l = m_layers[m_created];
    GDALDataset* dataset = DatasetFor(l.plan.file);
    if (dataset == nullptr) return nullptr;
    detail::GdalMessages messages;
    const Schema& schema = SchemaOf(l.plan.content);
    detail::Options options;
    // The GeoJSON driver takes extra members of the FeatureCollection from these two options, and
    // the media type tells it how to read the data.
    if (m_format == ExportFormat::GeoJson) {
      options.Set("NATIVE_MEDIA_TYPE", "application/vnd.geo+json");
      options.Set("NATIVE_DATA", MetadataJson());
    }
    if (m_format == ExportFormat::GeoPackage) options.Set("DESCRIPTION", LayerDescription(l.plan.content));
    // False for KML as well, since m_format is then Kml although the file is a GeoPackage; its
    // layers get no tree.
    const bool indexed = m_format == ExportFormat::GeoPackage && l.plan.shape != LayerShape::None;
    // GDAL would index the layer's features one by one once the file is closed; the index
    // is built beside the writing instead (and a KML's layers need none).
    if (indexed || m_kml) options.Set("SPATIAL_INDEX", "NO");
    // The CSVT file beside the table keeps the column types. With IF_NEEDED a text that looks like
    // a number is not quoted, so only the CSVT tells it from a number. Geometry becomes a WKT
    // column.
    if (m_format == ExportFormat::Csv) {
      options.Set("CREATE_CSVT", "YES");
      options.Set("STRING_QUOTING", "IF_NEEDED");
      if (l.plan.shape != LayerShape::None) options.Set("GEOMETRY", "AS_WKT");
    }
    // A layer without geometry is created without a coordinate system too.
    const OGRwkbGeometryType geometry = GeometryOf(l.plan.shape);
    l.layer = detail::CreateLayer(*dataset, l.plan.layer, geometry == wkbNone ? nullptr : &m_geographic, geometry,
                                  schema.Fields(), options);
    if (l.layer == nullptr) {
      Fail(messages, l.plan.file + ": layer " + l.plan.layer);
      return nullptr;
    }
    // Places are looked up by name in the finished layer and not assumed to match the order asked
    // for, because a driver may change the fields it was given.
    for (const FieldDefinition& definition : schema.Fields()) {
      l.places.push_back(l.layer->GetLayerDefn()->GetFieldIndex(definition.name));
    }
    // GetFieldIndex gives -1 for an unknown name. That happens when a driver has altered the name,
    // as the table of a shapefile does with one longer than ten characters.
    if (std::find(l.places.begin(), l.places.end(), -1) != l.places.end()) {
      FailWith(l.plan.file + ": layer " + l.plan.layer + ": a field was not made as asked");
      return nullptr;
    }
    l.writer = WriterFor(l.plan.file);
    // The first tree's scratch file is ".index-0.db", the next ".index-1.db", and so on. The tree
    // is held through a unique_ptr, so l.tree stays valid when m_trees grows.
    if (indexed) {
      m_trees.push_back(std::make_unique<detail::SpatialIndexBuilder>(
          l.plan.layer, m_staged.Stage(".index-" + std::to_string(m_trees.size()) + ".db"), m_request.runner));
      l.tree = m_trees.back().get();
    }
    // Counted only when the layer is complete. A layer that failed halfway is not tried again,
    // because each failure above is recorded and stops later calls.
    ++m_created;
  }
  return &m_layers[index];
}

// As a side effect this makes all layers planned before the one asked for. Null means that the
// plan lacks the layer or that the export has failed; callers treat both as nothing to write.
ExportListener::Impl::Layer* ExportListener::Impl::LayerFor(LayerContent content) {
  for (std::size_t i = 0; i < m_layers.size(); ++i) {
    if (m_layers[i].plan.content == content) return LayerAt(i);
  }
  return nullptr;
}

bool ExportListener::Impl::Write(Layer& layer, detail::FeaturePtr feature) {
  // Without an id the driver numbers the feature itself.
  feature->SetFID(OGRNullFID);
  layer.writer->Submit(*layer.layer, std::move(feature), layer.tree);
  // The feature may still be waiting to be written, so false can stem from an earlier one. The
  // reason itself is collected by DrainWriters.
  return !layer.writer->Failed();
}

// Goes from screen to map units, then to metres on the projection plane, then to degrees.
std::optional<LatLon> ExportListener::Impl::ScreenToLatLon(scene::Point p) const {
  double x = 0, y = 0;
  ScreenToMapPlane(m_state, p.x, p.y, x, y);
  const double metres = MetresPerMapUnit(m_state);
  // The map plane's y has the opposite sign to the projection's northing, hence the minus.
  double east = x * metres, north = -y * metres;
  // Transform works in place: it overwrites east and north with the degrees and returns false when
  // it cannot.
  if (m_toGeographic == nullptr || !m_toGeographic->Transform(1, &east, &north)) return std::nullopt;
  // east now holds the longitude (east positive), north the latitude.
  return verification::FromWestPositive(north, -east);
}

// Only collected here. An open line can be closed only together with the others of its outlook, so
// WriteOutlook does the writing in Finish.
void ExportListener::Impl::OutlookArea(const scene::OutlookAreaMark& area) {
  if (!m_begun) return;
  m_verifier->AddOutlookArea(area);
}

// Written at once, because these areas take no part in the verification. The areas of one outlook
// share its hazard, day and times.
void ExportListener::Impl::ProbabilityOutlook(const scene::ProbabilityOutlookMark& outlook) {
  if (!m_begun) return;
  Layer* layer = LayerFor(LayerContent::OutlookProbabilities);
  if (layer == nullptr) return;
  const ProbabilityColumns& c = *m_probabilityColumns;
  // Turns a minute count into a moment and keeps a missing one missing.
  const auto moment = [](const std::optional<std::int64_t>& minutes) {
    return minutes ? std::optional<common::CstMoment>(common::CstMoment{*minutes}) : std::nullopt;
  };
  const std::string hazard(outlook.hazard);
  int order = 0;
  for (const scene::ProbabilityAreaMark& a : outlook.areas) {
    // Counted before the size test, so the run order is the area's place in the outlook even when
    // others were skipped. It starts again at 1 for each outlook.
    ++order;
    // Fewer than three points enclose no area.
    if (a.ring.size() < 3) continue;
    detail::FeaturePtr feature = layer->writer->Take(*layer->layer);
    Row row(*feature, layer->places, m_dateTimes);
    const std::string level(a.level);
    // A percentage above zero names the area by it: 15 with the hazard "wind" gives "15% wind
    // probability". Otherwise the level gives the name.
    row.Text(c.name, a.percent > 0 ? std::to_string(a.percent) + "% " + hazard + " probability"
                                   : level + " " + hazard + (a.significant ? " significant" : " intensity group"));
    row.Whole(c.runOrder, order);
    row.Text(c.hazard, hazard);
    row.Text(c.level, level);
    // Stored as a fraction: 15 becomes 0.15. Without a percentage the field is left empty, so it
    // cannot be taken for a probability of zero.
    row.Number(c.probability, a.percent > 0 ? std::optional<double>(a.percent / 100.0) : std::nullopt);
    row.Whole(c.significant, a.significant ? 1 : 0);
    row.Whole(c.intensityGroup, a.intensityGroup);
    row.Whole(c.day, outlook.day);
    row.Moment(c.issue, moment(outlook.issueMinute));
    row.Moment(c.valid, moment(outlook.validMinute));
    row.Moment(c.expire, moment(outlook.validEndMinute));
    row.Text(c.product, "PTSDY" + std::to_string(outlook.day));
    // Empty for an area that was not made from lines, since nothing had to be closed.
    row.Text(c.border, !a.fromLines ? "" : outlook.nationalBorder ? "border" : "frame");
    row.Text(c.style, ProbabilityStyle(a.fill, a.percent <= 0));
    OGRPolygon polygon;
    OGRLinearRing ring;
    for (const scene::EarthPoint& p : a.ring) {
      const LatLon g = verification::FromWestPositive(p.latitude, p.longitude);
      ring.addPoint(g.longitude, g.latitude);
    }
    // Repeats the first point at the end where the ring does not already return to it.
    ring.closeRings();
    polygon.addRing(&ring);
    // SetGeometry, like addRing above, copies what it is given, so the local shapes may go at the
    // end of the loop.
    feature->SetGeometry(&polygon);
    if (!Write(*layer, std::move(feature))) return;
  }
}

// Gives the watch to the verifier for judging and keeps its shapes here for drawing; both lists
// grow in step.
void ExportListener::Impl::WatchBox(const scene::WatchMark& watch) {
  if (!m_begun) return;
  m_verifier->AddWatch(watch);
  WatchShapes shapes;
  for (const scene::GeoPoint& g : watch.productPolygon) {
    shapes.product.push_back(verification::FromWestPositive(g.latitude, g.longitude));
  }
  // The box is known only in screen coordinates, so each corner is projected back. The mark must
  // hold all four.
  for (std::size_t i = 0; i < shapes.box.size(); ++i) shapes.box[i] = ScreenToLatLon(watch.corners[i]);
  m_watchShapes.push_back(std::move(shapes));
}

// Serves all five report layers. The caller must pass the column set that belongs to the layer,
// and fields that Report has already decoded and verified.
void ExportListener::Impl::WriteReport(Layer& layer, const ReportColumns& c, const scene::ReportMark& report,
                                       const verification::ReportFields& fields, const verification::Verdict& verdict,
                                       bool track) {
  detail::FeaturePtr feature = layer.writer->Take(*layer.layer);
  Row row(*feature, layer.places, m_dateTimes);
  OGRFeature& f = *feature;
  row.Text(c.name, ReportName(fields, report.tornado != nullptr ? report.tornado->id : std::string()));
  // The same number appears in the layer of all reports and in that of the report's kind, so the
  // two rows can be matched.
  row.Whole(c.runOrder, m_reports);
  row.Text(c.kind, verification::ReportClassName(fields.reportClass));
  row.Whole(c.kindCode, fields.kindCode);
  row.Moment(c.time, fields.time);
  row.Text(c.tornado, report.tornado != nullptr ? report.tornado->id : std::string());
  row.Text(c.state, fields.state);
  row.Whole(c.stateFips, fields.stateFips);
  row.Text(c.counties, fields.counties);
  row.Number(c.fScale, fields.fScale);
  row.Text(c.scale, fields.scaleName);
  // Needs a schema with this column (index 0 or above) and a tornado. A missing rating gets the
  // scale's label for unrated ones.
  if (c.label >= 0 && fields.reportClass == ReportClass::Tornado) {
    row.Text(c.label, fields.fScale ? reports::RatingLabel(fields.scaleName, *fields.fScale)
                                    : reports::UnratedLabel(fields.scaleName));
  }
  row.Number(c.hail, fields.hailInches);
  row.Number(c.wind, fields.windKnots);
  row.Whole(c.fatalities, fields.fatalities);
  row.Whole(c.injuries, fields.injuries);
  row.Whole(c.damage, fields.damageClass);
  row.Number(c.lossUsd, fields.lossDollars);
  row.Number(c.lossClass, fields.lossClass);
  row.Number(c.cropLossUsd, fields.cropLossDollars);
  row.Number(c.lengthMiles, fields.lengthMiles);
  row.Number(c.widthYards, fields.widthYards);
  row.Number(c.om, fields.databaseNumber);
  row.Text(c.source, verification::ReportSourceName(fields.source));
  row.Text(c.dbMag, fields.magnitudeText);
  row.Text(c.dbMagType, fields.magnitudeType);
  row.Text(c.dbTime, fields.databaseTime);
  row.Text(c.dbZone, fields.timeZone);
  row.Number(c.fc, fields.fc);
  row.Number(c.ns, fields.ns);
  row.Number(c.sn, fields.sn);
  row.Number(c.sg, fields.sg);
  row.Text(c.position, fields.exactPosition ? "database" : "minute");
  row.Real(c.startLat, fields.start.latitude);
  row.Real(c.startLon, fields.start.longitude);
  // An end that is missing leaves both fields empty; it is not written as zero degrees.
  row.Number(c.endLat, fields.end ? std::optional<double>(fields.end->latitude) : std::nullopt);
  row.Number(c.endLon, fields.end ? std::optional<double>(fields.end->longitude) : std::nullopt);
  row.Whole(c.inGrid, report.countedInGrid ? 1 : 0);
  row.Text(c.watches, verdict.watchNumbers);
  row.Text(c.outlook, verdict.category);
  row.Text(c.style, ReportStyle(fields.reportClass, track));
  // A line needs both ends, so a report without an end gets no geometry in a line layer. In a
  // point layer the start stands for the report even when it has an end.
  if (layer.plan.shape == LayerShape::Line && fields.end) {
    OGRLineString line;
    line.addPoint(fields.start.longitude, fields.start.latitude);
    line.addPoint(fields.end->longitude, fields.end->latitude);
    f.SetGeometry(&line);
  } else if (layer.plan.shape == LayerShape::Point) {
    OGRPoint point(fields.start.longitude, fields.start.latitude);
    f.SetGeometry(&point);
  }
  // The result can be ignored here, as no further row follows in this call. A failure comes in
  // when the writers are drained.
  Write(layer, std::move(feature));
}

// Decodes and verifies the report first, then writes it. Both the verdict and the facts for the
// tornado layer are taken even after the export has failed, so the summary still covers every
// report with a record.
void ExportListener::Impl::Report(const scene::ReportMark& report) {
  if (!m_begun || report.record == nullptr) return;
  verification::ReportFields fields = verification::DecodeReport(*report.record, report.values);
  // Its whole tornado as the run counts it (by its record's number where no values name it).
  if (fields.tornado.empty() && report.tornado != nullptr) fields.tornado = report.tornado->id;
  verification::Verdict verdict;
  // Must run before any row is written, since it fills the verdict that the watch and outlook
  // columns show. It also gives the verifier the report for its counts.
  m_verifier->Verify(fields, verdict);
  ++m_reports;
  // What the whole tornado's layer takes of its first segment.
  if (report.tornado != nullptr && report.tornado->segments == 1) {
    TornadoFacts facts;
    facts.time = fields.time;
    facts.track = fields.track;
    facts.hasTrack = fields.hasTrack;
    facts.enhancedScale = report.tornado->enhancedScale;
    facts.start = fields.start;
    facts.end = fields.end;
    facts.exactPosition = fields.exactPosition;
    facts.lossDollars = fields.lossDollars;
    facts.cropLossDollars = fields.cropLossDollars;
    facts.lossClass = fields.lossClass;
    // Without a loss for the whole track the first segment's values stand.
    if (fields.hasTrack && fields.track.loss && report.values != nullptr) {
      // The whole track's losses, in the units of its year.
      if (report.values->lossUnit == reports::MoneyUnit::DamageClass) {
        // The loss is a class number here and not an amount. The dollars are cleared so that the
        // first segment's amount does not stand beside the track's class.
        facts.lossClass = common::RoundToWhole(*fields.track.loss);
        facts.lossDollars.reset();
      } else {
        facts.lossDollars = reports::Dollars(fields.track.loss, report.values->lossUnit);
      }
      // The crop loss has a unit of its own, so it is converted apart from the property loss.
      facts.cropLossDollars = reports::Dollars(fields.track.cropLoss, report.values->cropLossUnit);
    }
    // Keyed by the serial because WriteTornadoes finds the facts again through the tally's
    // entries.
    m_tornadoFacts[report.tornado->serial] = std::move(facts);
  }
  if (!m_failure.empty()) return;
  if (Layer* all = LayerFor(LayerContent::Reports)) WriteReport(*all, *m_allColumns, report, fields, verdict, false);
  // Making or draining a layer for the row above may have failed.
  if (!m_failure.empty()) return;
  switch (fields.reportClass) {
    case ReportClass::Tornado:
      // A segment with an end goes to the line layer, one without to the point layer, so no
      // tornado report is in both.
      if (fields.end) {
        if (Layer* l = LayerFor(LayerContent::TornadoSegments)) WriteReport(*l, *m_segmentColumns, report, fields, verdict, true);
      } else if (Layer* l = LayerFor(LayerContent::TornadoPoints)) {
        WriteReport(*l, *m_pointColumns, report, fields, verdict, false);
      }
      break;
    case ReportClass::Hail:
      if (Layer* l = LayerFor(LayerContent::Hail)) WriteReport(*l, *m_hailColumns, report, fields, verdict, false);
      break;
    case ReportClass::Wind:
      if (Layer* l = LayerFor(LayerContent::Wind)) WriteReport(*l, *m_windColumns, report, fields, verdict, false);
      break;
    // Such a report appears only in the layer of all reports.
    case ReportClass::Other: break;
  }
}

void ExportListener::Impl::GridCounts(const scene::GridMark& grid) {
  if (!m_begun) return;
  // Copied, because the files are written only in Finish. A second call replaces the counts of the
  // first.
  m_gridCells.counts.assign(grid.counts.begin(), grid.counts.end());
  m_gridCells.columns = grid.columns;
  m_gridCells.rows = grid.rows;
  m_gridCells.firstX = grid.firstX;
  m_gridCells.firstY = grid.firstY;
}

void ExportListener::Impl::WriteOutlook() {
  // Must come first: the loop below asks for the areas that the open lines hold once they are
  // closed.
  m_verifier->CloseOpenLines();
  const bool national = m_verifier->Border().national;
  int order = 0;
  // Open lines of one category share one OpenLineArea. With three such lines the first writes the
  // enclosed pieces, and the other two add only themselves to the line layer.
  std::set<const verification::OpenLineArea*> firstOpenLines;
  for (const verification::VerifiedOutlookArea& a : m_verifier->OutlookAreas()) {
    // Counts from 1 for the run order; OpenLinesOf takes the same place counted from 0, hence the
    // subtraction below.
    ++order;
    // Writes one feature of the current area, into either layer. The column set must be the
    // layer's own; false means that writing should stop.
    auto fill = [&](Layer& layer, const AreaColumns& c, OGRGeometry& geometry, const char* closedBy) {
      detail::FeaturePtr feature = layer.writer->Take(*layer.layer);
      Row row(*feature, layer.places, m_dateTimes);
      row.Text(c.name, a.fields.category + " outlook area");
      row.Whole(c.runOrder, order);
      row.Text(c.category, a.fields.category);
      row.Whole(c.riskCode, a.fields.riskCode);
      row.Whole(c.day, a.fields.day);
      row.Moment(c.issue, a.fields.issue);
      row.Moment(c.valid, a.fields.valid);
      row.Whole(c.closed, a.closed ? 1 : 0);
      row.Text(c.border, closedBy);
      const std::string colour = CategoryColour(a.fields.category);
      // The last two hex digits are the opacity: FF makes the outline solid, and 80, or 128 of
      // 255, lets about half of what lies under the fill show through.
      row.Text(c.style, "PEN(c:#" + colour + "FF,w:2px);BRUSH(fc:#" + colour + "80)");
      feature->SetGeometry(&geometry);
      return Write(layer, std::move(feature));
    };
    // The area: a ring of the product; or, at the first open line of a category, the pieces of
    // the territory that its open lines together hold, closed along the border.
    std::vector<std::vector<geometry::PlanePoint>> outlines;
    if (a.closed) {
      outlines.push_back(a.path);
    } else if (const verification::OpenLineArea* lines = m_verifier->OpenLinesOf(static_cast<std::size_t>(order - 1));
               lines != nullptr && firstOpenLines.insert(lines).second) {
      // There may be several pieces; each becomes a feature of its own with the same run order.
      outlines = lines->InsidePieces();
    }
    for (const std::vector<geometry::PlanePoint>& outline : outlines) {
      if (outline.size() < 3) continue;
      if (Layer* layer = LayerFor(LayerContent::OutlookAreas)) {
        OGRPolygon polygon;
        OGRLinearRing ring;
        AddPlanePoints(ring, outline);
        ring.closeRings();
        polygon.addRing(&ring);
        if (!fill(*layer, *m_areaColumns, polygon, a.closed ? "" : national ? "border" : "frame")) return;
      }
    }
    // An open line is also kept as it was drawn, apart from the area made from it. One point alone
    // makes no line.
    if (!a.closed && a.path.size() >= 2) {
      if (Layer* layer = LayerFor(LayerContent::OutlookLines)) {
        OGRLineString line;
        AddPlanePoints(line, a.path);
        if (!fill(*layer, *m_lineColumns, line, "")) return;
      }
    }
  }
}

// Joins two sources by serial: ratings, segments and casualties come from the tally, which is
// complete only now, and the time, place and losses from the facts kept by Report.
void ExportListener::Impl::WriteTornadoes() {
  Layer* layer = LayerFor(LayerContent::Tornadoes);
  if (layer == nullptr || m_tally == nullptr) return;
  const TornadoColumns& c = *m_tornadoColumns;
  for (const reports::TornadoEntry& t : m_tally->Tornadoes()) {
    const auto found = m_tornadoFacts.find(t.serial);
    // No first segment of this tornado came through Report, so its time and place are unknown and
    // it gets no row.
    if (found == m_tornadoFacts.end()) continue;
    const TornadoFacts& facts = found->second;
    const std::string scale = t.enhancedScale ? "EF" : "F";
    detail::FeaturePtr feature = layer->writer->Take(*layer->layer);
    Row row(*feature, layer->places, m_dateTimes);
    const std::string label = t.rating >= 0 ? reports::RatingLabel(scale, t.rating) : reports::UnratedLabel(scale);
    row.Text(c.name, label + " tornado" + (t.id.empty() ? "" : " " + t.id));
    // Serials count from 0, so serial 0 becomes run order 1.
    row.Whole(c.runOrder, static_cast<std::int64_t>(t.serial) + 1);
    row.Text(c.tornado, t.id);
    row.Moment(c.time, facts.time);
    // A negative rating means unrated: the number stays empty, while the label still names the
    // scale.
    row.Number(c.rating, t.rating >= 0 ? std::optional<int>(t.rating) : std::nullopt);
    row.Text(c.scale, scale);
    row.Text(c.label, label);
    row.Text(c.ratedBy, t.fromTrack ? "track" : "segments");
    row.Whole(c.segments, t.segments);
    row.Number(c.states, facts.hasTrack ? facts.track.states : std::nullopt);
    row.Whole(c.fatalities, common::RoundToWhole(t.fatalities));
    row.Whole(c.injuries, common::RoundToWhole(t.injuries));
    row.Number(c.lossUsd, facts.lossDollars);
    row.Number(c.lossClass, facts.lossClass);
    row.Number(c.cropLossUsd, facts.cropLossDollars);
    row.Number(c.lengthMiles, facts.hasTrack ? facts.track.lengthMiles : std::nullopt);
    row.Number(c.widthYards, facts.hasTrack ? facts.track.widthYards : std::nullopt);
    // The whole track's ends where the values give them, else the first segment's.
    LatLon start = facts.start;
    std::optional<LatLon> end = facts.end;
    bool exact = facts.exactPosition;
    if (facts.hasTrack && facts.track.startLatitude && facts.track.startLongitude) {
      // Adding 0.0 turns a negative zero into a plain zero and changes no other value.
      start = {.latitude = *facts.track.startLatitude, .longitude = *facts.track.startLongitude + 0.0};
      // The first segment's end does not belong to the track's start, so it goes even when the
      // track gives no end of its own.
      end.reset();
      if (facts.track.endLatitude && facts.track.endLongitude) {
        end = LatLon{.latitude = *facts.track.endLatitude, .longitude = *facts.track.endLongitude + 0.0};
      }
      exact = true;
    }
    row.Text(c.position, exact ? "database" : "minute");
    row.Real(c.startLat, start.latitude);
    row.Real(c.startLon, start.longitude);
    row.Number(c.endLat, end ? std::optional<double>(end->latitude) : std::nullopt);
    row.Number(c.endLon, end ? std::optional<double>(end->longitude) : std::nullopt);
    row.Text(c.style, ReportStyle(ReportClass::Tornado, false));
    // The tornado is drawn at its start only; its end is found in the fields.
    OGRPoint point(start.longitude, start.latitude);
    feature->SetGeometry(&point);
    if (!Write(*layer, std::move(feature))) return;
  }
}

// Writes each watch twice: as the area it is judged by or its product gives, and as the box drawn
// on the map. Both passes go through the verifier's list in the same order as m_watchShapes.
void ExportListener::Impl::WriteWatches() {
  const std::vector<verification::VerifiedWatch>& watches = m_verifier->Watches();
  // Type 1 with number 25 gives "Tornado watch 25"; without a number only the kind remains.
  auto name = [](const verification::VerifiedWatch& w) {
    const std::string kind = w.fields.typeCode == 1 ? "Tornado watch" : w.fields.typeCode == 2 ? "Severe thunderstorm watch" : "Watch";
    return kind + (w.fields.number ? " " + std::to_string(*w.fields.number) : std::string());
  };
  // Type 1 is red and every other type blue. The fill's opacity of hex 30, 48 of 255, leaves the
  // map visible below.
  auto style = [](const verification::VerifiedWatch& w) {
    return w.fields.typeCode == 1 ? std::string("PEN(c:#FF0000FF,w:2px);BRUSH(fc:#FF000030)")
                                  : std::string("PEN(c:#0000FFFF,w:2px);BRUSH(fc:#0000FF30)");
  };
  if (Layer* layer = LayerFor(LayerContent::Watches)) {
    const WatchColumns& c = *m_watchColumns;
    int order = 0;
    for (const verification::VerifiedWatch& w : watches) {
      detail::FeaturePtr feature = layer->writer->Take(*layer->layer);
      Row row(*feature, layer->places, m_dateTimes);
      row.Text(c.name, name(w));
      // Raised here, before the shapes are looked up, so the lookup below takes order - 1: the
      // first watch has run order 1 and shapes 0.
      row.Whole(c.runOrder, ++order);
      row.Text(c.type, w.fields.typeName);
      row.Number(c.number, w.fields.number);
      row.Text(c.forecaster, w.forecaster);
      row.Text(c.area, w.fromProduct ? "product" : "record");
      row.Moment(c.issue, w.fields.issue);
      row.Moment(c.start, w.fields.start);
      row.Moment(c.end, w.fields.end);
      row.Moment(c.earlyEnd, w.fields.earlyEnd);
      row.Counts(c.counts, w.inside);
      row.Number(c.leadMinutes, w.LeadMinutes());
      row.Text(c.style, style(w));
      // The product's polygon as it gives it, or the record's area as it is judged.
      OGRLinearRing ring;
      const WatchShapes& shapes = m_watchShapes[static_cast<std::size_t>(order - 1)];
      if (!shapes.product.empty()) {
        for (const LatLon& g : shapes.product) ring.addPoint(g.longitude, g.latitude);
      } else {
        AddPlanePoints(ring, w.area);
      }
      ring.closeRings();
      OGRPolygon polygon;
      // A closed ring has at least three corners and the first one again. With fewer points the
      // watch keeps its row but has no geometry.
      if (ring.getNumPoints() >= 4) {
        polygon.addRing(&ring);
        feature->SetGeometry(&polygon);
      }
      if (!Write(*layer, std::move(feature))) return;
    }
  }
  if (Layer* layer = LayerFor(LayerContent::WatchBoxes)) {
    const BoxColumns& c = *m_boxColumns;
    int order = 0;
    for (const verification::VerifiedWatch& w : watches) {
      // Read before the increment below, so unlike in the first pass nothing is subtracted.
      const WatchShapes& shapes = m_watchShapes[static_cast<std::size_t>(order)];
      detail::FeaturePtr feature = layer->writer->Take(*layer->layer);
      Row row(*feature, layer->places, m_dateTimes);
      row.Text(c.name, name(w) + " (drawn box)");
      row.Whole(c.runOrder, ++order);
      row.Text(c.type, w.fields.typeName);
      row.Number(c.number, w.fields.number);
      row.Moment(c.start, w.fields.start);
      row.Moment(c.end, w.fields.end);
      row.Moment(c.earlyEnd, w.fields.earlyEnd);
      row.Text(c.style, style(w));
      OGRLinearRing ring;
      // Goes one step beyond the last corner: at i = 4 the remainder is 0, so the first corner
      // comes again and closes the ring.
      for (std::size_t i = 0; i <= shapes.box.size(); ++i) {
        const std::optional<LatLon>& p = shapes.box[i % shapes.box.size()];
        if (p) ring.addPoint(p->longitude, p->latitude);
      }
      OGRPolygon polygon;
      // Four corners and the repeated first make five. If one corner is missing, at most four
      // points are left, and the row is written without a shape.
      if (ring.getNumPoints() == 5) {
        polygon.addRing(&ring);
        feature->SetGeometry(&polygon);
      } else {
        feature->SetGeometryDirectly(nullptr);
      }
      if (!Write(*layer, std::move(feature))) return;
    }
  }
}

void ExportListener::Impl::WriteCategories() {
  Layer* layer = LayerFor(LayerContent::OutlookCategories);
  if (layer == nullptr) return;
  const CategoryColumns& c = *m_categoryColumns;
  // The outlook of the run is one time's: its areas share their valid time.
  std::optional<common::CstMoment> valid;
  // The first area speaks for all of them; without any area the column stays empty.
  if (!m_verifier->OutlookAreas().empty()) valid = m_verifier->OutlookAreas().front().fields.valid;
  for (const verification::CategoryRow& row : m_verifier->CategoryTable()) {
    detail::FeaturePtr feature = layer->writer->Take(*layer->layer);
    Row fill(*feature, layer->places, m_dateTimes);
    const int reports = row.reports.Total();
    // Gives "1 report" but "0 reports" and "2 reports".
    fill.Text(c.name, row.category + ": " + std::to_string(reports) + (reports == 1 ? " report" : " reports"));
    fill.Text(c.category, row.category);
    fill.Moment(c.valid, valid);
    fill.Number(c.riskCode, row.riskCode);
    fill.Counts(c.counts, row.reports);
    if (!Write(*layer, std::move(feature))) return;
  }
}

void ExportListener::Impl::WriteGrid() {
  // The failure test also protects the dereference below: when Begin could not make
  // m_toGeographic, it recorded a failure.
  if (m_gridCells.counts.empty() || !m_failure.empty()) return;
  std::string failure = WriteGridFiles(m_gridCells, m_state, m_mapPlane, *m_toGeographic, m_staged,
                                       m_target.filename().string(),
                                       RunText{m_request.commandLine, m_runLine, m_furtherSelection});
  if (!failure.empty()) FailWith(std::move(failure));
}

// Runs after the GeoPackage is closed. It finishes the trees, lets GDAL make a model of its index
// tables in an empty file, and then puts the trees into the export along that model.
void ExportListener::Impl::InstallSpatialIndexes() {
  if (m_trees.empty()) return;
  std::vector<detail::SpatialIndexBuilder*> trees;
  for (const auto& tree : m_trees) {
    // Every builder is finished, even after another has failed.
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
    // The model's layers must have the same names, geometry types and coordinate system as the
    // real ones. Once one fails, the rest are skipped.
    for (const Layer& l : m_layers) {
      if (l.tree == nullptr || !made) continue;
      detail::Options options;
      options.Set("SPATIAL_INDEX", "YES");
      made = dataset->CreateLayer(l.plan.layer.c_str(), &m_geographic, GeometryOf(l.plan.shape), options.List()) !=
             nullptr;
    }
    // The model has to be closed before it is read below. Closing can fail as well, so the
    // messages are looked at afterwards.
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
  // The error code keeps a failed removal from throwing, and the export does not fail for it.
  fs::remove(model, ec);
}

// Gives an object of the form {"stormap":{"program":...,"command_line":...,"run_line":...}}, with
// "further_selection" only when there is one. LayerAt hands it to GeoJSON layers.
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
  // No name means that this format gets no such file.
  if (!name || !m_failure.empty()) return;
  const std::string text = "program: " + ProgramVersionText() + "\ncommand_line: " + m_request.commandLine +
                           "\nrun_line: " + m_runLine + "\n" +
                           (m_furtherSelection.empty() ? std::string() : "further_selection: " + m_furtherSelection + "\n");
  std::string error;
  // Written to the staging like the layers, so it appears only if the whole export is committed.
  if (!platform::ReplaceFileContents(m_staged.Stage(*name).string(), text, error)) FailWith(*name + ": " + error);
}

// Needs the intermediate GeoPackage committed and closed, so Finish calls it after the datasets
// are gone.
void ExportListener::Impl::TranslateToKml() {
  if (!m_failure.empty()) return;
  detail::GdalMessages messages;
  const fs::path source = m_staged.Stage(kKmlSource);
  const fs::path kml = m_staged.Stage(m_target.filename().string());
  detail::DatasetPtr layers(static_cast<GDALDataset*>(GDALOpenEx(source.c_str(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr)));
  if (layers == nullptr) {
    Fail(messages, m_target.filename().string());
    return;
  }
  // Each placemark named by the name field, styled by its OGR_STYLE (the SPC's colours of the
  // outlook categories); the times, the areas' fills and the points' icons follow (AddKmlTimesAndStyles).
  const char* arguments[] = {"-f", "KML", "-dsco", "NameField=name", nullptr};
  // GDAL takes a char** here but does not change the arguments, so the cast is allowed.
  GDALVectorTranslateOptions* options = GDALVectorTranslateOptionsNew(const_cast<char**>(arguments), nullptr);
  GDALDatasetH from = layers.get();
  int failed = 0;
  // With no destination dataset given, GDAL creates a new file at the path. The result belongs to
  // the caller and has to be closed on the failure path too.
  GDALDatasetH made = GDALVectorTranslate(kml.c_str(), nullptr, 1, &from, options, &failed);
  GDALVectorTranslateOptionsFree(options);
  if (made == nullptr || failed != 0) {
    if (made != nullptr) GDALClose(made);
    Fail(messages, m_target.filename().string());
    return;
  }
  // Closing writes the end of the KML, which must be on disk before AddKmlTimesAndStyles works on
  // the file.
  GDALClose(made);
  // Closed before the removal below, since some platforms do not remove an open file.
  layers.reset();
  std::error_code ec;
  fs::remove(source, ec);
  std::string error;
  if (!detail::AddKmlTimesAndStyles(kml, error)) FailWith(m_target.filename().string() + ": " + error);
}

// The order of the steps matters: the last rows, then the drained writers, the commit, the closing
// of the files, the work on closed files, and the move into place.
void ExportListener::Impl::Finish() {
  // Set before all else, so that the destructor stays silent whatever happens below.
  m_finished = true;
  if (!m_begun) return;
  // What is complete only now: the outlook's areas (its open lines closed along the border),
  // the whole tornadoes, the watches with their counts and the table of categories; then every
  // planned layer exists, empty or not.
  if (m_verifier->VerifiesOutlook()) WriteOutlook();
  WriteTornadoes();
  if (m_verifier->VerifiesWatches()) WriteWatches();
  if (m_verifier->VerifiesOutlook()) WriteCategories();
  // Asking for the last layer makes every one still missing, so a run without hail, for example,
  // still has its planned hail layer.
  if (!m_layers.empty()) (void)LayerAt(m_layers.size() - 1);
  // Every feature must be in its layer before the transactions are committed.
  DrainWriters();
  WriteGrid();
  WriteMetadataFile();
  {
    detail::GdalMessages messages;
    for (auto& [name, dataset] : m_datasets) {
      // Only OGRERR_FAILURE counts: a format without transactions answers that the operation is
      // unsupported, which is expected here.
      if (m_failure.empty() && dataset->CommitTransaction() == OGRERR_FAILURE) Fail(messages, name);
    }
    // The threads and their features go first, as the features refer to layers that closing
    // destroys.
    m_writers.clear();
    for (auto& [name, dataset] : m_datasets) {
      // Closing writes what is still buffered and returns nothing, so a failure shows only in the
      // messages. From here on the layer pointers in m_layers no longer point to anything.
      dataset.reset();
      if (m_failure.empty() && !messages.LastFailure("").empty()) Fail(messages, name);
    }
  }
  // Does nothing for a KML or any other format without trees.
  InstallSpatialIndexes();
  if (m_kml) TranslateToKml();
  // The summary rests on the verifier alone, so it is written even when the export has failed.
  if (m_verifier->VerifiesWatches() || m_verifier->VerifiesOutlook()) {
    m_verifier->WriteSummary(m_summary, kSummaryPrefix, kWatchesInSummary);
  }
  std::vector<fs::path> committed;
  std::string error;
  // The staged files take their places only when nothing has failed.
  if (m_failure.empty() && !m_staged.Commit(committed, m_diag, error)) FailWith(error);
  if (!m_failure.empty()) {
    m_diag.OutputFailed(m_target.string(), "not exported: " + m_failure);
    return;
  }
  // The target itself is among the committed files, so three of them read as "and 2 files beside
  // it".
  const std::size_t others = committed.size() - 1;
  m_diag.Note("export written to " + m_target.string() +
              (others == 0 ? "" : " and " + std::to_string(others) + (others == 1 ? " file" : " files") + " beside it"));
}

ExportListener::ExportListener(ExportRequest request, platform::Diagnostics& diag, std::ostream& summary)
    : m_impl(std::make_unique<Impl>(std::move(request), diag, summary)) {}
// Defaulted here and not in the header, because the unique_ptr can destroy Impl only where the
// type is complete.
ExportListener::~ExportListener() = default;
void ExportListener::Begin(const scene::RunInfo& run) { m_impl->Begin(run); }
void ExportListener::OutlookArea(const scene::OutlookAreaMark& area) { m_impl->OutlookArea(area); }
void ExportListener::ProbabilityOutlook(const scene::ProbabilityOutlookMark& outlook) { m_impl->ProbabilityOutlook(outlook); }
void ExportListener::WatchBox(const scene::WatchMark& watch) { m_impl->WatchBox(watch); }
void ExportListener::Report(const scene::ReportMark& report) { m_impl->Report(report); }
void ExportListener::GridCounts(const scene::GridMark& grid) { m_impl->GridCounts(grid); }
// The export has no use for the finished screen; it worked from the marks.
void ExportListener::Finish(const platform::Screen& screen) {
  (void)screen;
  m_impl->Finish();
}

}  // namespace sm::exports
