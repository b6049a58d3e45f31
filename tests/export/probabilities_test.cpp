// SPDX-License-Identifier: MIT
// The probabilistic outlook in every format of the export (--probabilities): one polygon per
// area of a level with its fields, from a real product imported; the runs that have none to
// show say why and keep an empty layer; the option's misuse is a usage error.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "export/export_fixture.hpp"

namespace sm::exports {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

constexpr const char* kDay = "031425 0600 031525 0600 MEM 7 OTLK=1030";

/// The default installation with PTSDY1_gh1156.txt (day 1 of 14 March 2025, valid 1630 UTC)
/// and PTSDY3_CIG1.txt (day 3 of 5 March 2026, any severe only) imported; false when either is
/// missing.
bool RealDayInstallation(const fs::path& dir) {
  if (sm::test::SharedDataDir().empty() || !test::CopyDefaultInstallation(dir)) return false;
  const fs::path outlooks = sm::test::SharedDataDir() / "spc/products/outlooks";
  const sm::test::RunResult imported =
      sm::test::RunProgram(SM_IMPORT_EXE,
                           {"--quiet", "outlooks", "--all-days", "--data", "data", (outlooks / "PTSDY1_gh1156.txt").string(),
                            (outlooks / "PTSDY3_CIG1.txt").string()},
                           dir);
  EXPECT_EQ(imported.exitCode, 0) << imported.err;
  return imported.exitCode == 0;
}

sm::test::RunResult RunStormap(const fs::path& dir, std::vector<std::string> options, const std::string& line) {
  std::vector<std::string> args = {"--dir", dir.string(), "--no-window"};
  args.insert(args.end(), options.begin(), options.end());
  args.push_back("--");
  args.push_back(line);
  return sm::test::RunProgram(SM_STORMAP_EXE, args, dir);
}

TEST(ProbabilityExport, EveryFormatHasAPolygonPerAreaWithItsLevelAndTimes) {
  sm::test::TempDir dir;
  if (!RealDayInstallation(dir.Path())) GTEST_SKIP() << "the shared data or the default installation is absent";
  // Format, the layer's file beside the export, and the time as the format reads back.
  struct Format {
    const char* name;
    const char* layerFile;
    const char* issue;
  };
  const Format kFormats[] = {{"p.gpkg", "p.gpkg", "2025/03/14 13:48:00+00"},
                             {"p.geojson", "p_outlook_probabilities.geojson", "2025-03-14T13:48:00Z"},
                             {"p.shp", "p_outlook_probabilities.shp", "2025-03-14T13:48Z"},
                             {"p.csv", "p_outlook_probabilities.csv", "2025/03/14 13:48:00+00"},
                             {"p.kml", "p.kml", "2025/03/14 13:48:00+00"}};
  for (const Format& f : kFormats) {
    SCOPED_TRACE(f.name);
    const sm::test::RunResult run = RunStormap(dir.Path(), {"--export", (dir / f.name).string(), "--probabilities", "tornado"}, kDay);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // A file of one layer has it under its own name.
    const bool layers = std::string_view(f.name).ends_with(".gpkg") || std::string_view(f.name).ends_with(".kml");
    const std::vector<test::ReadFeature> areas =
        test::ReadFile(dir / f.layerFile, layers ? "outlook_probabilities" : nullptr);
    // Read off the product: tornado 2 % (an open line the border closes in two pieces, one a
    // sliver of the coast at Sabine Pass, as the independent closure of the verification's
    // tests closes it too), 5 and 10 % (open lines), 15 and 30 % (rings), CIG1-CIG3 (rings).
    std::vector<std::string> levels;
    for (const test::ReadFeature& a : areas) levels.push_back(a.text.at("level"));
    EXPECT_EQ(levels, (std::vector<std::string>{"0.02", "0.02", "0.05", "0.10", "0.15", "0.30", "CIG1", "CIG2", "CIG3"}));
    ASSERT_EQ(areas.size(), 9U);
    for (const test::ReadFeature& a : areas) {
      SCOPED_TRACE(a.text.at("level"));
      EXPECT_EQ(a.geometryType, "Polygon");
      EXPECT_GE(a.points.size(), 4U);
      EXPECT_EQ(a.text.at("hazard"), "tornado");
      EXPECT_EQ(a.text.at("product"), "PTSDY1");
      EXPECT_EQ(a.number.at("day"), 1);
      EXPECT_EQ(a.text.at("issue_utc"), f.issue);
      EXPECT_EQ(a.text.at("valid_cst"), "2025-03-14T10:30-06:00");
      EXPECT_EQ(a.text.at("expire_cst"), "2025-03-15T06:00-06:00");
      const bool hatched = a.text.at("level").starts_with("CIG");
      EXPECT_EQ(a.number.count("prob"), hatched ? 0U : 1U) << "no probability for an intensity group";
      if (!hatched) {
        EXPECT_DOUBLE_EQ(a.number.at("prob"), std::stod(a.text.at("level")));
      }
      EXPECT_EQ(a.number.at("cig"), hatched ? a.text.at("level")[3] - '0' : 0);
      EXPECT_EQ(a.number.at("signif"), 0);
      // The open lines closed along the border; the rings as the product gives them.
      const bool ring = hatched || a.text.at("level") == "0.15" || a.text.at("level") == "0.30";
      // (a format without nulls, CSV, reads back the empty text)
      EXPECT_EQ(a.text.count("closed_by") != 0 ? a.text.at("closed_by") : "", ring ? "" : "border");
    }
  }
  // The KML: each area in force from its valid start to its end, a probability filled in its
  // colour as the figures fill it (2 %: viridis's lightest, #fde725, half see-through).
  const std::string kml = sm::test::ReadFile(dir / "p.kml");
  const std::size_t folder = kml.find("<Folder><name>outlook_probabilities</name>");
  ASSERT_NE(folder, std::string::npos);
  const std::string first = kml.substr(folder, kml.find("</Placemark>", folder) - folder);
  EXPECT_THAT(first, HasSubstr("<TimeSpan><begin>2025-03-14T16:30:00Z</begin><end>2025-03-15T12:00:00Z</end></TimeSpan>"));
  EXPECT_THAT(first, HasSubstr("<PolyStyle><color>8025E7FD</color></PolyStyle>"));
  // The GeoPackage's times are DateTimes, each with its CST text.
  test::Dataset d = test::Open(dir / "p.gpkg");
  ASSERT_NE(d, nullptr);
  OGRLayer* layer = d->GetLayerByName("outlook_probabilities");
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(wkbFlatten(layer->GetGeomType()), wkbPolygon);
  for (const char* field : {"issue_utc", "valid_utc", "expire_utc"}) {
    const int at = layer->GetLayerDefn()->GetFieldIndex(field);
    ASSERT_GE(at, 0) << field;
    EXPECT_EQ(layer->GetLayerDefn()->GetFieldDefn(at)->GetType(), OFTDateTime) << field;
  }
  // A run without the option has no such layer, and its other layers are as before.
  const sm::test::RunResult plain = RunStormap(dir.Path(), {"--export", (dir / "plain.gpkg").string()}, kDay);
  ASSERT_EQ(plain.exitCode, 0) << plain.err;
  test::Dataset without = test::Open(dir / "plain.gpkg");
  ASSERT_NE(without, nullptr);
  EXPECT_EQ(without->GetLayerByName("outlook_probabilities"), nullptr);
  EXPECT_EQ(without->GetLayerCount() + 1, d->GetLayerCount());
}

TEST(ProbabilityExport, ARunWithNoOutlookToShowSaysWhyAndKeepsTheLayerEmpty) {
  sm::test::TempDir dir;
  if (!RealDayInstallation(dir.Path())) GTEST_SKIP() << "the shared data or the default installation is absent";
  struct Case {
    const char* hazard;
    const char* line;
    const char* said;
  };
  const Case kCases[] = {
      // No file of the year.
      {"tornado", "031424 0600 031524 0600 MEM 7 OTLK=1030",
       "data/PRB2024: no tornado probabilities read: No such file or directory"},
      // The day 3 outlook of 5 March 2026 has an any-severe section alone.
      {"hail", "030526 0600 030626 0600 OKC 7 OTLK=0600",
       "--probabilities hail: the installation has no hail probabilities of the outlook of 5 March 2026 at 0600 CST"},
      // Another outlook time of the day.
      {"tornado", "031425 0600 031525 0600 MEM 7 OTLK=0700",
       "the installation has no tornado probabilities of the outlook of 14 March 2025 at 0700 CST"},
      // No outlook asked for.
      {"wind", "031425 0600 031525 0600 MEM 7", "--probabilities wind: the command line asks for no outlook (OTLK=)"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    const fs::path out = dir / "none.gpkg";
    const sm::test::RunResult run = RunStormap(dir.Path(), {"--export", out.string(), "--probabilities", c.hazard}, c.line);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_THAT(run.err, HasSubstr(c.said));
    test::Dataset d = test::Open(out);
    ASSERT_NE(d, nullptr);
    OGRLayer* layer = d->GetLayerByName("outlook_probabilities");
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->GetFeatureCount(), 0);
  }
}

TEST(ProbabilityExport, TheScreenAndTheCurrentFilesAreThoseOfARunWithoutIt) {
  sm::test::TempDir dir;
  if (!RealDayInstallation(dir.Path())) GTEST_SKIP() << "the shared data or the default installation is absent";
  const sm::test::RunResult plain = RunStormap(dir.Path(), {"--png", (dir / "plain.png").string()}, kDay);
  ASSERT_EQ(plain.exitCode, 0) << plain.err;
  const std::string outlook = sm::test::ReadFile(dir / "CUROTLK.TXT");
  const sm::test::RunResult with =
      RunStormap(dir.Path(),
                 {"--png", (dir / "with.png").string(), "--figure", (dir / "with.svg").string(), "--export",
                  (dir / "with.gpkg").string(), "--probabilities", "tornado"},
                 kDay);
  ASSERT_EQ(with.exitCode, 0) << with.err;
  EXPECT_EQ(sm::test::ReadFile(dir / "with.png"), sm::test::ReadFile(dir / "plain.png"));
  EXPECT_EQ(sm::test::ReadFile(dir / "CUROTLK.TXT"), outlook);
  EXPECT_FALSE(outlook.empty());
}

TEST(ProbabilityExport, TheOptionNeedsAnOutputThatShowsItAndAKnownHazard) {
  sm::test::TempDir dir;
  if (!test::CopyDefaultInstallation(dir.Path())) GTEST_SKIP() << "the default installation is not built";
  const sm::test::RunResult alone = RunStormap(dir.Path(), {"--probabilities", "tornado"}, kDay);
  EXPECT_EQ(alone.exitCode, 2);
  EXPECT_THAT(alone.err, HasSubstr("--probabilities needs --figure FILE or --export FILE"));
  const sm::test::RunResult unknown = RunStormap(dir.Path(), {"--export", (dir / "x.gpkg").string(), "--probabilities", "snow"}, kDay);
  EXPECT_EQ(unknown.exitCode, 2);
  EXPECT_THAT(unknown.err, HasSubstr("--probabilities snow: not tornado, hail, wind or severe"));
  EXPECT_FALSE(fs::exists(dir / "x.gpkg"));
}

}  // namespace
}  // namespace sm::exports
