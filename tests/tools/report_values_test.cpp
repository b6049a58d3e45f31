// SPDX-License-Identifier: MIT
// The values files beside the yearly files: the database's own values of every record.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "import/commands.hpp"
#include "reports/database_values.hpp"
#include "reports/report_record.hpp"
#include "support/test_support.hpp"

namespace sm::importer {
namespace {

using ::testing::HasSubstr;

constexpr const char* kTornadoHeader =
    "om,yr,mo,dy,date,time,tz,st,stf,stn,mag,inj,fat,loss,closs,slat,slon,elat,elon,len,wid,ns,sn,sg,f1,f2,f3,f4,fc\n";
constexpr const char* kHailHeader =
    "om,yr,mo,dy,date,time,tz,st,stf,stn,mag,inj,fat,loss,closs,slat,slon,elat,elon,len,wid,ns,sn,sg,f1,f2,f3,f4\n";

// Rows of the tornado database of 2011 as the SPC gives them: a one-state tornado (the
// 27 April row whose position the records round to the minute), a tornado of two states (its
// whole track, then its two state segments) and two one-state tornadoes that the database
// numbers alike.
constexpr const char* kTornadoes2011 =
    "307189,2011,04,27,2011-04-27,00:12:00,3,MS,28,48,1,0,0,0.07,0.2,32.9045,-90.4135,33.0173,-90.3111,9.66,250,1,1,1,163,51,0,0,0\n"
    "300001,2011,04,27,2011-04-27,14:43:00,3,AL,1,0,4,64,13,80,0,33.2,-88.3,33.6,-87.5,60.5,1200,2,0,1,0,0,0,0,1\n"
    "300001,2011,04,27,2011-04-27,14:43:00,3,MS,28,51,3,2,1,5,0,33.2,-88.3,33.3,-88.2,8.5,800,2,1,2,87,0,0,0,1\n"
    "300001,2011,04,27,2011-04-27,14:52:00,3,AL,1,17,4,62,12,75,0,33.3,-88.2,33.6,-87.5,52,1200,2,1,2,107,125,0,0,1\n"
    "300056,2011,05,10,2011-05-10,15:30:00,3,FL,12,2,2,0,0,0.5,0,30.6,-85.55,30.7,-85.5,10,100,1,1,1,63,0,0,0,0\n"
    "300056,2011,05,10,2011-05-10,15:40:00,3,FL,12,3,-9,0,0,0,0,30.63,-85.42,0,0,3,50,1,1,1,63,0,0,0,0\n";

/// The columns of a values file's lines by name.
struct ValuesFile {
  std::vector<std::string> names;
  std::vector<std::map<std::string, std::string>> lines;
};

ValuesFile ReadValues(const std::filesystem::path& path) {
  ValuesFile file;
  std::istringstream in(test::ReadFile(path));
  std::string line;
  auto split = [](const std::string& text) {
    std::vector<std::string> fields;
    std::string field;
    std::istringstream parts(text);
    while (std::getline(parts, field, ',')) fields.push_back(field);
    if (!text.empty() && text.back() == ',') fields.emplace_back();
    return fields;
  };
  if (!std::getline(in, line)) return file;
  file.names = split(line);
  while (std::getline(in, line)) {
    const std::vector<std::string> fields = split(line);
    std::map<std::string, std::string> byName;
    for (std::size_t i = 0; i < file.names.size(); ++i) byName[file.names[i]] = i < fields.size() ? fields[i] : "";
    byName["#fields"] = std::to_string(fields.size());
    file.lines.push_back(byName);
  }
  return file;
}

std::vector<std::string> RecordsOf(const std::filesystem::path& path) {
  const std::string bytes = test::ReadFile(path);
  std::vector<std::string> records;
  for (std::size_t at = 0; at + reports::kReportRecordSize <= bytes.size(); at += reports::kReportRecordSize) {
    records.push_back(bytes.substr(at, reports::kReportRecordSize));
  }
  return records;
}

int Import(const test::TempDir& dir, std::vector<std::string> inputs, std::string* errors = nullptr,
           const std::string& dailyDate = "") {
  ReportsCommand command;
  command.dataDir = (dir / "data").string();
  command.inputs = std::move(inputs);
  command.dailyDate = dailyDate;
  std::ostringstream out, err;
  const int status = RunReports(command, out, err);
  if (errors != nullptr) *errors = err.str();
  return status;
}

TEST(ValuesFile, KeepsTheDatabasesOwnValuesOfEveryRecordInTheOrderOfItsSevereReportFile) {
  test::TempDir dir;
  test::WriteFile(dir / "2011_torn.csv", std::string(kTornadoHeader) + kTornadoes2011);
  test::WriteFile(dir / "2011_hail.csv", std::string(kHailHeader) +
                                             "500001,2011,04,27,2011-04-27,13:05:00,3,AL,1,1,1.75,0,0,0.01,0,33.5125,-86.8021,0,0,0,0,0,0,0,73,0,0,0\n");
  ASSERT_EQ(Import(dir, {(dir / "2011_torn.csv").string(), (dir / "2011_hail.csv").string()}), 0);

  const ValuesFile values = ReadValues(dir / "data" / "VALUES2011.csv");
  ASSERT_EQ(values.names.size(), reports::kValuesColumns);
  EXPECT_EQ(values.names.front(), "record");
  const std::vector<std::string> svr = RecordsOf(dir / "data" / "SVR2011");
  ASSERT_EQ(svr.size(), 6U);  // 4 tornado records (the whole track is none) and the hail
  ASSERT_EQ(values.lines.size(), svr.size());
  std::map<std::string, std::map<std::string, std::string>> byTime;  // by the database's time and state
  for (std::size_t i = 0; i < svr.size(); ++i) {
    const auto& line = values.lines[i];
    SCOPED_TRACE(svr[i]);
    EXPECT_EQ(line.at("#fields"), std::to_string(reports::kValuesColumns));
    EXPECT_EQ(line.at("record"), reports::HashText(reports::RecordHash(svr[i])));
    EXPECT_EQ(line.at("kind"), std::string(1, svr[i][17]));
    byTime[line.at("time") + " " + line.at("st")] = line;
  }

  // Each row's own texts, as given; the loss units of 2011.
  const auto& exact = byTime.at("00:12:00 MS");
  EXPECT_EQ(exact.at("tornado"), "2011-307189");
  EXPECT_EQ(exact.at("slat"), "32.9045");
  EXPECT_EQ(exact.at("slon"), "-90.4135");
  EXPECT_EQ(exact.at("elat"), "33.0173");
  EXPECT_EQ(exact.at("len"), "9.66");
  EXPECT_EQ(exact.at("wid"), "250");
  EXPECT_EQ(exact.at("loss"), "0.07");
  EXPECT_EQ(exact.at("loss_unit"), "million USD");
  EXPECT_EQ(exact.at("closs"), "0.2");
  EXPECT_EQ(exact.at("closs_unit"), "million USD");
  EXPECT_EQ(exact.at("tz"), "3");
  EXPECT_EQ(exact.at("date"), "2011-04-27");
  EXPECT_EQ(exact.at("ns") + exact.at("sn") + exact.at("sg"), "111");
  EXPECT_EQ(exact.at("fc"), "0");
  // A one-state tornado is its own whole track.
  EXPECT_EQ(exact.at("track_mag"), "1");
  EXPECT_EQ(exact.at("track_len"), "9.66");
  EXPECT_EQ(exact.at("track_loss"), "0.07");

  // The state segments of the two-state tornado: their own values, and the whole track's.
  for (const char* key : {"14:43:00 MS", "14:52:00 AL"}) {
    const auto& segment = byTime.at(key);
    SCOPED_TRACE(key);
    EXPECT_EQ(segment.at("tornado"), "2011-300001");
    EXPECT_EQ(segment.at("sg"), "2");
    EXPECT_EQ(segment.at("track_mag"), "4");
    EXPECT_EQ(segment.at("track_len"), "60.5");
    EXPECT_EQ(segment.at("track_wid"), "1200");
    EXPECT_EQ(segment.at("track_fat"), "13");
    EXPECT_EQ(segment.at("track_inj"), "64");
    EXPECT_EQ(segment.at("track_loss"), "80");
    EXPECT_EQ(segment.at("track_slat") + " " + segment.at("track_elon"), "33.2 -87.5");
    EXPECT_EQ(segment.at("track_ns"), "2");
  }
  EXPECT_EQ(byTime.at("14:43:00 MS").at("len"), "8.5");
  EXPECT_EQ(byTime.at("14:52:00 AL").at("mag"), "4");
  // Two tornadoes of one number: the second in the file is told apart.
  EXPECT_EQ(byTime.at("15:30:00 FL").at("tornado"), "2011-300056");
  EXPECT_EQ(byTime.at("15:40:00 FL").at("tornado"), "2011-300056-2");
  EXPECT_EQ(byTime.at("15:40:00 FL").at("track_mag"), "-9");
  // Hail: its own values, no tornado and no track.
  const auto& hail = byTime.at("13:05:00 AL");
  EXPECT_EQ(hail.at("tornado"), "");
  EXPECT_EQ(hail.at("mag"), "1.75");
  EXPECT_EQ(hail.at("slat"), "33.5125");
  EXPECT_EQ(hail.at("track_mag"), "");

  // The same files imported again give the same bytes; a daily report of the year keeps the
  // database's values of the other records and has a line without values of its own.
  const std::string before = test::ReadFile(dir / "data" / "VALUES2011.csv");
  ASSERT_EQ(Import(dir, {(dir / "2011_hail.csv").string(), (dir / "2011_torn.csv").string()}), 0);
  EXPECT_EQ(test::ReadFile(dir / "data" / "VALUES2011.csv"), before);
  test::WriteFile(dir / "110615_rpts_filtered_wind.csv",
                  "Time,Speed,Location,County,State,Lat,Lon,Comments\n1830,65,2 N Someplace,Some,OK,35.1,-97.4,trees down\n");
  ASSERT_EQ(Import(dir, {(dir / "110615_rpts_filtered_wind.csv").string()}), 0);
  const ValuesFile after = ReadValues(dir / "data" / "VALUES2011.csv");
  const std::vector<std::string> svrAfter = RecordsOf(dir / "data" / "SVR2011");
  ASSERT_EQ(after.lines.size(), 7U);
  ASSERT_EQ(svrAfter.size(), 7U);
  int empty = 0;
  for (std::size_t i = 0; i < svrAfter.size(); ++i) {
    EXPECT_EQ(after.lines[i].at("record"), reports::HashText(reports::RecordHash(svrAfter[i])));
    if (after.lines[i].at("om").empty()) {
      ++empty;
      EXPECT_EQ(after.lines[i].at("kind"), "7");
      EXPECT_EQ(after.lines[i].at("#fields"), std::to_string(reports::kValuesColumns));
    }
  }
  EXPECT_EQ(empty, 1);
}

TEST(ValuesFile, ARowMovedIntoTheYearBeforeKeepsItsDatabaseYearAndAYearWithoutDatabaseRowsHasNone) {
  test::TempDir dir;
  // 03:15 GMT on 1 January 1991 is 21:15 CST on 31 December 1990.
  test::WriteFile(dir / "1991_torn.csv", std::string(kTornadoHeader) +
                                             "5,1991,01,01,1991-01-01,03:15:00,9,TX,48,1,1,0,0,3,0,30.1,-95.2,0,0,1,10,1,1,1,201,0,0,0,0\n");
  ASSERT_EQ(Import(dir, {(dir / "1991_torn.csv").string()}), 0);
  const ValuesFile values = ReadValues(dir / "data" / "VALUES1990.csv");
  ASSERT_EQ(values.lines.size(), 1U);
  EXPECT_EQ(values.lines[0].at("tornado"), "1991-5");
  EXPECT_EQ(values.lines[0].at("time"), "03:15:00");
  EXPECT_EQ(values.lines[0].at("tz"), "9");
  EXPECT_EQ(values.lines[0].at("loss_unit"), "class");
  EXPECT_EQ(values.lines[0].at("elat"), "0");

  test::WriteFile(dir / "180615_rpts_filtered_hail.csv",
                  "Time,Size,Location,County,State,Lat,Lon,Comments\n1830,175,2 N Someplace,Some,OK,35.1,-97.4,x\n");
  ASSERT_EQ(Import(dir, {(dir / "180615_rpts_filtered_hail.csv").string()}), 0);
  EXPECT_FALSE(test::ReadFile(dir / "data" / "SVR2018").empty());
  EXPECT_FALSE(std::filesystem::exists(dir / "data" / "VALUES2018.csv"));
}

}  // namespace
}  // namespace sm::importer
