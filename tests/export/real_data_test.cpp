// SPDX-License-Identifier: MIT
// Exports of real days: 27 April 2011 against the rows of the SPC's own tornado CSV, the
// tornadoes of 3-4 April 1974, 27 April 2011 and 2019 counted, rated, placed and measured
// against a reading of the CSV of this test's own, and the outlook category of the tornadoes
// of 6 June 2010.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <tuple>

#include "export/export_fixture.hpp"

namespace sm::exports {
namespace {

namespace fs = std::filesystem;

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
  const std::vector<std::string> header = test::CsvFields(line);
  const auto column = [&header](const char* name) {
    return static_cast<std::size_t>(std::find(header.begin(), header.end(), name) - header.begin());
  };
  const std::size_t om = column("om"), date = column("date"), sn = column("sn");
  ASSERT_LT(sn, header.size());
  while (std::getline(csv, line)) {
    const std::vector<std::string> f = test::CsvFields(line);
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

/// A tornado segment or whole tornado as the CSV gives it and as the export holds it: its
/// tornado id, state, positions and length in ten-thousandths, width in yards, losses in whole
/// dollars (-1 where the export has none), loss class before 1996 (-1 from then), rating (-9
/// unrated) and label.
using Measured = std::tuple<std::string, std::string, long long, long long, long long, long long, long long, long long,
                            long long, long long, long long, int, std::string>;

long long TenThousandths(double v) { return std::llround(v * 1.0e4); }

std::string Describe(const Measured& m) {
  std::ostringstream text;
  std::apply([&text](const auto&... field) { ((text << field << ' '), ...); }, m);
  return text.str();
}

/// The counts by rating, -9 for the unrated.
using ByRating = std::map<int, long>;

/// The tornadoes of one run as a reading of the SPC's tornado CSV gives them.
struct DatabaseTornadoes {
  std::vector<Measured> segments, tornadoes;
  ByRating segmentsByRating, tornadoesByRating;
  std::set<std::string> scales;
};

/// The rows of the CSV dated first to last (CST, as the database's dates are: tz 3) in the 48
/// states, which a map at scale 10 holds (not Puerto Rico, the Virgin Islands, Alaska or
/// Hawaii). A row is a segment of a tornado unless it is the whole track of one that crossed
/// state lines (sn 0, sg 1), and is one only with a position; the whole tornadoes are the rows
/// of sg 1, one for each (a single state's row is both). The tornado id is the year and om; the
/// scale F before 1 February 2007 and EF from then, "U" for the unrated; property losses before
/// 1996 are classes, else (and crop losses) to 2015 millions of dollars, from 2016 dollars.
DatabaseTornadoes ReadDatabase(const std::vector<std::string>& header, const std::vector<std::vector<std::string>>& rows,
                               const std::string& first, const std::string& last) {
  const auto column = [&header](const char* name) {
    const auto at = std::find(header.begin(), header.end(), name);
    EXPECT_NE(at, header.end()) << name;
    return static_cast<std::size_t>(at - header.begin());
  };
  const std::size_t om = column("om"), yr = column("yr"), date = column("date"), tz = column("tz"), st = column("st"),
                    mag = column("mag"), inj = column("inj"), fat = column("fat"), loss = column("loss"),
                    closs = column("closs"), slat = column("slat"), slon = column("slon"), elat = column("elat"),
                    elon = column("elon"), len = column("len"), wid = column("wid"), sn = column("sn"), sg = column("sg");
  DatabaseTornadoes d;
  std::set<std::string> wholeIds;
  for (const std::vector<std::string>& f : rows) {
    if (f.size() < header.size() || f[date] < first || f[date] > last) continue;
    if (f[st] == "PR" || f[st] == "VI" || f[st] == "AK" || f[st] == "HI") continue;
    EXPECT_EQ(f[tz], "3") << "om " << f[om];
    const int year = std::stoi(f[yr]);
    const int rating = std::stoi(f[mag]);
    const std::string scale = f[date] >= "2007-02-01" ? "EF" : "F";
    const std::string label = scale + (rating == -9 ? "U" : std::to_string(rating));
    d.scales.insert(scale);
    const std::string id = f[yr] + "-" + f[om];
    auto dollars = [year](const std::string& text) { return std::llround(std::stod(text) * (year <= 2015 ? 1.0e6 : 1.0)); };
    const long long lossClass = year < 1996 ? std::llround(std::stod(f[loss])) : -1;
    const bool hasEnd = std::stod(f[elat]) != 0 && std::stod(f[elon]) != 0;
    const Measured m{id,
                     f[st],
                     TenThousandths(std::stod(f[slat])),
                     TenThousandths(std::stod(f[slon])),
                     hasEnd ? TenThousandths(std::stod(f[elat])) : 0,
                     hasEnd ? TenThousandths(std::stod(f[elon])) : 0,
                     TenThousandths(std::stod(f[len])),
                     std::llround(std::stod(f[wid])),
                     year < 1996 ? -1 : dollars(f[loss]),
                     dollars(f[closs]),
                     lossClass,
                     rating,
                     label};
    const bool whole = f[sg] == "1";
    if (whole) {
      EXPECT_TRUE(wholeIds.insert(id).second) << id << " names two tornadoes";
      // The whole tornado is placed at its start, and holds its casualties in place of the state.
      Measured t = m;
      std::get<1>(t) = std::to_string(std::stoi(f[fat])) + "/" + std::to_string(std::stoi(f[inj]));
      d.tornadoes.push_back(t);
      ++d.tornadoesByRating[rating];
    }
    if (!(f[sn] == "0" && whole) && std::stod(f[slat]) != 0 && std::stod(f[slon]) != 0) {
      d.segments.push_back(m);
      ++d.segmentsByRating[rating];
    }
  }
  std::sort(d.segments.begin(), d.segments.end());
  std::sort(d.tornadoes.begin(), d.tornadoes.end());
  return d;
}

/// A feature of the export as Measured; second is the state of a segment, the casualties
/// ("fatalities/injuries") of a whole tornado.
Measured MeasuredOf(const test::ReadFeature& f, bool whole) {
  auto number = [&f](const char* name, double absent) {
    const auto it = f.number.find(name);
    return it == f.number.end() ? absent : it->second;
  };
  auto text = [&f](const char* name) {
    const auto it = f.text.find(name);
    return it == f.text.end() ? std::string() : it->second;
  };
  const std::string second =
      whole ? std::to_string(std::lround(number("fatalities", -1))) + "/" + std::to_string(std::lround(number("injuries", -1)))
            : text("state");
  return {text("tornado_id"),
          second,
          TenThousandths(number("start_lat", 0)),
          TenThousandths(number("start_lon", 0)),
          TenThousandths(number("end_lat", 0)),
          TenThousandths(number("end_lon", 0)),
          TenThousandths(number("len_mi", -1)),
          std::llround(number("wid_yd", -1)),
          std::llround(number("loss_usd", -1)),
          std::llround(number("closs_usd", -1)),
          std::llround(number("loss_class", -1)),
          static_cast<int>(std::lround(number("rating", -9))),
          text("label")};
}

/// The count a legend row gives after its label ("EF0 644 (654)": 644 whole tornadoes of 654
/// segments); -1 when the legend has no such row.
std::pair<long, long> LegendCounts(const std::string& legend, const std::string& label) {
  std::smatch m;
  if (!std::regex_search(legend, m, std::regex("(?:^|\\s)" + std::regex_replace(label, std::regex(R"([()])"), R"(\$&)") +
                                               R"( +([\d,]+) \(([\d,]+)\))"))) {
    return {-1, -1};
  }
  auto count = [](std::string digits) {
    std::erase(digits, ',');
    return std::stol(digits);
  };
  return {count(m[1].str()), count(m[2].str())};
}

// Three periods of the database (the 1974 Super Outbreak, 27 April 2011, the year 2019): the
// export's tornado segments and whole tornadoes, their ratings and labels, exact positions,
// lengths, widths and losses, and the counts by rating of --stats, the run's summary line and
// the figure's legend, each against this test's own reading of the CSV.
TEST(ExportRealData, TornadoesAndSegmentsOfThreePeriodsAreTheDatabases) {
#ifndef SM_IMPORT_EXE
  GTEST_SKIP() << "stormap-import is not built";
#else
  const fs::path shared = sm::test::SharedDataDir();
  if (shared.empty()) GTEST_SKIP() << sm::test::SharedDataAbsent();
  const fs::path database = shared / "spc/database/1950-2022_torn.csv.zip";
  sm::test::TempDir dir;
  if (!test::CopyDefaultInstallation(dir.Path())) GTEST_SKIP() << "the default installation is not built";
  const sm::test::RunResult imported =
      sm::test::RunProgram(SM_IMPORT_EXE, {"--quiet", "reports", "--data", "data", database.string()}, dir.Path());
  ASSERT_EQ(imported.exitCode, 0) << imported.err;

  std::istringstream csv(sm::test::CommandOutput("unzip -p '" + database.string() + "'"));
  std::string line;
  ASSERT_TRUE(std::getline(csv, line));
  const std::vector<std::string> header = test::CsvFields(line);
  std::vector<std::vector<std::string>> rows;
  while (std::getline(csv, line)) rows.push_back(test::CsvFields(line));
  ASSERT_GT(rows.size(), 60000U);

  struct Period {
    const char* line;
    const char* first;  // the CST dates of its days as the CSV writes them
    const char* last;
    const char* scale;
    long tornadoes;  // as the print-out's table cannot say: whole tornadoes, not segments
  };
  const Period kPeriods[] = {
      {"040374 0000 040474 2359 BNA 10", "1974-04-03", "1974-04-04", "F", 147},
      {"042711 0000 042711 2359 ICT 10", "2011-04-27", "2011-04-27", "EF", 207},
      {"010119 0000 123119 2359 MCI 10", "2019-01-01", "2019-12-31", "EF", 1514},
  };
  for (const Period& period : kPeriods) {
    SCOPED_TRACE(period.line);
    const DatabaseTornadoes expected = ReadDatabase(header, rows, period.first, period.last);
    ASSERT_EQ(expected.scales, std::set<std::string>{period.scale});
    ASSERT_EQ(static_cast<long>(expected.tornadoes.size()), period.tornadoes);
    const fs::path out = dir / "run.gpkg";
    const fs::path stats = dir / "run.json";
    const fs::path figure = dir / "run.pdf";
    fs::remove(out);
    const sm::test::RunResult run = sm::test::RunProgram(
        SM_STORMAP_EXE,
        {"--dir", dir.Path().string(), "--no-window", "--export", out.string(), "--stats", stats.string(), "--figure",
         figure.string(), "--", period.line},
        dir.Path());
    ASSERT_EQ(run.exitCode, 0) << run.err;

    std::vector<Measured> segments;
    for (const char* layer : {"tornado_segments", "tornado_points"}) {
      for (const test::ReadFeature& f : test::ReadFile(out, layer)) segments.push_back(MeasuredOf(f, false));
    }
    std::vector<Measured> tornadoes;
    for (const test::ReadFeature& f : test::ReadFile(out, "tornadoes")) {
      EXPECT_EQ(f.text.at("rated_by"), "track");
      EXPECT_EQ(f.text.at("scale"), period.scale);
      tornadoes.push_back(MeasuredOf(f, true));
    }
    std::sort(segments.begin(), segments.end());
    std::sort(tornadoes.begin(), tornadoes.end());
    EXPECT_EQ(segments.size(), expected.segments.size());
    EXPECT_EQ(tornadoes.size(), expected.tornadoes.size());
    // The first rows that differ, rather than thousands of them.
    const auto [segment, wanted] = std::mismatch(segments.begin(), segments.end(), expected.segments.begin(), expected.segments.end());
    if (segment != segments.end() && wanted != expected.segments.end()) {
      ADD_FAILURE() << "segment " << Describe(*segment) << "is not the database's " << Describe(*wanted);
    }
    EXPECT_TRUE(segments == expected.segments);
    const auto [tornado, whole] = std::mismatch(tornadoes.begin(), tornadoes.end(), expected.tornadoes.begin(), expected.tornadoes.end());
    if (tornado != tornadoes.end() && whole != expected.tornadoes.end()) {
      ADD_FAILURE() << "tornado " << Describe(*tornado) << "is not the database's " << Describe(*whole);
    }
    EXPECT_TRUE(tornadoes == expected.tornadoes);

    // The counts by rating: --stats, the summary line, the legend.
    const nlohmann::json j = nlohmann::json::parse(sm::test::ReadFile(stats));
    const auto at = [](const ByRating& counts, int rating) {
      const auto it = counts.find(rating);
      return it == counts.end() ? 0L : it->second;
    };
    ASSERT_EQ(j["tornadoes"]["scale"], period.scale);
    EXPECT_EQ(j["tornadoes"]["tornadoes"].get<long>(), period.tornadoes);
    EXPECT_EQ(j["tornadoes"]["unrated"].get<long>(), at(expected.tornadoesByRating, -9));
    EXPECT_EQ(j["tornadoSegments"]["unrated"]["segments"].get<long>(), at(expected.segmentsByRating, -9));
    for (int rating = 0; rating <= 5; ++rating) {
      EXPECT_EQ(j["tornadoes"]["byRating"][rating].get<long>(), at(expected.tornadoesByRating, rating)) << rating;
      EXPECT_EQ(j["tornadoSegments"]["byColumn"][rating].get<long>(), at(expected.segmentsByRating, rating)) << rating;
    }
    EXPECT_THAT(run.err, ::testing::HasSubstr(std::to_string(expected.segments.size()) + " tornado segments of " +
                                              std::to_string(expected.tornadoes.size()) + " tornadoes"));
    if (!sm::test::HavePoppler()) continue;
    const std::string legend = sm::test::CommandOutput("pdftotext -layout " + figure.string() + " -");
    EXPECT_EQ(LegendCounts(legend, "Tornadoes (segments)"),
              std::make_pair(static_cast<long>(expected.tornadoes.size()), static_cast<long>(expected.segments.size())));
    for (int rating = 0; rating <= 5; ++rating) {
      EXPECT_EQ(LegendCounts(legend, period.scale + std::to_string(rating)),
                std::make_pair(at(expected.tornadoesByRating, rating), at(expected.segmentsByRating, rating)))
          << rating;
    }
    if (at(expected.segmentsByRating, -9) > 0) {
      EXPECT_EQ(LegendCounts(legend, std::string(period.scale) + "U"),
                std::make_pair(at(expected.tornadoesByRating, -9), at(expected.segmentsByRating, -9)));
    }
  }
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
  sm::test::TempDir dir;
  // The default installation's map and stations, with the real reports and outlook.
  if (!test::CopyDefaultInstallation(dir.Path())) GTEST_SKIP() << "the default installation is not built";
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
