// SPDX-License-Identifier: MIT
// Exports of real days: 27 April 2011 against the rows of the SPC's own tornado CSV, and the
// outlook category of the tornadoes of 6 June 2010.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>

#include "export/export_fixture.hpp"

namespace sm::exports {
namespace {

namespace fs = std::filesystem;

/// The fields of one CSV line of the SPC database (its fields hold no commas).
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream in(line);
  std::string field;
  while (std::getline(in, field, ',')) fields.push_back(field);
  return fields;
}

TEST(ExportRealData, TheOutbreakOf27April2011HoldsTheSpcRowsOfThatDay) {
#ifndef SM_IMPORT_EXE
  GTEST_SKIP() << "stormap-import is not built";
#else
  const fs::path shared = sm::test::SharedDataDir();
  if (shared.empty()) GTEST_SKIP() << sm::test::SharedDataAbsent();
  const fs::path database = shared / "spc/database/1950-2022_torn.csv.zip";
  sm::test::TempDir dir;
  sm::test::WriteFile(dir / "stormap.cfg", "data/\ngrids/\nimages/\n");
  sm::test::WriteFile(dir / "STANDARD.STN", sm::test::StationFileWith("ICT", 724, 3765, 9743));
  // The map of the installation: its reference at 45 N 97.5 W, 100 km to the map unit.
  sm::test::WriteFile(dir / "PCCARTO.DAT", "45,97.5\n100\n-26,38\n26,75\n");
  const sm::test::RunResult imported =
      sm::test::RunProgram(SM_IMPORT_EXE, {"reports", "--data", "data", database.string()}, dir.Path());
  ASSERT_EQ(imported.exitCode, 0) << imported.err;
  const fs::path out = dir / "apr2011.gpkg";
  const sm::test::RunResult run = sm::test::RunProgram(
      SM_STORMAP_EXE,
      {"--no-window", "--png", (dir / "map.png").string(), "--printer", (dir / "print.raw").string(), "--export",
       out.string(), "--", "042711 0000 042711 2359 ICT 10 PRINT"},
      dir.Path());
  ASSERT_EQ(run.exitCode, 0) << run.err;

  // The SPC rows of the day (dates in CST). A track that crossed a state line has a row for
  // the whole track (sn 1) and one per state (sn 0) under the same number: the database holds
  // the whole tracks, so the export holds each sn 1 row once and every state row's number.
  std::vector<long> whole;
  std::vector<long> segments;
  std::istringstream csv(sm::test::CommandOutput("unzip -p '" + database.string() + "'"));
  std::string line;
  ASSERT_TRUE(std::getline(csv, line));
  const std::vector<std::string> header = Fields(line);
  const auto column = [&header](const char* name) {
    return static_cast<std::size_t>(std::find(header.begin(), header.end(), name) - header.begin());
  };
  const std::size_t om = column("om"), date = column("date"), sn = column("sn");
  ASSERT_LT(sn, header.size());
  while (std::getline(csv, line)) {
    const std::vector<std::string> f = Fields(line);
    if (f.size() <= sn || f[date] != "2011-04-27") continue;
    (f[sn] == "1" ? whole : segments).push_back(std::stol(f[om]));
  }
  ASSERT_GT(whole.size(), 200U);

  std::vector<long> exported;
  for (const char* layer : {"tornado_segments", "tornado_points"}) {
    for (const test::ReadFeature& f : test::ReadFile(out, layer)) exported.push_back(static_cast<long>(f.number.at("om")));
  }
  EXPECT_TRUE(test::ReadFile(out, "hail").empty());
  EXPECT_TRUE(test::ReadFile(out, "wind").empty());
  std::sort(whole.begin(), whole.end());
  std::sort(exported.begin(), exported.end());
  EXPECT_EQ(exported, whole);
  for (long number : segments) EXPECT_TRUE(std::binary_search(exported.begin(), exported.end(), number)) << number;
  EXPECT_EQ(test::PrintedTotals(sm::test::ReadFile(dir / "print.raw")).at("TORN"), static_cast<long>(exported.size()));
#endif
}

// The outlook of 6 June 2010 (1300 UTC) holds several open lines: a SLGT line broken at the
// Florida coast into a two-point piece and another, far from Indiana, and a TSTM line whose
// loop runs round the dry Midwest. The Indiana tornado lies inside that loop, outside every
// area; the Nebraska one inside the SLGT hook of the High Plains. Neither is undecided.
TEST(ExportRealData, TheTornadoesOf6June2010TakeTheCategoryOfTheAreaAroundThem) {
#ifndef SM_IMPORT_EXE
  GTEST_SKIP() << "stormap-import is not built";
#else
  const fs::path shared = sm::test::SharedDataDir();
  if (shared.empty()) GTEST_SKIP() << sm::test::SharedDataAbsent();
  const fs::path installation = fs::path(SM_BUILD_DIR) / "installation";
  if (!fs::exists(installation / "PCCARTO.DAT")) GTEST_SKIP() << "the default installation is not built";
  sm::test::TempDir dir;
  // The default installation's map and stations, with the real reports and outlook.
  for (const fs::directory_entry& entry : fs::directory_iterator(installation)) {
    if (entry.is_regular_file()) fs::copy_file(entry.path(), dir.Path() / entry.path().filename());
  }
  for (const char* sub : {"data", "grids", "images"}) fs::create_directories(dir / sub);
  const sm::test::RunResult reports = sm::test::RunProgram(
      SM_IMPORT_EXE, {"--quiet", "reports", "--data", "data", (shared / "spc/database/1950-2022_torn.csv.zip").string()},
      dir.Path());
  ASSERT_EQ(reports.exitCode, 0) << reports.err;
  const sm::test::RunResult outlook = sm::test::RunProgram(
      SM_IMPORT_EXE, {"outlooks", "--data", "data", (shared / "spc/products/outlooks/PTSDY1_closed.txt").string()},
      dir.Path());
  ASSERT_EQ(outlook.exitCode, 0) << outlook.err;
  const fs::path out = dir / "jun2010.gpkg";
  const sm::test::RunResult run = sm::test::RunProgram(
      SM_STORMAP_EXE,
      {"--dir", dir.Path().string(), "--no-window", "--export", out.string(), "--",
       "060610 0600 060710 0600 MSP 7 OTLK=0700 FSCALE"},
      dir.Path());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::map<long, std::string> category;
  std::vector<test::ReadFeature> segments = test::ReadFile(out, "tornado_segments");
  for (const test::ReadFeature& f : test::ReadFile(out, "tornado_points")) segments.push_back(f);
  for (const test::ReadFeature& f : segments) {
    category[static_cast<long>(f.number.at("om"))] = f.text.at("outlook");
  }
  EXPECT_EQ(category, (std::map<long, std::string>{{577, "NONE"}, {578, "SLGT"}}));
#endif
}

}  // namespace
}  // namespace sm::exports
