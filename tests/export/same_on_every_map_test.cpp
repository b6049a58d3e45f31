// SPDX-License-Identifier: MIT
// The verification of real reports against real products gives the same answers on every map:
// at four centres and three scales, each report that a map holds has the same watches and the
// same outlook category, and these are what a reading of the products of this test's own gives.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "export/export_fixture.hpp"

namespace sm::exports {
namespace {

namespace fs = std::filesystem;

const char* const kScales[] = {"3", "5", "10"};

/// What the runs of one command line at each centre and scale said of each report: the named
/// field (watches, outlook) of every tornado segment, by its database number and position.
using Answers = std::map<std::string, std::string>;

Answers AnswersOf(const fs::path& exported, const char* field) {
  Answers answers;
  for (const char* layer : {"tornado_segments", "tornado_points"}) {
    for (const test::ReadFeature& f : test::ReadFile(exported, layer)) {
      std::ostringstream key;
      key.precision(7);
      key << static_cast<long>(f.number.at("om")) << " at " << f.number.at("start_lat") << "," << f.number.at("start_lon");
      const auto value = f.text.find(field);
      answers[key.str()] = value == f.text.end() ? std::string() : value->second;
    }
  }
  return answers;
}

/// Runs the period with the keywords at every centre and scale: each report's answer must be
/// the same on every map that holds it, the answer of expected (none for the others), and every
/// map of mustHold must hold every report of expected.
void ExpectTheSameOnEveryMap(const fs::path& dir, const std::string& period, const std::string& keywords,
                             const std::vector<std::string>& centres,
                             const char* field, const std::map<long, std::string>& expected,
                             const std::vector<std::string>& mustHold) {
  Answers all;
  for (const std::string& centre : centres) {
    for (const char* scale : kScales) {
      const std::string map = centre + " " + scale;
      SCOPED_TRACE(map);
      const fs::path out = dir / "every.gpkg";
      fs::remove(out);
      const std::string line = period + " " + map + " " + keywords;
      const sm::test::RunResult run = sm::test::RunProgram(
          SM_STORMAP_EXE, {"--dir", dir.string(), "--no-window", "--export", out.string(), "--", line}, dir);
      ASSERT_EQ(run.exitCode, 0) << run.err;
      const Answers answers = AnswersOf(out, field);
      for (const auto& [report, answer] : answers) {
        const auto [seen, first] = all.emplace(report, answer);
        EXPECT_EQ(seen->second, answer) << report << " on the map " << map;
      }
      bool named = false;
      for (const std::string& m : mustHold) named = named || m == map;
      if (!named) continue;
      for (const auto& [om, answer] : expected) {
        bool held = false;
        for (const auto& [report, given] : answers) {
          if (report.starts_with(std::to_string(om) + " ")) {
            held = true;
            EXPECT_EQ(given, answer) << report;
          }
        }
        EXPECT_TRUE(held) << om << " is not on the map " << map;
      }
    }
  }
  for (const auto& [report, answer] : all) {
    const long om = std::stol(report.substr(0, report.find(' ')));
    const auto it = expected.find(om);
    EXPECT_EQ(answer, it == expected.end() ? std::string() : it->second) << report;
  }
}

/// Whether a point lies inside a polygon of latitude, longitude corners (a ray cast along the
/// parallel; the polygon small enough that its sides are straight in degrees too).
bool Inside(double lat, double lon, const std::vector<std::pair<double, double>>& corners) {
  bool inside = false;
  for (std::size_t i = 0, j = corners.size() - 1; i < corners.size(); j = i++) {
    const auto [lat1, lon1] = corners[i];
    const auto [lat2, lon2] = corners[j];
    if ((lat1 > lat) != (lat2 > lat) && lon < lon1 + (lat - lat1) * (lon2 - lon1) / (lat2 - lat1)) inside = !inside;
  }
  return inside;
}

// Watch 53 of 21 March 2022 (SAW3_jabber.txt, 1900Z to 0200Z, 1300-2000 CST), a severe
// thunderstorm watch over Oklahoma and Texas whose product gives its LAT...LON corners: the
// tornadoes of its time inside them, as this test finds them from the CSV, are in it on the
// maps of Abilene, Dallas, Oklahoma City and Minneapolis at every scale that holds them.
TEST(SameOnEveryMap, TheWatchOfAProductHoldsTheSameReports) {
#ifndef SM_IMPORT_EXE
  GTEST_SKIP() << "stormap-import is not built";
#else
  const fs::path shared = sm::test::SharedDataDir();
  if (shared.empty()) GTEST_SKIP() << sm::test::SharedDataAbsent();
  sm::test::TempDir dir;
  if (!test::CopyDefaultInstallation(dir.Path())) GTEST_SKIP() << "the default installation is not built";
  const fs::path database = shared / "spc/database/1950-2022_torn.csv.zip";
  const fs::path product = shared / "spc/products/watches/SAW3_jabber.txt";
  sm::test::RunResult imported =
      sm::test::RunProgram(SM_IMPORT_EXE, {"--quiet", "reports", "--data", "data", database.string()}, dir.Path());
  ASSERT_EQ(imported.exitCode, 0) << imported.err;
  imported = sm::test::RunProgram(SM_IMPORT_EXE, {"watches", "--data", "data", "--month", "2022-03", product.string()}, dir.Path());
  ASSERT_EQ(imported.exitCode, 0) << imported.err;

  // The product's corners: "LAT...LON 34989724 ..." (hundredths of degrees; a longitude below
  // 50 is 100 more).
  std::vector<std::pair<double, double>> corners;
  {
    const std::string text = sm::test::ReadFile(product);
    std::istringstream words(text.substr(text.find("LAT...LON") + 9));
    std::string word;
    while (words >> word && word.size() == 8) {
      const double lat = std::stoi(word.substr(0, 4)) / 100.0;
      double lon = std::stoi(word.substr(4)) / 100.0;
      if (lon < 50) lon += 100;
      corners.emplace_back(lat, -lon);
    }
  }
  ASSERT_EQ(corners.size(), 4U);
  std::map<long, std::string> expected;
  std::istringstream csv(sm::test::CommandOutput("unzip -p '" + database.string() + "'"));
  std::string line;
  ASSERT_TRUE(std::getline(csv, line));
  const std::vector<std::string> header = test::CsvFields(line);
  auto column = [&header](const char* name) {
    return static_cast<std::size_t>(std::find(header.begin(), header.end(), name) - header.begin());
  };
  const std::size_t om = column("om"), date = column("date"), time = column("time"), slat = column("slat"),
                    slon = column("slon"), sn = column("sn"), sg = column("sg");
  while (std::getline(csv, line)) {
    const std::vector<std::string> f = test::CsvFields(line);
    if (f.size() < header.size() || f[date] != "2022-03-21" || f[time] < "13:00:00" || f[time] > "20:00:00") continue;
    if (f[sn] == "0" && f[sg] == "1") continue;  // a whole track, whose segments are rows of their own
    if (Inside(std::stod(f[slat]), std::stod(f[slon]), corners)) expected[std::stol(f[om])] = "53";
  }
  ASSERT_EQ(expected.size(), 5U);
  ExpectTheSameOnEveryMap(dir.Path(), "032122 1300 032122 2000", "WT WS FSCALE", {"ABI", "DFW", "OKC", "MSP"}, "watches",
                          expected, {"ABI 3", "ABI 5", "ABI 10", "DFW 3", "DFW 10", "OKC 5", "OKC 10", "MSP 10"});
  // The watch itself: the product's area, its five tornadoes.
  const std::vector<test::ReadFeature> watches = test::ReadFile(dir / "every.gpkg", "watches");
  ASSERT_EQ(watches.size(), 1U);
  EXPECT_EQ(watches[0].text.at("area"), "product");
  EXPECT_EQ(watches[0].number.at("tornadoes"), 5);
#endif
}

// The day 1 outlook of 21 May 2017 at 01Z (PTSDY1_nogeom2.txt, OTLK=1900) has a TSTM line
// along the east coast of Florida, open at both ends: its area lies to its right, west of it,
// out to the national border. Two tornadoes of the database (a Georgia one of 23 May 2017 and
// a Florida one of 15 August 2014) put on that evening: the Georgia one lies west of the line,
// in TSTM, the Florida one on the coast east of it, in no area, on every map that holds them.
TEST(SameOnEveryMap, AnOutlookLineClosedAlongTheBorderGivesTheSameCategory) {
#ifndef SM_IMPORT_EXE
  GTEST_SKIP() << "stormap-import is not built";
#else
  const fs::path shared = sm::test::SharedDataDir();
  if (shared.empty()) GTEST_SKIP() << sm::test::SharedDataAbsent();
  sm::test::TempDir dir;
  if (!test::CopyDefaultInstallation(dir.Path())) GTEST_SKIP() << "the default installation is not built";
  const fs::path database = shared / "spc/database/1950-2022_torn.csv.zip";
  std::istringstream csv(sm::test::CommandOutput("unzip -p '" + database.string() + "'"));
  std::string line;
  ASSERT_TRUE(std::getline(csv, line));
  std::string rows = line + "\n";
  const std::vector<std::string> header = test::CsvFields(line);
  auto column = [&header](const char* name) {
    return static_cast<std::size_t>(std::find(header.begin(), header.end(), name) - header.begin());
  };
  const std::size_t om = column("om"), yr = column("yr"), mo = column("mo"), dy = column("dy"), date = column("date"),
                    time = column("time");
  int found = 0;
  while (std::getline(csv, line)) {
    std::vector<std::string> f = test::CsvFields(line);
    if (f.size() < header.size() || (f[om] != "615302" && f[om] != "529466")) continue;
    f[yr] = "2017", f[mo] = "05", f[dy] = "21", f[date] = "2017-05-21", f[time] = "21:00:00";
    for (std::size_t i = 0; i < f.size(); ++i) rows += (i == 0 ? "" : ",") + f[i];
    rows += "\n";
    ++found;
  }
  ASSERT_EQ(found, 2);
  sm::test::WriteFile(dir / "2017_torn.csv", rows);
  sm::test::RunResult imported =
      sm::test::RunProgram(SM_IMPORT_EXE, {"--quiet", "reports", "--data", "data", "2017_torn.csv"}, dir.Path());
  ASSERT_EQ(imported.exitCode, 0) << imported.err;
  imported = sm::test::RunProgram(
      SM_IMPORT_EXE, {"outlooks", "--data", "data", (shared / "spc/products/outlooks/PTSDY1_nogeom2.txt").string()},
      dir.Path());
  ASSERT_EQ(imported.exitCode, 0) << imported.err;
  ExpectTheSameOnEveryMap(dir.Path(), "052117 1900 052217 0600", "OTLK=1900", {"MCI", "ATL", "JAX", "MIA"}, "outlook",
                          {{615302, "TSTM"}, {529466, "NONE"}}, {"MCI 10", "JAX 3", "JAX 5", "JAX 10", "ATL 10"});
#endif
}

}  // namespace
}  // namespace sm::exports
