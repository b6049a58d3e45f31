// SPDX-License-Identifier: MIT
// Whole runs with --export, read back through GDAL's own readers: every format holds what the
// run printed and plotted, the fixture's attributes and positions exactly, the watch boxes as
// drawn, the grid in the map's own coordinate system, and the verification of the watches
// and the outlook; the run's other outputs do not change for being exported.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <iconv.h>

#include <cmath>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "common/degrees.hpp"
#include "export/export_target.hpp"
#include "export/export_fixture.hpp"
#include "map/carto2/projection.hpp"
#include "watches/watch_box.hpp"
#include "watches/watch_record.hpp"

namespace sm::exports {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;
using test::ExportInstallation;
using test::ReadFeature;

struct Format {
  const char* extension;
  /// The layers that hold reports (file name beside the export, layer name or null for the only one).
  std::vector<std::pair<std::string, const char*>> reportLayers;
  std::pair<std::string, const char*> watches;
  std::pair<std::string, const char*> categories;
  bool geometry;   // the reports carry a geometry (CSV holds positions as columns only)
  bool allKinds;   // the reports are the one table of every kind (with f_scale), not a layer per kind
};

const Format kFormats[] = {
    {".gpkg",
     {{"out.gpkg", "tornado_segments"}, {"out.gpkg", "tornado_points"}, {"out.gpkg", "hail"}, {"out.gpkg", "wind"}},
     {"out.gpkg", "watches"}, {"out.gpkg", "outlook_categories"}, true, false},
    {".geojson", {{"out.geojson", nullptr}}, {"out_watches.geojson", nullptr},
     {"out_outlook_categories.geojson", nullptr}, true, true},
    {".csv", {{"out.csv", nullptr}}, {"out_watches.csv", nullptr}, {"out_outlook_categories.csv", nullptr}, false, true},
    {".kml",
     {{"out.kml", "tornado_segments"}, {"out.kml", "tornado_points"}, {"out.kml", "hail"}, {"out.kml", "wind"}},
     {"out.kml", "watches"}, {"out.kml", "outlook_categories"}, true, false},
    {".shp", {{"out.shp", nullptr}}, {"out_watches.shp", nullptr}, {"out_outlook_categories.dbf", nullptr}, true, true},
};

/// The digits of a text: what a DateTime read back as text holds whichever way a driver writes
/// it ("1990/05/20 21:00:00+00", "1990-05-20T21:00:00Z", "1990-05-20T21:00Z").
std::string Digits(const std::string& text) {
  std::string digits;
  for (const char c : text) {
    if (c >= '0' && c <= '9') digits += c;
  }
  return digits;
}

// Joins the features of several layers in the order given. ReadFile returns nothing for a file or
// layer it cannot open, so a missing layer shows up as too small a count in the caller and not as
// an error here.
std::vector<ReadFeature> ReadAll(const ExportInstallation& inst, const std::vector<std::pair<std::string, const char*>>& layers) {
  std::vector<ReadFeature> all;
  for (const auto& [file, layer] : layers) {
    std::vector<ReadFeature> some = test::ReadFile(inst.dir / file, layer);
    all.insert(all.end(), some.begin(), some.end());
  }
  return all;
}

// The conditional takes in the whole && expression, so a feature without a "kind" field adds 0 and
// at() is reached only when the field is there.
long Count(const std::vector<ReadFeature>& features, const std::string& kind) {
  long n = 0;
  for (const ReadFeature& f : features) n += f.text.count("kind") > 0 && f.text.at("kind") == kind ? 1 : 0;
  return n;
}

TEST(ExportRun, EveryFormatHoldsThePrintedTotalsAndTheReportsExactly) {
  for (const Format& format : kFormats) {
    SCOPED_TRACE(format.extension);
    ExportInstallation inst;
    const test::RunResult run =
        inst.Run(std::string(test::kDay) + " WT WS OTLK=1300 PRINT", {"--export", (inst.dir / "out").string() + format.extension});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_THAT(run.err, HasSubstr("stormap: export written to " + (inst.dir / "out").string() + format.extension));
    const std::map<std::string, long> totals = test::PrintedTotals(sm::test::ReadFile(inst.dir / "print.raw"));
    ASSERT_EQ(totals.at("TOT"), 11);

    const std::vector<ReadFeature> reports = ReadAll(inst, format.reportLayers);
    EXPECT_EQ(static_cast<long>(reports.size()), totals.at("TOT"));
    EXPECT_EQ(Count(reports, "tornado"), totals.at("TORN"));
    EXPECT_EQ(Count(reports, "hail"), totals.at("HAIL"));
    EXPECT_EQ(Count(reports, "wind"), totals.at("WIND"));
    if (!format.allKinds) {
      // One layer per kind (tornado segments with a track, and of a single point): each holds its
      // part of the printed total.
      const fs::path file = inst.dir / ("out" + std::string(format.extension));
      EXPECT_EQ(static_cast<long>(test::ReadFile(file, "tornado_segments").size() + test::ReadFile(file, "tornado_points").size()),
                totals.at("TORN"));
      EXPECT_EQ(static_cast<long>(test::ReadFile(file, "hail").size()), totals.at("HAIL"));
      EXPECT_EQ(static_cast<long>(test::ReadFile(file, "wind").size()), totals.at("WIND"));
      // The whole tornadoes: these records of the same day have distinct numbers, each a tornado.
      EXPECT_EQ(static_cast<long>(test::ReadFile(file, "tornadoes").size()), totals.at("TORN"));
    }
    EXPECT_EQ(test::ReadFile(inst.dir / format.watches.first, format.watches.second).size(), 2U);
    EXPECT_EQ(test::ReadFile(inst.dir / format.categories.first, format.categories.second).size(), 5U);

    // The F3 track, 3 40 PM CST 20 May 1990, 35 15 N 97 30 W to 35 20 N 97 25 W.
    const ReadFeature* track = test::ByNumber(reports, 123456);
    ASSERT_NE(track, nullptr);
    const std::map<std::string, std::string> expectedText = {
        {"kind", "tornado"},   {"time_cst", "1990-05-20T15:00-06:00"}, {"state", "OK"},
        {"counties", "40109,40081"}, {"scale", "F"},                   {"source", "database"},
        {"watches", "123"},    {"outlook", "SLGT"},                    {"tornado_id", "1990-123456"},
        {"position", "minute"}, {std::string(format.extension) == ".kml" ? "Name" : "name", "F3 tornado 1990-123456"}};
    for (const auto& [field, value] : expectedText) {
      ASSERT_EQ(track->text.count(field), 1U) << field;
      EXPECT_EQ(track->text.at(field), value) << field;
    }
    ASSERT_EQ(track->text.count("time_utc"), 1U);
    EXPECT_EQ(Digits(track->text.at("time_utc")).substr(0, 12), "199005202100");
    const std::map<std::string, double> expectedNumbers = {
        {"kind_code", 1},     {"state_fips", 40},      {format.allKinds ? "f_scale" : "rating", 3},
        {"fatalities", 2},    {"injuries", 1200},      {"damage", 5},           {"start_lat", 35.25},
        {"start_lon", -97.5}, {"end_lat", 35.333333},  {"end_lon", -97.416667}, {"run_order", 3}};
    for (const auto& [field, value] : expectedNumbers) {
      ASSERT_EQ(track->number.count(field), 1U) << field;
      EXPECT_EQ(track->number.at(field), value) << field;
    }
    for (const char* absent : {"hail_in", "wind_kt", "in_grid"}) EXPECT_EQ(track->text.count(absent), 0U) << absent;
    if (format.geometry) {
      // A track is a line in the tornado segments' layer; the table of every kind holds each
      // report at its start.
      if (format.allKinds) {
        EXPECT_EQ(track->geometryType, "Point");
        EXPECT_EQ(track->points, (std::vector<std::pair<double, double>>{{-97.5, 35.25}}));
      } else {
        EXPECT_EQ(track->geometryType, "Line String");
        EXPECT_EQ(track->points, (std::vector<std::pair<double, double>>{{-97.5, 35.25}, {-97.416667, 35.333333}}));
      }
      const ReadFeature* point = test::ByNumber(reports, 5);
      ASSERT_NE(point, nullptr);
      EXPECT_EQ(point->geometryType, "Point");
      EXPECT_EQ(point->points, (std::vector<std::pair<double, double>>{{-97.5, 35.0}}));
      EXPECT_EQ(point->text.count(format.allKinds ? "f_scale" : "rating"), 0U) << "an unrated tornado has no F-scale";
      EXPECT_EQ(point->text.count("label") ? point->text.at("label") : "Unrated", "Unrated");
    }
  }
}

// Three places can hold the metadata: items of the GeoPackage dataset, the GeoJSON text itself, or
// out_metadata.txt beside a CSV, KML or shapefile export. Whichever it is gets gathered into one
// string, so the same three checks serve all formats.
TEST(ExportRun, MetadataNamesTheProgramAndTheCommandLine) {
  for (const Format& format : kFormats) {
    SCOPED_TRACE(format.extension);
    ExportInstallation inst;
    const std::string name = (inst.dir / "out").string() + format.extension;
    ASSERT_EQ(inst.Run(std::string(test::kDay), {"--export", name}).exitCode, 0);
    const std::string ext = format.extension;
    std::string metadata;
    if (ext == ".gpkg") {
      test::Dataset d = test::Open(name);
      ASSERT_NE(d, nullptr);
      metadata = std::string(d->GetMetadataItem("program")) + "|" + d->GetMetadataItem("command_line") + "|" +
                 d->GetMetadataItem("run_line");
    } else if (ext == ".geojson") {
      metadata = sm::test::ReadFile(name);
    } else {
      metadata = sm::test::ReadFile(inst.dir / "out_metadata.txt");
    }
    EXPECT_THAT(metadata, HasSubstr("stormap 1.0"));
    EXPECT_THAT(metadata, HasSubstr("--export"));
    EXPECT_THAT(metadata, HasSubstr("052090 0000 052090 2359 OKC 3"));
  }
}

// True when bytes are UTF-8 as the C library's own converter reads it.
bool IsUtf8(const std::string& bytes) {
  iconv_t convert = ::iconv_open("UTF-32LE", "UTF-8");
  if (convert == reinterpret_cast<iconv_t>(-1)) return false;
  std::string in = bytes;
  std::vector<char> out(4 * bytes.size() + 4);
  char* from = in.data();
  char* to = out.data();
  std::size_t left = in.size(), room = out.size();
  const bool ok = ::iconv(convert, &from, &left, &to, &room) != static_cast<std::size_t>(-1) && left == 0;
  ::iconv_close(convert);
  return ok;
}

TEST(ExportRun, EveryFormatWritesValidUtf8WhateverTheRecordsHold) {
  // The state columns of two records hold what an old database may: signs that the markup of
  // KML must escape, and two bytes that are no UTF-8 (FF FE).
  const std::string replacement = "\xEF\xBF\xBD";
  for (const Format& format : kFormats) {
    SCOPED_TRACE(format.extension);
    ExportInstallation inst;
    std::string svr = sm::test::ReadFile(inst.dir / "data" / "SVR1990");
    svr.replace(2 * 80 + 2, 2, "<&");     // the F3 track, 123456
    svr.replace(0 * 80 + 2, 2, "\xFF\xFE");  // the hail report 2
    sm::test::WriteFile(inst.dir / "data" / "SVR1990", svr);
    const test::RunResult run = inst.Run(std::string(test::kDay), {"--export", (inst.dir / "out").string() + format.extension});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Every file of the export that is text is UTF-8 throughout.
    for (const auto& entry : fs::directory_iterator(inst.dir.Path())) {
      const std::string name = entry.path().filename().string();
      const std::string extension = entry.path().extension().string();
      if (name.rfind("out", 0) != 0 || (extension != ".geojson" && extension != ".csv" && extension != ".kml" &&
                                         extension != ".txt" && extension != ".csvt")) {
        continue;
      }
      EXPECT_TRUE(IsUtf8(sm::test::ReadFile(entry.path()))) << name;
    }
    // Read back by GDAL's own readers: the valid text as it was, the bytes that were not as
    // replacement characters.
    const std::vector<ReadFeature> reports = ReadAll(inst, format.reportLayers);
    const ReadFeature* track = test::ByNumber(reports, 123456);
    const ReadFeature* hail = test::ByNumber(reports, 2);
    ASSERT_NE(track, nullptr);
    ASSERT_NE(hail, nullptr);
    EXPECT_EQ(track->text.at("state"), "<&");
    // A shapefile's table is Latin-1 (as its language byte says), which has no replacement
    // character: GDAL writes a question mark for each.
    EXPECT_EQ(hail->text.at("state"), std::string(format.extension) == ".shp" ? "??" : replacement + replacement);
    for (const ReadFeature& report : reports) EXPECT_TRUE(IsUtf8(report.text.at("state")));
  }
}

TEST(ExportRun, WatchesAndTheOutlookAreVerifiedByTheReports) {
  ExportInstallation inst;
  const test::RunResult run = inst.Run(std::string(test::kDay) + " WT WS OTLK=1300", {"--export", (inst.dir / "v.gpkg").string()});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::vector<ReadFeature> reports;
  for (const char* layer : {"tornado_segments", "tornado_points", "hail", "wind"}) {
    std::vector<ReadFeature> some = test::ReadFile(inst.dir / "v.gpkg", layer);
    reports.insert(reports.end(), some.begin(), some.end());
  }
  // Judged on the earth: the watches' boxes as their records describe them (the fixture keeps
  // no products' polygons), the MDT line carried on along its ends' segments to the border (the
  // installation has no national outline: a fixed frame far around the country).
  struct Case {
    double om;
    const char* why;
    const char* watches;  // empty: in no watch
    const char* outlook;
  };
  const Case kCases[] = {
      {2, "inside watch 123's box before its start", "", "SLGT"},
      {7, "at watch 123's start, south of its box; south of the MDT line", "", "MDT"},
      {123456, "inside watch 123 while in force", "123", "SLGT"},
      {5, "on the south side of watch 123's box: the outline belongs to the box", "123", "SLGT"},
      {8, "beyond the west end of the MDT line, south of the line carried on", "", "MDT"},
      {4, "inside both overlapping watches while both are in force", "123,124", "SLGT"},
      {9, "in the TSTM ring only, north of the MDT line", "", "TSTM"},
      {11, "inside watch 123 at its end time", "123", "SLGT"},
      {10, "north of every area", "", "NONE"},
      {3, "inside both boxes after both ended", "", "SLGT"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    const ReadFeature* f = test::ByNumber(reports, c.om);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->text.count("watches") ? f->text.at("watches") : "", c.watches);
    EXPECT_EQ(f->text.at("outlook"), c.outlook);
  }
  // A minute south of the box (the daily report without a database number).
  for (const ReadFeature& f : reports) {
    if (f.number.count("om") == 0) {
      EXPECT_EQ(f.text.at("source"), "daily report");
      EXPECT_EQ(f.text.count("watches"), 0U);
      EXPECT_EQ(f.text.count("wind_kt"), 0U) << "no measured speed";
    }
  }

  const std::vector<ReadFeature> watches = test::ReadFile(inst.dir / "v.gpkg", "watches");
  ASSERT_EQ(watches.size(), 2U);
  EXPECT_EQ(watches[0].text.at("type"), "TORNADO");
  EXPECT_EQ(watches[0].number.at("number"), 123);
  EXPECT_EQ(watches[0].text.at("start_cst"), "1990-05-20T14:00-06:00");
  EXPECT_EQ(Digits(watches[0].text.at("end_utc")).substr(0, 12), "199005210200");
  EXPECT_EQ(watches[0].text.at("area"), "record");
  EXPECT_EQ(watches[0].text.count("forecaster"), 0U) << "no product names one";
  EXPECT_EQ(watches[0].number.at("segments"), 2);
  EXPECT_EQ(watches[0].number.at("tornadoes"), 2);
  EXPECT_EQ(watches[0].number.at("hail"), 2);
  EXPECT_EQ(watches[0].number.at("wind"), 0);
  EXPECT_EQ(watches[0].number.at("lead_min"), 60);
  EXPECT_EQ(watches[1].text.at("type"), "SEVERE TSTM");
  EXPECT_EQ(watches[1].number.at("hail"), 1);
  EXPECT_EQ(watches[1].number.at("reports"), 1);
  EXPECT_EQ(watches[1].number.at("lead_min"), 60);

  std::vector<std::string> table;
  for (const ReadFeature& row : test::ReadFile(inst.dir / "v.gpkg", "outlook_categories")) {
    table.push_back(row.text.at("category") + "=" + row.text.at("reports"));
  }
  EXPECT_EQ(table, (std::vector<std::string>{"MDT=2", "SLGT=7", "TSTM=1", "NONE=1", "UNKNOWN=0"}));

  // The same summary on standard error, on lines of its own.
  EXPECT_THAT(run.err, HasSubstr("stormap verification: 4 of 11 reports fell inside a watch in force (2 of 2 tornado segments, "
                                 "2 of 5 hail, 0 of 4 wind)\n"));
  EXPECT_THAT(run.err, HasSubstr("stormap verification: tornado watch 123, 1990-05-20 14:00 to 1990-05-20 20:00 CST: 2 "
                                 "tornado segments, 2 hail, 0 wind; first report 60 minutes after the start\n"));
  EXPECT_THAT(run.err, HasSubstr("stormap verification: outlook category SLGT: 7 reports (2 tornado segments, 3 hail, 2 wind)\n"));

  // Every area a polygon (the MDT line's closed along the frame), the line as given beside.
  const std::vector<ReadFeature> areas = test::ReadFile(inst.dir / "v.gpkg", "outlook_areas");
  ASSERT_EQ(areas.size(), 3U);
  for (const ReadFeature& a : areas) EXPECT_EQ(a.geometryType, "Polygon");
  EXPECT_EQ(areas[0].points.front(), (std::pair<double, double>{-100.0, 33.0}));
  EXPECT_EQ(areas[0].text.at("issue_cst"), "1990-05-20T12:45-06:00");
  EXPECT_EQ(areas[2].text.at("category"), "MDT");
  EXPECT_EQ(areas[2].text.at("closed_by"), "frame");
  const std::vector<ReadFeature> lines = test::ReadFile(inst.dir / "v.gpkg", "outlook_lines");
  ASSERT_EQ(lines.size(), 1U);
  EXPECT_EQ(lines[0].geometryType, "Line String");
  EXPECT_EQ(lines[0].points, (std::vector<std::pair<double, double>>{{-98.0, 34.5}, {-97.0, 34.5}}));
}

// The GeoPackage's spatial indexes (built beside the writing, not by GDAL at the close) are
// sound R-trees that GDAL takes as the layers' indexes, hold every feature with a geometry,
// and find each feature by its own box and none far away.
TEST(ExportRun, TheGeoPackagesSpatialIndexesFindEveryFeature) {
  ExportInstallation inst;
  const fs::path file = inst.dir / "i.gpkg";
  const test::RunResult run = inst.Run(std::string(test::kDay) + " WT WS OTLK=1300", {"--export", file.string()});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  test::Dataset d = test::Open(file);
  ASSERT_NE(d, nullptr);
  auto sqlText = [&d](const std::string& sql) {
    std::string text;
    if (OGRLayer* result = d->ExecuteSQL(sql.c_str(), nullptr, nullptr)) {
      if (OGRFeature* f = result->GetNextFeature()) {
        text = f->GetFieldAsString(0);
        OGRFeature::DestroyFeature(f);
      }
      d->ReleaseResultSet(result);
    }
    return text;
  };
  for (const char* name : {"tornado_segments", "tornado_points", "tornadoes", "hail", "wind", "watches", "watch_boxes",
                           "outlook_areas", "outlook_lines"}) {
    SCOPED_TRACE(name);
    OGRLayer* layer = d->GetLayerByName(name);
    ASSERT_NE(layer, nullptr);
    EXPECT_TRUE(layer->TestCapability(OLCFastSpatialFilter));
    const std::string tree = std::string("rtree_") + name + "_geom";
    EXPECT_EQ(sqlText("SELECT rtreecheck('" + tree + "')"), "ok");
    std::vector<std::pair<GIntBig, OGREnvelope>> boxes;
    layer->ResetReading();
    while (OGRFeature* f = layer->GetNextFeature()) {
      if (const OGRGeometry* g = f->GetGeometryRef(); g != nullptr && !g->IsEmpty()) {
        OGREnvelope box;
        g->getEnvelope(&box);
        boxes.emplace_back(f->GetFID(), box);
      }
      OGRFeature::DestroyFeature(f);
    }
    EXPECT_FALSE(boxes.empty());
    EXPECT_EQ(sqlText("SELECT count(*) FROM " + tree), std::to_string(boxes.size()));
    for (const auto& [fid, box] : boxes) {
      layer->SetSpatialFilterRect(box.MinX, box.MinY, box.MaxX, box.MaxY);
      bool found = false;
      while (OGRFeature* f = layer->GetNextFeature()) {
        found = found || f->GetFID() == fid;
        OGRFeature::DestroyFeature(f);
      }
      EXPECT_TRUE(found) << "feature " << fid;
    }
    layer->SetSpatialFilterRect(-40, 10, -30, 20);  // the Atlantic
    EXPECT_EQ(layer->GetFeatureCount(), 0);
    layer->SetSpatialFilter(nullptr);
  }
}

// Read back with GDAL: one geometry type per layer (none for the table of categories), every
// time a DateTime in UTC with its CST text beside, the units in the field names and stated in
// the layer's description, each kind's own fields in its own layer only.
TEST(ExportRun, EveryLayerHasOneGeometryTypeDateTimesAndItsUnitsStated) {
  ExportInstallation inst;
  const fs::path file = inst.dir / "c.gpkg";
  const test::RunResult run = inst.Run(std::string(test::kDay) + " WT WS OTLK=1300", {"--export", file.string()});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::map<std::string, OGRwkbGeometryType> kLayers = {
      {"tornado_segments", wkbLineString}, {"tornado_points", wkbPoint}, {"tornadoes", wkbPoint},
      {"hail", wkbPoint},                  {"wind", wkbPoint},           {"watches", wkbPolygon},
      {"watch_boxes", wkbPolygon},         {"outlook_areas", wkbPolygon}, {"outlook_lines", wkbLineString},
      {"outlook_categories", wkbNone}};
  // What a field's name ends in, and the words its layer's description states the unit in.
  const std::pair<std::string_view, std::string_view> kUnits[] = {
      {"_utc", "UTC"},       {"_usd", "US dollars"}, {"_mi", "statute miles"}, {"_yd", "yards"},
      {"_lat", "degrees"},   {"_lon", "degrees"},    {"_in", "inches"},        {"_kt", "knots"},
      {"_min", "minutes"}};
  // Fields of one kind of report, which no other layer holds.
  const std::map<std::string, std::set<std::string>> kOwnFields = {
      {"hail_in", {"hail"}},
      {"wind_kt", {"wind"}},
      {"db_mt", {"wind"}},
      {"len_mi", {"tornado_segments", "tornado_points", "tornadoes"}},
      {"wid_yd", {"tornado_segments", "tornado_points", "tornadoes"}},
      {"scale", {"tornado_segments", "tornado_points", "tornadoes"}}};
  test::Dataset d = test::Open(file);
  ASSERT_NE(d, nullptr);
  std::set<std::string> names;
  for (int i = 0; i < d->GetLayerCount(); ++i) {
    OGRLayer* layer = d->GetLayer(i);
    const std::string name = layer->GetName();
    names.insert(name);
    SCOPED_TRACE(name);
    ASSERT_EQ(kLayers.count(name), 1U);
    const OGRwkbGeometryType type = kLayers.at(name);
    EXPECT_EQ(wkbFlatten(layer->GetGeomType()), type);
    const char* description = layer->GetMetadataItem("DESCRIPTION");
    ASSERT_NE(description, nullptr);
    OGRFeatureDefn* defn = layer->GetLayerDefn();
    for (int f = 0; f < defn->GetFieldCount(); ++f) {
      const std::string field = defn->GetFieldDefn(f)->GetNameRef();
      SCOPED_TRACE(field);
      for (const auto& [suffix, words] : kUnits) {
        if (field.ends_with(suffix)) {
          EXPECT_THAT(description, HasSubstr(std::string(words)));
        }
      }
      if (field.ends_with("_utc")) {
        EXPECT_EQ(defn->GetFieldDefn(f)->GetType(), OFTDateTime);
        const int cst = defn->GetFieldIndex((field.substr(0, field.size() - 4) + "_cst").c_str());
        ASSERT_GE(cst, 0);
        EXPECT_EQ(defn->GetFieldDefn(cst)->GetType(), OFTString);
      }
      EXPECT_NE(defn->GetFieldDefn(f)->GetType(), OFTDate);
      EXPECT_NE(defn->GetFieldDefn(f)->GetType(), OFTTime);
      if (auto own = kOwnFields.find(field); own != kOwnFields.end()) {
        EXPECT_EQ(own->second.count(name), 1U);
      }
    }
    long features = 0;
    layer->ResetReading();
    while (OGRFeature* feature = layer->GetNextFeature()) {
      ++features;
      const OGRGeometry* g = feature->GetGeometryRef();
      if (type == wkbNone) {
        EXPECT_EQ(g, nullptr);
      } else {
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(wkbFlatten(g->getGeometryType()), type);
      }
      OGRFeature::DestroyFeature(feature);
    }
    EXPECT_GT(features, 0);  // the fixture has something for every layer
  }
  std::set<std::string> expected;
  for (const auto& [name, type] : kLayers) expected.insert(name);
  EXPECT_EQ(names, expected);
}

// Every KML placemark has a name, a time (a watch's and its box's while in force) and a style: the kinds'
// colours, the outlook areas outlined and filled in the SPC's colours of their categories.
TEST(ExportRun, EveryKmlPlacemarkHasANameATimeAndAStyle) {
  ExportInstallation inst;
  const fs::path file = inst.dir / "k.kml";
  const test::RunResult run = inst.Run(std::string(test::kDay) + " WT WS OTLK=1300", {"--export", file.string()});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::string kml = sm::test::ReadFile(file);
  const std::regex folder(R"(<Folder><name>([a-z_]+)</name>([\s\S]*?)</Folder>)");
  const std::regex placemark(R"(<Placemark[\s\S]*?</Placemark>)");
  const std::regex named(R"(<name>[^<]+</name>)");
  const std::regex when(R"(<TimeStamp><when>\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ</when></TimeStamp>)");
  const std::regex span(R"(<TimeSpan><begin>\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ</begin><end>\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ</end></TimeSpan>)");
  // KML's colours are aabbggrr.
  const std::map<std::string, std::string> kFills = {{"TSTM", "80C0E8C0"}, {"SLGT", "807FF6F6"}, {"MDT", "807F7FE6"}};
  std::map<std::string, long> placemarks;
  for (auto f = std::sregex_iterator(kml.begin(), kml.end(), folder); f != std::sregex_iterator(); ++f) {
    const std::string layer = (*f)[1].str();
    const std::string body = (*f)[2].str();
    for (auto p = std::sregex_iterator(body.begin(), body.end(), placemark); p != std::sregex_iterator(); ++p) {
      const std::string text = p->str();
      SCOPED_TRACE(layer + ": " + text.substr(0, 200));
      ++placemarks[layer];
      EXPECT_TRUE(std::regex_search(text, named));
      EXPECT_TRUE(std::regex_search(text, layer.starts_with("watch") ? span : when));
      if (layer == "outlook_categories") continue;  // a table: no geometry to style
      EXPECT_THAT(text, HasSubstr("<Style>"));
      const bool point = text.find("<Point>") != std::string::npos;
      EXPECT_THAT(text, HasSubstr(point ? "<IconStyle><color>" : "<LineStyle><color>"));
      if (layer == "outlook_areas") {
        const std::smatch category = [&text] {
          std::smatch m;
          std::regex_search(text, m, std::regex(R"(<SimpleData name="category">([A-Z]+)</SimpleData>)"));
          return m;
        }();
        ASSERT_FALSE(category.empty());
        EXPECT_THAT(text, HasSubstr("<PolyStyle><color>" + kFills.at(category[1].str()) + "</color></PolyStyle>"));
      }
    }
  }
  for (const char* layer : {"tornado_segments", "tornado_points", "tornadoes", "hail", "wind", "watches", "watch_boxes",
                            "outlook_areas", "outlook_lines", "outlook_categories"}) {
    EXPECT_GT(placemarks[layer], 0) << layer;
  }
}

TEST(ExportRun, TheDrawnBoxesLieWhereTheMapDrawsThem) {
  ExportInstallation inst;
  ASSERT_EQ(inst.Run(std::string(test::kDay) + " WT WS OTLK=1300", {"--export", (inst.dir / "w.geojson").string()}).exitCode, 0);
  map::Projection projection;
  std::string error;
  ASSERT_TRUE(projection.InitProjectionFromText("35,97.5\n100\n0,0\n0,0\n", 35.0f, 97.5f, 0, error));
  projection.SetMapScale(3);
  const std::vector<ReadFeature> watches = test::ReadFile(inst.dir / "w_watch_boxes.geojson");
  ASSERT_EQ(watches.size(), 2U);
  std::istringstream lines(sm::test::ReadFile(inst.dir / "data" / "WW1990"));
  std::string line;
  for (const ReadFeature& w : watches) {
    ASSERT_TRUE(std::getline(lines, line));
    const watches::WatchBox drawn = watches::ComputeWatchBox(watches::ParseWatchRecord(line), projection);
    ASSERT_EQ(w.points.size(), 5U);
    EXPECT_EQ(w.points.front(), w.points.back());
    for (std::size_t i = 0; i < 4; ++i) {
      float x = 0, y = 0, sx = 0, sy = 0;
      projection.LatLonToMap(static_cast<float>(w.points[i].second), static_cast<float>(-w.points[i].first), x, y);
      projection.MapToScreen(x, y, sx, sy);
      EXPECT_NEAR(sx, drawn.corners[i].x, 0.1) << "corner P" << i + 1;
      EXPECT_NEAR(sy, drawn.corners[i].y, 0.1) << "corner P" << i + 1;
    }
  }
}

TEST(ExportRun, TheGridImageHoldsEachCellsCountWhereItsCoordinatesSay) {
  ExportInstallation inst;
  ASSERT_EQ(inst.Run(std::string(test::kDay) + " GRID=G1", {"--export", (inst.dir / "g.gpkg").string()}).exitCode, 0);
  // The cells of the fixture's reports, by the program's own projection (the grid keeps the
  // reference of PCCARTO.DAT).
  map::Projection projection;
  std::string error;
  ASSERT_TRUE(projection.InitProjectionFromText("35,97.5\n100\n0,0\n0,0\n", 35.0f, 97.5f, 1, error));
  std::map<std::pair<int, int>, int> expected;
  for (const test::ReportSpec& r : ExportInstallation::Reports()) {
    float x = 0, y = 0;
    projection.LatLonToMap(common::DdmmToDegrees(r.start.substr(0, 4)), common::DdmmToDegrees(r.start.substr(4, 5)), x, y);
    ++expected[{static_cast<int>(std::floor(x + 0.5f)), static_cast<int>(std::floor(y + 0.5f))}];
  }
  test::Dataset image = test::Open(inst.dir / "g_grid.tif", GDAL_OF_RASTER);
  ASSERT_NE(image, nullptr);
  ASSERT_EQ(image->GetRasterXSize(), 53);
  ASSERT_EQ(image->GetRasterYSize(), 38);
  std::vector<float> counts(53 * 38);
  ASSERT_EQ(image->GetRasterBand(1)->RasterIO(GF_Read, 0, 0, 53, 38, counts.data(), 53, 38, GDT_Float32, 0, 0), CE_None);
  double transform[6];
  ASSERT_EQ(image->GetGeoTransform(transform), CE_None);
  OGRSpatialReference crs(*image->GetSpatialRef());
  crs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  std::unique_ptr<OGRSpatialReference> geographic(crs.CloneGeogCS());
  geographic->SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  std::unique_ptr<OGRCoordinateTransformation> toDegrees(OGRCreateCoordinateTransformation(&crs, geographic.get()));
  ASSERT_NE(toDegrees, nullptr);
  float total = 0;
  for (float c : counts) total += c;
  EXPECT_EQ(total, 11);
  for (const auto& [cell, count] : expected) {
    SCOPED_TRACE("cell " + std::to_string(cell.first) + "," + std::to_string(cell.second));
    const int column = cell.first + 26, row = cell.second - 38;
    EXPECT_EQ(counts[static_cast<std::size_t>(row * 53 + column)], count);
    // The centre of that pixel, through the image's own coordinates, lies in the same cell.
    double e = transform[0] + (column + 0.5) * transform[1], n = transform[3] + (row + 0.5) * transform[5];
    ASSERT_TRUE(toDegrees->Transform(1, &e, &n));
    float x = 0, y = 0;
    projection.LatLonToMap(static_cast<float>(n), static_cast<float>(-e), x, y);
    EXPECT_NEAR(x, cell.first, 1e-3);
    EXPECT_NEAR(y, cell.second, 1e-3);
  }
  // gdaltransform, as a user would run it, says the same of the pixel of the first report.
  const auto& [cell, count] = *expected.begin();
  (void)count;
  const std::string out = sm::test::CommandOutput("echo " + std::to_string(cell.first + 26.5) + " " +
                                                  std::to_string(cell.second - 38 + 0.5) + " | gdaltransform " +
                                                  (inst.dir / "g_grid.tif").string() + " -t_srs EPSG:4326");
  std::istringstream words(out);
  double lon = 0, lat = 0;
  ASSERT_TRUE(words >> lon >> lat) << out;
  float x = 0, y = 0;
  projection.LatLonToMap(static_cast<float>(lat), static_cast<float>(-lon), x, y);
  EXPECT_NEAR(x, cell.first, 1e-3);
  EXPECT_NEAR(y, cell.second, 1e-3);

  // The table of cell centres holds the same counts.
  double tableTotal = 0;
  for (const ReadFeature& f : test::ReadFile(inst.dir / "g_grid.csv")) {
    tableTotal += f.number.at("count");
    if (f.number.at("map_x") == cell.first && f.number.at("map_y") == cell.second) {
      EXPECT_EQ(f.number.at("count"), expected.begin()->second);
      EXPECT_NEAR(f.number.at("latitude"), lat, 1e-6);
      EXPECT_NEAR(f.number.at("longitude"), lon, 1e-6);
    }
  }
  EXPECT_EQ(tableTotal, 11);
  // Every report was counted into the grid and says so.
  for (const char* layer : {"tornado_segments", "tornado_points", "hail", "wind"}) {
    for (const ReadFeature& f : test::ReadFile(inst.dir / "g.gpkg", layer)) EXPECT_EQ(f.number.at("in_grid"), 1);
  }
}

// Runs the same line with and without --export and compares all files the plain run leaves behind.
// The walk goes over the plain directory, so the export's additional files are not taken for
// differences.
TEST(ExportRun, TheRunsOtherOutputsAreByteForByteTheSame) {
  // Two lines, so that both a saved map and a grid are among the compared outputs.
  const char* const kLines[] = {" WT WS OTLK=1300 FSCALE PRINT SAM MAPSAVE=M1", " WT OTLK=1300 GRID=G1 PRINT SAM"};
  for (const char* keywords : kLines) {
    SCOPED_TRACE(keywords);
    ExportInstallation plain, exported;
    const std::string line = std::string(test::kDay) + keywords;
    const test::RunResult a = plain.Run(line);
    const test::RunResult b = exported.Run(line, {"--export", (exported.dir / "x.gpkg").string()});
    ASSERT_EQ(a.exitCode, 0) << a.err;
    ASSERT_EQ(b.exitCode, 0) << b.err;
    // Only standard output is compared, since the exporting run adds its own messages to standard
    // error.
    EXPECT_EQ(a.out, b.out);
    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(plain.dir.Path())) {
      if (!entry.is_regular_file()) continue;
      const fs::path relative = fs::relative(entry.path(), plain.dir.Path());
      SCOPED_TRACE(relative.string());
      ASSERT_TRUE(fs::exists(exported.dir.Path() / relative));
      // A plain truth check keeps a mismatch from printing whole binary files into the test log.
      EXPECT_TRUE(sm::test::ReadFile(entry.path()) == sm::test::ReadFile(exported.dir.Path() / relative));
      ++files;
    }
    EXPECT_GE(files, 12) << "the picture, print-out, current files, images or grid and the installation";
  }
}

TEST(ExportRun, NamesThatCannotBeWrittenAreRefusedBeforeTheRun) {
  ExportInstallation inst;
  // The directory has a valid extension, so its name passes the check of the ending and is refused
  // for being a directory.
  fs::create_directories(inst.dir / "taken.gpkg");
  struct Case {
    std::string name;
    std::string message;
  };
  const Case kCases[] = {
      {(inst.dir / "out.xlsx").string(), "the name must end in .gpkg, .geojson, .csv, .kml or .shp"},
      {(inst.dir / "nowhere" / "out.gpkg").string(), "the directory " + (inst.dir / "nowhere").string() + " does not exist"},
      {(inst.dir / "taken.gpkg").string(), "is a directory"},
  };
  // One installation serves all cases: a refused run draws nothing, so map.png must still be
  // missing after each of them.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const test::RunResult run = inst.Run(test::kDay, {"--export", c.name});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_THAT(run.err, HasSubstr("stormap: --export " + c.name + ": " + c.message));
    EXPECT_FALSE(fs::exists(inst.dir / "map.png")) << "nothing runs";
  }
}

// Two ways to end without a map: XYZ is not the station the fixture defines, and HELP asks for no
// map. The export must then leave no file and say why.
TEST(ExportRun, ARunThatEndsBeforeItsMapSaysThatItExportedNothing) {
  for (const char* line : {"052090 0000 052090 2359 XYZ 3", "HELP"}) {
    SCOPED_TRACE(line);
    ExportInstallation inst;
    const std::string name = (inst.dir / "out.gpkg").string();
    const test::RunResult run = inst.Run(line, {"--export", name});
    EXPECT_THAT(run.err, HasSubstr("stormap: " + name + ": not exported: the run ended before it drew its map"));
    EXPECT_FALSE(fs::exists(name));
  }
}

TEST(ExportRun, AnExportThatCannotBeCompletedLeavesTheFilesBeforeItAsTheyWere) {
  ExportInstallation inst;
  sm::test::WriteFile(inst.dir / "out.gpkg", "an earlier export");
  // The grid image cannot take its place: a directory holds its name.
  fs::create_directories(inst.dir / "out_grid.tif");
  const test::RunResult run = inst.Run(std::string(test::kDay) + " GRID=G1", {"--export", (inst.dir / "out.gpkg").string()});
  EXPECT_EQ(run.exitCode, 1) << "the run goes on to its end, and its status says that an output is missing";
  EXPECT_THAT(run.err, HasSubstr("stormap: " + (inst.dir / "out.gpkg").string() + ": not exported: "));
  EXPECT_THAT(run.err, HasSubstr("out_grid.tif: is a directory"));
  EXPECT_EQ(sm::test::ReadFile(inst.dir / "out.gpkg"), "an earlier export");
  EXPECT_FALSE(fs::exists(inst.dir / "out_grid.csv"));
  for (const auto& entry : fs::directory_iterator(inst.dir.Path())) {
    EXPECT_THAT(entry.path().filename().string(), Not(HasSubstr(".part-"))) << "no temporary left behind";
  }
  EXPECT_TRUE(fs::exists(inst.dir / "map.png"));
}

TEST(ExportRun, OnlyARunThatExportsLoadsGdal) {
  // The dynamic loader names every library it loads (LD_DEBUG=files).
  ExportInstallation inst;
  // The loader writes this log to standard error, which is why the library names are looked for in
  // err.
  const std::vector<std::string> loaderLog = {"LD_DEBUG=files"};
  // The arguments are put together here because the fixture's Run has no way to pass environment
  // settings.
  const std::vector<std::string> plainArgs = {"--no-window", "--png", (inst.dir / "map.png").string(), "--printer",
                                              (inst.dir / "print.raw").string(), "--", std::string(test::kDay) + " PRINT"};
  const test::RunResult plain = sm::test::RunProgram(SM_STORMAP_EXE, plainArgs, inst.dir.Path(), loaderLog);
  ASSERT_EQ(plain.exitCode, 0) << plain.err;
  EXPECT_THAT(plain.err, Not(HasSubstr("libstormap-export")));
  EXPECT_THAT(plain.err, Not(HasSubstr("libgdal")));
  std::vector<std::string> exportArgs = {"--export", (inst.dir / "x.csv").string()};
  // The export option goes in front, since what follows "--" is the command line of the run and no
  // longer an option.
  exportArgs.insert(exportArgs.end(), plainArgs.begin(), plainArgs.end());
  const test::RunResult exported = sm::test::RunProgram(SM_STORMAP_EXE, exportArgs, inst.dir.Path(), loaderLog);
  ASSERT_EQ(exported.exitCode, 0) << exported.err;
  // This run proves that the log does name the libraries when they are loaded, without which their
  // absence from the plain run would mean little.
  EXPECT_THAT(exported.err, HasSubstr("libstormap-export.so"));
  EXPECT_THAT(exported.err, HasSubstr("libgdal"));
  EXPECT_TRUE(fs::exists(inst.dir / "x.csv"));
}

}  // namespace
}  // namespace sm::exports
