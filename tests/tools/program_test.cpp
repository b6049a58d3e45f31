// SPDX-License-Identifier: MIT
// The stormap-import program: exit codes, messages, and outputs kept on failure.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "support/test_support.hpp"

namespace sm::importer {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Drives the importer as a separate process and checks what a caller can observe: the exit status,
// both output streams and the bytes of the files it leaves. Each test builds its inputs in a
// temporary directory of its own, which is also the working directory, so relative names in the
// arguments and messages resolve there. Where a test imports repeatedly into one data directory,
// the order of the runs matters, because a later import is judged against the records of earlier
// ones. The last tests go a step further: they assemble an installation with several subcommands
// and run stormap on it, so the importer's files are also checked by the program that reads them.
test::RunResult Import(const std::vector<std::string>& args, const fs::path& cwd) { return test::RunProgram(SM_IMPORT_EXE, args, cwd); }

TEST(StormapImport, UsageErrorsEndWithStatusTwo) {
  test::TempDir dir;
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  // The first case passes no arguments at all. The others are complete except for one mistake, so
  // the text looked for in the message can be tied to that mistake: a missing option, or the
  // rejected value itself.
  const Case cases[] = {{{}, "A subcommand is required"},
                        {{"reports", "x.csv"}, "--data is required"},
                        {{"reports", "--data", "d", "--kind", "snow", "x.csv"}, "snow"},
                        {{"watches", "--data", "d", "--month", "2019-13", "x"}, "2019-13"}};
  // The inputs named in the cases exist, though empty, so status 2 cannot be confused with an
  // unreadable input, which ends with status 1.
  test::WriteFile(dir / "x", "");
  test::WriteFile(dir / "x.csv", "");
  for (const Case& c : cases) {
    const test::RunResult run = Import(c.args, dir.Path());
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_THAT(run.err, HasSubstr(c.message));
  }
  // The table looks only for the rejected value; this repeats its last case to pin the wording
  // around it, including the expected form and the quotes.
  const test::RunResult month = Import({"watches", "--data", "d", "--month", "2019-13", "x"}, dir.Path());
  EXPECT_THAT(month.err, HasSubstr("--month must be YYYY-MM, not \"2019-13\""));
}

// An input that cannot be read stops the subcommand (status 1) with the file named, before
// anything is written.
TEST(StormapImport, AnUnreadableInputIsAFailureThatNamesIt) {
  test::TempDir dir;
  fs::create_directories(dir / "a-directory");
  test::WriteFile(dir / "x", "");
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  // These messages are compared whole, so an extra line on standard error fails the test as well.
  // The watches case has two unreadable files and expects both to be named in one run, the product
  // before the station list, although the list comes first in the arguments. The outlines case
  // passes a directory, which exists but cannot be read as a file.
  const Case cases[] = {
      {{"reports", "--data", "d", "missing.csv"}, "stormap-import: missing.csv: cannot be read: No such file or directory\n"},
      {{"reports", "--data", "d", "--counties", "none.json", "x"},
       "stormap-import: none.json: cannot be read: No such file or directory\n"},
      {{"watches", "--data", "d", "--month", "2019-05", "--stations", "gone.txt", "x", "also-gone"},
       "stormap-import: also-gone: cannot be read: No such file or directory\n"
       "stormap-import: gone.txt: cannot be read: No such file or directory\n"},
      {{"outlines", "--output", "o", "--states", "a-directory"}, "stormap-import: a-directory: cannot be read: is a directory, not a file\n"},
      {{"--quiet", "stations", "--output", "S.STN", "missing.csv"},
       "stormap-import: missing.csv: cannot be read: No such file or directory\n"},
  };
  for (const Case& c : cases) {
    // Every case has at least two arguments, which this index relies on.
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    const test::RunResult run = Import(c.args, dir.Path());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, c.message);
    EXPECT_EQ(run.out, "");
    // These are the output names used across the cases. The directory is shared by all of them, so
    // something written by one case would also fail the cases after it.
    EXPECT_FALSE(fs::exists(dir / "d") || fs::exists(dir / "o") || fs::exists(dir / "S.STN"));
  }
}

// --quiet, before or after the subcommand, keeps only failures.
TEST(StormapImport, QuietKeepsOnlyFailures) {
  test::TempDir dir;
  // A usable row and one north of the pole.
  const std::string row = "1955,02,01,1955-02-01,10:30:00,3,MO,29,1,0.75,0,0,0,0,LAT,-92.58,0,0,0,0,0,0,0,135,0,0,0\n";
  // The row template lacks its leading number and has LAT where the latitude belongs. Both are
  // filled in here, giving row 1 at 38.58 and row 2 at 98.58, which is beyond 90 and so must be
  // refused.
  std::string csv = "1," + row;
  csv.replace(csv.find("LAT"), 3, "38.58");
  std::string bad = "2," + row;
  bad.replace(bad.find("LAT"), 3, "98.58");
  test::WriteFile(dir / "1955_hail.csv", csv + bad);
  // One bad row does not fail the import: it is reported on standard error, the good row is still
  // written, and the status stays 0.
  const test::RunResult loud = Import({"reports", "--data", "loud", "1955_hail.csv"}, dir.Path());
  EXPECT_EQ(loud.exitCode, 0);
  EXPECT_THAT(loud.err, HasSubstr("latitude 98.58"));
  EXPECT_THAT(loud.out, HasSubstr("SVR1955: 1 record (1 new, 0 already there, 0 kept from earlier imports; 0 replaced or superseded); TORN1955: 0 records\n"));
  // The two argument lists differ only in where --quiet stands. The data directory is the fourth
  // argument in both, which is what args[3] below depends on, and each run has its own directory
  // so that neither meets records of the other.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--quiet", "reports", "--data", "q1", "1955_hail.csv"},
                                               std::vector<std::string>{"reports", "--quiet", "--data", "q2", "1955_hail.csv"}}) {
    const test::RunResult quiet = Import(args, dir.Path());
    EXPECT_EQ(quiet.exitCode, 0);
    EXPECT_EQ(quiet.out, "");
    EXPECT_EQ(quiet.err, "");
    // Being quiet may change only what is printed, so the file must match the loud run byte for
    // byte.
    EXPECT_EQ(test::ReadFile(dir / args[3] / "SVR1955"), test::ReadFile(dir / "loud" / "SVR1955"));
  }
  // A failure is still told.
  test::WriteFile(dir / "kindless.csv", "om,yr,mo,dy,date\n1,xx\n");
  const test::RunResult failed = Import({"--quiet", "reports", "--data", "q3", "kindless.csv"}, dir.Path());
  EXPECT_EQ(failed.exitCode, 1);
  EXPECT_THAT(failed.err, HasSubstr("kindless.csv: cannot tell whether it holds tornadoes, hail or wind"));
}

// The usage line names what a subcommand cannot do without: the watches' month among them.
TEST(StormapImport, UsageLinesNameTheRequiredOptions) {
  test::TempDir dir;
  const test::RunResult help = Import({"watches", "--help"}, dir.Path());
  EXPECT_EQ(help.exitCode, 0);
  // The line break right after the inputs shows that this is the whole tail of the usage line. The
  // month stands outside [OPTIONS] because the subcommand refuses to run without it; reports,
  // checked below, has no such option there.
  EXPECT_THAT(help.out, HasSubstr("watches --data DIR --month YYYY-MM [OPTIONS] inputs...\n"));
  EXPECT_THAT(help.out, HasSubstr("the month in which the products were issued, as YYYY-MM"));
  EXPECT_THAT(Import({"reports", "--help"}, dir.Path()).out, HasSubstr("reports --data DIR [OPTIONS] inputs...\n"));
}

TEST(StormapImport, AFailureLeavesTheOldOutputInPlace) {
  test::TempDir dir;
  test::WriteFile(dir / "STANDARD.STN", "old station file");
  // The only row lies outside the United States, so with the key sites switched off nothing is
  // left to place and the run has to fail.
  test::WriteFile(dir / "foreign.csv", "iata,name,city,state,country,latitude,longitude\nLHR,Heathrow,London,,UK,51.47,-0.45\n");
  // Without the importer's own key sites, which would otherwise be placed.
  const test::RunResult run = Import(
      {"stations", "--output", (dir / "STANDARD.STN").string(), "--no-key-sites", (dir / "foreign.csv").string()}, dir.Path());
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_THAT(run.err, HasSubstr("no station could be placed"));
  // The old content must survive unchanged: a failed run may neither empty the station file nor
  // leave it half written.
  EXPECT_EQ(test::ReadFile(dir / "STANDARD.STN"), "old station file");

  // A data directory that cannot be made (a file is in its way) stops the import.
  test::WriteFile(dir / "blocked", "a file");
  // This row is usable, so the failure can come only from the data directory, whose parent is a
  // regular file.
  test::WriteFile(dir / "1955_hail.csv", "1,1955,02,01,1955-02-01,10:30:00,3,MO,29,1,0.75,0,0,0,0,38.58,-92.58,0,0,0,0,0,0,0,135,0,0,0\n");
  const test::RunResult blocked = Import({"reports", "--data", (dir / "blocked/data").string(), (dir / "1955_hail.csv").string()}, dir.Path());
  EXPECT_EQ(blocked.exitCode, 1);
  EXPECT_THAT(blocked.err, HasSubstr("blocked/data"));
}

TEST(StormapImport, AReleaseReplacesTheOneBeforeItAndAnExcerptOnlyWhatItHolds) {
  test::TempDir dir;
  const std::string header = "om,yr,mo,dy,date,time,tz,st,stf,stn,mag,inj,fat,loss,closs,slat,slon,elat,elon,len,wid,ns,sn,sg,f1,f2,f3,f4,fc\n";
  // All rows share one date and position, so a record is told from its neighbours by its number
  // and time. The injuries serve as a version mark: tornado 1 has 2 in release N and 3 in N+1.
  auto row = [](int om, int injuries, const char* time, const char* state) {
    return std::to_string(om) + ",2018,06,15,2018-06-15," + time + ",3," + state + ",40,0,1," + std::to_string(injuries) +
           ",0,0,0,35.10,-97.20,35.20,-97.10,5,50,1,1,1,27,0,0,0,0\n";
  };
  // Release N: three tornadoes. N+1: the first with one more injury, the second withdrawn.
  test::WriteFile(dir / "n_torn.csv", header + row(1, 2, "16:25:00", "OK") + row(2, 0, "17:00:00", "OK") + row(3, 0, "18:00:00", "OK"));
  test::WriteFile(dir / "n1_torn.csv", header + row(1, 3, "16:25:00", "OK") + row(3, 0, "18:00:00", "OK"));
  // An excerpt that corrects only the third.
  test::WriteFile(dir / "ok_torn.csv", header + row(3, 5, "18:00:00", "OK"));
  // The daily reports of that day: the first tornado, preliminary, and a hail report.
  test::WriteFile(dir / "180615_rpts_torn.csv", "Time,F_Scale,Location,County,State,Lat,Lon,Comments\n2225,UNK,X,CLEVELAND,OK,35.10,-97.20,(OUN)\n");
  // Daily times are in UTC, six hours ahead of CST. The tornado at 2225 is therefore 16:25 CST,
  // the time and place of database tornado 1, and must not appear twice. The hail at 2230 is 16:30
  // CST, so in the sorted file it stands between the tornadoes of 16:25 and 18:00.
  test::WriteFile(dir / "180615_rpts_hail.csv", "Time,Size,Location,County,State,Lat,Lon,Comments\n2230,175,X,CLEVELAND,OK,35.10,-97.20,(OUN)\n");
  // The database numbers and injuries of a yearly file's records, in file order; daily reports "-".
  auto reports = [](const fs::path& file) {
    const std::string bytes = test::ReadFile(file);
    std::string out;
    // Records are 80 bytes long, line end included, and a shorter remainder at the end is ignored.
    // Offsets count from zero: the kind is at 17, the database number in the six bytes from 41,
    // padded with blanks on the left, and the injuries in the three from 55. A tornado numbered 1
    // with 3 injuries gives "1:1/3"; a hail report without a number gives "6:-/0".
    for (std::size_t at = 0; at + 80 <= bytes.size(); at += 80) {
      const std::string om = bytes.substr(at + 41, 6);
      const std::size_t digits = om.find_first_not_of(' ');
      out += (out.empty() ? "" : " ") + std::string(1, bytes[at + 17]) + ":" + (digits == std::string::npos ? "-" : om.substr(digits)) +
             "/" + std::to_string(std::stoi(bytes.substr(at + 55, 3)));
    }
    return out;
  };
  const std::string n = (dir / "n_torn.csv").string();
  const std::string n1 = (dir / "n1_torn.csv").string();
  const std::string dailyT = (dir / "180615_rpts_torn.csv").string();
  const std::string dailyH = (dir / "180615_rpts_hail.csv").string();
  // Each inner list is one run of the importer and may hold options as well as files, since it is
  // appended to the arguments as it stands.
  struct Case {
    const char* what;
    std::vector<std::vector<std::string>> imports;
    const char* reports;  // kind:om/injuries of SVR2018
    const char* message;  // on standard error of the last import, or empty
  };
  // The order of the cases matters, because the loop below picks some of them by index. The last
  // two import the same one-row file over release N: as an excerpt it changes only tornado 3 and
  // keeps 1 and 2 with their old injuries, while with --allow-older it stands for the whole year
  // and the other two are removed.
  const Case kCases[] = {
      {"release N+1 over N leaves exactly N+1", {{n}, {n1}}, "1:1/3 1:3/0",
       "SVR2018: 1 database record of an earlier import is not in this one and was removed"},
      {"daily reports first, then the releases", {{dailyT, dailyH}, {n}, {n1}}, "1:1/3 6:-/0 1:3/0", ""},
      {"the releases, then daily reports", {{n}, {n1}, {dailyT, dailyH}}, "1:1/3 6:-/0 1:3/0", ""},
      {"all in one import", {{n, dailyT, n1, dailyH}}, "1:1/3 6:-/0 1:3/0", ""},
      {"an excerpt replaces only the report it holds", {{n}, {"--excerpt", (dir / "ok_torn.csv").string()}},
       "1:1/2 1:2/0 1:3/5", "SVR2018: 2 database records of earlier imports are not in the excerpt; kept"},
      {"with --allow-older a cut-down file stands for its whole year", {{n}, {"--allow-older", (dir / "ok_torn.csv").string()}},
       "1:3/5", "2 database records of an earlier import are not in this one and were removed"},
  };
  for (std::size_t i = 0; i < std::size(kCases); ++i) {
    const Case& c = kCases[i];
    SCOPED_TRACE(c.what);
    // Imports build on what the data directory already holds, so each case starts with a fresh
    // one.
    const fs::path data = dir / ("data" + std::to_string(i));
    test::RunResult last;
    for (const auto& inputs : c.imports) {
      std::vector<std::string> args{"reports", "--data", data.string()};
      args.insert(args.end(), inputs.begin(), inputs.end());
      // Only the last run is kept, so the message below is looked for in the final import and not
      // in those leading up to it.
      last = Import(args, dir.Path());
      ASSERT_EQ(last.exitCode, 0) << last.err;
    }
    EXPECT_EQ(reports(data / "SVR2018"), c.reports);
    // An empty message means that standard error is not checked, not that it must be empty.
    if (*c.message != 0) {
      EXPECT_THAT(last.err, HasSubstr(c.message));
    }
    // Cases 1 to 3 bring in the same four files in different orders and groupings and must end
    // with identical bytes. Case 1 is the reference, so its directory has to be filled before the
    // other two are compared with it.
    if (i >= 1 && i <= 3) {
      EXPECT_EQ(test::ReadFile(data / "SVR2018"), test::ReadFile(dir / "data1/SVR2018")) << "whatever the order";
    }
  }
}

// The summaries count in the singular for one, and their parts add up: each record written is
// new, already there or kept from earlier imports; what was removed or left out follows.
TEST(StormapImport, SummariesCountOneInTheSingularAndAddUp) {
  test::TempDir dir;
  const std::string header = "om,yr,mo,dy,date,time,tz,st,stf,stn,mag,inj,fat,loss,closs,slat,slon,elat,elon,len,wid,ns,sn,sg,f1,f2,f3,f4,fc\n";
  auto row = [](int om, int injuries) {
    return std::to_string(om) + ",2018,06,15,2018-06-15,16:25:00,3,OK,40,0,1," + std::to_string(injuries) +
           ",0,0,0,35.10,-97.20,35.20,-97.10,5,50,1,1,1,27,0,0,0,0\n";
  };
  test::WriteFile(dir / "n_torn.csv", header + row(1, 2));
  test::WriteFile(dir / "n1_torn.csv", header + row(1, 3));
  test::WriteFile(dir / "180615_rpts_hail.csv", "Time,Size,Location,County,State,Lat,Lon,Comments\n2230,175,X,CLEVELAND,OK,35.10,-97.20,(OUN)\n");
  test::WriteFile(dir / "180615_rpts_torn.csv", "Time,F_Scale,Location,County,State,Lat,Lon,Comments\n2225,UNK,X,CLEVELAND,OK,35.10,-97.20,(OUN)\n");
  struct Step {
    std::vector<std::string> inputs;
    const char* summary;  // the last line of standard output
  };
  // One data directory through the steps, in order.
  const Step kSteps[] = {
      {{"n_torn.csv"}, "SVR2018: 1 record (1 new, 0 already there, 0 kept from earlier imports; 0 replaced or superseded); "
                       "TORN2018: 1 record\n"},
      {{"180615_rpts_hail.csv"}, "SVR2018: 2 records (1 new, 0 already there, 1 kept from earlier imports; 0 replaced or "
                                 "superseded); TORN2018: 1 record\n"},
      {{"180615_rpts_hail.csv", "180615_rpts_torn.csv"},
       "SVR2018: 2 records (0 new, 1 already there, 1 kept from earlier imports; 0 replaced or superseded, 1 daily report "
       "left out: the database holds its year); TORN2018: 1 record\n"},
      {{"n1_torn.csv"}, "SVR2018: 2 records (1 new, 0 already there, 1 kept from earlier imports; 1 replaced or "
                        "superseded); TORN2018: 1 record\n"},
  };
  // The steps cannot be reordered, since each summary depends on the records left by the steps
  // before it. In the third, the hail is already there and the database tornado is kept, 0 + 1 + 1
  // = 2, while the daily tornado is left out and not part of the sum. In the fourth, the corrected
  // tornado counts as new and the hail as kept, 1 + 0 + 1 = 2; the replaced version is again
  // outside the sum.
  for (const Step& step : kSteps) {
    SCOPED_TRACE(step.inputs.back());
    std::vector<std::string> args{"reports", "--data", "data"};
    args.insert(args.end(), step.inputs.begin(), step.inputs.end());
    const test::RunResult run = Import(args, dir.Path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // This stops the test on short output, so the subtraction of 2 below cannot wrap around.
    ASSERT_GE(run.out.size(), std::string(step.summary).size());
    // The output ends with a line break, so the search starts before it and finds the break that
    // ends the line before the last. If there is only one line, rfind gives npos, and adding 1
    // wraps to 0, which takes the whole output.
    EXPECT_EQ(run.out.substr(run.out.rfind('\n', run.out.size() - 2) + 1), step.summary);
    // The per-file line counts what was read from the file, so even the daily tornado that is left
    // out of the data counts as one record here.
    EXPECT_THAT(run.out, HasSubstr(step.inputs.back() + ": 1 row, 1 record, 0 rows not used\n"));
  }
}

// A watch that replaces one that is not there is imported and counted once, as a watch; the
// replacement is told apart, and ends the earlier watch once that one is there.
TEST(StormapImport, AReplacementIsCountedBesideItsWatch) {
  test::TempDir dir;
  const std::string saw =
      "WWUS30 KWNS 210917\nSAW3\nSPC AWW 210917\nWW 153 SEVERE TSTM OK TX 210915Z - 211700Z\n"
      "AXIS..60 STATUTE MILES EITHER SIDE OF LINE..\n20WNW DHT/DALHART TX/ - 35S CQB/CHANDLER OK/\n\n"
      "REPLACES WW 152..OK TX\n\nLAT...LON 36990273 36069666 34349697 35270302\n";
  std::string earlier = saw;
  earlier.replace(earlier.find("WW 153"), 6, "WW 152");
  // The 22 characters are exactly "REPLACES WW 152..OK TX", so the earlier watch replaces nothing
  // itself.
  earlier.replace(earlier.find("REPLACES"), 22, "");
  // Moves the issue and start times four hours back by turning the leading 2109 into 2105, so
  // 210915Z becomes 210515Z. The inner loop ends because the changed text no longer matches. The
  // expiry at 211700Z stays, so WW 152 is still running when WW 153 starts.
  for (const char* issue : {"210917", "210917Z", "210915Z"}) {
    for (std::size_t at = earlier.find(issue); at != std::string::npos; at = earlier.find(issue)) earlier.replace(at, 4, "2105");
  }
  test::WriteFile(dir / "SAW-replaces.txt", saw);
  test::WriteFile(dir / "SAW-earlier.txt", earlier);
  const test::RunResult alone = Import({"watches", "--data", "a", "--month", "2019-05", "SAW-replaces.txt"}, dir.Path());
  ASSERT_EQ(alone.exitCode, 0) << alone.err;
  EXPECT_EQ(alone.out, "1 product: 1 watch, 0 cancellations applied, 0 not used; 1 replacement: 0 earlier watches ended, 1 not found\n");
  EXPECT_THAT(alone.err, HasSubstr("SAW-replaces.txt: WW 153 replaces WW 152, which is neither imported nor in the watch files: "
                                   "no watch ended early (WW 153 is imported)\n"));
  const std::string alonesFile = test::ReadFile(dir / "a/WW2019");
  // One line break means one record: WW 152, known only from the REPLACES line, must not get a
  // record of its own.
  EXPECT_EQ(std::count(alonesFile.begin(), alonesFile.end(), '\n'), 1);
  const test::RunResult both =
      Import({"watches", "--data", "b", "--month", "2019-05", "SAW-earlier.txt", "SAW-replaces.txt"}, dir.Path());
  ASSERT_EQ(both.exitCode, 0) << both.err;
  EXPECT_EQ(both.out, "2 products: 2 watches, 0 cancellations applied, 0 not used; 1 replacement: 1 earlier watch ended, 0 not found\n");
  // WW 152 (issued 0517Z) ends early at WW 153's start, 0915Z: 0315 CST in columns 62-65.
  const std::string file = test::ReadFile(dir / "b/WW2019");
  // Issued at 0517Z on the 21st, WW 152 falls at 2317 CST on the 20th, so the date moves back
  // along with the time.
  ASSERT_EQ(file.substr(0, 20), " 2 152 19 05 20 2317");
  EXPECT_EQ(file.substr(61, 4), "0315");
}

// A station list that only looks up the axis stations: its unused rows are one counting line,
// each of them a line of its own with --verbose.
TEST(StormapImport, UnusedRowsOfALookupListAreCountedInOneLine) {
  test::TempDir dir;
  test::WriteFile(dir / "SAW3.txt",
                  "WWUS30 KWNS 100329\nSAW3\nSPC AWW 100329\nWW 503 SEVERE TSTM NE SD 100335Z - 100900Z\n"
                  "LAT...LON 42970252 43889841 42009841 41090252\n");
  test::WriteFile(dir / "airports.csv",
                  "iata,name,city,state,country,latitude,longitude\n11IS,A,B,IL,USA,41.0,-88.0\n22IS,A,B,IL,USA,41.0,-88.0\n"
                  "OKC,Will Rogers,Oklahoma City,OK,USA,35.39,-97.60\n33IS,A,B,IL,USA,41.0,-88.0\n");
  const std::vector<std::string> args{"watches", "--data", "d", "--month", "2019-05", "--stations", "airports.csv", "SAW3.txt"};
  const test::RunResult counted = Import(args, dir.Path());
  ASSERT_EQ(counted.exitCode, 0) << counted.err;
  // The comparison is exact, so the count must be the only thing reported.
  EXPECT_EQ(counted.err, "stormap-import: airports.csv: 3 rows not used for the station lookup (the first, line 2: no "
                         "three-character identifier (\"11IS\", ICAO \"\")); --verbose names each\n");
  std::vector<std::string> verbose = args;
  // Here the option goes after the subcommand, while --quiet below goes before it.
  verbose.insert(verbose.begin() + 1, "--verbose");
  const test::RunResult named = Import(verbose, dir.Path());
  ASSERT_EQ(named.exitCode, 0) << named.err;
  // Three lines for three rows: the counting line is gone once each row is named.
  EXPECT_EQ(std::count(named.err.begin(), named.err.end(), '\n'), 3);
  EXPECT_THAT(named.err, HasSubstr("airports.csv:5: no three-character identifier (\"33IS\""));
  std::vector<std::string> quiet = args;
  quiet.insert(quiet.begin(), "--quiet");
  EXPECT_EQ(Import(quiet, dir.Path()).err, "");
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
  // Missing county outlines are mentioned but do not fail the run, as the status above shows.
  EXPECT_THAT(outlines.err, HasSubstr("no county outlines given"));
  ASSERT_EQ(Import({"stations", "--output", (inst / "STANDARD.STN").string(), (dir / "stations.csv").string()}, dir.Path()).exitCode, 0);
  ASSERT_EQ(Import({"demo", "--data", (inst / "data").string()}, dir.Path()).exitCode, 0);
  // The corners, with points a tenth of a degree apart (at most) along every edge: 75 steps
  // along each parallel, 30 along each meridian.
  const std::string pcmap = test::ReadFile(inst / "PCMAP.DAT");
  // The second line is the number of points: 75 + 30 + 75 + 30 = 210 steps around the ring, and
  // one more for the closing point. The name and count lines take 13 bytes, so a search from 14
  // finds the end of the first point. That offset holds only for a name of six letters and a count
  // of three digits.
  EXPECT_EQ(pcmap.substr(0, pcmap.find("\r\n", 14) + 2), "KANSAS\r\n211\r\n37.00,102.05\r\n");
  // Longitudes are written as positive degrees west, though the GeoJSON has them negative. The
  // parallels are 7.45 degrees long, and 75 steps make each about 0.0993, which rounds to 94.70
  // for the point next to the corner at 94.60. The last string is the end of the ring, back at its
  // first point.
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
  // The watch starts on 20 May at 1330, inside the requested period from 1200 that day to 0600 the
  // next.
  EXPECT_THAT(test::ReadFile(inst / "CURWATCH.TXT"), HasSubstr(" 1 101 49 05 20 1330"));
}

}  // namespace
}  // namespace sm::importer

namespace sm::importer {
namespace {

TEST(StormapImport, RealWatchesAndOutlooksAreSelectedByStormap) {
  const fs::path shared = test::SharedDataDir();
  // Without the shared data the test is skipped and does not count as failed.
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
  // Equal files mean that the period and the watch type select every watch that was imported, with
  // the records copied unchanged.
  EXPECT_EQ(test::ReadFile(inst / "CURWATCH.TXT"), test::ReadFile(data / "WW2019"));
  EXPECT_THAT(test::ReadFile(inst / "CURWATCH.TXT"), HasSubstr(" 2 503 19 05 09 2129 2135 0300"));

  // The 13Z outlook of 6 May 2014 is OTLK=0700: its four thunderstorm areas.
  const test::RunResult day = test::RunProgram(
      SM_STORMAP_EXE, {"--no-window", "--dir", inst.string(), "--png", (dir / "o.png").string(), "--", "050614 0700 050614 2359 OKC 10 OTLK=0700 TL=999"},
      dir.Path());
  ASSERT_EQ(day.exitCode, 0) << day.err;
  const std::string current = test::ReadFile(inst / "CUROTLK.TXT");
  std::size_t areas = 0;
  // Counts the records that begin with this outlook's date and times. Each search starts one
  // character after the last match; without that step it would find the same record forever.
  for (std::size_t at = current.find(" 0   1 14 05 06 0650 0700 TSTM"); at != std::string::npos;
       at = current.find(" 0   1 14 05 06 0650 0700 TSTM", at + 1)) {
    ++areas;
  }
  EXPECT_EQ(areas, 4U) << current;
}

}  // namespace
}  // namespace sm::importer
