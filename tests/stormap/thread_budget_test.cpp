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

#include "reports/database_values.hpp"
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

/// A values line of a record: its hash and kind, the whole tornado it names, its start
/// latitude and the rating of its whole track (none when negative).
std::string ValuesLine(std::string_view record, std::string_view tornado, int latitude, int trackRating) {
  using reports::ValuesColumn;
  std::vector<std::string> f(reports::kValuesColumns);
  f[0] = reports::HashText(reports::RecordHash(record));
  f[1] = std::string(1, record[17]);
  f[static_cast<std::size_t>(ValuesColumn::tornado)] = std::string(tornado);
  f[static_cast<std::size_t>(ValuesColumn::om)] = "7";
  f[static_cast<std::size_t>(ValuesColumn::slat)] = "35." + std::to_string(latitude);
  if (trackRating >= 0) f[static_cast<std::size_t>(ValuesColumn::trackMag)] = std::to_string(trackRating);
  std::string line;
  for (std::size_t i = 0; i < f.size(); ++i) line += (i == 0 ? "" : ",") + f[i];
  return line + "\n";
}

/// count reports of yy, on 05/20 then 05/21, mostly tornado segments (two of each whole
/// tornado that the values name), with their values file: a line for each record but every
/// 13th, whole tracks rated on every 5th tornado. foreign: the lines are of other records.
void WriteValuedYear(const fs::path& data, std::string_view yy, int count, bool foreign) {
  std::string records, values = reports::ValuesHeaderLine() + "\n";
  for (int i = 0; i < count; ++i) {
    const int kind = i % 7 == 5 ? 1 : i % 7 == 6 ? 2 : 0;
    const std::string start = std::to_string(3300 + i % 400) + "0" + std::to_string(9500 + i * 7 % 400);
    const std::string end = std::to_string(3300 + (i + 9) % 400) + "0" + std::to_string(9500 + (i * 7 + 11) % 400);
    test::RunDayReport r;
    r.kind = kind == 0 ? '1' : kind == 1 ? '6' : '7';
    r.start = start;
    r.end = kind == 0 ? std::string_view(end) : std::string_view();
    r.magnitude = kind == 0 ? "   " : kind == 1 ? "175" : " 65";
    r.fScale = static_cast<char>('0' + i % 5);
    std::string record = test::RunDayRecord(r);
    test::PutAt(record, 1, yy);
    test::PutAt(record, 10, i < count / 2 ? "20" : "21");
    test::PutAt(record, 42, std::to_string(100000 + i));  // the database's number: one of its own
    records += record;
    const std::string tornado = kind == 0 ? "19" + std::string(yy) + "-" + std::to_string(i / 2) : "";
    if (foreign) test::PutAt(record, 42, std::to_string(200000 + i));
    if (i % 13 != 4) values += ValuesLine(record, tornado, i % 1000, kind == 0 && i % 5 == 0 ? i % 6 : -1);
  }
  test::WriteFile(data / ("SVR19" + std::string(yy)), records);
  test::WriteFile(data / ("VALUES19" + std::string(yy) + ".csv"), values);
}

TEST(ThreadBudget, TheOutputsOfTheDatabaseValuesAreTheSameOnAnyBudget) {
  // The outputs that take the database's values (the export's values and tornadoes, the
  // statistics' whole tornadoes, the figure's legend counts, the run summary) alone and on
  // many threads, over files of several pieces: one whose values file holds a line for most
  // records, and one whose values file is of another version of it (given up).
  test::TempDir dir;
  test::WriteOkcInstallation(dir.Path());
  WriteValuedYear(dir / "data", "90", 9000, false);
  WriteValuedYear(dir / "data", "91", 5000, true);
  const std::vector<std::string> args = {"--no-window", "--png",     "map.png",   "--figure", "figure.png",
                                         "--export",    "out.csv",   "--stats",   "stats.json", "--printer",
                                         "print.raw",   "--keys",    "x",         "--",       "052090 0000 052191 2359 OKC 5 FSCALE"};
  const std::vector<std::string> compared = {"map.png", "figure.png", "print.raw", "out.csv", "out.csvt", "stats.json"};
  std::vector<std::string> alone;
  for (const int budget : {1, 3, 8}) {
    SCOPED_TRACE(budget);
    const test::RunResult result =
        test::RunProgram(SM_STORMAP_EXE, args, dir.Path(), {"STORMAP_THREADS=" + std::to_string(budget)});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    std::vector<std::string> outputs = {result.out + result.err};
    for (const std::string& name : compared) outputs.push_back(test::ReadFile(dir / name));
    if (alone.empty()) {
      // The values were read: they name the whole tornadoes of 1990 (two segments each), and the
      // values file of 1991 is given up.
      EXPECT_THAT(result.err, ::testing::HasSubstr("VALUES1991.csv: holds no line for 4 records"));
      EXPECT_THAT(outputs[4], ::testing::HasSubstr(",1990-7,"));
      EXPECT_THAT(outputs[6], ::testing::HasSubstr("\"tornadoes\""));
      alone = outputs;
      continue;
    }
    EXPECT_EQ(outputs[0], alone[0]);
    for (std::size_t i = 0; i < compared.size(); ++i) {
      EXPECT_TRUE(outputs[1 + i] == alone[1 + i]) << compared[i] << " differs";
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
      {"--no-window", "--png", "map.png", "--export", "out.csv", "--stats", "stats.json", "--keys", "x", "--", line}};
  const std::vector<std::string> compared = {"map.png", "figure.png", "print.raw", "out.csv", "out.csvt", "stats.json"};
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
