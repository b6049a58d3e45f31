// SPDX-License-Identifier: MIT
// The statistics reply of the web, laid out from a run's --stats file as the print-out lays
// its figures.
#include "web/print_out.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace sm::web {
namespace {

using ::testing::HasSubstr;
using json = nlohmann::json;

// A --stats file with a different figure in every cell, so that a cell taken from the wrong
// place shows.
json StatsFile(bool unrated) {
  // Cells run upward from base: counts at base to base + 5, fatalities from base + 10, injuries
  // from base + 20. With bases 100, 200 and 300 no two cells of the three tables share a value; a
  // new base must keep at least 26 away from the others. The reports figure is passed in
  // separately and does not match the sum of the counts.
  const auto table = [](int base, int reports) {
    json t = {{"reports", reports},
              {"columns", json::array({0, 1, 2, 3, 4, 5})},
              {"byColumn", json::array()},
              {"inColumns", 0},
              {"fatalitiesByColumn", json::array()},
              {"fatalities", 0},
              {"injuriesByColumn", json::array()},
              {"injuries", 0}};
    int counts = 0, killed = 0, hurt = 0;
    for (int k = 0; k < 6; ++k) {
      t["byColumn"].push_back(base + k);
      t["fatalitiesByColumn"].push_back(base + 10 + k);
      t["injuriesByColumn"].push_back(base + 20 + k);
      counts += base + k;
      killed += base + 10 + k;
      hurt += base + 20 + k;
    }
    // The sums are distinct too: base 100 gives 615 counts, 675 fatalities and 735 injuries.
    t["inColumns"] = counts;
    t["fatalities"] = killed;
    t["injuries"] = hurt;
    return t;
  };
  json stats = {{"program", "stormap 1.0"},
                {"commandLine", "052049 0000 052149 1200 OKC 3"},
                {"arguments", json::array()},
                {"period",
                 {{"text", "0000CST 05/20/49  -  1200CST 05/21/49"},
                  {"begin", {{"cst", "2049-05-20T00:00-06:00"}, {"utc", "2049-05-20T06:00Z"}}},
                  {"end", {{"cst", "2049-05-21T12:00-06:00"}, {"utc", "2049-05-21T18:00Z"}}},
                  {"countedIntoGrid", false}}},
                {"furtherSelection", nullptr},
                {"reportFileKind", "severe weather reports"},
                {"totals",
                 {{"reports", 115},
                  {"tornadoSegments", 23},
                  {"hail", 52},
                  {"wind", 40},
                  {"otherTornadoClass", 0},
                  {"fatalities", 10},
                  {"injuries", 116}}},
                {"tornadoSegments", table(300, 23)},
                {"hail", table(100, 52)},
                {"wind", table(200, 40)},
                {"watches", {{"drawn", 2}, {"tornado", 1}, {"severeThunderstorm", 1}}},
                {"outlookAreas", {{"drawn", 0}, {"byCategory", json::object()}}},
                {"verification", nullptr}};
  // With unrated false the entry stays, holding 0 segments but still 1 fatality and 2 injuries, so
  // the reply has to go by the segment count to leave it out.
  stats["tornadoSegments"]["unrated"] = {{"segments", unrated ? 3 : 0}, {"fatalities", 1}, {"injuries", 2}};
  return stats;
}

TEST(StatisticsReply, LaysOutTheFiguresOfTheStatsFileAsThePrintOut) {
  std::string error;
  // The statistics come from the first argument and the printed text from the second; error is
  // filled for the failure message.
  const auto reply = StatisticsReply(StatsFile(true).dump(), "TOT=   115\r\n\fPage  2\r\n", error);
  ASSERT_TRUE(reply) << error;
  const json& r = *reply;
  EXPECT_EQ(r["commandLine"], "052049 0000 052149 1200 OKC 3");
  EXPECT_EQ(r["totals"], json::parse(R"({"TOT":115,"TORN":23,"HAIL":52,"WIND":40,"FATALITIES":10,"INJURIES":116})"));
  EXPECT_EQ(r["period"], "0000CST 05/20/49  -  1200CST 05/21/49");
  EXPECT_EQ(r["periodUtc"].dump(), R"(["2049-05-20T06:00Z","2049-05-21T18:00Z"])");
  // 115 reports less 23 tornado segments, which is also 52 hail plus 40 wind.
  EXPECT_EQ(r["nonTornadicReports"], 92);
  EXPECT_EQ(r["tornadoSegments"], 23);
  EXPECT_EQ(r["unrated"]["segments"], 3);
  // Must stop the test here if it fails, since indexing a const array past its end is undefined.
  ASSERT_EQ(r["tables"].size(), 3u);
  EXPECT_EQ(r["tables"][0]["title"], "LARGE HAIL");
  // Hail headings are sizes, although the file's columns are the plain indexes 0 to 5.
  EXPECT_EQ(r["tables"][0]["columns"].dump(), R"(["075","100","150","200","300","400","TOT"])");
  EXPECT_EQ(r["tables"][0]["rows"][0], json::parse(R"({"label":"Hail","values":[100,101,102,103,104,105,615]})"));
  // Values from 210 show that the second table is wind (base 200) and its second row fatalities;
  // 1275 is their sum.
  EXPECT_EQ(r["tables"][1]["rows"][1], json::parse(R"({"label":"Fatalities","values":[210,211,212,213,214,215,1275]})"));
  EXPECT_EQ(r["tables"][2]["columns"][0], "F0");
  EXPECT_EQ(r["tables"][2]["rows"][2], json::parse(R"({"label":"Injuries","values":[320,321,322,323,324,325,1935]})"));
  EXPECT_EQ(r["watches"]["drawn"], 2);
  // A null in the file becomes a missing key in the reply, not a null.
  EXPECT_FALSE(r.contains("furtherSelection"));
  // Line ends become bare newlines, while the form feed between pages is kept.
  EXPECT_EQ(r["text"], "TOT=   115\n\fPage  2\n");
  // Without unrated segments there is no such entry, as the print-out has no such line.
  EXPECT_FALSE(StatisticsReply(StatsFile(false).dump(), "", error)->contains("unrated"));
}

TEST(StatisticsReply, WholeTornadoesAndTheRatingsOnTheScaleOfThePeriod) {
  json stats = StatsFile(true);
  // The ratings add up to 15, and the 5 unrated make the 20 tornadoes.
  stats["tornadoes"] = {{"tornadoes", 20}, {"scale", "EF"}, {"ratings", json::array({0, 1, 2, 3, 4, 5})},
                        {"byRating", json::array({5, 4, 3, 2, 1, 0})}, {"unrated", 5}, {"fatalities", 10},
                        {"injuries", 116}};
  std::string error;
  const auto reply = StatisticsReply(stats.dump(), "", error);
  ASSERT_TRUE(reply) << error;
  const json& r = *reply;
  ASSERT_EQ(r["tables"].size(), 4u);
  // The scale named under tornadoes heads the segment table as well; without that entry, as in the
  // test above, the headings begin with F.
  EXPECT_EQ(r["tables"][2]["columns"].dump(), R"(["EF0","EF1","EF2","EF3","EF4","EF5","TOT"])");
  EXPECT_EQ(r["tables"][2]["rows"][0], json::parse(R"({"label":"Segments","values":[300,301,302,303,304,305,1815]})"));
  EXPECT_EQ(r["tables"][3]["title"], "WHOLE TORNADOES");
  EXPECT_EQ(r["tables"][3]["columns"], r["tables"][2]["columns"]);
  // TOT is 15, not 20: unrated tornadoes stay out of the row and are given separately.
  EXPECT_EQ(r["tables"][3]["rows"], json::parse(R"([{"label":"Tornadoes","values":[5,4,3,2,1,0,15]}])"));
  EXPECT_EQ(r["tornadoes"]["unrated"], 5);
  // The scale text is put before each rating as it stands, slash included.
  stats["tornadoes"]["scale"] = "F/EF";
  EXPECT_EQ(StatisticsReply(stats.dump(), "", error)->at("tables")[3]["columns"][5], "F/EF5");
}

TEST(StatisticsReply, SaysWhatIsWrongWithAFileThatIsNone) {
  std::string error;
  EXPECT_FALSE(StatisticsReply("not json", "", error));
  EXPECT_THAT(error, HasSubstr("no JSON object"));
  // Still valid JSON, so this gets past parsing and fails on the missing table instead, with a
  // different message.
  json partial = StatsFile(false);
  partial.erase("hail");
  EXPECT_FALSE(StatisticsReply(partial.dump(), "", error));
  EXPECT_THAT(error, HasSubstr("lacks a figure"));
}

}  // namespace
}  // namespace sm::web
