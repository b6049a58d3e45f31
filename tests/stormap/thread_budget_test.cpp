// SPDX-License-Identifier: MIT
// STORMAP_THREADS bounds every thread a run starts: the reading, the symbols, the figure and
// the export share the threads of one pool.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/record_lines.hpp"
#include "support/test_support.hpp"

namespace sm::stormap {
namespace {

namespace fs = std::filesystem;

/// count reports of the run day, tracks, hail and wind spread around the station.
std::string ManyReports(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    const int kind = i % 3;
    const std::string start = std::to_string(3300 + i % 400) + "0" + std::to_string(9500 + i * 7 % 400);
    const std::string end = std::to_string(3300 + (i + 9) % 400) + "0" + std::to_string(9500 + (i * 7 + 11) % 400);
    test::RunDayReport r;
    r.kind = kind == 0 ? '1' : kind == 1 ? '6' : '7';
    r.start = start;
    r.end = kind == 0 ? std::string_view(end) : std::string_view();
    r.magnitude = kind == 0 ? "   " : kind == 1 ? "175" : " 65";
    text += test::RunDayRecord(r);
  }
  return text;
}

TEST(ThreadBudget, NoRunStartsMoreThreadsThanItsBudget) {
  test::TempDir dir;
  test::WriteOkcInstallation(dir.Path());
  fs::create_directories(dir / "data");
  test::WriteFile(dir / "data" / "SVR1990", ManyReports(40000));
  // A run that reads many reports, paints many symbols, draws a PNG figure in bands and
  // writes a GeoPackage with its spatial indexes: each has threads to gain.
  const std::vector<std::string> args = {"--no-window", "--png",    "map.png", "--figure", "figure.png",
                                         "--export",    "out.gpkg", "--printer", "print.raw", "--keys", "x", "--",
                                         "052090 0000 052190 2359 OKC 5 HAIL WIND"};
  for (const int budget : {1, 2, 4}) {
    SCOPED_TRACE(budget);
    const fs::path counted = dir / ("threads-" + std::to_string(budget));
    std::vector<std::string> environment = {"LD_PRELOAD=" SM_THREAD_COUNT_SHIM, "SM_THREAD_COUNT_FILE=" + counted.string(),
                                            "STORMAP_THREADS=" + std::to_string(budget)};
    // Under AddressSanitizer the counting library comes before the sanitizer's own.
    const char* asan = std::getenv("ASAN_OPTIONS");
    environment.push_back(std::string("ASAN_OPTIONS=") + (asan != nullptr ? std::string(asan) + ":" : "") +
                          "verify_asan_link_order=0");
    const test::RunResult result = test::RunProgram(SM_STORMAP_EXE, args, dir.Path(), environment);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_THAT(result.err, ::testing::HasSubstr("export written to"));
    EXPECT_THAT(result.err, ::testing::HasSubstr("figure written to"));
    std::ifstream in(counted);
    int created = -1, most = -1;
    ASSERT_TRUE(in >> created >> most) << "the threads were not counted";
    // The run's own thread is the budget's first.
    EXPECT_LE(created, budget - 1);
    EXPECT_LE(most, budget - 1);
    // With threads to be had, the pool takes them (and the counting sees them).
    if (budget > 1) {
      EXPECT_GE(created, 1);
    }
  }
}

TEST(ThreadBudget, TheWholeTornadoRecordWithAFigureAndAnExportIsTheSameOnAnyBudget) {
#ifndef SM_IMPORT_EXE
  GTEST_SKIP() << "stormap-import is not built";
#else
  const fs::path shared = test::SharedDataDir();
  if (shared.empty()) GTEST_SKIP() << test::SharedDataAbsent();
  test::TempDir dir;
  test::WriteOkcInstallation(dir.Path());
  const test::RunResult imported = test::RunProgram(
      SM_IMPORT_EXE, {"reports", "--data", "data", (shared / "spc/database/1950-2022_torn.csv.zip").string()},
      dir.Path());
  ASSERT_EQ(imported.exitCode, 0) << imported.err;
  // Every report of the record read, painted, drawn in a figure and exported (a GeoPackage with
  // its spatial indexes, and the CSV whose bytes can be compared), alone and on many threads.
  const std::string line = "010150 0000 123122 2359 OKC 10 FSCALE";
  const std::vector<std::vector<std::string>> runs = {
      {"--no-window", "--png", "map.png", "--figure", "figure.png", "--export", "out.gpkg", "--printer", "print.raw",
       "--keys", "x", "--", line},
      {"--no-window", "--png", "map.png", "--export", "out.csv", "--keys", "x", "--", line}};
  const std::vector<std::string> compared = {"map.png", "figure.png", "print.raw", "out.csv", "out.csvt"};
  std::vector<std::string> alone;
  for (const int budget : {1, 6}) {
    SCOPED_TRACE(budget);
    std::vector<std::string> outputs;
    for (const auto& args : runs) {
      fs::remove(dir / "out.gpkg");
      const test::RunResult result =
          test::RunProgram(SM_STORMAP_EXE, args, dir.Path(), {"STORMAP_THREADS=" + std::to_string(budget)});
      ASSERT_EQ(result.exitCode, 0) << result.err;
      EXPECT_THAT(result.err, ::testing::HasSubstr("export written to"));
      outputs.push_back(result.out + result.err);
    }
    for (const std::string& name : compared) outputs.push_back(test::ReadFile(dir / name));
    if (alone.empty()) {
      alone = outputs;
      continue;
    }
    ASSERT_EQ(outputs.size(), alone.size());
    EXPECT_EQ(outputs[0], alone[0]);
    EXPECT_EQ(outputs[1], alone[1]);
    for (std::size_t i = 0; i < compared.size(); ++i) {
      // Compared as wholes: a failure would print megabytes.
      EXPECT_TRUE(outputs[2 + i] == alone[2 + i]) << compared[i] << " differs";
    }
  }
#endif
}

}  // namespace
}  // namespace sm::stormap
