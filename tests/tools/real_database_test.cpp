// SPDX-License-Identifier: MIT
// The real severe-weather database through the importer program, checked against its CSV
// rows counted here independently, and a famous outbreak printed by stormap.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "common/numbers.hpp"
#include "support/test_support.hpp"

namespace sm::importer {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

constexpr const char* kUnzip = "/usr/bin/unzip";

std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> out;
  std::stringstream in(line);
  std::string field;
  while (std::getline(in, field, ',')) out.push_back(field);
  return out;
}

// One row of the database CSV as this test reads it, its time moved to CST with the
// standard library's calendar (independently of the importer's date arithmetic).
struct Row {
  long om = 0;
  int year = 0;  // CST
  int month = 0;
  int day = 0;
  int hhmm = 0;
  int mag = 0;
  int inj = 0;
  int fat = 0;
  double slat = 0;
  double slon = 0;
  double elat = 0;
  double elon = 0;
  int sn = 0;
  int sg = 0;
  int stf = 0;  // state FIPS number
};

std::vector<Row> ReadRows(const fs::path& csv) {
  std::vector<Row> rows;
  std::istringstream in(test::ReadFile(csv));
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    const std::vector<std::string> f = Split(line);
    if (f.size() < 28) continue;
    Row r;
    r.om = std::stol(f[0]);
    using namespace std::chrono;
    const int hour = std::stoi(f[5].substr(0, 2));
    const int minute = std::stoi(f[5].substr(3, 2));
    sys_time<minutes> t = sys_days{year{std::stoi(f[1])} / std::stoi(f[2]) / std::stoi(f[3])} + hours{hour} + minutes{minute};
    if (f[6] == "9") t -= hours{6};
    const sys_days day = floor<days>(t);
    const year_month_day ymd{day};
    const auto hm = t - day;
    r.year = static_cast<int>(ymd.year());
    r.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
    r.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
    r.hhmm = static_cast<int>(duration_cast<hours>(hm).count() * 100 + duration_cast<minutes>(hm).count() % 60);
    r.mag = std::stoi(f[10]);
    r.inj = std::stoi(f[11]);
    r.fat = std::stoi(f[12]);
    r.slat = std::stod(f[15]);
    r.slon = std::stod(f[16]);
    r.elat = std::stod(f[17]);
    r.elon = std::stod(f[18]);
    r.sn = std::stoi(f[22]);
    r.sg = std::stoi(f[23]);
    r.stf = std::stoi(f[8]);
    rows.push_back(r);
  }
  return rows;
}

// The rows that are tornado segments with a position: every row but the whole track of a
// multi-state tornado (sn 0, sg 1), whose state segments are rows of their own.
bool IsSegment(const Row& r) { return !(r.sn == 0 && r.sg == 1) && r.slat != 0 && r.slon != 0; }

double Unpack(float ddmm) {
  const double v = ddmm / 100.0;
  const double d = std::floor(v);
  return d + (v - d) / 0.6;
}

class RealTornadoDatabase : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path shared = test::SharedDataDir();
    if (shared.empty()) GTEST_SKIP() << test::SharedDataAbsent();
    zip = shared / "spc/database/1950-2022_torn.csv.zip";
    if (!fs::exists(zip)) GTEST_SKIP() << "1950-2022_torn.csv.zip is absent";
    if (!fs::exists(kUnzip)) GTEST_SKIP() << "unzip is not installed (scripts/install-deps.sh installs it)";
    const test::RunResult unzip = test::RunProgram(kUnzip, {"-q", "-o", zip.string(), "-d", dir.Path().string()}, dir.Path());
    ASSERT_EQ(unzip.exitCode, 0) << unzip.err;
    csv = dir / "1950-2022_torn.csv";
    ASSERT_TRUE(fs::exists(csv));
  }

  test::RunResult Import(const fs::path& dataDir) {
    fs::create_directories(dataDir);
    return test::RunProgram(SM_IMPORT_EXE, {"reports", "--data", dataDir.string(), csv.string()}, dir.Path());
  }

  test::TempDir dir;
  fs::path zip;
  fs::path csv;
};

TEST_F(RealTornadoDatabase, EveryStateSegmentBecomesOneRecordOfItsCstYear) {
  const fs::path data = dir / "data";
  const test::RunResult run = Import(data);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // Rows without a track and whole-track rows are reported or summarised, never silently lost.
  EXPECT_THAT(run.err, HasSubstr("1950-2022_torn.csv:"));
  EXPECT_THAT(run.out, HasSubstr("whole-track rows of multi-state tornadoes left out"));

  const std::vector<Row> rows = ReadRows(csv);
  std::map<int, long> expectedByYear;
  std::multimap<std::pair<int, long>, const Row*> byYearAndNumber;
  for (const Row& r : rows) {
    if (!IsSegment(r)) continue;
    ++expectedByYear[r.year];
    byYearAndNumber.emplace(std::make_pair(r.year, r.om), &r);
  }
  for (int year = 1950; year <= 1999; ++year) {
    SCOPED_TRACE(year);
    const std::string torn = test::ReadFile(data / ("TORN" + std::to_string(year)));
    const std::string svr = test::ReadFile(data / ("SVR" + std::to_string(year)));
    ASSERT_EQ(torn.size() % 80, 0U);
    EXPECT_EQ(static_cast<long>(torn.size() / 80), expectedByYear[year]);
    EXPECT_EQ(svr, torn);  // only tornadoes were imported
    long matched = 0;
    std::string previous;
    for (std::size_t at = 0; at < torn.size(); at += 80) {
      const std::string rec = torn.substr(at, 80);
      auto num = [&](std::size_t c, std::size_t w) { return common::ParseNumber(common::Columns(rec, c, w)); };
      EXPECT_EQ(num(18, 1), 1);
      EXPECT_EQ(rec[79], '\n');
      // Sorted by month, day and time.
      if (!previous.empty()) {
        EXPECT_LE(previous.substr(7, 8), rec.substr(7, 8));
      }
      previous = rec;
      const auto range = byYearAndNumber.equal_range({year, static_cast<long>(num(42, 6))});
      for (auto it = range.first; it != range.second; ++it) {
        const Row& r = *it->second;
        const double tolerance = 1.0 / 120.0 + 1e-6;  // half a minute of arc
        if (r.month != num(8, 2) || r.day != num(10, 2) || r.hhmm != num(12, 4)) continue;
        if (std::fabs(Unpack(num(23, 4)) - r.slat) > tolerance || std::fabs(Unpack(num(27, 5)) + r.slon) > tolerance) continue;
        const bool hasEnd = r.elat != 0 && r.elon != 0;
        if (hasEnd != (num(32, 4) != 0)) continue;
        if (hasEnd && (std::fabs(Unpack(num(32, 4)) - r.elat) > tolerance || std::fabs(Unpack(num(36, 5)) + r.elon) > tolerance)) continue;
        if (num(75, 1) != r.mag || num(52, 3) != r.fat || num(56, 3) != std::min(r.inj, 999)) continue;
        ++matched;
        break;
      }
    }
    EXPECT_EQ(matched, expectedByYear[year]) << "records without a matching CSV row";
  }
}

TEST_F(RealTornadoDatabase, ImportingTwiceGivesTheSameBytes) {
  const fs::path data = dir / "data";
  ASSERT_EQ(Import(data).exitCode, 0);
  const std::string first = test::ReadFile(data / "SVR1974") + test::ReadFile(data / "TORN1999");
  const test::RunResult again = Import(data);
  ASSERT_EQ(again.exitCode, 0);
  EXPECT_THAT(again.out, HasSubstr("SVR1974: "));
  EXPECT_THAT(again.out, HasSubstr("(0 new, "));
  EXPECT_EQ(test::ReadFile(data / "SVR1974") + test::ReadFile(data / "TORN1999"), first);
  // The archive as distributed gives the same files as its unpacked CSV.
  const fs::path fromZip = dir / "zip";
  const test::RunResult zipped = test::RunProgram(SM_IMPORT_EXE, {"reports", "--data", fromZip.string(), zip.string()}, dir.Path());
  ASSERT_EQ(zipped.exitCode, 0) << zipped.err;
  EXPECT_EQ(test::ReadFile(fromZip / "SVR1974") + test::ReadFile(fromZip / "TORN1999"), first);
}

// Every file of a data directory, by name (but the kept generation of the last import, which
// holds what that import replaced).
std::map<std::string, std::string> DataFiles(const fs::path& data) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(data)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(".undo", 0) != 0) files[name] = test::ReadFile(entry.path());
  }
  return files;
}

TEST_F(RealTornadoDatabase, ReleasesAndDailyReportsInAnyOrderLeaveEachReportOnceInItsLatestVersion) {
  // Release N+1: release N with more injuries for the Arkansas tornado of 15 June 2018 at
  // 1625 CST, which the daily reports of that day also hold, and without the Nebraska
  // tornado of 11 June 2018 at 1640 (database number 616354), as if it had been withdrawn.
  std::string release = test::ReadFile(csv);
  const std::string row = "616370,2018,06,15,2018-06-15,16:25:00,3,AR,05,";
  const std::size_t at = release.find(row);
  ASSERT_NE(at, std::string::npos);
  std::vector<std::string> f = Split(release.substr(at, release.find('\n', at) - at));
  const int injured = std::stoi(f[11]) + 7;
  f[11] = std::to_string(injured);
  std::string changedRow;
  for (std::size_t i = 0; i < f.size(); ++i) changedRow += (i > 0 ? "," : "") + f[i];
  release = release.substr(0, at) + changedRow + release.substr(release.find('\n', at));
  const std::string withdrawn = "\n616354,2018,06,11,2018-06-11,16:40:00,3,NE,31,";
  const std::size_t gone = release.find(withdrawn);
  ASSERT_NE(gone, std::string::npos);
  ASSERT_EQ(release.find(withdrawn, gone + 1), std::string::npos) << "one row of that number";
  release.erase(gone, release.find('\n', gone + 1) - gone);
  const fs::path next = dir / "1950-2022_torn_next.csv";
  test::WriteFile(next, release);
  std::vector<std::string> daily;
  for (const char* kind : {"torn", "hail", "wind"}) {
    daily.push_back((test::SharedDataDir() / "spc/daily" / (std::string("180615_rpts_filtered_") + kind + ".csv")).string());
  }

  // Each order is a list of imports, each import a list of inputs; the releases keep their order.
  const std::vector<std::string> n{csv.string()};
  const std::vector<std::string> n1{next.string()};
  const std::vector<std::vector<std::vector<std::string>>> orders = {
      {n, n1, daily}, {daily, n, n1}, {n, daily, n1}, {{csv.string(), daily[0], daily[1], daily[2], next.string()}}};
  std::vector<std::map<std::string, std::string>> results;
  for (std::size_t o = 0; o < orders.size(); ++o) {
    SCOPED_TRACE(o);
    const fs::path data = dir / ("order" + std::to_string(o));
    fs::create_directories(data);
    std::string messages;
    for (const auto& inputs : orders[o]) {
      std::vector<std::string> args{"reports", "--data", data.string()};
      args.insert(args.end(), inputs.begin(), inputs.end());
      const test::RunResult run = test::RunProgram(SM_IMPORT_EXE, args, dir.Path());
      ASSERT_EQ(run.exitCode, 0) << run.err;
      messages += run.err;
    }
    // Release N+1 over release N in a later import says what it removed.
    if (o < 3) {
      EXPECT_THAT(messages, HasSubstr("SVR2018: 1 database record of an earlier import is not in this one and was removed"));
    }
    results.push_back(DataFiles(data));
  }
  // Release N+1 alone, imported once into an empty directory, is the same set of files.
  const fs::path alone = dir / "alone";
  fs::create_directories(alone);
  std::vector<std::string> args{"reports", "--data", alone.string(), next.string()};
  args.insert(args.end(), daily.begin(), daily.end());
  ASSERT_EQ(test::RunProgram(SM_IMPORT_EXE, args, dir.Path()).exitCode, 0);
  results.push_back(DataFiles(alone));
  for (std::size_t o = 1; o < results.size(); ++o) EXPECT_TRUE(results[o] == results[0]) << "order " << o << " differs";

  // 2018: every tornado segment of the database once, in release N+1; the daily hail and wind
  // reports, which the tornado database does not hold, once each; no daily tornado.
  long segments2018 = 0;
  for (const Row& r : ReadRows(next)) segments2018 += IsSegment(r) && r.year == 2018 ? 1 : 0;
  long dailyHailAndWind = 0;
  for (std::size_t k = 1; k < 3; ++k) {
    std::istringstream in(test::ReadFile(daily[k]));
    std::string line;
    while (std::getline(in, line)) dailyHailAndWind += !line.empty() && line.rfind("Time,", 0) != 0 ? 1 : 0;
  }
  const std::string svr = results[0]["SVR2018"];
  const std::string torn = results[0]["TORN2018"];
  EXPECT_EQ(static_cast<long>(torn.size() / 80), segments2018);
  EXPECT_EQ(static_cast<long>(svr.size() / 80), segments2018 + dailyHailAndWind);
  std::vector<std::string> arkansas;
  std::set<std::string> unique;
  for (std::size_t r = 0; r + 80 <= svr.size(); r += 80) {
    const std::string rec = svr.substr(r, 80);
    unique.insert(rec);
    EXPECT_NE(rec.substr(41, 6), "616354") << "the withdrawn tornado is gone";
    if (rec.substr(2, 2) == "AR" && rec.substr(7, 8) == "06151625" && rec[17] == '1') arkansas.push_back(rec);
  }
  EXPECT_EQ(unique.size(), svr.size() / 80);
  ASSERT_EQ(arkansas.size(), 1U);
  EXPECT_EQ(common::ParseNumber(common::Columns(arkansas[0], 56, 3)), injured);
  // The other years are release N+1 too, which for them is release N.
  EXPECT_EQ(results[0]["SVR1974"].size() / 80, results[0]["TORN1974"].size() / 80);
}

// The projection of the map, written out again here in double precision from its formulas,
// for the frame test of the counted rows: re-based on the centre, scale 10, MapUnitKm 100.
struct Frame {
  double refLat;
  double refLon;
  double unitKm = 100;
  double scale = 10;
  void ToScreen(double lat, double lonWest, double& sx, double& sy) const {
    const double r = 0.017453292;
    auto project = [&](double la, double lo, double& x, double& y) {
      const double k = 1 / ((6371 / unitKm) * (std::sin(refLat * r) + 1));
      const double d = (refLon - lo) * r;
      const double rho = k * 12742 * std::tan((45 - la / 2) * r);
      x = std::sin(d) * rho;
      y = std::cos(d) * rho;
    };
    double cx = 0;
    double cy = 0;
    double x = 0;
    double y = 0;
    project(refLat, refLon, cx, cy);
    project(lat, lonWest, x, y);
    const double view = 190.5 / unitKm * scale;
    sx = 639 / 2.0 + (x - cx) * (639 / (3 * view));
    sy = 465 / 2.0 - (cy - y) * (465 / (2 * view));
  }
  [[nodiscard]] bool Inside(double lat, double lonWest) const {
    double sx = 0;
    double sy = 0;
    ToScreen(lat, lonWest, sx, sy);
    return sx >= 1 && sx <= 638 && sy >= 1 && sy <= 464;
  }
};

// The cells of one data row of the printed TORNADO SEGMENTS table: F0-F5 and TOT.
std::vector<long> TableRow(const std::string& print, const std::string& label) {
  const std::size_t table = print.find("TORNADO SEGMENTS");
  if (table == std::string::npos) return {};
  const std::size_t at = print.find("|" + label, table);
  if (at == std::string::npos) return {};
  const std::string line = print.substr(at, print.find('\r', at) - at);
  std::vector<long> cells;
  std::stringstream in(line.substr(1));
  std::string cell;
  std::getline(in, cell, '|');  // the label
  while (std::getline(in, cell, '|') && cells.size() < 7) cells.push_back(std::lround(common::ParseNumber(cell)));
  return cells;
}

TEST_F(RealTornadoDatabase, PrintedOutbreakStatisticsEqualTheCsvRows) {
  // An installation with the whole database and one station of the region, Nashville.
  const fs::path inst = dir / "inst";
  ASSERT_EQ(test::RunProgram(SM_IMPORT_EXE, {"configure", "--dir", inst.string()}, dir.Path()).exitCode, 0);
  ASSERT_EQ(Import(inst / "data").exitCode, 0);
  test::WriteFile(dir / "stations.csv", "iata,name,city,state,country,latitude,longitude\n"
                                        "BNA,Nashville International,Nashville,TN,USA,36.12,-86.68\n");
  ASSERT_EQ(test::RunProgram(SM_IMPORT_EXE, {"stations", "--output", (inst / "STANDARD.STN").string(), (dir / "stations.csv").string()},
                             dir.Path())
                .exitCode,
            0);
  const fs::path print = dir / "print.txt";
  const test::RunResult run = test::RunProgram(
      SM_STORMAP_EXE,
      {"--no-window", "--dir", inst.string(), "--png", (dir / "outbreak.png").string(), "--printer", print.string(), "--",
       "040374 0000 040474 2359 BNA 10 PRINT"},
      dir.Path());
  ASSERT_EQ(run.exitCode, 0) << run.err;

  // The same count straight from the CSV: state segments of the period in CST, both ends
  // inside the map frame around Nashville (36.12 N 86.68 W after the station file's
  // hundredths of a degree).
  const Frame frame{36.12, 86.68};
  std::vector<long> segments(7, 0);
  std::vector<long> fatalities(7, 0);
  std::vector<long> injuries(7, 0);
  long outside = 0;
  for (const Row& r : ReadRows(csv)) {
    if (!IsSegment(r) || r.year != 1974 || r.month != 4 || (r.day != 3 && r.day != 4)) continue;
    const double elat = r.elat != 0 && r.elon != 0 ? r.elat : r.slat;
    const double elon = r.elat != 0 && r.elon != 0 ? r.elon : r.slon;
    if (!frame.Inside(r.slat, -r.slon) || !frame.Inside(elat, -elon)) {
      ++outside;
      continue;
    }
    ASSERT_GE(r.mag, 0);
    ASSERT_LE(r.mag, 5);
    for (const std::size_t k : {static_cast<std::size_t>(r.mag), std::size_t{6}}) {
      segments[k] += 1;
      fatalities[k] += r.fat;
      injuries[k] += r.inj;  // the true count, Xenia's 1150 too
    }
  }
  EXPECT_EQ(outside, 0) << "scale 10 around Nashville holds the whole outbreak";
  EXPECT_GT(segments[6], 100);
  const std::string printed = test::ReadFile(print);
  EXPECT_EQ(TableRow(printed, "Segments"), segments) << printed;
  EXPECT_EQ(TableRow(printed, "Fatalities"), fatalities);
  EXPECT_EQ(TableRow(printed, "Injuries"), injuries);
}

// The centred line of a statistics page that starts with prefix, without its leading
// blanks; empty when there is none.
std::string CentredLine(const std::string& print, const std::string& prefix) {
  const std::size_t at = print.find(prefix);
  if (at == std::string::npos) return {};
  return print.substr(at, print.find('\r', at) - at);
}

// The line after the one that starts with prefix.
std::string LineAfter(const std::string& print, const std::string& prefix) {
  const std::size_t at = print.find(prefix);
  if (at == std::string::npos) return "(no such line)";
  const std::size_t next = print.find("\r\n", at) + 2;
  return print.substr(next, print.find('\r', next) - next);
}

TEST_F(RealTornadoDatabase, PrintedTotalsAndStatisticsOfRealEventsEqualTheCsv) {
  const fs::path inst = dir / "inst";
  ASSERT_EQ(test::RunProgram(SM_IMPORT_EXE, {"configure", "--dir", inst.string()}, dir.Path()).exitCode, 0);
  ASSERT_EQ(Import(inst / "data").exitCode, 0);
  // Map centres (airport positions in hundredths of a degree, as the station file keeps them).
  test::WriteFile(dir / "stations.csv", "iata,name,city,state,country,latitude,longitude\n"
                                        "BNA,Nashville International,Nashville,TN,USA,36.12,-86.68\n"
                                        "OKC,Will Rogers World,Oklahoma City,OK,USA,35.39,-97.60\n"
                                        "MCI,Kansas City International,Kansas City,MO,USA,39.30,-94.71\n");
  ASSERT_EQ(test::RunProgram(SM_IMPORT_EXE, {"stations", "--output", (inst / "STANDARD.STN").string(), (dir / "stations.csv").string()},
                             dir.Path())
                .exitCode,
            0);
  struct Case {
    const char* what;
    const char* commandLine;
    Frame frame;
    bool (*inPeriod)(const Row&);
    int lowestFScale;  // TL=
    int state;         // STATE=, 0 for none
  };
  const Case kCases[] = {
      {"3-4 April 1974: Xenia's 1150 injured are counted whole", "040374 0000 040474 2359 BNA 10 PRINT", Frame{36.12, 86.68},
       [](const Row& r) { return r.year == 1974 && r.month == 4 && (r.day == 3 || r.day == 4); }, 0, 0},
      {"3 May 1999 in Oklahoma", "050399 0000 050399 2359 OKC 3 STATE=40 PRINT", Frame{35.39, 97.60, 100, 3},
       [](const Row& r) { return r.year == 1999 && r.month == 5 && r.day == 3; }, 0, 40},
      {"27 April 2011: Tuscaloosa's 1500 injured are counted whole", "042711 0000 042711 2359 BNA 10 PRINT", Frame{36.12, 86.68},
       [](const Row& r) { return r.year == 2011 && r.month == 4 && r.day == 27; }, 0, 0},
      {"2021, TL=3: no unrated tornado", "010121 0000 123121 2359 MCI 10 TL=3 PRINT", Frame{39.30, 94.71},
       [](const Row& r) { return r.year == 2021; }, 3, 0},
      {"2021: the unrated tornadoes on a line of their own", "010121 0000 123121 2359 MCI 10 PRINT", Frame{39.30, 94.71},
       [](const Row& r) { return r.year == 2021; }, 0, 0},
      {"2019", "010119 0000 123119 2359 MCI 10 PRINT", Frame{39.30, 94.71}, [](const Row& r) { return r.year == 2019; }, 0, 0},
  };
  const std::vector<Row> rows = ReadRows(csv);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // The figures straight from the CSV: the state segments of the period (CST), both ends
    // inside the map frame, with a rating of at least TL= (an unrated tornado, mag -9, has none).
    std::vector<long> segments(7, 0);
    std::vector<long> fatalities(7, 0);
    std::vector<long> injuries(7, 0);
    long all = 0, allFatalities = 0, allInjuries = 0;
    long unrated = 0, unratedFatalities = 0, unratedInjuries = 0;
    for (const Row& r : rows) {
      if (!IsSegment(r) || !c.inPeriod(r) || (c.state != 0 && r.stf != c.state)) continue;
      if (c.lowestFScale > 0 && (r.mag < c.lowestFScale)) continue;
      const bool hasEnd = r.elat != 0 && r.elon != 0;
      if (!c.frame.Inside(r.slat, -r.slon) || !c.frame.Inside(hasEnd ? r.elat : r.slat, hasEnd ? -r.elon : -r.slon)) continue;
      ++all;
      allFatalities += r.fat;
      allInjuries += r.inj;
      if (r.mag == -9) {
        ++unrated;
        unratedFatalities += r.fat;
        unratedInjuries += r.inj;
        continue;
      }
      for (const std::size_t k : {static_cast<std::size_t>(r.mag), std::size_t{6}}) {
        segments[k] += 1;
        fatalities[k] += r.fat;
        injuries[k] += r.inj;
      }
    }
    ASSERT_GT(all, 20);
    const fs::path print = dir / "print.txt";
    fs::remove(print);
    const test::RunResult run = test::RunProgram(
        SM_STORMAP_EXE,
        {"--no-window", "--dir", inst.string(), "--png", (dir / "map.png").string(), "--printer", print.string(), "--", c.commandLine},
        dir.Path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string printed = test::ReadFile(print);
    auto field = [](long v) {
      std::string t = std::to_string(v);
      return std::string(t.size() < 6 ? 6 - t.size() : 0, ' ') + t;
    };
    const std::string gap(10, ' ');
    EXPECT_THAT(printed, HasSubstr("TOT=" + field(all) + gap + "TORN=" + field(all) + gap));
    EXPECT_THAT(printed, HasSubstr("FATALITIES=" + field(allFatalities) + gap + "INJURIES=" + field(allInjuries) + gap));
    EXPECT_EQ(CentredLine(printed, "Number of Tornado Segments:"), "Number of Tornado Segments:  " + std::to_string(all));
    EXPECT_EQ(TableRow(printed, "Segments"), segments);
    EXPECT_EQ(TableRow(printed, "Fatalities"), fatalities);
    EXPECT_EQ(TableRow(printed, "Injuries"), injuries);
    // The page adds up: the table's segments and the unrated ones are all the segments.
    EXPECT_EQ(segments[6] + unrated, all);
    const std::string after = LineAfter(printed, std::string(23, ' ') + "Number of Tornado Segments:");
    if (unrated == 0) {
      EXPECT_EQ(after, "");
    } else {
      EXPECT_EQ(common::TrimBlanks(after), "Unrated, not in the table:  " + std::to_string(unrated) + " segments, " +
                                               std::to_string(unratedFatalities) + " fatalities, " +
                                               std::to_string(unratedInjuries) + " injuries");
    }
  }
}

class RealSamples : public ::testing::Test {
 protected:
  void SetUp() override {
    shared = test::SharedDataDir();
    if (shared.empty()) GTEST_SKIP() << test::SharedDataAbsent();
  }
  fs::path shared;
  test::TempDir dir;
};

TEST_F(RealSamples, HailAndWindSamplesKeepEveryRowWithItsMagnitude) {
  for (const char* name : {"1955_hail_sample.csv", "1955_wind_sample.csv", "1950_torn_sample.csv"}) {
    SCOPED_TRACE(name);
    const fs::path data = dir / name;
    const fs::path csv = shared / "spc/database" / name;
    const test::RunResult run = test::RunProgram(SM_IMPORT_EXE, {"reports", "--data", data.string(), csv.string()}, dir.Path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const bool hail = std::string(name).find("hail") != std::string::npos;
    const bool tornado = std::string(name).find("torn") != std::string::npos;
    const int year = tornado ? 1950 : 1955;
    const std::string svr = test::ReadFile(data / ("SVR" + std::to_string(year)));
    // Every data row (tornadoes: every state segment) is one record of its CST year.
    std::multiset<std::string> expected;
    std::istringstream in(test::ReadFile(csv));
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
      const std::vector<std::string> f = Split(line);
      if (tornado && ((f[22] == "0" && f[23] == "1") || std::stod(f[15]) == 0)) continue;
      ASSERT_EQ(f[6], "3");  // all CST: the time is the record's time
      const int magnitude = hail ? static_cast<int>(std::lround(std::stod(f[10]) * 100)) : std::stoi(f[10]);
      const std::string hhmm = f[5].substr(0, 2) + f[5].substr(3, 2);
      expected.insert(f[2] + f[3] + hhmm + "|" + std::to_string(tornado ? 0 : magnitude));
    }
    std::multiset<std::string> got;
    for (std::size_t at = 0; at + 80 <= svr.size(); at += 80) {
      const std::string rec = svr.substr(at, 80);
      const int kind = static_cast<int>(common::ParseNumber(common::Columns(rec, 18, 1)));
      EXPECT_EQ(kind, tornado ? 1 : (hail ? 6 : 7));
      const int magnitude = tornado ? 0 : static_cast<int>(common::ParseNumber(common::Columns(rec, 77, 3)));
      got.insert(rec.substr(7, 8) + "|" + std::to_string(magnitude));
    }
    EXPECT_EQ(got, expected);
    EXPECT_EQ(svr.size() % 80, 0U);
    EXPECT_EQ(test::ReadFile(data / ("TORN" + std::to_string(year))).size() / 80, tornado ? expected.size() : 0U);
  }
}

TEST_F(RealSamples, DailyReportsLandOnTheirCstDates) {
  const fs::path data = dir / "data";
  std::vector<std::string> args{"reports", "--data", data.string()};
  long rows = 0;
  for (const char* kind : {"torn", "hail", "wind"}) {
    const fs::path csv = shared / "spc/daily" / (std::string("180615_rpts_filtered_") + kind + ".csv");
    args.push_back(csv.string());
    std::istringstream in(test::ReadFile(csv));
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) rows += line.empty() ? 0 : 1;
  }
  const test::RunResult run = test::RunProgram(SM_IMPORT_EXE, args, dir.Path());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::string svr = test::ReadFile(data / "SVR2018");
  EXPECT_EQ(static_cast<long>(svr.size() / 80), rows);
  // 12Z on the 15th to 12Z on the 16th is 06:00 on the 15th to 06:00 on the 16th CST.
  for (std::size_t at = 0; at + 80 <= svr.size(); at += 80) {
    const std::string rec = svr.substr(at, 80);
    const std::string when = rec.substr(7, 8);
    EXPECT_TRUE((when >= "06150600" && when <= "06152359") || (when >= "06160000" && when < "06160600")) << rec;
  }
  EXPECT_EQ(test::ReadFile(data / "TORN2018").size(), 80U);
}

}  // namespace
}  // namespace sm::importer
