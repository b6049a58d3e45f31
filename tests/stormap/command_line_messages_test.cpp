// SPDX-License-Identifier: MIT
// What stormap says about a command line it reads otherwise than its writer meant: one line
// on standard error each, while the run goes on and draws exactly the screen it always drew.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "common/run_settings.hpp"
#include "reports/report_fixtures.hpp"
#include "stormap/command_line.hpp"
#include "stormap/command_line_checks.hpp"
#include "support/test_support.hpp"

namespace sm::stormap {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// A run that ends with no screen (the station is not found).
constexpr const char* kNoScreen = "no screen";
// Set to a stormap program to print the screen digests of the table as that program draws
// them (the recorded digests come from the build before stormap said anything of its line).
constexpr const char* kRecordVariable = "STORMAP_RECORD_SCREENS_WITH";

// An installation centred on OKC with one outline and a year of three reports, so that the
// screens hold a base map, reports and the title line.
void MakeInstallation(const fs::path& dir) {
  test::WriteFile(dir / "STANDARD.STN", test::StationFileWith("OKC", 72353, 3539, 9760));
  test::WriteFile(dir / "PCCARTO.DAT", "35,97.5\r\n100\r\n0,0\r\n0,0\r\n");
  test::WriteFile(dir / "stormap.cfg", "data/\ngrids/\nimages/\n");
  test::WriteFile(dir / "PCMAP.DAT", "OKLAHOMA\n4\n37,103\n37,94.6\n33.6,94.6\n33.6,103\nEND\n");
  fs::create_directories(dir / "grids");
  test::WriteFile(dir / "data" / "SVR1989", "");  // a year without reports, for periods that begin in 1989
  test::WriteFile(dir / "data" / "SVR1990", reports::test::RecordText({}) +
                                                reports::test::RecordText(reports::test::Hail("175")) +
                                                reports::test::RecordText(reports::test::Wind("065")));
}

// The lines of standard error that are not the run's usual notes (where the picture went,
// the summary of what was drawn).
std::vector<std::string> Messages(const std::string& err) {
  std::vector<std::string> lines;
  std::istringstream in(err);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("stormap: screen written to ", 0) == 0) continue;
    if (line.find(" plotted (") != std::string::npos || line.find(" counted into the grid (") != std::string::npos) continue;
    lines.push_back(line);
  }
  return lines;
}

struct StormapRun {
  std::vector<std::string> err;
  std::string screen;  // SHA-256 of the displayed screen's RGB bytes, or kNoScreen
};

StormapRun RunStormap(const std::string& exe, const fs::path& dir, const std::vector<std::string>& options, const std::string& line) {
  const fs::path png = dir / "screen.png";
  fs::remove(png);
  std::vector<std::string> args = {"--no-window", "--png", png.string()};
  args.insert(args.end(), options.begin(), options.end());
  args.push_back("--");
  args.push_back(line);
  const test::RunResult result = test::RunProgram(exe, args, dir);
  StormapRun run{Messages(result.err), kNoScreen};
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
  if (test::ReadPngRgb(png, width, height, rgb)) {
    run.screen = test::Sha256Hex(std::string_view(reinterpret_cast<const char*>(rgb.data()), rgb.size()));
  }
  return run;
}

struct MessageCase {
  std::vector<std::string> options;
  std::string line;
  std::string message;  // the line on standard error (lines joined by newlines where one mistake leads to two); empty: none
  std::string screen;   // the screen's digest as drawn before any message existed
  std::string recordedWith = {};  // the line whose screen that is, when not the same line (--utc)
};

const std::string kPeriod = "052090 1200 052190 1200 OKC 1";
// The screen of kPeriod alone, which every word that sets nothing leaves as it is.
const std::string kPeriodScreen = "ff8fca535723bdfca1513f182783bd25cb161cc0ab74f18088710cd042b34942";

const std::vector<MessageCase>& Cases() {
  static const std::vector<MessageCase> kCases = {
      {{}, kPeriod + " FSCALE", "", "5af66da820e58e6e58f68360c161ddd01c1a58417dd1e204e7ccc160910195e1"},
      {{}, kPeriod + " FSCAL", "stormap: \"FSCAL\" sets nothing: it holds no keyword (FSCALE?)", kPeriodScreen},
      {{}, kPeriod + " XYZ=5", "stormap: \"XYZ=5\" sets nothing: it holds no keyword", kPeriodScreen},
      {{}, kPeriod + " TL3", "stormap: \"TL3\" sets nothing: it holds no keyword (TL=?)", kPeriodScreen},
      {{}, kPeriod + " TL=1 TL=3", "stormap: \"TL=3\" sets nothing: only the first TL= of the line is read", kPeriodScreen},
      {{}, kPeriod + " HAIL WT",
       "stormap: \"WT\" as the last word sets nothing: WT and WS are read only with another word after them", "47ea5af5f41edbf78ff9d7d999a33ad6ce32ccb24593b614a207e13666cc3a79"},
      {{}, "130390 1200 052190 1200 OKC 1", "stormap: the begin date 130390 has the month \"13\"; months are 01 to 12", "55568d8428cfcf62c88d862985505291fab5f78ce1a8cbfbbdbfe161c700004a"},
      {{}, "023090 1200 052190 1200 OKC 1", "stormap: the begin date 023090 has the day \"30\"; February 1990 has 28 days",
       "961b57f611b75e74f4f2a3a045621888281b151400a5bb317eb112b702c2d788"},
      {{}, "052090 1200 053290 1200 OKC 1", "stormap: the end date 053290 has the day \"32\"; May 1990 has 31 days", "2ce76dc8d594891594bdeb599ddf8e0e03a1e16ed9d964b409a05c073b16b5f3"},
      {{}, "052090 2400 052190 1200 OKC 1", "stormap: the begin time \"2400\" is no time of day (0000 to 2359)", "7de9a494242bffcd4cc29fd5d558bf6f1498aab27271a37f504721404f2248e0"},
      {{}, "052090 1200 052190 1275 OKC 1",
       "stormap: the end time 1275 is no time of day (the minutes run from 00 to 59)", "fafae677553b89ff13713f87605ca63b5e370450c1e2de147496b34d2d9d0ac4"},
      {{}, "052190 1200 052090 1200 OKC 1",
       "stormap: the end 052090 1200 comes before the begin 052190 1200, so nothing of the period is selected", "16de52772a264aaca54fcb57b6358e02f1e2894c6661c7dbba4b2bb964162e80"},
      {{}, "052090 2300 052190 0100 OKC 1 IGN=TM",
       "stormap: with IGN=TM the begin time 2300 is after the end time 0100, so no report passes the time window", "ddb2b7b7225f7eb8c9eaf0966101c1d737e4a03df7cf69dd5d4c7cb3d1662758"},
      {{}, kPeriod + " RAD=1200", "stormap: RAD=1200 is read as RAD=120: RAD= takes 3 characters", "8ce3cf7b644cf85f3d5cb5895b709dc73acb4e4deb1d927582f38c8edff95980"},
      {{}, kPeriod + " WID=12", "stormap: WID=12 is read as WID=1: WID= takes 1 character", kPeriodScreen},
      {{}, kPeriod + " TL=", "stormap: TL= is followed by no number; it is read as 0", kPeriodScreen},
      {{}, kPeriod + " COUNTY=40109",
       "stormap: COUNTY=40109 matches no report: county numbers have three digits and count within their state; for "
       "county 109 of state 40 write STATE=40 COUNTY=109",
       "eea5c7b551dacc3e6d6dfcc40be19585cd07553102bd4b7a53f99e444c4b3925"},
      {{}, kPeriod + " RES=LO", "stormap: RES=LO draws the standard outlines: RES= takes HI or VHI", kPeriodScreen},
      {{}, "052090 1200 052190 1200 KOKC 1",
       "stormap: the station is read from columns 25-27 as \"KOK\", but the word there is \"KOKC\"; KOKC is the ICAO "
       "identifier of OKC: write OKC",
       kNoScreen},
      {{}, "052090 1200 052190 1200 OKC 0.75",
       "stormap: the scale is read from columns 29-31 as \"0.7\", but the word there is \"0.75\"", "2048943422765b9fb0a1993c7d05db142157866038423445ceff19a5e3d4e4b7"},
      {{}, "052090 1200-052190 1200 OKC 1",
       "stormap: the line is read by columns (mmddyy hhmm mmddyy hhmm stn scl, one blank between the groups), but column "
       "12 holds \"-\" where a blank belongs",
       kPeriodScreen},
      {{}, "52090 1200 052190 1200 OKC 10",
       "stormap: the line is read by columns (mmddyy hhmm mmddyy hhmm stn scl, one blank between the groups), but column "
       "7 holds \"1\" where a blank belongs\n"
       "stormap: the station is read from columns 25-27 as \"KC \", but the word there is \"OKC\"",
       kNoScreen},
      {{}, "052090 1200 052190 1200  OKC 1",
       "stormap: the station is read from columns 25-27 as \" OK\", but the word there is \"OKC\"", kNoScreen},
      {{}, "052090 1200 052190 1200 OK 1 FSCALE",
       "stormap: the line is read by columns (mmddyy hhmm mmddyy hhmm stn scl, one blank between the groups), but column "
       "28 holds \"1\" where a blank belongs\n"
       "stormap: the scale (columns 29-31) \" FS\" holds no number; it is read as 0",
       kNoScreen},
      {{"--utc"}, "052090 1800 052190 1200 OKC 1 FSCALE",
       "stormap: --utc: the groups 052090 1800 052190 1200 UTC are read as 052090 1200 052190 0600 CST", "c0ccabbf5130e6b283c17c87a77ff5a7e7dd12d650bd2301fc82a63d5296a1ff",
       "052090 1200 052190 0600 OKC 1 FSCALE"},
      {{"--utc"}, "010190 0300 010190 0500 OKC 1",
       "stormap: --utc: the groups 010190 0300 010190 0500 UTC are read as 123189 2100 123189 2300 CST", "f53261593742f67cef6a03e44373aa7b6aa143122a59ca3f36cce379ab9c3cdc",
       "123189 2100 123189 2300 OKC 1"},
      {{"--utc"}, "023090 1800 052190 1200 OKC 1",
       "stormap: --utc: the begin group 023090 1800 is no date and time; the line is read as typed\n"
       "stormap: the begin date 023090 has the day \"30\"; February 1990 has 28 days", "448951136064bcaa5d366480c053eb87d8c09c039a5a5613f93935d2d8844bf2"},
  };
  return kCases;
}

// Each line says in one line what it meant; the screen is the one that line always drew.
TEST(CommandLineMessages, OneLineEachAndTheSameScreen) {
  test::TempDir dir;
  MakeInstallation(dir.Path());
  if (const char* recorder = std::getenv(kRecordVariable)) {
    for (const MessageCase& c : Cases()) {
      const std::string line = c.recordedWith.empty() ? c.line : c.recordedWith;
      std::cout << line << '\t' << RunStormap(recorder, dir.Path(), {}, line).screen << '\n';
    }
    GTEST_SKIP() << "screen digests printed";
  }
  for (const MessageCase& c : Cases()) {
    SCOPED_TRACE(c.line);
    const StormapRun run = RunStormap(SM_STORMAP_EXE, dir.Path(), c.options, c.line);
    std::string joined;
    for (const std::string& line : run.err) joined += (joined.empty() ? "" : "\n") + line;
    EXPECT_EQ(joined, c.message);
    EXPECT_EQ(run.screen, c.screen);
  }
}

// The last line of a run tells what it plotted or counted, kind by kind (the tornado segments
// with the whole tornadoes they belong to: each of these records without a database number is
// a tornado of its own), and what it drew.
TEST(RunSummary, CountsWhatTheRunDrew) {
  test::TempDir dir;
  MakeInstallation(dir.Path());
  struct Case {
    const char* line;
    const char* summary;
  };
  const Case kCases[] = {
      {"052090 1200 052190 1200 OKC 1",
       "stormap: 3 reports plotted (1 tornado segment of 1 tornado, 1 hail, 1 wind); 0 watches and 0 outlook areas drawn"},
      {"052090 1200 052190 1200 OKC 1 AL=200",
       "stormap: 2 reports plotted (1 tornado segment of 1 tornado, 0 hail, 1 wind); 0 watches and 0 outlook areas drawn"},
      {"052090 1200 052190 1200 OKC 1 TL=999 AL=999",
       "stormap: 1 report plotted (0 tornado segments, 0 hail, 1 wind); 0 watches and 0 outlook areas drawn"},
      {"052090 1200 052190 1200 OKC 1 GRID=G",
       "stormap: 3 reports counted into the grid (1 tornado segment of 1 tornado, 1 hail, 1 wind); 0 watches and 0 "
       "outlook areas drawn"},
      {"062090 1200 062190 1200 OKC 1",
       "stormap: 0 reports plotted (0 tornado segments, 0 hail, 0 wind); 0 watches and 0 outlook areas drawn"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    const test::RunResult result = test::RunProgram(SM_STORMAP_EXE, {"--no-window", "--", c.line}, dir.Path());
    std::vector<std::string> summaries;
    std::istringstream in(result.err);
    for (std::string line; std::getline(in, line);) {
      if (line.find(" drawn") != std::string::npos) summaries.push_back(line);
    }
    EXPECT_THAT(summaries, ::testing::ElementsAre(c.summary));
  }
}

// The summary agrees with the printed totals (TOT=, TORN=, HAIL=, WIND=) and with the current
// files, which list the watches and outlook areas the run drew. The demonstration's records
// carry no database number: each tornado segment is a tornado of its own.
TEST(RunSummary, AgreesWithTheTotalsAndTheCurrentFiles) {
  const fs::path installation = fs::path(SM_BUILD_DIR) / "installation";
  if (!fs::exists(installation / "stormap.cfg")) {
    GTEST_SKIP() << "the default installation is not built (cmake --build build --target installation)";
  }
  const char* kLines[] = {
      "052049 0000 052149 2359 OKC 5 OTLK=0700 WT WS",
      "052049 0000 052149 2359 OKC 5 OTLK=0700 WT RAD=100",
      "052049 1200 052049 1800 OKC 5 WS AL=150",
      "052049 0000 052149 2359 OKC 5 OTLK=0700 GRID=SUMMARY",
  };
  for (const char* line : kLines) {
    SCOPED_TRACE(line);
    test::TempDir dir;
    const fs::path printer = dir / "print.prn";
    const test::RunResult run =
        test::RunProgram(SM_STORMAP_EXE,
                         {"--no-window", "--dir", installation.string(), "--output", (dir / "out").string(), "--printer",
                          printer.string(), "--", std::string(line) + " PRINT"},
                         dir.Path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The totals line: "TOT=   180          TORN=    34          HAIL=    79          WIND=    67".
    const std::string printed = test::ReadFile(printer);
    ASSERT_NE(printed.find("TOT="), std::string::npos);
    std::istringstream totals(printed.substr(printed.find("TOT=")));
    std::string word;
    long total = 0, tornadoes = 0, hail = 0, wind = 0;
    totals >> word >> total >> word >> tornadoes >> word >> hail >> word >> wind;
    auto lines = [](const fs::path& file) {
      const std::string text = fs::exists(file) ? test::ReadFile(file) : std::string();
      return static_cast<long>(std::count(text.begin(), text.end(), '\n'));
    };
    auto counted = [](long n, const char* one, const char* many) { return std::to_string(n) + " " + (n == 1 ? one : many); };
    const bool grid = std::string_view(line).find("GRID=") != std::string_view::npos;
    const std::string expected = "stormap: " + counted(total, "report", "reports") +
                                 (grid ? " counted into the grid (" : " plotted (") +
                                 counted(tornadoes, "tornado segment", "tornado segments") +
                                 (tornadoes > 0 ? " of " + counted(tornadoes, "tornado", "tornadoes") : "") + ", " +
                                 std::to_string(hail) + " hail, " +
                                 std::to_string(wind) + " wind); " +
                                 counted(lines(dir / "out" / "CURWATCH.TXT"), "watch", "watches") + " and " +
                                 counted(lines(dir / "out" / "CUROTLK.TXT"), "outlook area", "outlook areas") + " drawn";
    EXPECT_THAT(run.err, HasSubstr(expected + "\n"));
    EXPECT_GT(total, 0);
  }
}

// Lines that say what they mean draw no message.
TEST(CheckCommandLine, QuietForLinesThatSayWhatTheyMean) {
  const char* kLines[] = {
      "052090 1200 052190 1200 OKC 1",
      "052090 1200 052190 1200 OKC 10 FSCALE HAIL WIND TL=2 AU=200 WL=050",
      "052090 1200 052190 1200 OKC 1 WT WS OTLK=0700 WIT FCSTR=12",
      "052090 1200 052190 1200 OKC 1 TL= 3 RAD=150 COUNTY=109 STATE=40 RES=VHI CNTY HIWAY WID=3",
      "052090 1200 052190 1200 OKC 1 MAPSAVE=HAILDAY XLAT=3530 XLON=09730",
      "123199 2300 010100 0100 OKC 5 IGN=YR",
      "052090 1200 052190 1200 123 1 GRID=G PRINT SAM",
  };
  for (const char* line : kLines) {
    SCOPED_TRACE(line);
    common::RunSettings settings;
    std::ostringstream errors;
    platform::Diagnostics diag("stormap", &errors);
    std::vector<KeywordRead> reads;
    ASSERT_EQ(ParseRunSettings(line, settings, diag, &reads), ParseOutcome::Run);
    EXPECT_THAT(CheckCommandLine(settings, reads, nullptr), IsEmpty());
  }
}

// --utc moves both groups six hours back, across days, months, years and the century.
TEST(UtcGroupsToCst, SixHoursBack) {
  struct Case {
    const char* utc;
    const char* cst;  // nullptr: not converted
  };
  const Case kCases[] = {
      {"052090 1800 052190 1200 OKC 1", "052090 1200 052190 0600 OKC 1"},
      {"052090 0559 052090 0600 OKC 1", "051990 2359 052090 0000 OKC 1"},
      {"030192 0100 030196 0000 OKC 1", "022992 1900 022996 1800 OKC 1"},  // leap years
      {"010100 0300 010101 0300 OKC 1", "123199 2100 123100 2100 OKC 1"},  // 2000 to 1999
      {"010150 0300 010150 0400 OKC 1", nullptr},                          // 1949 is no year of the window
      {"  052090 1800 052190 1200 OKC 1 FSCALE  ", "052090 1200 052190 0600 OKC 1 FSCALE"},
      {"052090 2400 052190 1200 OKC 1", nullptr},
      {"022990 1200 052190 1200 OKC 1", nullptr},
      {"052090 1200 0521 1200 OKC 1", nullptr},
      {"help", nullptr},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.utc);
    std::string text = c.utc, error;
    const bool converted = UtcGroupsToCst(text, error);
    EXPECT_EQ(converted, c.cst != nullptr) << error;
    EXPECT_EQ(text, c.cst != nullptr ? c.cst : c.utc);
  }
}

}  // namespace
}  // namespace sm::stormap
