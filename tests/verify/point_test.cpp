// SPDX-License-Identifier: MIT
// stormap-verify point: the history of one place.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <sstream>

#include "support/record_lines.hpp"
#include "verify/verify_fixtures.hpp"

namespace sm::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

constexpr double kPi = 3.14159265358979323846;

std::string Tornado(std::string_view date, std::string_view time, std::string_view start, std::string_view end,
                    std::string_view om) {
  // date mmdd of 1991; start and end as ddmm + dddmm (9 characters) or empty.
  return ReportRecord({{1, "91"}, {3, "OK"}, {6, "40"}, {8, date.substr(0, 2)}, {10, date.substr(2, 2)}, {12, time},
                       {18, "1"}, {23, start}, {32, end}, {42, om}, {75, "2"}});
}

// OKC at 35.39 N 97.60 W. Along its meridian one minute of latitude is 6371 km x pi / 10800 =
// 1.853 km: 35 30 N lies 6.6 minutes north (12.23 km, 7.6 mi), 35 50 N 26.6 minutes (49.30 km,
// 30.6 mi). The track along 35 30 N from 98 30 W to 96 30 W passes 12.2 km north of OKC with both
// ends 80 km away.
void WriteFixture(const fs::path& dir) {
  WriteVerifyInstallation(dir);
  WriteFile(dir / "STANDARD.STN", StationFileWith("OKC", 72353, 3539, 9760));
  const std::string records = Tornado("0501", "1200", "353009736", "", "     1") +   // 12.2 km north
                              Tornado("0501", "2359", "355009736", "", "     2") +   // 49.3 km: too far
                              Tornado("0502", "0000", "353009830", "353009630", "     3") +  // passes by
                              Tornado("0503", "1200", "360009830", "370009630", "     4");   // far north
  WriteFile(dir / "data/TORN1991", records);
  WriteFile(dir / "data/SVR1991", records);
  // 1 May, 13Z (0700 CST): a slight risk ring around OKC and a moderate risk ring east of it; the
  // 1630Z outlook: a moderate ring around OKC. 2 May 13Z: general thunder to the right of a line
  // from south to north west of OKC (the area east of it).
  const std::string acs = AcsArea(" 6", "91", "0501", "0700", "SLGT", "3400  099003400  096003700  096003700  099009999  00000") +
                          AcsArea(" 7", "91", "0501", "0700", "MDT ", "3400  095003400  094003500  094003500  095009999  00000") +
                          AcsArea(" 7", "91", "0501", "1030", "MDT ", "3500  098003500  097003600  097003600  098009999  00000") +
                          AcsArea(" 0", "91", "0502", "0700", "TSTM", "3000  098003200  098003400  098003600  098003800  09800");
  WriteFile(dir / "data/ACS1991", acs);
  // Watches: tornado watch 101 of 1 May over the box 35-36 N, 97-98 W (its product polygon, kept
  // beside the watch file) holds OKC; severe thunderstorm watch 102 of 2 May over 36-37 N does
  // not; severe thunderstorm watch 103 of 3 May has no polygon, and its record's box, 20 miles
  // either side of the axis along 97 36 W from 35 23 N to 35 30 N, holds OKC (35 23.4 N).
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
  severe.day = "02";
  WatchFields boxed = severe;
  boxed.number = "0103";
  boxed.day = "03";
  boxed.lat1 = "3523";
  boxed.lon1 = "09736";
  boxed.lat2 = "3530";
  boxed.lon2 = "09736";
  boxed.halfWidth = " 20";
  WriteFile(dir / "data/WW1991", WatchLine(tornado) + "\r\n" + WatchLine(severe) + "\r\n" + WatchLine(boxed) + "\r\n");
  WriteFile(dir / "data/WATCHES1991.csv",
            "WKT,type,number,date,issue,forecaster\n"
            "\"POLYGON ((-98.00 35.00,-97.00 35.00,-97.00 36.00,-98.00 36.00,-98.00 35.00))\",1,101,1991-05-01,1500,\n"
            "\"POLYGON ((-98.00 36.00,-97.00 36.00,-97.00 37.00,-98.00 37.00,-98.00 36.00))\",2,102,1991-05-02,1500,\n");
}

TEST(Point, FixtureDaysReportsAndOutlooks) {
  TempDir dir;
  WriteFixture(dir.Path());
  const RunResult r = RunVerify({"point", "--dir", dir.Path().string(), "--at", "okc", "--from", "1991-01-01", "--to",
                                 "1991-12-31", "--output", "okc.json", "--output", "okc.csv"},
                                dir.Path());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const nlohmann::json json = nlohmann::json::parse(ReadFile(dir / "okc.json"));
  EXPECT_EQ(json["place"]["name"], "OKC");
  EXPECT_DOUBLE_EQ(json["place"]["latitude"].get<double>(), 35.39);
  EXPECT_DOUBLE_EQ(json["place"]["longitude"].get<double>(), -97.6);
  ASSERT_EQ(json["report_days"].size(), 2U);
  EXPECT_EQ(json["report_days"][0]["date"], "1991-05-01");
  ASSERT_EQ(json["report_days"][0]["reports"].size(), 1U);
  const double minute = 6371 * kPi / 10800;
  EXPECT_NEAR(json["report_days"][0]["reports"][0]["distance_km"].get<double>(), (35.5 - 35.39) * 60 * minute, 1e-6);
  EXPECT_EQ(json["report_days"][0]["reports"][0]["database_number"], 1);
  EXPECT_EQ(json["report_days"][0]["reports"][0]["magnitude"], "F2");
  EXPECT_EQ(json["report_days"][1]["date"], "1991-05-02");  // the track that passes by, at 00:00
  EXPECT_EQ(json["report_days"][1]["reports"][0]["database_number"], 3);
  // The great circle through 35 30 N at 98 30 W and 96 30 W bows north: 0.1 degree east of its
  // middle it reaches tan(lat) = tan(35.5) cos(0.1) / cos(1), some 0.46 km north of 35 30 N, and
  // runs there almost due east: OKC is that far south of it.
  const double toRadians = kPi / 180;
  const double bowed = std::atan(std::tan(35.5 * toRadians) * std::cos(0.1 * toRadians) / std::cos(1 * toRadians));
  EXPECT_NEAR(json["report_days"][1]["reports"][0]["distance_km"].get<double>(), 6371 * (bowed - 35.39 * toRadians), 0.01);
  // The outlooks: 1 May, slight at 13Z and moderate at 1630Z; 2 May, general thunder.
  ASSERT_EQ(json["outlook_days"].size(), 2U);
  EXPECT_EQ(json["outlook_days"][0]["highest"], "MDT");
  EXPECT_EQ(json["outlook_days"][0]["outlooks"],
            nlohmann::json::parse(R"([{"issuance_utc":"1300","category":"SLGT"},{"issuance_utc":"1630","category":"MDT"}])"));
  EXPECT_EQ(json["outlook_days"][1]["highest"], "TSTM");
  EXPECT_EQ(json["last"]["report_day"], "1991-05-02");
  EXPECT_EQ(json["last"]["MDT"], "1991-05-01");
  EXPECT_EQ(json["last"]["TSTM"], "1991-05-02");
  EXPECT_EQ(json["outlooks_read"], 4 - 1);  // three outlooks: 1 May 13Z and 1630Z, 2 May 13Z
  // The watches that held OKC, by the product's polygon or the record's box.
  EXPECT_EQ(json["watches"], nlohmann::json::parse(R"([
    {"number": 101, "type": "TORNADO", "issue_cst": "1991-05-01T15:00-06:00", "start_cst": "1991-05-01T15:00-06:00",
     "until_cst": "1991-05-01T21:00-06:00", "area_from": "product polygon"},
    {"number": 103, "type": "SEVERE TSTM", "issue_cst": "1991-05-03T15:00-06:00", "start_cst": "1991-05-03T15:00-06:00",
     "until_cst": "1991-05-03T21:00-06:00", "area_from": "record box"}])"));
  EXPECT_EQ(json["last"]["tornado_watch"], "1991-05-01");
  EXPECT_EQ(json["last"]["severe_thunderstorm_watch"], "1991-05-03");
  EXPECT_EQ(json["years_without_watches"], nlohmann::json::array());

  const std::vector<std::vector<std::string>> rows = CsvRows(ReadFile(dir / "okc.csv"));
  ASSERT_GE(rows.size(), 4U);
  EXPECT_EQ(rows[1][0], "report");
  EXPECT_EQ(rows[1][2], "1991-05-01T12:00-06:00");
  EXPECT_EQ(rows[1][7], "1");
  EXPECT_EQ(rows[3][0], "outlook");
  EXPECT_EQ(rows[3][4], "1300Z SLGT 1630Z MDT");
  const auto watchRow = std::find_if(rows.begin(), rows.end(), [](const auto& row) { return row[0] == "watch"; });
  ASSERT_NE(watchRow, rows.end());
  EXPECT_EQ((*watchRow)[1], "1991-05-01");
  EXPECT_EQ((*watchRow)[3], "TORNADO");
  EXPECT_EQ((*watchRow)[4], "watch 101 in force to 1991-05-01T21:00-06:00 (product polygon)");

  // Within 50 km the report of 35 50 N is near too; as a point the same place is the same.
  const RunResult wider = RunVerify({"point", "--dir", dir.Path().string(), "--at", "35.39,-97.6", "--within", "50km", "--date",
                                     "1991-05-01", "--output", "wide.json"},
                                    dir.Path());
  ASSERT_EQ(wider.exitCode, 0) << wider.err;
  EXPECT_EQ(nlohmann::json::parse(ReadFile(dir / "wide.json"))["report_days"][0]["reports"].size(), 2U);
}

TEST(Point, ACountyByItsRecordsItsOutlineAndItsNeighbourhood) {
  TempDir dir;
  WriteVerifyInstallation(dir.Path());
  // The county: the box 35 00 N to 36 00 N, 98 00 W to 97 00 W. One minute of longitude at 35.5 N
  // is 6371 km x pi / 10800 x cos 35.5 = 1.508 km.
  WriteFile(dir / "CNTYMAP.DAT", CountyLine("40109", "BOX", "350009800360009800360009700350009700"));
  const auto tornado = [](std::string_view mmdd, std::string_view start, std::string_view counties, std::string_view om) {
    return ReportRecord({{1, "91"}, {3, "OK"}, {6, "40"}, {8, mmdd.substr(0, 2)}, {10, mmdd.substr(2, 2)}, {12, "1500"},
                         {18, "1"}, {23, start}, {42, om}, {63, counties}, {75, "1"}});
  };
  const std::string records = tornado("0501", "340009000", "109", "     1") +  // far away, but its record names the county
                              tornado("0502", "353009730", "017", "     2") +  // inside, another county named
                              tornado("0503", "353009654", "", "     3") +     // 6 minutes east: 9.05 km out
                              tornado("0504", "353009500", "", "     4");      // far
  WriteFile(dir / "data/TORN1991", records);
  WriteFile(dir / "data/SVR1991", records);
  // An outlook whose slight risk covers only the county's north-west corner.
  WriteFile(dir / "data/ACS1991",
            AcsArea(" 6", "91", "0501", "0700", "SLGT", "3545  098303630  098303630  097453545  097459999  00000"));
  const auto days = [&](const std::vector<std::string>& extra) {
    std::vector<std::string> args = {"point", "--dir", dir.Path().string(), "--county", "40109", "--from", "1991-01-01",
                                     "--to", "1991-12-31", "--output", "c.json"};
    args.insert(args.end(), extra.begin(), extra.end());
    const RunResult r = RunVerify(args, dir.Path());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return nlohmann::json::parse(ReadFile(dir / "c.json"));
  };
  const nlohmann::json inside = days({});
  ASSERT_EQ(inside["report_days"].size(), 2U);
  EXPECT_EQ(inside["report_days"][0]["date"], "1991-05-01");
  EXPECT_EQ(inside["report_days"][1]["date"], "1991-05-02");
  EXPECT_EQ(inside["report_days"][1]["reports"][0]["distance_km"], 0.0);
  EXPECT_EQ(inside["place"]["county"], "40109");
  EXPECT_EQ(inside["place"]["name"], "BOX 40109");
  ASSERT_EQ(inside["outlook_days"].size(), 1U);
  EXPECT_EQ(inside["outlook_days"][0]["highest"], "SLGT");
  const nlohmann::json near = days({"--within", "10km"});
  ASSERT_EQ(near["report_days"].size(), 3U);
  EXPECT_NEAR(near["report_days"][2]["reports"][0]["distance_km"].get<double>(), 6 * 6371 * kPi / 10800 * std::cos(35.5 * kPi / 180),
              0.01);
  const RunResult unknown = RunVerify({"point", "--dir", dir.Path().string(), "--county", "40111", "--date", "1991-05-01",
                                       "--output", "x.json"},
                                      dir.Path());
  EXPECT_EQ(unknown.exitCode, 2);
  EXPECT_THAT(unknown.err, HasSubstr("--county 40111: no county of that FIPS code"));
}

TEST(Point, UsageErrorsNameTheOption) {
  TempDir dir;
  WriteFixture(dir.Path());
  const std::string d = dir.Path().string();
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const Case cases[] = {
      {{"point", "--dir", d, "--date", "1991-05-01", "--output", "x.json"}, "no --at or --county"},
      {{"point", "--dir", d, "--at", "OKC", "--county", "40109", "--date", "1991-05-01", "--output", "x.json"}, "give one"},
      {{"point", "--dir", d, "--county", "OK109", "--date", "1991-05-01", "--output", "x.json"}, "five-digit FIPS code"},
      {{"point", "--dir", d, "--at", "XYZ", "--date", "1991-05-01", "--output", "x.json"}, "--at XYZ: no station XYZ"},
      {{"point", "--dir", d, "--at", "95,-97", "--date", "1991-05-01", "--output", "x.json"}, "--at 95,-97"},
      {{"point", "--dir", d, "--at", "OKC", "--within", "25 furlongs", "--date", "1991-05-01", "--output", "x.json"},
       "--within 25 furlongs: write a distance such as 25mi or 40km"},
      {{"point", "--dir", d, "--at", "OKC", "--date", "1991-05-01", "--output", "x.tif"}, ".csv or .json"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const RunResult r = RunVerify(c.args, dir.Path());
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_THAT(r.err, HasSubstr(c.message));
  }
}

TEST(Point, OklahomaCityTornadoesEqualAnIndependentSelection) {
  if (SharedDataDir().empty()) GTEST_SKIP() << SharedDataAbsent();
  if (PeerPython().empty()) GTEST_SKIP() << PeerPythonAbsent();
  TempDir dir;
  WriteVerifyInstallation(dir.Path());
  // OKC as the default installation's station file holds it (35.39 N 97.60 W).
  WriteFile(dir / "STANDARD.STN", StationFileWith("OKC", 72353, 3539, 9760));
  ASSERT_TRUE(ImportTornadoDatabase(dir.Path()));
  const RunResult r = RunVerify({"point", "--dir", dir.Path().string(), "--at", "OKC", "--within", "25mi", "--from",
                                 "1950-01-01", "--to", "2022-12-31", "--output", "okc.json"},
                                dir.Path());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::istringstream peer(RunPeer("point_peer.py", {(SharedDataDir() / "spc/database/1950-2022_torn.csv.zip").string(),
                                                    "35.39", "-97.60", "25", "1950", "2022"}));
  const nlohmann::json json = nlohmann::json::parse(ReadFile(dir / "okc.json"));
  std::string line;
  std::size_t day = 0;
  while (std::getline(peer, line)) {
    ASSERT_LT(day, json["report_days"].size()) << line;
    const nlohmann::json& ours = json["report_days"][day++];
    std::istringstream words(line);
    std::string date;
    words >> date;
    EXPECT_EQ(ours["date"], date);
    // The reports of a day as (database number, distance), in the order of the numbers: reports
    // of the same minute come in either order.
    std::vector<std::pair<long, double>> expected, found;
    std::string item;
    while (words >> item) expected.emplace_back(std::stol(item.substr(0, item.find(':'))), std::stod(item.substr(item.find(':') + 1)));
    for (const nlohmann::json& report : ours["reports"]) found.emplace_back(report["database_number"].get<long>(), report["distance_km"].get<double>());
    std::sort(expected.begin(), expected.end());
    std::sort(found.begin(), found.end());
    ASSERT_EQ(found.size(), expected.size()) << date;
    for (std::size_t i = 0; i < found.size(); ++i) {
      EXPECT_EQ(found[i].first, expected[i].first) << date;
      EXPECT_NEAR(found[i].second, expected[i].second, 1e-5) << date;
    }
  }
  EXPECT_EQ(day, json["report_days"].size());
  EXPECT_EQ(day, 168U);
}

}  // namespace
}  // namespace sm::test
