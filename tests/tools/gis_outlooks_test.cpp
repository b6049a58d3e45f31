// SPDX-License-Identifier: MIT
// Outlook areas from GIS files in the layouts of the SPC and of the Mesonet's archive.
#include <cpl_conv.h>
#include <gdal_priv.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <ogrsf_frmts.h>

#include <filesystem>
#include <sstream>

#include "import/gis_outlook_import.hpp"
#include "support/test_support.hpp"

namespace sm::importer {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// A feature of the SPC's files of one issuance (the layout of their .lyr.geojson files).
std::string SpcFeature(int dn, const std::string& label, const std::string& label2, const std::string& ring) {
  return R"({"type":"Feature","properties":{"DN":)" + std::to_string(dn) +
         R"(,"VALID":"202103171300","EXPIRE":"202103181200","ISSUE":"202103171238","LABEL":")" + label + R"(","LABEL2":")" +
         label2 + R"(","stroke":"#000000","fill":"#FFFFFF"},"geometry":{"type":"MultiPolygon","coordinates":[[[)" + ring +
         "]]]}}";
}

std::string Collection(const std::vector<std::string>& features) {
  std::string text = R"({"type":"FeatureCollection","features":[)";
  for (std::size_t i = 0; i < features.size(); ++i) text += (i > 0 ? "," : "") + features[i];
  return text + "]}";
}

// Rings west negative, closed as GIS rings are.
constexpr const char* kBig = "[-100.0,34.0],[-96.0,34.0],[-96.0,37.0],[-100.0,37.0],[-100.0,34.0]";
constexpr const char* kSmall = "[-99.0,35.0],[-97.0,35.0],[-97.0,36.0],[-99.0,36.0],[-99.0,35.0]";
constexpr const char* kTiny = "[-98.5,35.25],[-97.5,35.25],[-97.5,35.75],[-98.5,35.75],[-98.5,35.25]";

TEST(ImportGisOutlooks, TheSpcFilesOfOneIssuance) {
  test::TempDir dir;
  test::WriteFile(dir / "day1otlk_20210317_1300_cat.lyr.geojson",
                  Collection({SpcFeature(2, "TSTM", "General Thunderstorms Risk", kBig),
                              SpcFeature(6, "MDT", "Moderate Risk", kTiny), SpcFeature(4, "SLGT", "Slight Risk", kSmall)}));
  test::WriteFile(dir / "day1otlk_20210317_1300_torn.lyr.geojson",
                  Collection({SpcFeature(5, "0.05", "5% Tornado Risk", kSmall), SpcFeature(2, "0.02", "2% Tornado Risk", kBig)}));
  test::WriteFile(dir / "day1otlk_20210317_1300_sigtorn.lyr.geojson",
                  Collection({SpcFeature(10, "0.10", "10% Significant Tornado Risk", kTiny)}));
  std::ostringstream messages;
  Reporter reporter(&messages);
  const GisOutlookImportSummary s = ImportGisOutlooks(
      dir.Path().string(),
      {(dir / "day1otlk_20210317_1300_cat.lyr.geojson").string(), (dir / "day1otlk_20210317_1300_torn.lyr.geojson").string(),
       (dir / "day1otlk_20210317_1300_sigtorn.lyr.geojson").string()},
      false, reporter);
  EXPECT_EQ(messages.str(), "");
  EXPECT_EQ(s.outlooks, 1);
  EXPECT_EQ(s.probabilities, 1);
  EXPECT_EQ(s.areas, 6);
  // Valid 13Z on 17 March 2021: the 0700 CST outlook, issued 1238Z (0638 CST); the categories
  // highest first, each a closed ring to the minute, turned clockwise as the products give them.
  EXPECT_EQ(test::ReadFile(dir / "ACS2021"),
            " 7   1 21 03 17 0638 0700 MDT \r\n3515  098303545  098303545  097303515  097309999  00000\r\n"
            " 6   1 21 03 17 0638 0700 SLGT\r\n3500  099003600  099003600  097003500  097009999  00000\r\n"
            " 0   1 21 03 17 0638 0700 TSTM\r\n3400  100003700  100003700  096003400  096009999  00000\r\n");
  // The probabilities lowest first, the hatched area of the sigtorn file as SIGN, each ring
  // repeating its first point, to the hundredth of a degree.
  EXPECT_EQ(test::ReadFile(dir / "PRB2021"),
            "     1 21 03 17 0638 0700 TORN 0.02\r\n3400 10000 3700 10000 3700 09600 3400 09600 3400 10000\r\n"
            "     1 21 03 17 0638 0700 TORN 0.05\r\n3500 09900 3600 09900 3600 09700 3500 09700 3500 09900\r\n"
            "     1 21 03 17 0638 0700 TORN SIGN\r\n3525 09850 3575 09850 3575 09750 3525 09750 3525 09850\r\n");
}

// The Mesonet's bulk archive as a shapefile, written through GDAL.
void WriteMesonetShapefile(const fs::path& path) {
  GDALAllRegister();
  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("ESRI Shapefile");
  ASSERT_NE(driver, nullptr);
  GDALDataset* dataset = driver->Create(path.c_str(), 0, 0, 0, GDT_Unknown, nullptr);
  ASSERT_NE(dataset, nullptr);
  OGRSpatialReference wgs84;
  wgs84.SetWellKnownGeogCS("WGS84");
  OGRLayer* layer = dataset->CreateLayer("outlooks", &wgs84, wkbPolygon, nullptr);
  for (const char* name : {"ISSUE", "EXPIRE", "PRODISS", "TYPE", "THRESHOLD", "CATEGORY"}) {
    OGRFieldDefn field(name, OFTString);
    layer->CreateField(&field);
  }
  for (const char* name : {"DAY", "CYCLE"}) {
    OGRFieldDefn field(name, OFTReal);
    layer->CreateField(&field);
  }
  struct Row {
    const char *type, *threshold, *category;
    int day;
    const char* wkt;
  };
  const Row rows[] = {
      // The cookie-cutter form: the slight risk with the moderate risk cut out of it.
      {"C", "SLGT", "CATEGORICAL", 1, "POLYGON ((-99 35,-97 35,-97 36,-99 36,-99 35),(-98.5 35.25,-97.5 35.25,-97.5 35.75,-98.5 35.75,-98.5 35.25))"},
      {"C", "MDT", "CATEGORICAL", 1, "POLYGON ((-98.5 35.25,-97.5 35.25,-97.5 35.75,-98.5 35.75,-98.5 35.25))"},
      {"C", "0.15", "HAIL", 1, "POLYGON ((-99 35,-97 35,-97 36,-99 36,-99 35))"},
      {"F", "ELEV", "FIRE WEATHER CATEGORICAL", 1, "POLYGON ((-99 35,-97 35,-97 36,-99 36,-99 35))"},
      {"C", "SLGT", "CATEGORICAL", 2, "POLYGON ((-99 35,-97 35,-97 36,-99 36,-99 35))"},
      {"C", "0.05", "HURRICANE", 1, "POLYGON ((-99 35,-97 35,-97 36,-99 36,-99 35))"},
  };
  for (const Row& row : rows) {
    OGRFeature* feature = OGRFeature::CreateFeature(layer->GetLayerDefn());
    feature->SetField("ISSUE", row.day == 1 ? "202105011300" : "202105021200");
    feature->SetField("EXPIRE", row.day == 1 ? "202105021200" : "202105031200");
    feature->SetField("PRODISS", "202105011245");
    feature->SetField("TYPE", row.type);
    feature->SetField("THRESHOLD", row.threshold);
    feature->SetField("CATEGORY", row.category);
    feature->SetField("DAY", row.day);
    feature->SetField("CYCLE", 13);
    OGRGeometry* geometry = nullptr;
    OGRGeometryFactory::createFromWkt(row.wkt, &wgs84, &geometry);
    feature->SetGeometryDirectly(geometry);
    ASSERT_EQ(layer->CreateFeature(feature), OGRERR_NONE);
    OGRFeature::DestroyFeature(feature);
  }
  GDALClose(dataset);
}

TEST(ImportGisOutlooks, TheMesonetArchiveAsAShapefile) {
  test::TempDir dir;
  WriteMesonetShapefile(dir / "outlooks_2021.shp");
  std::ostringstream messages;
  Reporter reporter(&messages);
  const GisOutlookImportSummary s = ImportGisOutlooks(dir.Path().string(), {(dir / "outlooks_2021.shp").string()}, false, reporter);
  EXPECT_EQ(s.outlooks, 1);
  EXPECT_EQ(s.probabilities, 1);
  EXPECT_EQ(s.areas, 3);
  EXPECT_EQ(s.skipped, 3);
  EXPECT_THAT(messages.str(), HasSubstr("outlooks_2021.shp: feature 4: a fire weather outlook"));
  EXPECT_THAT(messages.str(), HasSubstr("outlooks_2021.shp: a day 2 area (import day 2 and 3 outlooks with --all-days)"));
  EXPECT_THAT(messages.str(), HasSubstr("outlooks_2021.shp: feature 6: CATEGORY \"HURRICANE\" of no known hazard"));
  // The slight risk is its outer ring (the cut-out moderate risk is an area of its own).
  EXPECT_EQ(test::ReadFile(dir / "ACS2021"),
            " 7   1 21 05 01 0645 0700 MDT \r\n3515  098303545  098303545  097303515  097309999  00000\r\n"
            " 6   1 21 05 01 0645 0700 SLGT\r\n3500  099003600  099003600  097003500  097009999  00000\r\n");
  EXPECT_EQ(test::ReadFile(dir / "PRB2021"),
            "     1 21 05 01 0645 0700 HAIL 0.15\r\n3500 09900 3600 09900 3600 09700 3500 09700 3500 09900\r\n");
  // With --all-days the day 2 slight risk is the 0600 CST outlook of 2 May, day 2.
  ImportGisOutlooks(dir.Path().string(), {(dir / "outlooks_2021.shp").string()}, true, reporter);
  EXPECT_THAT(test::ReadFile(dir / "ACS2021"), HasSubstr(" 6   2 21 05 02 0645 0600 SLGT\r\n"));
}

TEST(ImportGisOutlooks, TheOutlooksCommandTakesTheZipArchiveAsDownloaded) {
  // The Mesonet serves the shapefile in a zip archive; made here with GDAL's own zip writer.
  test::TempDir dir;
  WriteMesonetShapefile(dir / "outlooks_2021.shp");
  void* zip = CPLCreateZip((dir / "outlooks_202105010000_202105022359.zip").c_str(), nullptr);
  ASSERT_NE(zip, nullptr);
  for (const char* extension : {".shp", ".shx", ".dbf", ".prj"}) {
    const std::string name = std::string("outlooks_2021") + extension;
    const std::string bytes = test::ReadFile(dir / name);
    ASSERT_EQ(CPLCreateFileInZip(zip, name.c_str(), nullptr), CE_None);
    ASSERT_EQ(CPLWriteFileInZip(zip, bytes.data(), static_cast<int>(bytes.size())), CE_None);
    ASSERT_EQ(CPLCloseFileInZip(zip), CE_None);
    fs::remove(dir / name);
  }
  ASSERT_EQ(CPLCloseZip(zip), CE_None);
  const test::RunResult r =
      test::RunProgram(SM_IMPORT_EXE,
                       {"outlooks", "--data", (dir / "data").string(), (dir / "outlooks_202105010000_202105022359.zip").string()},
                       dir.Path());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "0 products: 0 outlooks with 0 areas, 0 not used; GIS: 1 file: 1 outlook and 1 probabilistic with 3 areas, 3 "
                   "left out\n");
  EXPECT_THAT(test::ReadFile(dir / "data/ACS2021"), HasSubstr(" 6   1 21 05 01 0645 0700 SLGT\r\n"));
}

TEST(ImportGisWatches, TheMesonetsWatchPolygons) {
  // The Mesonet's archive of the SPC's watch polygons: WW 153 of 21 May 2019 as SAW-replaces.txt
  // gives it (issued 0917Z, to 1700Z; LAT...LON 36990273 36069666 34349697 35270302), a TOR
  // watch of 5 corners, and one of no type.
  test::TempDir dir;
  const auto feature = [](const std::string& type, int number, const std::string& ring) {
    return R"({"type":"Feature","properties":{"ISSUE":"201905210917","EXPIRE":"201905211700","SEL":"SEL3","TYPE":")" + type +
           R"(","NUM":)" + std::to_string(number) + R"(,"IS_PDS":0},"geometry":{"type":"Polygon","coordinates":[[)" + ring +
           "]]}}";
  };
  test::WriteFile(dir / "watches.geojson",
                  Collection({feature("SVR", 153, "[-102.73,36.99],[-96.66,36.06],[-96.97,34.34],[-103.02,35.27],[-102.73,36.99]"),
                              feature("TOR", 154, "[-100,35],[-99,35],[-99,36],[-99.5,36.5],[-100,36],[-100,35]"),
                              feature("XYZ", 155, "[-100,35],[-99,35],[-99,36],[-100,36],[-100,35]")}));
  const test::RunResult r =
      test::RunProgram(SM_IMPORT_EXE, {"watch-polygons", "--data", (dir / "data").string(), (dir / "watches.geojson").string()},
                       dir.Path());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "1 file: 1 watch, 2 left out\n");
  EXPECT_THAT(r.err, HasSubstr("watches.geojson: WW 154: a polygon of 5 corners, not the four of a watch"));
  EXPECT_THAT(r.err, HasSubstr("watches.geojson: feature 3: TYPE \"XYZ\" is neither TOR nor SVR"));
  // The record: issued 0317 CST, to 1100; the axis between the middles of the short sides; the
  // half-width half the first short side (36.99 N 102.73 W to 35.27 N 103.02 W, some 119 miles).
  const std::string record = test::ReadFile(dir / "data/WW2019");
  EXPECT_EQ(record.substr(0, 30), " 2 153 19 05 21 0317 0317 1100");
  EXPECT_EQ(record.substr(56, 4), "0060");
  EXPECT_THAT(test::ReadFile(dir / "data/WATCHES2019.csv"),
              HasSubstr("\"POLYGON ((-102.73 36.99,-96.66 36.06,-96.97 34.34,-103.02 35.27,-102.73 36.99))\",2,153,2019-05-21,0317,"));
}

TEST(ImportGisOutlooks, AFileOfNeitherLayoutStopsTheImport) {
  test::TempDir dir;
  test::WriteFile(dir / "roads.geojson",
                  R"({"type":"FeatureCollection","features":[{"type":"Feature","properties":{"NAME":"I-35"},)"
                  R"("geometry":{"type":"LineString","coordinates":[[-97,35],[-97,36]]}}]})");
  test::WriteFile(dir / "broken.geojson", "{ not json");
  Reporter reporter;
  for (const char* name : {"roads.geojson", "broken.geojson"}) {
    try {
      (void)ImportGisOutlooks(dir.Path().string(), {(dir / name).string()}, false, reporter);
      ADD_FAILURE() << name;
    } catch (const ImportError& e) {
      EXPECT_THAT(e.what(), HasSubstr(name));
      EXPECT_THAT(e.what(), HasSubstr(std::string(name) == "roads.geojson" ? "no layer has the fields" : "GDAL cannot read it"));
    }
  }
  EXPECT_FALSE(fs::exists(dir / "ACS2021"));
}

}  // namespace
}  // namespace sm::importer
