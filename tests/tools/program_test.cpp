// SPDX-License-Identifier: MIT
// The stormap-import program: exit codes, messages, and outputs kept on failure.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "support/test_support.hpp"

namespace sm::importer {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

test::RunResult Import(const std::vector<std::string>& args, const fs::path& cwd) { return test::RunProgram(SM_IMPORT_EXE, args, cwd); }

TEST(StormapImport, UsageErrorsEndWithStatusTwo) {
  test::TempDir dir;
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const Case cases[] = {{{}, "A subcommand is required"},
                        {{"reports", "x.csv"}, "--data is required"},
                        {{"reports", "--data", "d", "missing.csv"}, "missing.csv"},
                        {{"reports", "--data", "d", "--kind", "snow", "x.csv"}, "snow"},
                        {{"watches", "--data", "d", "--month", "2019-13", "x"}, "2019-13"}};
  test::WriteFile(dir / "x", "");
  test::WriteFile(dir / "x.csv", "");
  for (const Case& c : cases) {
    const test::RunResult run = Import(c.args, dir.Path());
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_THAT(run.err, HasSubstr(c.message));
  }
  const test::RunResult month = Import({"watches", "--data", "d", "--month", "2019-13", "x"}, dir.Path());
  EXPECT_THAT(month.err, HasSubstr("--month must be YYYY-MM, not \"2019-13\""));
}

TEST(StormapImport, AFailureLeavesTheOldOutputInPlace) {
  test::TempDir dir;
  test::WriteFile(dir / "STANDARD.STN", "old station file");
  test::WriteFile(dir / "foreign.csv", "iata,name,city,state,country,latitude,longitude\nLHR,Heathrow,London,,UK,51.47,-0.45\n");
  const test::RunResult run = Import({"stations", "--output", (dir / "STANDARD.STN").string(), (dir / "foreign.csv").string()}, dir.Path());
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_THAT(run.err, HasSubstr("no station could be placed"));
  EXPECT_EQ(test::ReadFile(dir / "STANDARD.STN"), "old station file");

  // A data directory that cannot be made (a file is in its way) stops the import.
  test::WriteFile(dir / "blocked", "a file");
  test::WriteFile(dir / "1955_hail.csv", "1,1955,02,01,1955-02-01,10:30:00,3,MO,29,1,0.75,0,0,0,0,38.58,-92.58,0,0,0,0,0,0,0,135,0,0,0\n");
  const test::RunResult blocked = Import({"reports", "--data", (dir / "blocked/data").string(), (dir / "1955_hail.csv").string()}, dir.Path());
  EXPECT_EQ(blocked.exitCode, 1);
  EXPECT_THAT(blocked.err, HasSubstr("blocked/data"));
}

TEST(StormapImport, AnInstallationFromOwnOutlinesDrawsAMap) {
  // configure, outlines (a GeoJSON of one state), stations and demo make a whole installation.
  test::TempDir dir;
  const fs::path inst = dir / "inst";
  test::WriteFile(dir / "kansas.geojson",
                  R"({"type":"FeatureCollection","features":[{"type":"Feature","properties":{"name":"Kansas"},)"
                  R"("geometry":{"type":"Polygon","coordinates":[[[-102.05,37.0],[-94.6,37.0],[-94.6,40.0],[-102.05,40.0],[-102.05,37.0]]]}}]})");
  test::WriteFile(dir / "stations.csv", "iata,name,city,state,country,latitude,longitude\nICT,Wichita,Wichita,KS,USA,37.65,-97.43\n");
  ASSERT_EQ(Import({"configure", "--dir", inst.string()}, dir.Path()).exitCode, 0);
  const test::RunResult outlines = Import({"outlines", "--output", inst.string(), "--states", (dir / "kansas.geojson").string()}, dir.Path());
  ASSERT_EQ(outlines.exitCode, 0) << outlines.err;
  EXPECT_THAT(outlines.err, HasSubstr("no county outlines given"));
  ASSERT_EQ(Import({"stations", "--output", (inst / "STANDARD.STN").string(), (dir / "stations.csv").string()}, dir.Path()).exitCode, 0);
  ASSERT_EQ(Import({"demo", "--data", (inst / "data").string()}, dir.Path()).exitCode, 0);
  // The corners, with points a tenth of a degree apart (at most) along every edge: 75 steps
  // along each parallel, 30 along each meridian.
  const std::string pcmap = test::ReadFile(inst / "PCMAP.DAT");
  EXPECT_EQ(pcmap.substr(0, pcmap.find("\r\n", 14) + 2), "KANSAS\r\n211\r\n37.00,102.05\r\n");
  for (const char* corner : {"\r\n37.00,94.70\r\n37.00,94.60\r\n37.10,94.60\r\n", "\r\n40.00,94.60\r\n40.00,94.70\r\n",
                             "\r\n40.00,102.05\r\n39.90,102.05\r\n", "\r\n37.10,102.05\r\n37.00,102.05\r\n"}) {
    EXPECT_THAT(pcmap, HasSubstr(corner));
  }
  EXPECT_EQ(test::ReadFile(inst / "stormap.cfg"), "data/\r\ngrids/\r\nimages/\r\n");
  EXPECT_TRUE(fs::exists(inst / "GRAPHIC/SECT07/S07_PB.GRF"));

  const fs::path png = dir / "map.png";
  const test::RunResult run = test::RunProgram(
      SM_STORMAP_EXE, {"--no-window", "--dir", inst.string(), "--png", png.string(), "--", "052049 1200 052149 0600 ICT 3.0 OTLK=0700 WT WS"},
      dir.Path());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgb;
  ASSERT_TRUE(test::ReadPngRgb(png, width, height, rgb));
  EXPECT_EQ(width, 640);
  EXPECT_EQ(height, 480);
  // The demonstration's outlook header and watches reached the current files.
  EXPECT_THAT(test::ReadFile(inst / "CUROTLK.TXT"), HasSubstr("DEMONSTRATION"));
  EXPECT_THAT(test::ReadFile(inst / "CURWATCH.TXT"), HasSubstr(" 1 101 49 05 20 1330"));
}

}  // namespace
}  // namespace sm::importer

namespace sm::importer {
namespace {

TEST(StormapImport, RealWatchesAndOutlooksAreSelectedByStormap) {
  const fs::path shared = test::SharedDataDir();
  if (shared.empty()) GTEST_SKIP() << test::SharedDataAbsent();
  test::TempDir dir;
  const fs::path inst = dir / "inst";
  ASSERT_EQ(Import({"configure", "--dir", inst.string()}, dir.Path()).exitCode, 0);
  const std::string stations = (shared / "stations/stations.txt").string();
  ASSERT_EQ(Import({"stations", "--output", (inst / "STANDARD.STN").string(), stations}, dir.Path()).exitCode, 0);
  const fs::path data = inst / "data";
  const test::RunResult watches = Import({"watches", "--data", data.string(), "--month", "2019-05", "--stations", stations,
                                          (shared / "spc/products/watches/SAW3.txt").string()},
                                         dir.Path());
  ASSERT_EQ(watches.exitCode, 0) << watches.err;
  const test::RunResult outlooks =
      Import({"outlooks", "--data", data.string(), (shared / "spc/products/outlooks/PTSDY1.txt").string()}, dir.Path());
  ASSERT_EQ(outlooks.exitCode, 0) << outlooks.err;

  // WW 503 (severe thunderstorm, 2135 to 0300 CST from the evening of 9 May 2019) in a
  // period of that evening, with severe thunderstorm watches.
  const test::RunResult night = test::RunProgram(
      SM_STORMAP_EXE, {"--no-window", "--dir", inst.string(), "--png", (dir / "w.png").string(), "--", "050919 1800 051019 0600 LBF 3.0 WS TL=999"},
      dir.Path());
  ASSERT_EQ(night.exitCode, 0) << night.err;
  EXPECT_EQ(test::ReadFile(inst / "CURWATCH.TXT"), test::ReadFile(data / "WW2019"));
  EXPECT_THAT(test::ReadFile(inst / "CURWATCH.TXT"), HasSubstr(" 2 503 19 05 09 2129 2135 0300"));

  // The 13Z outlook of 6 May 2014 is OTLK=0700: its four thunderstorm areas.
  const test::RunResult day = test::RunProgram(
      SM_STORMAP_EXE, {"--no-window", "--dir", inst.string(), "--png", (dir / "o.png").string(), "--", "050614 0700 050614 2359 OKC 10 OTLK=0700 TL=999"},
      dir.Path());
  ASSERT_EQ(day.exitCode, 0) << day.err;
  const std::string current = test::ReadFile(inst / "CUROTLK.TXT");
  std::size_t areas = 0;
  for (std::size_t at = current.find(" 0   1 14 05 06 0650 0700 TSTM"); at != std::string::npos;
       at = current.find(" 0   1 14 05 06 0650 0700 TSTM", at + 1)) {
    ++areas;
  }
  EXPECT_EQ(areas, 4U) << current;
}

}  // namespace
}  // namespace sm::importer
