// SPDX-License-Identifier: MIT
// What an export adds to a run: the tornado record 1950-2022 (ICT, scale 10) without an
// export and with --export in each format, then a synthetic database of 50 years (1.5 million
// reports, hail and wind as well) without an export and with the formats asked for. Each as
// the median of interleaved repetitions, with the ratio to the run without an export, the
// size of what was written and the run's peak memory. Beside the record, GDAL's own ogr2ogr
// copies the tornado layer of the record's GeoPackage export into each format that takes it
// as one layer, and, in this process, GDAL alone writes the record's features (read into
// memory from that GeoPackage) through the same drivers with the export's options, once with
// every attribute and once bare (the geometry only): the floor below which no export through
// GDAL can go.
//
// Usage: export_bench [--repeats N] [--synthetic-repeats N] [--synthetic-formats LIST]
//                     [--years N] [--data DIR] [--installation DIR] [--build DIR]
// LIST is a comma-separated list of extensions (default gpkg,csv,shp; "all" for every one,
// "none" to skip the synthetic runs). DIR defaults to the team's shared data
// (spc/database/1950-2022_torn.csv.zip) and the build's default installation (cmake --build
// build --target installation). EXPORT_BENCH_KEEP=1 keeps the scratch directory.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bench_runs.hpp"
#ifdef SM_BENCH_WITH_GDAL
#include <gdal_priv.h>
#include <ogrsf_frmts.h>
#endif
#include "common/station_list.hpp"

namespace {

namespace fs = std::filesystem;
using sm::bench::Median;
using sm::bench::Timed;
using sm::bench::TimeRun;

std::string g_stormap = SM_STORMAP_EXE;
std::string g_import = SM_IMPORT_EXE;

constexpr const char* kRecord = "010150 0000 123122 2359 ICT 10";
constexpr const char* kAllFormats[] = {"gpkg", "geojson", "csv", "kml", "shp"};
// The formats that take the record's one layer of tracks and points as it is (a shapefile
// holds one geometry type).
constexpr std::pair<const char*, const char*> kDrivers[] = {
    {"gpkg", "GPKG"}, {"geojson", "GeoJSON"}, {"csv", "CSV"}, {"kml", "KML"}};
constexpr int kFirstSyntheticYear = 1960;
constexpr int kSyntheticPerYear = 30000;

/// One run, timed: without an export (format empty) or with one.
struct Way {
  std::string format;
  std::vector<std::string> args;
  std::vector<double> seconds;
  long peakKb = 0;
  std::uintmax_t bytes = 0;  ///< what the export wrote, every file of it
};

std::vector<std::string> StormapArgs(const fs::path& dir, const std::string& format, const std::string& commandLine) {
  std::vector<std::string> args = {g_stormap, "--no-window", "--png", "map.png", "--printer", "print.raw", "--keys", "x"};
  if (!format.empty()) {
    args.push_back("--export");
    args.push_back((dir / "exports" / ("out." + format)).string());
  }
  args.push_back(commandLine);
  return args;
}

std::uintmax_t ExportBytes(const fs::path& dir) {
  std::uintmax_t bytes = 0;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir / "exports", ec)) bytes += entry.file_size(ec);
  return bytes;
}

/// Times every way, interleaved, after a round that warms the caches; false when one failed.
bool TimeWays(std::vector<Way>& ways, const fs::path& dir, int repeats) {
  for (int round = -1; round < repeats; ++round) {
    for (Way& way : ways) {
      std::error_code ec;
      fs::remove_all(dir / "exports", ec);
      fs::create_directories(dir / "exports");
      const Timed t = TimeRun(way.args, dir);
      if (t.status != 0) {
        std::cerr << "export_bench: " << way.args.front() << (way.format.empty() ? " without an export" : " to " + way.format)
                  << " failed (status " << t.status << ") in " << dir << "\n";
        return false;
      }
      way.bytes = ExportBytes(dir);
      if (round < 0) continue;
      way.seconds.push_back(t.seconds);
      way.peakKb = std::max(way.peakKb, t.maxRssKb);
    }
  }
  return true;
}

void Print(const char* title, const std::vector<Way>& ways) {
  std::printf("%s\n", title);
  std::printf("  %-22s %10s %8s %12s %14s\n", "", "run (ms)", "ratio", "files (MB)", "peak mem (MB)");
  const double base = Median(ways.front().seconds);
  for (const Way& way : ways) {
    const double seconds = Median(way.seconds);
    const std::string name = way.format.empty() ? "no export" : "--export out." + way.format;
    std::printf("  %-22s %10.1f %8.2f %12.1f %14.1f\n", name.c_str(), seconds * 1e3, seconds / base,
                static_cast<double>(way.bytes) / 1e6, static_cast<double>(way.peakKb) / 1024);
  }
}

std::vector<std::string> FormatList(const std::string& text) {
  if (text == "all") return {std::begin(kAllFormats), std::end(kAllFormats)};
  std::vector<std::string> formats;
  if (text == "none") return formats;
  std::stringstream in(text);
  std::string word;
  while (std::getline(in, word, ',')) formats.push_back(word);
  return formats;
}

struct Scratch {
  fs::path dir;
  Scratch() {
    char pattern[] = "/tmp/export_bench.XXXXXX";
    if (mkdtemp(pattern) == nullptr) std::exit(1);
    dir = pattern;
  }
  ~Scratch() {
    if (std::getenv("EXPORT_BENCH_KEEP") == nullptr) {
      std::error_code ec;
      fs::remove_all(dir, ec);
    } else {
      std::printf("scratch directory kept in %s\n", dir.c_str());
    }
  }
};


#ifdef SM_BENCH_WITH_GDAL
struct GdalFeatureDeleter {
  void operator()(OGRFeature* f) const noexcept { OGRFeature::DestroyFeature(f); }
};
using GdalFeature = std::unique_ptr<OGRFeature, GdalFeatureDeleter>;

/// The driver of a format and the options the export gives its report layers.
struct FloorFormat {
  const char* extension;
  const char* driver;
  std::vector<const char*> options;
  const char* note = "";  ///< what sets the row apart from another of the same format
};

/// One timed write of features through GDAL alone: create, one transaction, layers, features,
/// close. Shapefiles take a layer per geometry type; CSV writes the attributes alone (the
/// export's report rows hold the positions as columns) unless bare, when it writes the
/// geometry as its only column.
double WriteThroughGdal(const FloorFormat& format, const fs::path& out, const std::vector<GdalFeature>& features,
                        OGRFeatureDefn* source, OGRSpatialReference* srs, bool bare) {
  const auto start = std::chrono::steady_clock::now();
  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName(format.driver);
  GDALDataset* dataset = driver == nullptr ? nullptr : driver->Create(out.c_str(), 0, 0, 0, GDT_Unknown, nullptr);
  if (dataset == nullptr) return -1;
  (void)dataset->StartTransaction(FALSE);
  const bool shapefile = std::string(format.extension) == "shp";
  const bool csv = std::string(format.extension) == "csv";
  std::vector<const char*> options = format.options;
  if (csv && bare) options.push_back("GEOMETRY=AS_WKT");
  options.push_back(nullptr);
  auto makeLayer = [&](const char* name, OGRwkbGeometryType type) -> OGRLayer* {
    OGRLayer* layer = dataset->CreateLayer(name, type == wkbNone ? nullptr : srs, type, const_cast<char**>(options.data()));
    if (layer == nullptr || bare) return layer;
    for (int i = 0; i < source->GetFieldCount(); ++i) {
      if (layer->CreateField(source->GetFieldDefn(i)) != OGRERR_NONE) return nullptr;
    }
    return layer;
  };
  OGRLayer* points = makeLayer(shapefile ? "points" : "reports", shapefile ? wkbPoint : csv && !bare ? wkbNone : wkbUnknown);
  OGRLayer* lines = shapefile ? makeLayer("lines", wkbLineString) : points;
  if (points == nullptr || lines == nullptr) {
    GDALClose(dataset);
    return -1;
  }
  // A driver may put fields of its own before these (KML's Name and Description).
  auto placesIn = [&](OGRLayer* layer) {
    std::vector<int> places;
    for (int i = 0; i < source->GetFieldCount() && !bare; ++i) {
      places.push_back(layer->GetLayerDefn()->GetFieldIndex(source->GetFieldDefn(i)->GetNameRef()));
    }
    return places;
  };
  const std::vector<int> pointPlaces = placesIn(points), linePlaces = placesIn(lines);
  GdalFeature pointFeature(OGRFeature::CreateFeature(points->GetLayerDefn()));
  GdalFeature lineFeature(OGRFeature::CreateFeature(lines->GetLayerDefn()));
  bool ok = true;
  for (const GdalFeature& f : features) {
    const OGRGeometry* geometry = f->GetGeometryRef();
    const bool line = geometry != nullptr && wkbFlatten(geometry->getGeometryType()) == wkbLineString;
    OGRLayer* layer = line ? lines : points;
    OGRFeature& to = line ? *lineFeature : *pointFeature;
    const std::vector<int>& places = line ? linePlaces : pointPlaces;
    for (std::size_t i = 0; i < places.size(); ++i) {
      const int from = static_cast<int>(i);
      if (f->IsFieldSetAndNotNull(from)) {
        to.SetField(places[i], f->GetRawFieldRef(from));
      } else {
        to.SetFieldNull(places[i]);
      }
    }
    if (layer->GetLayerDefn()->GetGeomFieldCount() > 0) to.SetGeometry(geometry);
    to.SetFID(OGRNullFID);
    ok = ok && layer->CreateFeature(&to) == OGRERR_NONE;
  }
  (void)dataset->CommitTransaction();
  pointFeature.reset();
  lineFeature.reset();
  GDALClose(dataset);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return ok ? seconds : -1;
}

/// GDAL's floor: the record's features written through each driver in this process.
void PrintGdalFloor(const fs::path& gpkg, const fs::path& dir, double baseSeconds, int repeats) {
  GDALAllRegister();
  CPLPushErrorHandler(CPLQuietErrorHandler);
  GDALDataset* in = static_cast<GDALDataset*>(GDALOpenEx(gpkg.c_str(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr));
  OGRLayer* layer = in == nullptr ? nullptr : in->GetLayerByName("tornadoes");
  if (layer == nullptr) {
    if (in != nullptr) GDALClose(in);
    CPLPopErrorHandler();
    std::printf("  GDAL alone: %s has no layer of tornadoes\n", gpkg.c_str());
    return;
  }
  std::vector<GdalFeature> features;
  for (auto& f : *layer) features.emplace_back(f->Clone());
  const std::vector<FloorFormat> formats = {
      {"gpkg", "GPKG", {}},
      // The export's GeoPackage layers are made without GDAL's index, which is built beside.
      {"gpkg", "GPKG", {"SPATIAL_INDEX=NO"}, " no index"},
      {"geojson", "GeoJSON", {}},
      {"csv", "CSV", {"CREATE_CSVT=YES", "STRING_QUOTING=IF_NEEDED"}},
      {"kml", "KML", {}},
      {"shp", "ESRI Shapefile", {}},
  };
  std::printf("  GDAL alone in this process writing the record's %zu features (ratio to the run without an export):\n",
              features.size());
  std::printf("  %-22s %10s %8s %12s %8s\n", "", "all (ms)", "ratio", "bare (ms)", "ratio");
  for (const FloorFormat& format : formats) {
    std::vector<double> full, bare;
    for (int round = -1; round < repeats; ++round) {
      for (const bool noFields : {false, true}) {
        std::error_code ec;
        fs::remove_all(dir / "floor", ec);
        fs::create_directories(dir / "floor");
        const fs::path out = dir / "floor" / (std::string("out") + (std::string(format.extension) == "shp" ? "" : ".") +
                                              (std::string(format.extension) == "shp" ? "" : format.extension));
        const double seconds =
            WriteThroughGdal(format, out, features, layer->GetLayerDefn(), layer->GetSpatialRef(), noFields);
        if (seconds < 0) {
          std::printf("  GDAL alone to .%s failed\n", format.extension);
          round = repeats;
          break;
        }
        if (round >= 0) (noFields ? bare : full).push_back(seconds);
      }
    }
    if (full.empty() || bare.empty()) continue;
    std::printf("  %-22s %10.1f %8.2f %12.1f %8.2f\n", ("GDAL to ." + std::string(format.extension) + format.note).c_str(),
                Median(full) * 1e3, Median(full) / baseSeconds, Median(bare) * 1e3, Median(bare) / baseSeconds);
  }
  features.clear();
  GDALClose(in);
  CPLPopErrorHandler();
}
#endif

}  // namespace

int main(int argc, char** argv) {
  int repeats = 5, syntheticRepeats = 1, years = 50;
  std::string syntheticFormats = "gpkg,csv,shp";
  fs::path data = SM_SHARED_DATA_DIR;
  fs::path installation = SM_DEFAULT_INSTALLATION;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool value = i + 1 < argc;
    if (arg == "--repeats" && value) {
      repeats = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--synthetic-repeats" && value) {
      syntheticRepeats = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--synthetic-formats" && value) {
      syntheticFormats = argv[++i];
    } else if (arg == "--years" && value) {
      years = std::clamp(std::atoi(argv[++i]), 1, 60);
    } else if (arg == "--data" && value) {
      data = argv[++i];
    } else if (arg == "--installation" && value) {
      installation = argv[++i];
    } else if (arg == "--build" && value) {
      const fs::path build = argv[++i];
      g_stormap = (build / "src/stormap/stormap").string();
      g_import = (build / "tools/import/stormap-import").string();
    } else {
      std::cerr << "usage: export_bench [--repeats N] [--synthetic-repeats N] [--synthetic-formats LIST] [--years N] "
                   "[--data DIR] [--installation DIR] [--build DIR]\n";
      return 2;
    }
  }
  double load[3] = {0, 0, 0};
  getloadavg(load, 3);
  std::printf("export_bench: medians of interleaved repetitions; %ld cores, load average %.1f %.1f %.1f\n",
              sysconf(_SC_NPROCESSORS_ONLN), load[0], load[1], load[2]);
  Scratch scratch;

  const fs::path zip = data / "spc/database/1950-2022_torn.csv.zip";
  if (!fs::exists(zip) || !fs::exists(installation / "stormap.cfg")) {
    std::printf("the tornado record skipped: it needs %s (--data DIR) and an installation in %s "
                "(cmake --build build --target installation)\n",
                zip.c_str(), installation.c_str());
  } else {
    const fs::path dir = scratch.dir / "record";
    if (!sm::bench::MakeRecordInstallation(installation, zip, g_import, dir)) {
      std::cerr << "export_bench: the import of " << zip << " failed\n";
      return 1;
    }
    std::vector<Way> ways = {{"", StormapArgs(dir, "", kRecord), {}, 0, 0}};
    for (const char* format : kAllFormats) ways.push_back({format, StormapArgs(dir, format, kRecord), {}, 0, 0});
    if (!TimeWays(ways, dir, repeats)) return 1;
    const std::string title = "the tornado record 1950-2022, \"" + std::string(kRecord) + "\", " +
                              std::to_string(repeats) + " repetitions";
    Print(title.c_str(), ways);
    if (sm::bench::HaveProgram("ogr2ogr")) {
      const fs::path source = dir / "record.gpkg";
      TimeRun({g_stormap, "--no-window", "--png", "map.png", "--printer", "print.raw", "--keys", "x", "--export",
               source.string(), kRecord},
              dir);
      std::vector<Way> copies;
      for (const auto& [format, driver] : kDrivers) {
        copies.push_back({format, {"ogr2ogr", "-f", driver, (dir / "exports" / ("out." + std::string(format))).string(),
                                   source.string(), "tornadoes"}, {}, 0, 0});
      }
      if (fs::exists(source) && TimeWays(copies, dir, repeats)) {
        std::printf("  GDAL's own ogr2ogr copying the GeoPackage export (ratio to the run without an export):\n");
        for (const Way& way : copies) {
          const double seconds = Median(way.seconds);
          std::printf("  %-22s %10.1f %8.2f %12.1f %14.1f\n", ("ogr2ogr to ." + way.format).c_str(), seconds * 1e3,
                      seconds / Median(ways.front().seconds), static_cast<double>(way.bytes) / 1e6,
                      static_cast<double>(way.peakKb) / 1024);
        }
      }
#ifdef SM_BENCH_WITH_GDAL
      // In a child of its own: the features it holds would otherwise count in the peak
      // memory of every run forked after it.
      if (fs::exists(source)) {
        std::fflush(nullptr);
        const pid_t child = fork();
        if (child == 0) {
          PrintGdalFloor(source, dir, Median(ways.front().seconds), repeats);
          std::fflush(nullptr);
          _exit(0);
        }
        int status = 0;
        if (child > 0) waitpid(child, &status, 0);
      }
#endif
    }
  }

  const std::vector<std::string> formats = FormatList(syntheticFormats);
  if (formats.empty()) return 0;
  const fs::path dir = scratch.dir / "synthetic";
  sm::bench::WriteSyntheticInstallation(dir);
  std::mt19937 rng(19900520);
  for (int y = kFirstSyntheticYear; y < kFirstSyntheticYear + years; ++y) {
    sm::bench::Write(dir / "data" / ("SVR" + std::to_string(y)), sm::bench::SyntheticYear(y, kSyntheticPerYear, rng));
  }
  const int lastYear = kFirstSyntheticYear + years - 1;
  const std::string period = "0101" + sm::bench::Digits(kFirstSyntheticYear % 100, 2) + " 0000 1231" +
                             sm::bench::Digits(lastYear % 100, 2) + " 2359 OKC 5";
  std::vector<Way> ways = {{"", StormapArgs(dir, "", period), {}, 0, 0}};
  for (const std::string& format : formats) ways.push_back({format, StormapArgs(dir, format, period), {}, 0, 0});
  if (!TimeWays(ways, dir, syntheticRepeats)) return 1;
  const std::string title = std::to_string(years) + " synthetic years (" +
                            std::to_string(static_cast<long>(years) * kSyntheticPerYear) + " reports), \"" + period +
                            "\", " + std::to_string(syntheticRepeats) + " repetitions";
  Print(title.c_str(), ways);
  return 0;
}
