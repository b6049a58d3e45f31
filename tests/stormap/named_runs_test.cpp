// SPDX-License-Identifier: MIT
// Whole runs with named options: each draws, prints and exports exactly what the line it
// prints does; what the line cannot say selects the reports an independent reading of the
// records selects; every mistake is one line and exit status 2 with nothing written; and the
// exit statuses tell the failures apart.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.hpp"

namespace sm::stormap {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

const fs::path kDefaultInstallation = fs::path(SM_BUILD_DIR) / "installation";

// The line a run with named options says it built ("stormap: the line is ...").
std::string LineOf(const std::string& err) {
  const std::string prefix = "stormap: the line is ";
  const std::size_t at = err.find(prefix);
  if (at == std::string::npos) return {};
  const std::size_t end = err.find('\n', at);
  return err.substr(at + prefix.size(), end - at - prefix.size());
}

// Every file under dir with its bytes, by its path below dir.
std::map<std::string, std::string> FilesUnder(const fs::path& dir) {
  std::map<std::string, std::string> files;
  if (!fs::exists(dir)) return files;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(dir)) {
    if (e.is_regular_file()) files[fs::relative(e.path(), dir).string()] = test::ReadFile(e.path());
  }
  return files;
}

// A copy of the default installation (its outlines, stations and map) with the real tornado
// database imported into it, as the README has a newcomer make one.
class RealInstallation {
 public:
  RealInstallation() {
    const fs::path shared = test::SharedDataDir();
    if (shared.empty()) {
      m_skip = test::SharedDataAbsent();
      return;
    }
#ifndef SM_IMPORT_EXE
    m_skip = "stormap-import is not built";
#else
    if (!fs::exists(kDefaultInstallation / "PCCARTO.DAT")) {
      m_skip = "the default installation is not built (cmake --build build --target installation)";
      return;
    }
    for (const fs::directory_entry& e : fs::directory_iterator(kDefaultInstallation)) {
      if (e.is_regular_file()) fs::copy_file(e.path(), m_dir.Path() / e.path().filename());
    }
    for (const char* sub : {"data", "grids", "images"}) fs::create_directories(m_dir / sub);
    const test::RunResult import = test::RunProgram(
        SM_IMPORT_EXE, {"--quiet", "reports", "--data", "data", (shared / "spc/database/1950-2022_torn.csv.zip").string()},
        m_dir.Path());
    if (import.exitCode != 0) m_skip = "the import failed: " + import.err;
#endif
  }
  [[nodiscard]] const std::string& Skip() const noexcept { return m_skip; }
  [[nodiscard]] const fs::path& Path() const noexcept { return m_dir.Path(); }

 private:
  test::TempDir m_dir;
  std::string m_skip;
};

// One run in its own output directory, with the screen, a raw print-out and a CSV export.
struct Outputs {
  test::RunResult result;
  std::map<std::string, std::string> files;  // what the run wrote, by name
};

Outputs RunInto(const fs::path& installation, const fs::path& out, const std::vector<std::string>& words) {
  fs::create_directories(out / "run");
  std::vector<std::string> args = {"--dir",     installation.string(),          "--no-window",
                                   "--output",  (out / "run").string(),         "--png",
                                   (out / "screen.png").string(),              "--printer",
                                   (out / "print.txt").string(),               "--export",
                                   (out / "export.csv").string(),              "--keys",
                                   "PS"};
  args.insert(args.end(), words.begin(), words.end());
  Outputs o;
  o.result = test::RunProgram(SM_STORMAP_EXE, args, out);
  o.files = FilesUnder(out);
  // The export's metadata holds the arguments as typed, which differ by design.
  o.files.erase("export_metadata.txt");
  return o;
}

// Runs the named options and then the line they print, each into its own directory, and
// expects the same files byte for byte.
void ExpectSameAsItsLine(const fs::path& installation, const std::vector<std::string>& named) {
  test::TempDir dir;
  const Outputs a = RunInto(installation, dir / "named", named);
  ASSERT_EQ(a.result.exitCode, 0) << a.result.err;
  const std::string line = LineOf(a.result.err);
  ASSERT_FALSE(line.empty()) << a.result.err;
  SCOPED_TRACE(line);
  const Outputs b = RunInto(installation, dir / "line", {"--", line});
  ASSERT_EQ(b.result.exitCode, 0) << b.result.err;
  EXPECT_EQ(a.result.out, b.result.out);
  ASSERT_TRUE(a.files.count("screen.png") && a.files.count("print.txt") && a.files.count("export.csv"));
  EXPECT_EQ(a.files.size(), b.files.size());
  for (const auto& [name, bytes] : a.files) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(b.files.count(name));
    EXPECT_TRUE(bytes == b.files.at(name)) << "differs from the line's";
  }
  // Nothing of the line is told other than what was asked.
  EXPECT_THAT(b.result.err, Not(HasSubstr("sets nothing")));
  EXPECT_THAT(b.result.err, Not(HasSubstr("is read as")));
}

TEST(NamedRuns, DrawPrintAndExportWhatTheLineTheyPrintDoes) {
  if (!fs::exists(kDefaultInstallation / "PCCARTO.DAT")) GTEST_SKIP() << "the default installation is not built";
  const std::vector<std::vector<std::string>> kCommands = {
      {"--from", "2049-05-20T12:00", "--to", "2049-05-21T06:00", "--center", "ICT", "--scale", "9", "--watches", "all",
       "--outlook", "07:00", "--show", "ratings"},
      {"--from", "2049-05-20", "--to", "2049-05-21", "--center", "OKC", "--scale", "3", "--ef", "2+", "--hail", "1.75+",
       "--counties"},
      {"--utc", "--from", "2049-05-20T18:00", "--to", "2049-05-21T12:00", "--center", "35.5,-97.5", "--scale", "5",
       "--killed", "1+", "--watches", "tornado", "--watches-issued"},
      {"--from", "2049-05-20", "--to", "2049-05-21", "--center", "OKC", "--scale", "5", "--reports", "hail,wind",
       "--wind", "50-64", "--show", "hail,wind", "--resolution", "high"},
  };
  for (const auto& command : kCommands) {
    std::string trace;
    for (const std::string& word : command) trace += word + " ";
    SCOPED_TRACE(trace);
    ExpectSameAsItsLine(kDefaultInstallation, command);
  }
}

TEST(NamedRuns, TheSuperOutbreakFromNamedOptionsIsTheMapOfItsLine) {
  const RealInstallation installation;
  if (!installation.Skip().empty()) GTEST_SKIP() << installation.Skip();
  ExpectSameAsItsLine(installation.Path(), {"--from", "1974-04-03", "--to", "1974-04-04", "--center", "BNA", "--scale", "10",
                                            "--ef", "3+", "--show", "ratings", "--counties"});
}

// Every mistake: exit status 2, one line on standard error, nothing on standard output and
// nothing written.
TEST(NamedRuns, MistakesEndWithOneLineAndNothingWritten) {
  if (!fs::exists(kDefaultInstallation / "PCCARTO.DAT")) GTEST_SKIP() << "the default installation is not built";
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  // The rows written with options, and dates that cannot be.
  const Case kCases[] = {
      {{"--from", "1974-04-03 0000", "--to", "1974-04-04 2359", "--center", "BNA", "--scale", "10"},
       "--from 1974-04-03 0000 is no ISO date-time: the time is HH:MM"},
      {{"--from", "0000", "--to", "040374", "--center", "BNA", "--scale", "10"}, "--from 0000 is no ISO date"},
      {{"--from", "040374", "--to", "040474", "--center", "BNA", "--scale", "10"}, "write 1974-04-03"},
      {{"--from", "1974-04-03", "--to", "1974-04-04", "--center", "BNA", "--scale", "10", "--ef", "TL=EF4"},
       "--ef TL=EF4 is no rating"},
      {{"--from", "1974-04-03", "--to", "1974-04-04", "--center", "BNA", "--scale", "10", "--state", "STATE=TN"},
       "--state STATE=TN"},
      {{"--from", "1974-04-03", "--to", "1974-04-04", "--center", "BNA", "--scale", "25"}, "--scale 25 is outside 0.5 to 10"},
      {{"--from", "1974-04-03", "--to", "1974-04-04", "--center", "BNA"}, "--scale is missing"},
      {{"--from", "1974-04-03", "--to", "1974-04-04", "--center", " BNA", "--scale", "10"}, "is no station identifier"},
      {{"--from", "2011-02-30", "--to", "2011-03-01", "--center", "BHM", "--scale", "3"}, "February 2011 has 28 days"},
      {{"--from", "2011-04-31", "--to", "2011-05-01", "--center", "BHM", "--scale", "3"}, "April 2011 has 30 days"},
      {{"--from", "2011-04-28", "--to", "2011-04-27", "--center", "BHM", "--scale", "3"}, "the period is empty"},
      {{"--from", "2011-04-27T25:00", "--to", "2011-04-28", "--center", "BHM", "--scale", "3"}, "is no time of day"},
      {{"--frm", "2011-04-27"}, "unknown option --frm (--from?)"},
      {{"--from", "2011-04-27", "--from", "2011-04-28"}, "--from is given 2 times"},
      {{"--from", "2011-04-27", "--to", "2011-04-28", "--center", "BHM", "--scale", "3", "--", "042711 0000"},
       "give either, not both"},
      {{"--stats", "out.txt", "--", "052049 0000 052149 2359 OKC 5"}, "--stats out.txt does not end in .json"},
      {{"--strict", "--", "0000 040374 2359 040474 BNA 10"}, "column 7 holds"},
      {{"--strict", "--", "052049 0000 052149 2359 OKC 5 FSCAL"}, "\"FSCAL\" sets nothing"},
      {{"--strict", "--utc", "--", "023049 0000 052149 2359 OKC 5"}, "--utc: the begin group"},
  };
  for (const Case& c : kCases) {
    std::string trace;
    for (const std::string& word : c.args) trace += word + " ";
    SCOPED_TRACE(trace);
    test::TempDir dir;
    std::vector<std::string> args = {"--dir", kDefaultInstallation.string(), "--no-window", "--output", dir.Path().string()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const test::RunResult result = test::RunProgram(SM_STORMAP_EXE, args, dir.Path());
    EXPECT_EQ(result.exitCode, 2) << result.err;
    EXPECT_THAT(result.err, HasSubstr(c.message));
    const bool strict = c.args.front() == "--strict";
    // --strict tells every warning of the line, then that nothing was drawn.
    if (!strict) {
      EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    }
    EXPECT_THAT(result.out, IsEmpty());
    EXPECT_THAT(FilesUnder(dir.Path()), IsEmpty());
  }
  // Without --strict the swapped groups are read as they stand, as always.
  test::TempDir dir;
  const test::RunResult loose = test::RunProgram(
      SM_STORMAP_EXE, {"--dir", kDefaultInstallation.string(), "--no-window", "--output", dir.Path().string(), "--",
                       "0000 040374 2359 040474 BNA 10"},
      dir.Path());
  EXPECT_EQ(loose.exitCode, 0) << loose.err;
  EXPECT_THAT(loose.err, HasSubstr("column 7 holds"));
}

// The exit statuses: a station not found (3), an installation missing or unreadable (4), an
// output that could not be written (1).
TEST(NamedRuns, ExitStatusesTellTheFailuresApart) {
  if (!fs::exists(kDefaultInstallation / "PCCARTO.DAT")) GTEST_SKIP() << "the default installation is not built";
  test::TempDir dir;
  const auto run = [&](std::vector<std::string> args, const fs::path& installation) {
    std::vector<std::string> all = {"--dir", installation.string(), "--no-window", "--output", (dir / "out").string()};
    all.insert(all.end(), args.begin(), args.end());
    fs::create_directories(dir / "out");
    return test::RunProgram(SM_STORMAP_EXE, all, dir.Path());
  };
  const std::vector<std::string> period = {"--from", "2049-05-20", "--to", "2049-05-21", "--scale", "5"};
  auto with = [&](std::vector<std::string> more) {
    std::vector<std::string> all = period;
    all.insert(all.end(), more.begin(), more.end());
    return all;
  };
  const test::RunResult unknown = run(with({"--center", "XYZ"}), kDefaultInstallation);
  EXPECT_EQ(unknown.exitCode, 3) << unknown.err;
  EXPECT_THAT(unknown.out, HasSubstr("XYZ NOT FOUND IN MASTER LIST - PROGRAM ABORTED"));
  const test::RunResult icao = run(with({"--center", "KXYZ"}), kDefaultInstallation);
  EXPECT_EQ(icao.exitCode, 3) << icao.err;
  EXPECT_EQ(run({"--", "052049 0000 052149 2359 XYZ 5"}, kDefaultInstallation).exitCode, 3);
  // An installation without stormap.cfg, PCCARTO.DAT or STANDARD.STN.
  fs::create_directories(dir / "empty");
  EXPECT_EQ(run(with({"--center", "OKC"}), dir / "empty").exitCode, 4);
  test::WriteFile(dir / "nodata" / "stormap.cfg", "data/\ngrids/\nimages/\n");
  for (const char* file : {"PCCARTO.DAT", "STANDARD.STN", "PCMAP.DAT"}) {
    fs::copy_file(kDefaultInstallation / file, dir / "nodata" / file);
  }
  const test::RunResult noData = run(with({"--center", "OKC"}), dir / "nodata");
  EXPECT_EQ(noData.exitCode, 4) << noData.err;
  EXPECT_THAT(noData.err, HasSubstr("the data directory DATA/ (line 1) does not exist"));
  // A --stats file that cannot be made: the map is drawn, and the status says what failed.
  const test::RunResult stats = run(with({"--center", "OKC", "--stats", "/proc/stormap-stats.json"}), kDefaultInstallation);
  EXPECT_EQ(stats.exitCode, 1) << stats.err;
  EXPECT_THAT(stats.err, HasSubstr("/proc/stormap-stats.json: statistics not written"));
  EXPECT_EQ(run(with({"--center", "OKC"}), kDefaultInstallation).exitCode, 0);
}

// The records a run plotted, as SAM prints them (one 80-byte record a line), keyed by their
// first 76 columns.
std::set<std::string> PrintedRecords(const std::string& print) {
  std::set<std::string> records;
  std::istringstream in(print);
  for (std::string line; std::getline(in, line);) {
    if (line.size() >= 76 && line[17] >= '1' && line[17] <= '7' && line[4] == ' ') records.insert(line.substr(0, 76));
  }
  return records;
}

// An independent reading of the yearly files: every record of the days (CST, as the records
// are) that keep says to keep.
struct Record {
  std::string text;
  int year, month, day, state, kind, fScale;
  double lat, lonWest, endLat, endLonWest;
};

double Packed(const std::string& text, std::size_t column, std::size_t width) {
  const std::string field = text.substr(column - 1, width);
  const double v = std::atof(field.c_str());
  return std::floor(v / 100) + std::fmod(v, 100) / 60;
}

std::vector<Record> ReadYear(const fs::path& file) {
  std::vector<Record> records;
  const std::string bytes = test::ReadFile(file);
  for (std::size_t at = 0; at + 80 <= bytes.size(); at += 80) {
    const std::string r = bytes.substr(at, 80);
    Record rec{r,
               std::atoi(r.substr(0, 2).c_str()),
               std::atoi(r.substr(7, 2).c_str()),
               std::atoi(r.substr(9, 2).c_str()),
               std::atoi(r.substr(5, 2).c_str()),
               r[17] - '0',
               r[74] - '0',
               Packed(r, 23, 4),
               Packed(r, 27, 5),
               Packed(r, 32, 4),
               Packed(r, 36, 5)};
    records.push_back(rec);
  }
  return records;
}

double HaversineKm(double lat1, double lon1, double lat2, double lon2) {
  const double rad = std::acos(-1.0) / 180;
  const double a = std::pow(std::sin((lat2 - lat1) * rad / 2), 2) +
                   std::cos(lat1 * rad) * std::cos(lat2 * rad) * std::pow(std::sin((lon2 - lon1) * rad / 2), 2);
  return 2 * 6371.0 * std::asin(std::sqrt(a));
}

std::set<std::string> Selected(const fs::path& data, int year, int month, const std::set<int>& days,
                               const std::function<bool(const Record&)>& keep) {
  std::set<std::string> out;
  for (const Record& r : ReadYear(data / ("SVR" + std::to_string(year)))) {
    if (r.year != year % 100 || r.month != month || days.count(r.day) == 0) continue;
    if (keep(r)) out.insert(r.text.substr(0, 76));
  }
  return out;
}

std::set<std::string> PlottedBy(const fs::path& installation, std::vector<std::string> named, std::string& err) {
  test::TempDir dir;
  std::vector<std::string> args = {"--dir",     installation.string(), "--no-window", "--output", dir.Path().string(),
                                   "--printer", (dir / "print.txt").string(), "--print-records"};
  args.insert(args.end(), named.begin(), named.end());
  const test::RunResult result = test::RunProgram(SM_STORMAP_EXE, args, dir.Path());
  EXPECT_EQ(result.exitCode, 0) << result.err;
  err = result.err;
  return PrintedRecords(test::ReadFile(dir / "print.txt"));
}

TEST(NamedRuns, FurtherSelectionsKeepWhatAnIndependentReadingOfTheRecordsKeeps) {
  const RealInstallation installation;
  if (!installation.Skip().empty()) GTEST_SKIP() << installation.Skip();
  const fs::path data = installation.Path() / "data";
  std::string err;
  // Two states: the tornado segments of Tennessee and Kentucky on 3-4 April 1974.
  const std::set<std::string> twoStates =
      PlottedBy(installation.Path(), {"--from", "1974-04-03", "--to", "1974-04-04", "--center", "BNA", "--scale", "10",
                                      "--state", "TN,KY"}, err);
  EXPECT_THAT(err, HasSubstr("selected further: states TN, KY"));
  // The export names it beside the line.
  {
    test::TempDir out;
    const test::RunResult exported = test::RunProgram(
        SM_STORMAP_EXE,
        {"--dir", installation.Path().string(), "--no-window", "--output", out.Path().string(), "--export",
         (out / "tn.csv").string(), "--from", "1974-04-03", "--to", "1974-04-04", "--center", "BNA", "--scale", "10",
         "--state", "TN,KY"},
        out.Path());
    EXPECT_EQ(exported.exitCode, 0) << exported.err;
    EXPECT_THAT(test::ReadFile(out / "tn_metadata.txt"),
                HasSubstr("run_line: 040374 0000 040474 2359 BNA 10\nfurther_selection: states TN, KY\n"));
  }
  const std::set<std::string> expectedStates =
      Selected(data, 1974, 4, {3, 4}, [](const Record& r) { return r.kind == 1 && (r.state == 47 || r.state == 21); });
  EXPECT_GT(expectedStates.size(), 50u);
  EXPECT_EQ(twoStates, expectedStates);

  // A true radius: 150 km around Nashville (36.12 N 86.68 W in the station file), either end
  // of a track inside; a track of 3 April starts 149.7 km from it.
  const std::set<std::string> radius = PlottedBy(
      installation.Path(), {"--from", "1974-04-03", "--to", "1974-04-04", "--center", "BNA", "--scale", "10", "--radius", "150km"},
      err);
  EXPECT_THAT(err, HasSubstr("within 150 km of 36.12 N 86.68 W on the ground"));
  const std::set<std::string> expectedRadius = Selected(data, 1974, 4, {3, 4}, [](const Record& r) {
    const double bnaLat = 36.12, bnaLon = 86.68;
    const bool start = HaversineKm(bnaLat, bnaLon, r.lat, r.lonWest) <= 150;
    const bool end = r.endLat != 0 && r.endLonWest != 0 && HaversineKm(bnaLat, bnaLon, r.endLat, r.endLonWest) <= 150;
    return r.kind == 1 && (start || end);
  });
  EXPECT_GT(expectedRadius.size(), 5u);
  EXPECT_EQ(radius, expectedRadius);

  // The unrated alone: the EFU tornadoes of 20 May 2019 around Oklahoma City.
  const std::set<std::string> unrated = PlottedBy(
      installation.Path(), {"--from", "2019-05-20", "--to", "2019-05-20", "--center", "OKC", "--scale", "10", "--ef", "EFU"},
      err);
  const std::set<std::string> expectedUnrated =
      Selected(data, 2019, 5, {20}, [](const Record& r) { return r.kind == 1 && !(r.fScale >= 0 && r.fScale <= 5); });
  EXPECT_GT(expectedUnrated.size(), 5u);
  EXPECT_EQ(unrated, expectedUnrated);
}

TEST(NamedRuns, CapabilitiesListTheOptionsKeywordsOutputsAndStatuses) {
  const test::RunResult result = test::RunProgram(SM_STORMAP_EXE, {"--capabilities"}, fs::temp_directory_path());
  ASSERT_EQ(result.exitCode, 0) << result.err;
  const nlohmann::json caps = nlohmann::json::parse(result.out);
  std::set<std::string> fixed, all;
  for (const auto& option : caps.at("options")) {
    all.insert(option.at("name").get<std::string>());
    if (option.at("fixed").get<bool>()) fixed.insert(option.at("name").get<std::string>());
  }
  EXPECT_EQ(fixed, (std::set<std::string>{"--from", "--to", "--center", "--scale", "--stats", "--strict", "--capabilities"}));
  for (const char* name : {"--png", "--export", "--figure", "--utc", "--ef", "--state", "--radius", "--watches"}) {
    EXPECT_TRUE(all.count(name)) << name;
  }
  std::set<std::string> keywords;
  for (const auto& k : caps.at("keywords")) keywords.insert(k.at("keyword").get<std::string>());
  for (const char* k : {"TL=", "FSCALE", "WT", "XLAT=", "COUNTY=", "GRID=", "MAPLOAD="}) EXPECT_TRUE(keywords.count(k)) << k;
  EXPECT_TRUE(caps.at("outputs").at("export").at("available").get<bool>());
  EXPECT_EQ(caps.at("outputs").at("stats").at("option"), "--stats");
  for (const char* status : {"0", "1", "2", "3", "4"}) EXPECT_TRUE(caps.at("exitStatuses").contains(status)) << status;
}

}  // namespace
}  // namespace sm::stormap
