// SPDX-License-Identifier: MIT
// Export names: the format by extension, the checks before a run, the files of each format.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "export/export_target.hpp"
#include "support/test_support.hpp"

namespace sm::exports {
namespace {

using ::testing::HasSubstr;

// A table of names, each compared as an optional, so a name without a format must give nullopt and
// not some default.
TEST(FormatOfName, TheExtensionChoosesTheFormatInAnyLetterCase) {
  struct Case {
    const char* name;
    std::optional<ExportFormat> format;
  };
  // Only the last extension of the last path component counts: the dot in /tmp/a.b is passed over,
  // dir.gpkg/x has no format, and x.gpkg.zip is judged by its zip. A bare .gpkg has no stem before
  // the dot and gives none either.
  const Case kCases[] = {
      {"out.gpkg", ExportFormat::GeoPackage}, {"/tmp/a.b/OUT.GeoJSON", ExportFormat::GeoJson},
      {"x.csv", ExportFormat::Csv},           {"x.KML", ExportFormat::Kml},
      {"dir/x.shp", ExportFormat::Shapefile}, {"x.json", std::nullopt},
      {"gpkg", std::nullopt},                 {".gpkg", std::nullopt},
      {"dir.gpkg/x", std::nullopt},           {"x.gpkg.zip", std::nullopt},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FormatOfName(c.name), c.format);
  }
}

TEST(CheckExportTarget, NamesWhatIsWrongBeforeTheRun) {
  test::TempDir dir;
  // A directory whose name ends in an accepted extension, so that the extension cannot be the
  // reason for its refusal.
  std::filesystem::create_directories(dir / "taken.gpkg");
  struct Case {
    std::string path;
    const char* reason;  // empty: accepted
  };
  const Case kCases[] = {
      {(dir / "ok.gpkg").string(), ""},
      {(dir / "ok.txt").string(), "must end in .gpkg, .geojson, .csv, .kml or .shp"},
      {(dir / "missing" / "x.csv").string(), "does not exist"},
      {(dir / "taken.gpkg").string(), "is a directory"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.path);
    std::string error;
    // The return value must be true exactly when the case has no reason.
    EXPECT_EQ(CheckExportTarget(c.path, error), std::string(c.reason).empty());
    // An empty reason is found in any text, so for the accepted path the return value above
    // decides.
    EXPECT_THAT(error, HasSubstr(c.reason));
  }
}

/// "file:layer" of every planned layer.
std::vector<std::string> Plan(ExportFormat format, bool watches, bool outlook) {
  std::vector<std::string> out;
  // The extension EXT belongs to no format: the plan has to follow the format argument, and
  // whatever extension the name has is seen to carry over into the planned files.
  for (const PlannedLayer& l : PlanLayers(format, "storms.EXT", watches, outlook)) out.push_back(l.file + ":" + l.layer);
  return out;
}

TEST(PlanLayers, EachFormatPutsItsLayersInTheFilesItCanHold) {
  using V = std::vector<std::string>;
  // Vectors compare in order, so these lists fix the sequence of the layers too: outlook areas and
  // lines first, the categories table last. Here one file holds them all.
  EXPECT_EQ(Plan(ExportFormat::GeoPackage, true, true),
            (V{"storms.EXT:outlook_areas", "storms.EXT:outlook_lines", "storms.EXT:tornado_segments",
               "storms.EXT:tornado_points", "storms.EXT:hail", "storms.EXT:wind", "storms.EXT:tornadoes",
               "storms.EXT:watches", "storms.EXT:watch_boxes", "storms.EXT:outlook_categories"}));
  EXPECT_EQ(Plan(ExportFormat::GeoPackage, false, false),
            (V{"storms.EXT:tornado_segments", "storms.EXT:tornado_points", "storms.EXT:hail", "storms.EXT:wind",
               "storms.EXT:tornadoes"}));
  // A file for each layer: the layer's name goes between stem and extension, as in
  // storms_hail.EXT, while reports keeps the name asked for.
  EXPECT_EQ(Plan(ExportFormat::GeoJson, true, true),
            (V{"storms_outlook_areas.EXT:outlook_areas", "storms_outlook_lines.EXT:outlook_lines", "storms.EXT:reports",
               "storms_tornado_segments.EXT:tornado_segments", "storms_tornado_points.EXT:tornado_points",
               "storms_hail.EXT:hail", "storms_wind.EXT:wind", "storms_tornadoes.EXT:tornadoes",
               "storms_watches.EXT:watches", "storms_watch_boxes.EXT:watch_boxes",
               "storms_outlook_categories.EXT:outlook_categories"}));
  EXPECT_EQ(Plan(ExportFormat::Csv, true, false),
            (V{"storms.EXT:reports", "storms_tornado_segments.EXT:tornado_segments",
               "storms_tornado_points.EXT:tornado_points", "storms_hail.EXT:hail", "storms_wind.EXT:wind",
               "storms_tornadoes.EXT:tornadoes", "storms_watches.EXT:watches", "storms_watch_boxes.EXT:watch_boxes"}));
  // Several layers in one file again, as for GeoPackage; without watches, both watch layers drop
  // out and the rest keep their order.
  EXPECT_EQ(Plan(ExportFormat::Kml, false, true),
            (V{"storms.EXT:outlook_areas", "storms.EXT:outlook_lines", "storms.EXT:tornado_segments",
               "storms.EXT:tornado_points", "storms.EXT:hail", "storms.EXT:wind", "storms.EXT:tornadoes",
               "storms.EXT:outlook_categories"}));
  // The categories have no geometry, so their file is a .dbf table, whatever extension was asked
  // for.
  EXPECT_EQ(Plan(ExportFormat::Shapefile, false, true).back(), "storms_outlook_categories.dbf:outlook_categories");
  // The probabilistic outlook asked for: its areas after the categorical ones, in a file of
  // their own where each layer has one.
  std::vector<std::string> probabilities;
  for (const PlannedLayer& l : PlanLayers(ExportFormat::GeoJson, "storms.EXT", false, true, true)) {
    probabilities.push_back(l.file + ":" + l.layer);
  }
  // Stops the test before the index 2 below could run past the end.
  ASSERT_GE(probabilities.size(), 3U);
  EXPECT_EQ(probabilities[2], "storms_outlook_probabilities.EXT:outlook_probabilities");
  // One geometry type for every layer but the tables.
  for (const PlannedLayer& l : PlanLayers(ExportFormat::GeoPackage, "storms.gpkg", true, true)) {
    // Comparing the two conditions checks both directions: the categories must have no shape, and
    // any other layer must have one.
    EXPECT_EQ(l.shape == LayerShape::None, l.content == LayerContent::OutlookCategories) << l.layer;
  }
  EXPECT_EQ(GridImageName("storms.gpkg"), "storms_grid.tif");
  EXPECT_EQ(GridTableName("storms.gpkg"), "storms_grid.csv");
  // The name is optional: CSV gets a text file beside it, while the two formats below get none.
  EXPECT_EQ(MetadataFileName(ExportFormat::Csv, "storms.csv"), "storms_metadata.txt");
  EXPECT_FALSE(MetadataFileName(ExportFormat::GeoPackage, "storms.gpkg"));
  EXPECT_FALSE(MetadataFileName(ExportFormat::GeoJson, "storms.geojson"));
}

}  // namespace
}  // namespace sm::exports
