// SPDX-License-Identifier: MIT
// --stats: the counts of a run as JSON are the figures its print-out prints, on the
// demonstration day and on real days of the database.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <cstdio>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.hpp"

namespace sm::stats {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using json = nlohmann::json;

// Runs the stormap program as a child process and checks the JSON it writes for --stats against
// the other figures the same run gives. ExpectStatsAsPrinted is the common path: one run writes a
// print-out and a JSON file into a temporary directory, ReadPrintOut turns the print-out into a
// Printed, Cells brings the JSON arrays into the same shape, and the two are compared. It hands
// the JSON back so that a test can go on to check figures that are not printed. The other checks
// hold the JSON against the summary on standard error, against its own sums and against fixed
// counts. Tests skip themselves when the installation or the data they need is absent.
const fs::path kDefaultInstallation = fs::path(SM_BUILD_DIR) / "installation";

// The figures of a raw print-out (totals, then the two pages of the statistics report), read
// here by their printed labels.
struct Printed {
  std::map<std::string, long> totals;                   // TOT, TORN, HAIL, WIND, FATALITIES, INJURIES
  std::map<std::string, std::vector<long>> rows;        // "LARGE HAIL/Hail" -> the seven cells
  std::string period;
  // No count is negative, so -1 left standing means the line was not found, and the comparison
  // fails even where the JSON says 0.
  long nonTornadic = -1, segments = -1;
  // These start at 0, not -1: a print-out without the "Unrated" line agrees with a JSON that
  // counts none.
  long unratedSegments = 0, unratedFatalities = 0, unratedInjuries = 0;
};

// Reads line by line and keeps one piece of state, the table heading seen last, because the row
// labels Fatalities and Injuries occur under each of the three headings.
Printed ReadPrintOut(const std::string& raw) {
  Printed p;
  std::string text;
  // A carriage return left at the line end would defeat both the exact heading comparison and the
  // row pattern, which must end in a bar.
  for (char c : raw) {
    if (c != '\r') text += c;
  }
  std::istringstream in(text);
  std::string table;
  const std::regex total(R"(([A-Z]+)=\s*(\d+))");
  // The label must follow the first bar directly, and the lazy group leaves its padding out:
  // "|Hail   | 1 | 2 |" gives "Hail" and " 1 | 2 ".
  const std::regex row(R"(^\|(\S[^|]*?)\s*\|(.*)\|$)");
  for (std::string line; std::getline(in, line);) {
    // A form feed before the first text of a page would otherwise hide that line from the prefix
    // tests.
    if (!line.empty() && line[0] == '\f') line.erase(0, 1);
    if (line.rfind("TOT=", 0) == 0 || line.rfind("FATALITIES=", 0) == 0) {
      for (std::sregex_iterator m(line.begin(), line.end(), total), end; m != end; ++m) {
        // One line carries several totals, so "TOT=   180   TORN=    34" fills two entries.
        p.totals[(*m)[1]] = std::stol((*m)[2]);
      }
      continue;
    }
    // Strips leading blanks only. A line of nothing but blanks becomes empty; passing npos to
    // substr as the start would throw.
    const std::string trimmed = line.substr(line.find_first_not_of(' ') == std::string::npos ? line.size() : line.find_first_not_of(' '));
    if (trimmed == "LARGE HAIL" || trimmed == "DAMAGING WIND" || trimmed == "TORNADO SEGMENTS") table = trimmed;
    // 29 is the length of the label with its colon and two blanks, here and in the next test; stol
    // skips any further padding before the number.
    if (trimmed.rfind("Total Non-Tornadic Reports:  ", 0) == 0) p.nonTornadic = std::stol(trimmed.substr(29));
    if (trimmed.rfind("Number of Tornado Segments:  ", 0) == 0) p.segments = std::stol(trimmed.substr(29));
    if (trimmed.find("CST") != std::string::npos && trimmed.find("  -  ") != std::string::npos) p.period = trimmed;
    std::smatch m;
    if (trimmed.rfind("Unrated, not in the table:", 0) == 0) {
      std::sscanf(trimmed.c_str(), "Unrated, not in the table:  %ld segments, %ld fatalities, %ld injuries", &p.unratedSegments,
                  &p.unratedFatalities, &p.unratedInjuries);
    }
    // Matches the untrimmed line, so a row has to start in the first column, and rows ahead of the
    // first heading are ignored.
    if (std::regex_match(line, m, row) && !table.empty()) {
      std::vector<long> cells;
      std::istringstream values(std::regex_replace(std::string(m[2]), std::regex(R"(\|)"), " "));
      // Reading stops at the first cell that is not a number, so a row of column captions falls
      // short of seven values and is dropped below.
      for (long v = 0; values >> v;) cells.push_back(v);
      if (cells.size() == 7) p.rows[table + "/" + std::string(m[1])] = cells;
    }
  }
  return p;
}

// Puts the total behind the columns, as the printed row has it: [1,0,2,0,0,0] with total 3 becomes
// 1,0,2,0,0,0,3.
std::vector<long> Cells(const json& byColumn, const json& total) {
  std::vector<long> cells;
  for (const json& v : byColumn) cells.push_back(v.get<long>());
  cells.push_back(total.get<long>());
  return cells;
}

// Runs with PRINT and --stats, and compares every figure of the print-out with the JSON, which
// it returns.
json ExpectStatsAsPrinted(const fs::path& installation, const std::vector<std::string>& words) {
  test::TempDir dir;
  std::vector<std::string> args = {"--dir", installation.string(), "--no-window", "--output", (dir / "out").string(),
                                   "--printer", (dir / "print.txt").string(), "--stats", (dir / "stats.json").string()};
  // The words go last because they may begin with "--", after which the raw command line follows.
  args.insert(args.end(), words.begin(), words.end());
  fs::create_directories(dir / "out");
  const test::RunResult run = test::RunProgram(SM_STORMAP_EXE, args, dir.Path());
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_THAT(run.err, HasSubstr("statistics written to " + (dir / "stats.json").string()));
  const Printed printed = ReadPrintOut(test::ReadFile(dir / "print.txt"));
  // With exceptions turned off, unreadable text gives a discarded value, which is no object and is
  // reported just below.
  const json stats = json::parse(test::ReadFile(dir / "stats.json"), nullptr, false);
  if (!stats.is_object()) {
    ADD_FAILURE() << "no statistics file: " << run.err;
    return stats;
  }
  const json& totals = stats.at("totals");
  // Catches a surplus label as well as a missing one, which the lookups by name could not do.
  EXPECT_EQ(printed.totals.size(), 6u);
  EXPECT_EQ(printed.totals.at("TOT"), totals.at("reports").get<long>());
  EXPECT_EQ(printed.totals.at("TORN"), totals.at("tornadoSegments").get<long>());
  EXPECT_EQ(printed.totals.at("HAIL"), totals.at("hail").get<long>());
  EXPECT_EQ(printed.totals.at("WIND"), totals.at("wind").get<long>());
  EXPECT_EQ(printed.totals.at("FATALITIES"), totals.at("fatalities").get<long>());
  EXPECT_EQ(printed.totals.at("INJURIES"), totals.at("injuries").get<long>());
  EXPECT_EQ(printed.nonTornadic, totals.at("hail").get<long>() + totals.at("wind").get<long>());
  EXPECT_EQ(printed.segments, totals.at("tornadoSegments").get<long>());
  EXPECT_EQ(printed.period, stats.at("period").at("text").get<std::string>());
  // Ties a printed heading to its JSON key and to the label of its count row, which differs from
  // table to table.
  struct Table {
    const char* printed;
    const char* key;
    const char* rowLabel;
  };
  for (const Table& t : {Table{"LARGE HAIL", "hail", "Hail"}, Table{"DAMAGING WIND", "wind", "Wind"},
                         Table{"TORNADO SEGMENTS", "tornadoSegments", "Segments"}}) {
    SCOPED_TRACE(t.printed);
    const json& table = stats.at(t.key);
    // Records the failure and goes on to the next table, where at() would throw and end the test.
    if (!printed.rows.count(std::string(t.printed) + "/" + t.rowLabel)) {
      ADD_FAILURE() << "no row " << t.rowLabel;
      continue;
    }
    // The seventh cell is compared with inColumns, not with the overall total, since unrated
    // segments stand outside the columns and are checked after the loop.
    EXPECT_EQ(printed.rows.at(std::string(t.printed) + "/" + t.rowLabel), Cells(table.at("byColumn"), table.at("inColumns")));
    EXPECT_EQ(printed.rows.at(std::string(t.printed) + "/Fatalities"),
              Cells(table.at("fatalitiesByColumn"), table.at("fatalities")));
    EXPECT_EQ(printed.rows.at(std::string(t.printed) + "/Injuries"), Cells(table.at("injuriesByColumn"), table.at("injuries")));
  }
  const json& unrated = stats.at("tornadoSegments").at("unrated");
  EXPECT_EQ(printed.unratedSegments, unrated.at("segments").get<long>());
  EXPECT_EQ(printed.unratedFatalities, unrated.at("fatalities").get<long>());
  EXPECT_EQ(printed.unratedInjuries, unrated.at("injuries").get<long>());
  return stats;
}

TEST(RunStats, TheDemonstrationDayAsPrinted) {
  if (!fs::exists(kDefaultInstallation / "PCCARTO.DAT")) GTEST_SKIP() << "the default installation is not built";
  // The same comparison for a raw command line and then for named options.
  ExpectStatsAsPrinted(kDefaultInstallation, {"--", "052049 1200 052149 0600 ICT 9 OTLK=0700 WT WS PRINT"});
  ExpectStatsAsPrinted(kDefaultInstallation, {"--from", "2049-05-20", "--to", "2049-05-21", "--center", "OKC", "--scale", "3",
                                              "--state", "OK,KS", "--print"});
}

TEST(RunStats, WatchesOutlookAreasAndThePeriodInBothZones) {
  if (!fs::exists(kDefaultInstallation / "PCCARTO.DAT")) GTEST_SKIP() << "the default installation is not built";
  test::TempDir dir;
  const test::RunResult run = test::RunProgram(
      SM_STORMAP_EXE,
      {"--dir", kDefaultInstallation.string(), "--no-window", "--output", dir.Path().string(), "--stats",
       (dir / "s.json").string(), "--from", "2049-05-20T12:00", "--to", "2049-05-21T06:00", "--center", "ICT", "--scale",
       "9", "--watches", "all", "--outlook", "07:00", "--radius", "300mi"},
      dir.Path());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const json stats = json::parse(test::ReadFile(dir / "s.json"));
  // The named options must come out as the equivalent raw command line.
  EXPECT_EQ(stats.at("commandLine"), "052049 1200 052149 0600 ICT 9 WT WS OTLK=0700");
  EXPECT_EQ(stats.at("period").at("begin").at("cst"), "2049-05-20T12:00-06:00");
  // CST is six hours behind UTC, so 12:00 becomes 18:00Z and the end, 06:00, becomes 12:00Z on the
  // same day.
  EXPECT_EQ(stats.at("period").at("begin").at("utc"), "2049-05-20T18:00Z");
  EXPECT_EQ(stats.at("period").at("end").at("utc"), "2049-05-21T12:00Z");
  EXPECT_THAT(stats.at("furtherSelection").get<std::string>(), HasSubstr("within 300 mi of 37.65 N 97.43 W"));
  // What the summary line says it drew.
  EXPECT_THAT(run.err, HasSubstr(std::to_string(stats.at("watches").at("drawn").get<int>()) + " watches and " +
                                 std::to_string(stats.at("outlookAreas").at("drawn").get<int>()) + " outlook areas drawn"));
  // Without at least one watch the sums that follow would hold trivially as 0 = 0.
  EXPECT_GT(stats.at("watches").at("drawn").get<int>(), 0);
  EXPECT_EQ(stats.at("watches").at("drawn").get<int>(),
            stats.at("watches").at("tornado").get<int>() + stats.at("watches").at("severeThunderstorm").get<int>());
  const json& verification = stats.at("verification");
  EXPECT_EQ(verification.at("reportsJudged").at("total").get<long>(), stats.at("totals").at("reports").get<long>());
  EXPECT_EQ(verification.at("watches").size(), stats.at("watches").at("drawn").get<std::size_t>());
  // The category rows must split the reports completely: one left out or counted twice changes the
  // sum.
  long inCategories = 0;
  for (const json& row : verification.at("outlookCategories")) inCategories += row.at("reports").at("total").get<long>();
  EXPECT_EQ(inCategories, stats.at("totals").at("reports").get<long>());
}

TEST(RunStats, RealDaysAsPrinted) {
  const fs::path shared = test::SharedDataDir();
  if (shared.empty()) GTEST_SKIP() << test::SharedDataAbsent();
#ifndef SM_IMPORT_EXE
  GTEST_SKIP() << "stormap-import is not built";
#else
  if (!fs::exists(kDefaultInstallation / "PCCARTO.DAT")) GTEST_SKIP() << "the default installation is not built";
  test::TempDir dir;
  // The import writes into a copy, so the built installation stays as it is. Only top-level files
  // are copied; the subdirectories are created empty, which keeps the demonstration's records out
  // of the counts.
  for (const fs::directory_entry& e : fs::directory_iterator(kDefaultInstallation)) {
    if (e.is_regular_file()) fs::copy_file(e.path(), dir.Path() / e.path().filename());
  }
  for (const char* sub : {"data", "grids", "images"}) fs::create_directories(dir / sub);
  const test::RunResult import = test::RunProgram(
      SM_IMPORT_EXE, {"--quiet", "reports", "--data", "data", (shared / "spc/database/1950-2022_torn.csv.zip").string()},
      dir.Path());
  ASSERT_EQ(import.exitCode, 0) << import.err;
  // The whole tornadoes beside the segments, as Python's csv module counts the whole-track
  // rows (sg 1) of 1950-2022_torn.csv for the dates, by mag: 147 tornadoes of 3-4 April 1974
  // (F0 12, F1 38, F2 34, F3 33, F4 23, F5 7), 39 of 20 May 2019 (EF0 10, EF1 9, EF2 3, EF3 1,
  // 16 unrated); every one of them has a segment in these maps.
  const json outbreak = ExpectStatsAsPrinted(dir.Path(), {"--", "040374 0000 040474 2359 BNA 10 PRINT"});
  // A discarded or incomplete result stops the test here, before at() is called on it.
  ASSERT_TRUE(outbreak.is_object() && outbreak.at("tornadoes").is_object());
  EXPECT_EQ(outbreak.at("tornadoes").at("tornadoes"), 147);
  EXPECT_EQ(outbreak.at("tornadoes").at("byRating"), json::parse("[12, 38, 34, 33, 23, 7]"));
  EXPECT_EQ(outbreak.at("tornadoes").at("unrated"), 0);
  EXPECT_EQ(outbreak.at("tornadoes").at("scale"), "F");
  // More segments than the 147 tornadoes, as one tornado can have several segments.
  EXPECT_EQ(outbreak.at("tornadoSegments").at("reports"), 156);
  // A day with unrated tornadoes, which the print-out counts apart.
  const json day = ExpectStatsAsPrinted(
      dir.Path(), {"--from", "2019-05-20", "--to", "2019-05-20", "--center", "OKC", "--scale", "10", "--print"});
  ASSERT_TRUE(day.is_object() && day.at("tornadoes").is_object());
  EXPECT_EQ(day.at("tornadoes").at("tornadoes"), 39);
  EXPECT_EQ(day.at("tornadoes").at("byRating"), json::parse("[10, 9, 3, 1, 0, 0]"));
  // The rated ones add up to 10 + 9 + 3 + 1 = 23, and 16 unrated make the 39.
  EXPECT_EQ(day.at("tornadoes").at("unrated"), 16);
  EXPECT_EQ(day.at("tornadoes").at("scale"), "EF");
#endif
}

}  // namespace
}  // namespace sm::stats
