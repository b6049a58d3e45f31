// SPDX-License-Identifier: MIT
// stormap-verify watches: how the watches of a period verified.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <sstream>

#include "support/record_lines.hpp"
#include "verify/verify_fixtures.hpp"

namespace sm::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

constexpr double kPi = 3.14159265358979323846;

std::string Tornado(std::string_view mmdd, std::string_view time, std::string_view start, std::string_view om,
                    std::string_view fScale) {
  return ReportRecord({{1, "91"}, {3, "OK"}, {6, "40"}, {8, mmdd.substr(0, 2)}, {10, mmdd.substr(2, 2)}, {12, time},
                       {18, "1"}, {23, start}, {42, om}, {75, fScale}});
}

// 1 May 1991: tornado watch 101 from 1500 to 2100 CST over the box 35-36 N, 97-98 W, and severe
// thunderstorm watch 102 from 1800 to 2300 CST over 36-37 N, 97-98 W (their product polygons
// kept beside the watch file). Tornadoes (CST): an F3 in watch 101 at 1530 (30 minutes after
// its start), an F1 in it at 2045 (345 minutes), an F2 in it at 1400 (before it starts), an F0
// in watch 102 at 1900, an F1 in neither at 1600 (far east), and an F2 in watch 101's box at
// 2130, after it ended.
void WriteFixture(const fs::path& dir) {
  WriteVerifyInstallation(dir);
  const std::string records = Tornado("0501", "1400", "353009730", "     1", "2") + Tornado("0501", "1530", "353009730", "     2", "3") +
                              Tornado("0501", "1600", "353009000", "     3", "1") + Tornado("0501", "1900", "363009730", "     4", "0") +
                              Tornado("0501", "2045", "354509715", "     5", "1") + Tornado("0501", "2130", "353009730", "     6", "2");
  WriteFile(dir / "data/TORN1991", records);
  WriteFile(dir / "data/SVR1991", records);
  WatchFields tornado;
  tornado.number = "0101";
  tornado.year = "91";
  tornado.month = "05";
  tornado.day = "01";
  tornado.recordTime = "1500";
  tornado.start = "1500";
  tornado.end = "2100";
  WatchFields severe = tornado;
  severe.type = " 2";
  severe.number = "0102";
  severe.recordTime = "1800";
  severe.start = "1800";
  severe.end = "2300";
  WriteFile(dir / "data/WW1991", WatchLine(tornado) + "\r\n" + WatchLine(severe) + "\r\n");
  WriteFile(dir / "data/WATCHES1991.csv",
            "WKT,type,number,date,issue,forecaster\n"
            "\"POLYGON ((-98.00 35.00,-97.00 35.00,-97.00 36.00,-98.00 36.00,-98.00 35.00))\",1,101,1991-05-01,1500,\n"
            "\"POLYGON ((-98.00 36.00,-97.00 36.00,-97.00 37.00,-98.00 37.00,-98.00 36.00))\",2,102,1991-05-01,1800,\n");
}

TEST(Watches, FixtureDayEqualsTheHandCount) {
  TempDir dir;
  WriteFixture(dir.Path());
  const RunResult r = RunVerify({"watches", "--dir", dir.Path().string(), "--date", "1991-05-01", "--output", "w.json", "--output",
                                 "w.csv"},
                                dir.Path());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const nlohmann::json json = nlohmann::json::parse(ReadFile(dir / "w.json"));
  const nlohmann::json& all = json["all"];
  EXPECT_EQ(all["tornado_watches"], 1);
  EXPECT_EQ(all["tornado_watches_with_tornado"], 1);
  EXPECT_EQ(all["severe_watches"], 1);
  EXPECT_EQ(all["severe_watches_with_report"], 1);
  EXPECT_EQ(all["tornadoes"], 6);
  EXPECT_EQ(all["tornadoes_in_tornado_watch"], 2);
  EXPECT_EQ(all["tornadoes_in_any_watch"], 3);
  EXPECT_EQ(all["tornadoes_in_no_watch"], 3);
  EXPECT_EQ(all["ef2_tornadoes"], 3);         // the F3 and both F2s
  EXPECT_EQ(all["ef2_in_tornado_watch"], 1);  // the F3; the F2s came before and after
  EXPECT_EQ(all["ef2_in_any_watch"], 1);
  EXPECT_DOUBLE_EQ(all["lead_minutes_mean"].get<double>(), (30.0 + 345.0) / 2);
  EXPECT_DOUBLE_EQ(all["lead_minutes_median"].get<double>(), (30.0 + 345.0) / 2);
  EXPECT_DOUBLE_EQ(all["tornado_watch_hours_mean"].get<double>(), 6.0);
  EXPECT_DOUBLE_EQ(all["severe_watch_hours_mean"].get<double>(), 5.0);
  // The box between 35 and 36 N and a degree of longitude: R^2 x 1 degree x (sin 36 - sin 35) on
  // the sphere between parallels; its sides here are great circles, which move it by far less
  // than a thousandth.
  const double box = 6371.0 * 6371.0 * kPi / 180 * (std::sin(36 * kPi / 180) - std::sin(35 * kPi / 180));
  EXPECT_NEAR(all["tornado_watch_km2_mean"].get<double>(), box, box * 1e-3);
  ASSERT_EQ(json["watches"].size(), 2U);
  EXPECT_EQ(json["watches"][0]["number"], 101);
  EXPECT_EQ(json["watches"][0]["area_from"], "product polygon");
  EXPECT_EQ(json["watches"][0]["tornado_segments_inside"], 2);
  EXPECT_EQ(json["watches"][0]["first_report_lead_minutes"], 30);
  EXPECT_EQ(json["watches"][1]["reports_inside"], 1);
  // The table: the year and the whole period.
  const std::vector<std::vector<std::string>> rows = CsvRows(ReadFile(dir / "w.csv"));
  ASSERT_EQ(rows.size(), 3U);
  EXPECT_EQ(rows[1][0], "1991");
  EXPECT_EQ(rows[2][0], "all");
  EXPECT_EQ(rows[2][1], "1");  // tornado watches
  EXPECT_EQ(rows[2][9], "0.333333333");  // share of tornadoes in a tornado watch
}

TEST(Watches, AWatchWithoutItsPolygonIsJudgedByItsRecordsBox) {
  TempDir dir;
  WriteFixture(dir.Path());
  fs::remove(dir / "data/WATCHES1991.csv");
  const RunResult r = RunVerify({"watches", "--dir", dir.Path().string(), "--date", "1991-05-01", "--output", "w.json"}, dir.Path());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr("2 watches without their product's polygon judged by their record's box"));
  const nlohmann::json json = nlohmann::json::parse(ReadFile(dir / "w.json"));
  EXPECT_EQ(json["watches"][0]["area_from"], "record box");
  EXPECT_EQ(json["watches_without_product_polygon"], 2);
}

TEST(Watches, TheSawProductsOfMay2019EqualAnIndependentCount) {
  if (SharedDataDir().empty()) GTEST_SKIP() << SharedDataAbsent();
  if (PeerPython().empty()) GTEST_SKIP() << PeerPythonAbsent();
  TempDir dir;
  WriteVerifyInstallation(dir.Path());
  ASSERT_TRUE(ImportTornadoDatabase(dir.Path()));
  std::vector<std::string> products;
  for (const auto& entry : fs::directory_iterator(SharedDataDir() / "spc/products/watches")) {
    if (entry.path().filename().string().rfind("SAW", 0) == 0) products.push_back(entry.path().string());
  }
  std::sort(products.begin(), products.end());
  std::vector<std::string> args = {"--quiet", "watches", "--data", (dir / "data").string(), "--month", "2019-05", "--stations",
                                   (SharedDataDir() / "stations/stations.txt").string()};
  args.insert(args.end(), products.begin(), products.end());
  const RunResult imported = RunProgram(SM_IMPORT_EXE, args, dir.Path());
  ASSERT_EQ(imported.exitCode, 0) << imported.err;
  const RunResult r = RunVerify({"watches", "--dir", dir.Path().string(), "--from", "2019-05-01", "--to", "2019-05-31",
                                 "--output", "w.json"},
                                dir.Path());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::vector<std::string> peerArgs = {(SharedDataDir() / "spc/database/1950-2022_torn.csv.zip").string(), "2019-05"};
  peerArgs.insert(peerArgs.end(), products.begin(), products.end());
  std::istringstream peer(RunPeer("watch_peer.py", peerArgs));
  const nlohmann::json json = nlohmann::json::parse(ReadFile(dir / "w.json"));
  std::string word;
  std::size_t watches = 0;
  while (peer >> word) {
    if (word == "total") {
      long tornadoes = 0, inTornado = 0, inAny = 0;
      peer >> tornadoes >> inTornado >> inAny;
      EXPECT_EQ(json["all"]["tornadoes"], tornadoes);
      EXPECT_EQ(json["all"]["tornadoes_in_tornado_watch"], inTornado);
      EXPECT_EQ(json["all"]["tornadoes_in_any_watch"], inAny);
      continue;
    }
    std::string type;
    long segments = 0, whole = 0;
    peer >> type >> segments >> whole;
    bool found = false;
    for (const nlohmann::json& w : json["watches"]) {
      if (w["number"] != std::stoi(word)) continue;
      found = true;
      EXPECT_EQ(w["area_from"], "product polygon") << word;
      EXPECT_EQ(w["tornado_segments_inside"], segments) << word;
    }
    EXPECT_TRUE(found) << word;
    ++watches;
  }
  EXPECT_EQ(watches, json["watches"].size());
  // WW 153, 21 May 2019 in Oklahoma and Texas, held three tornadoes.
  EXPECT_THAT(r.err, HasSubstr("0 tornado and 3 severe thunderstorm watches; 510 tornadoes, 0 in a tornado watch, 3 in any watch"));
}

TEST(Watches, AWatchFromTheArchivesGisFileVerifiesAsItsProduct) {
  // WW 153 of 21 May 2019 from the Mesonet's polygon file holds the three tornadoes that its SAW
  // product's polygon holds (the test above, and its independent count).
  if (SharedDataDir().empty()) GTEST_SKIP() << SharedDataAbsent();
  TempDir dir;
  WriteVerifyInstallation(dir.Path());
  ASSERT_TRUE(ImportTornadoDatabase(dir.Path()));
  WriteFile(dir / "ww153.geojson",
            R"({"type":"FeatureCollection","features":[{"type":"Feature","properties":{"ISSUE":"201905210917",)"
            R"("EXPIRE":"201905211700","SEL":"SEL3","TYPE":"SVR","NUM":153},"geometry":{"type":"Polygon","coordinates":)"
            R"([[[-102.73,36.99],[-96.66,36.06],[-96.97,34.34],[-103.02,35.27],[-102.73,36.99]]]}}]})");
  const RunResult imported =
      RunProgram(SM_IMPORT_EXE, {"--quiet", "watch-polygons", "--data", (dir / "data").string(), (dir / "ww153.geojson").string()},
                 dir.Path());
  ASSERT_EQ(imported.exitCode, 0) << imported.err;
  const RunResult r = RunVerify({"watches", "--dir", dir.Path().string(), "--date", "2019-05-21", "--output", "w.json"}, dir.Path());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const nlohmann::json json = nlohmann::json::parse(ReadFile(dir / "w.json"));
  ASSERT_EQ(json["watches"].size(), 1U);
  EXPECT_EQ(json["watches"][0]["area_from"], "product polygon");
  EXPECT_EQ(json["watches"][0]["tornado_segments_inside"], 3);
}

}  // namespace
}  // namespace sm::test
