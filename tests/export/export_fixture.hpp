// SPDX-License-Identifier: MIT
// Fixtures of the export tests: a small installation whose reports, watches and outlook are
// laid out for the verification rules, runs of stormap on it, and exports read back through
// GDAL's own readers.
#pragma once

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "support/test_support.hpp"

namespace sm::exports::test {

namespace fs = std::filesystem;
using sm::test::RunResult;

/// An 80-byte report record of 05/20/90 in Oklahoma (state 40).
struct ReportSpec {
  char kind;
  std::string_view time;
  std::string_view start;  // ddmmdddmm
  std::string_view end;    // ddmmdddmm or blank
  std::string_view magnitude;  // columns 77-79 (hail, wind) or the F-scale digit (tornadoes)
  std::string_view om;         // columns 42-47, blank for a daily report
};

inline std::string ReportLine(const ReportSpec& s) {
  std::string r(80, ' ');
  auto put = [&r](std::size_t column, std::string_view text) { r.replace(column - 1, text.size(), text); };
  put(1, "90");
  put(3, "OK");
  put(6, "40");
  put(8, "05");
  put(10, "20");
  put(12, s.time);
  r[17] = s.kind;
  put(23, s.start);
  if (!s.end.empty()) put(32, s.end);
  put(42, s.om);
  put(52, "  0");
  put(56, "  0");
  put(59, "0");
  if (s.kind == '1') {
    put(75, s.magnitude);
  } else {
    put(77, s.magnitude);
  }
  r[79] = '\n';
  return r;
}

/// The installation: OKC at 35 00 N 97 30 W, the projection re-based there (PCCARTO.DAT
/// names the same reference, so GRID= runs share it); eleven reports of 05/20/90 laid out
/// for the watches 123 (tornado, 1400-2000, box from 35 00 to 35 30 N along 97 30 W) and 124
/// (severe thunderstorm, 1600-2200, 35 10 to 35 40 N), and the 1300 outlook of TSTM and SLGT
/// rings with an open MDT line along 34 30 N from 98 W to 97 W (its area to the south).
class ExportInstallation {
 public:
  ExportInstallation() {
    sm::test::WriteFile(dir / "stormap.cfg", "data/\ngrids/\nimages/\n");
    sm::test::WriteFile(dir / "STANDARD.STN", sm::test::StationFileWith("OKC", 723, 3500, 9750));
    sm::test::WriteFile(dir / "PCCARTO.DAT", "35,97.5\n100\n0,0\n0,0\n");
    sm::test::WriteFile(dir / "PCMAP.DAT", "A/B\n3\n35.00,98.00\n35.50,98.00\n35.50,97.00\nEND\n");
    fs::create_directories(dir / "grids");
    fs::create_directories(dir / "images");
    std::string svr;
    for (const ReportSpec& r : Reports()) svr += ReportLine(r);
    // The first tornado: F3, 2 killed, 1200 injured (whole in columns 48-51), damage class 5,
    // counties 109 and 81 of Oklahoma.
    constexpr std::size_t kTrack = 2 * 80;
    svr.replace(kTrack + 47, 4, "1200");
    svr.replace(kTrack + 51, 3, "  2");
    svr.replace(kTrack + 55, 3, "999");
    svr.replace(kTrack + 58, 1, "5");
    svr.replace(kTrack + 62, 6, "109081");
    sm::test::WriteFile(dir / "data" / "SVR1990", svr);
    sm::test::WriteFile(dir / "data" / "WW1990",
                        " 10123 90 05 20 1400 1400 2000 07 X3500 09730 3530 097300020\r\n"
                        " 20124 90 05 20 1600 1600 2200 07 X3510 09730 3540 097300020\r\n");
    sm::test::WriteFile(dir / "data" / "ACS1990",
                        " 0     90 05 20 1245 1300 TSTM\n"
                        "3300  100003700  100003700  095003300  095009999  00000\n"
                        " 6     90 05 20 1245 1300 SLGT\n"
                        "3400  099003600  099003600  096003400  096009999  00000\n"
                        " 7     90 05 20 1245 1300 MDT \n"
                        "3430  098003430  09700\n");
  }

  /// The reports in file order. Their database numbers name them in the tests.
  static std::vector<ReportSpec> Reports() {
    return {
        {'6', "1300", "351509730", "", "175", "     2"},  // hail before watch 123
        {'6', "1400", "342009730", "", " 75", "     7"},  // hail south of the MDT line, in no box
        {'1', "1500", "351509730", "352009725", "3", "123456"},  // the F3 track, in watch 123
        {'1', "1500", "350009730", "000000000", "9", "     5"},  // unrated point on the box's south side
        {'7', "1500", "345909730", "", "  0", "      "},  // a minute south of the box: daily report, no speed
        {'6', "1600", "342009830", "", "100", "     8"},  // beyond the west end of the MDT line
        {'6', "1700", "352009730", "", "100", "     4"},  // in both watches
        {'7', "2000", "363009730", "", " 50", "     9"},  // in TSTM only
        {'6', "2000", "350509730", "", "150", "    11"},  // in watch 123 at its end
        {'7', "2100", "380009730", "", " 55", "    10"},  // in no outlook area
        {'7', "2300", "351509730", "", " 65", "     3"},  // after both watches
    };
  }

  /// Runs stormap headless on the installation with extra options before the command line.
  RunResult Run(const std::string& commandLine, std::vector<std::string> options = {}) const {
    std::vector<std::string> args = {"--no-window", "--dir", dir.Path().string(), "--png", (dir / "map.png").string(),
                                     "--printer", (dir / "print.raw").string()};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back("--");
    args.push_back(commandLine);
    return sm::test::RunProgram(SM_STORMAP_EXE, args, dir.Path());
  }

  sm::test::TempDir dir;
};

/// The command line of the fixture's day, scale 3 around OKC.
constexpr const char* kDay = "052090 0000 052090 2359 OKC 3";

/// The printed totals TOT=, TORN=, HAIL=, WIND= of a raw print-out.
inline std::map<std::string, long> PrintedTotals(const std::string& print) {
  std::map<std::string, long> totals;
  const std::regex number("(TOT|TORN|HAIL|WIND)= *([0-9]+)");
  for (auto it = std::sregex_iterator(print.begin(), print.end(), number); it != std::sregex_iterator(); ++it) {
    totals.emplace((*it)[1].str(), std::stol((*it)[2].str()));
  }
  return totals;
}

struct DatasetCloser {
  void operator()(GDALDataset* d) const noexcept { GDALClose(d); }
};
using Dataset = std::unique_ptr<GDALDataset, DatasetCloser>;

/// Opens a file with GDAL's own reader (vector or raster).
/// GeoJSON's reader would turn the ISO 8601 texts into its own date type: they are read as
/// the texts that were written.
inline Dataset Open(const fs::path& path, unsigned kind = GDAL_OF_VECTOR) {
  GDALAllRegister();
  const char* const geoJsonOptions[] = {"DATE_AS_STRING=YES", nullptr};
  const char* const* options = path.extension() == ".geojson" ? geoJsonOptions : nullptr;
  return Dataset(static_cast<GDALDataset*>(GDALOpenEx(path.c_str(), kind | GDAL_OF_READONLY, nullptr, options, nullptr)));
}

/// One feature as read back: fields by name (null ones absent), the geometry's points.
struct ReadFeature {
  std::map<std::string, std::string> text;
  std::map<std::string, double> number;
  std::string geometryType;  // "POINT", "LINESTRING", "POLYGON", or empty
  std::vector<std::pair<double, double>> points;  // longitude, latitude (a polygon's outer ring)
};

inline std::vector<ReadFeature> ReadLayer(OGRLayer& layer) {
  std::vector<ReadFeature> out;
  layer.ResetReading();
  while (OGRFeature* f = layer.GetNextFeature()) {
    ReadFeature r;
    for (int i = 0; i < f->GetFieldCount(); ++i) {
      if (!f->IsFieldSetAndNotNull(i)) continue;
      const char* name = f->GetFieldDefnRef(i)->GetNameRef();
      r.text[name] = f->GetFieldAsString(i);
      const OGRFieldType type = f->GetFieldDefnRef(i)->GetType();
      if (type == OFTInteger || type == OFTInteger64 || type == OFTReal) r.number[name] = f->GetFieldAsDouble(i);
    }
    if (const OGRGeometry* g = f->GetGeometryRef()) {
      const OGRGeometry* lineLike = g;
      r.geometryType = OGRGeometryTypeToName(wkbFlatten(g->getGeometryType()));
      if (wkbFlatten(g->getGeometryType()) == wkbPolygon) lineLike = g->toPolygon()->getExteriorRing();
      if (wkbFlatten(g->getGeometryType()) == wkbPoint) {
        r.points.emplace_back(g->toPoint()->getX(), g->toPoint()->getY());
      } else if (lineLike != nullptr && OGR_GT_IsCurve(lineLike->getGeometryType())) {
        const OGRSimpleCurve* c = lineLike->toSimpleCurve();
        for (int i = 0; i < c->getNumPoints(); ++i) r.points.emplace_back(c->getX(i), c->getY(i));
      }
    }
    out.push_back(std::move(r));
    OGRFeature::DestroyFeature(f);
  }
  return out;
}

/// Every feature of the named layer (or of the only layer) of a file.
inline std::vector<ReadFeature> ReadFile(const fs::path& path, const char* layerName = nullptr) {
  Dataset d = Open(path);
  if (d == nullptr) return {};
  OGRLayer* layer = layerName != nullptr ? d->GetLayerByName(layerName) : d->GetLayer(0);
  return layer == nullptr ? std::vector<ReadFeature>{} : ReadLayer(*layer);
}

/// The layer names of a file.
inline std::vector<std::string> LayerNames(const fs::path& path) {
  std::vector<std::string> names;
  Dataset d = Open(path);
  if (d == nullptr) return names;
  for (int i = 0; i < d->GetLayerCount(); ++i) names.emplace_back(d->GetLayer(i)->GetName());
  return names;
}

/// The default installation's map and stations copied into dir, with the data, grids and
/// images directories; false when the installation is not built.
inline bool CopyDefaultInstallation(const fs::path& dir) {
  const fs::path installation = fs::path(SM_BUILD_DIR) / "installation";
  if (!fs::exists(installation / "PCCARTO.DAT")) return false;
  for (const fs::directory_entry& entry : fs::directory_iterator(installation)) {
    if (entry.is_regular_file()) fs::copy_file(entry.path(), dir / entry.path().filename());
  }
  for (const char* sub : {"data", "grids", "images"}) fs::create_directories(dir / sub);
  return true;
}

/// The fields of one CSV line of the SPC database (its fields hold no commas).
inline std::vector<std::string> CsvFields(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t from = 0;
  while (true) {
    const std::size_t comma = line.find(',', from);
    fields.push_back(line.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
    if (comma == std::string::npos) break;
    from = comma + 1;
  }
  if (!fields.empty() && !fields.back().empty() && fields.back().back() == '\r') fields.back().pop_back();
  return fields;
}

/// The feature whose database number (om) is the given one.
inline const ReadFeature* ByNumber(const std::vector<ReadFeature>& features, double om) {
  for (const ReadFeature& f : features) {
    auto it = f.number.find("om");
    if (it != f.number.end() && it->second == om) return &f;
  }
  return nullptr;
}

}  // namespace sm::exports::test
