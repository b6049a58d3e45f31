// SPDX-License-Identifier: MIT
// Report records: the column layout, the CSV mappings and the yearly files.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <string_view>

#include "common/numbers.hpp"
#include "import/report_import.hpp"
#include "import/report_records.hpp"
#include "support/test_support.hpp"

namespace sm::importer {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Reads a field the way the program does: ParseNumber of 1-based columns.
float Field(const std::string& record, std::size_t first, std::size_t width) {
  // Takes a first column counted from 1 and a width, so Field(r, 12, 4) reads columns 12 to 15.
  // The number drops leading zeros ("05" reads as 5), so the tests compare the text from
  // common::Columns where zeros or blanks matter.
  return common::ParseNumber(common::Columns(record, first, width));
}

// Checks the layout twice: as one whole string, which also fixes the blanks and zero padding, then
// field by field through the column numbers a reader uses. A field that moves by one column fails
// both ways.
TEST(FormatReportRecord, LaysFieldsIntoTheirColumns) {
  ReportFields f;
  f.year = 1974;
  f.month = 4;
  f.day = 3;
  f.timeHhmm = 1330;
  f.stateCode = "OH";
  f.stateNumber = 39;
  f.kind = kKindTornado;
  // Positions are degrees times 100 plus minutes, so 3938 is 39 degrees 38 minutes. Longitudes are
  // west and stored without a sign; they take five columns against four for latitudes, hence
  // "08403" below.
  f.startLatDdmm = 3938;
  f.startLonDdmm = 8403;
  f.endLatDdmm = 3955;
  f.endLonDdmm = 8336;
  f.sourceNumber = 116;
  f.fatalities = 36;
  // The largest count that three columns hold.
  f.injuries = 999;
  f.damageClass = 8;
  // Only the first of the four county slots is used; the empty ones are written as "000", not as
  // blanks.
  f.counties = {57, 0, 0, 0};
  f.fScale = 5;
  const std::string r = FormatReportRecord(f);
  // Expected bytes put together column group by column group from the layout table.
  EXPECT_EQ(r, std::string("74") + "OH" + " " + "39" + "04" + "03" + "1330" + "  " + "1" + "    " + "3938" + "08403" +
                   "3955" + "08336" + " " + "   116" + "    " + "036" + " " + "999" + "8" + "   " + "057" + "000" +
                   "000" + "000" + "5" + "    " + "\n");
  // The size is 80 and counts the newline, which is byte 80 after the four blanks in columns 76 to
  // 79. Fixed-size records are what let a reader step through a yearly file.
  ASSERT_EQ(r.size(), kReportRecordBytes);
  EXPECT_EQ(Field(r, 1, 2), 74);
  EXPECT_EQ(Field(r, 6, 2), 39);
  EXPECT_EQ(Field(r, 12, 4), 1330);
  EXPECT_EQ(Field(r, 18, 1), 1);
  EXPECT_EQ(Field(r, 52, 3), 36);
  EXPECT_EQ(Field(r, 56, 3), 999);
  EXPECT_EQ(Field(r, 59, 1), 8);
  EXPECT_EQ(Field(r, 63, 3), 57);
  EXPECT_EQ(Field(r, 75, 1), 5);

  // A hail record uses other columns than a tornado: its size goes into 77 to 79 and the rating
  // column stays blank.
  ReportFields hail;
  hail.year = 2005;
  hail.month = 6;
  hail.day = 15;
  hail.timeHhmm = 905;
  hail.kind = kKindHail;
  hail.startLatDdmm = 4447;
  hail.startLonDdmm = 8941;
  hail.magnitude = 175;
  const std::string h = FormatReportRecord(hail);
  EXPECT_EQ(Field(h, 1, 2), 5);
  // Only the last two digits of the year are kept, padded with a zero. The numeric check above
  // would also pass for " 5", so the text is compared as well.
  EXPECT_EQ(common::Columns(h, 1, 2), "05");
  EXPECT_EQ(Field(h, 12, 4), 905);
  EXPECT_EQ(Field(h, 77, 3), 175);
  // Blank rather than "0", which would read as a rating of its own.
  EXPECT_EQ(common::Columns(h, 75, 1), " ");
}

// The cases sit on both sides of the class limits, as with 49 and 50 dollars or 4.99e7 and 5.0e7.
// Zero dollars is class 0, apart from class 1, which any loss from one dollar up to the first
// limit gets.
TEST(DamageClassOfDollars, FollowsTheOldLossClasses) {
  struct Case {
    double dollars;
    int cls;
  };
  // Class k starts at 5 x 10^(k-1) dollars: 1 below $50, 2 from $50, ... 9 from $500M.
  const Case cases[] = {{0, 0},       {1, 1},         {49, 1},         {50, 2},          {499, 2},
                        {500, 3},     {5000, 4},      {49999, 4},      {50000, 5},       {500000, 6},
                        {5.0e6, 7},   {4.99e7, 7},    {5.0e7, 8},      {5.0e8, 9},       {2.8e9, 9}};
  // The limit for class 5 is 5 x 10^4 = 50000 dollars, so 49999 must still give 4.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dollars);
    EXPECT_EQ(DamageClassOfDollars(c.dollars), c.cls);
  }
}

TEST(StateNumberOf, TakesTheStoredCodesOfTheDatabasesStates) {
  // Every code the importer has ever stored a state number for, with its number: the 50
  // states, DC and the territories of the database.
  const std::string_view kKnown =
      "AL01 AK02 AZ04 AR05 CA06 CO08 CT09 DE10 DC11 FL12 GA13 HI15 ID16 IL17 IN18 IA19 KS20 KY21 LA22 "
      "ME23 MD24 MA25 MI26 MN27 MS28 MO29 MT30 NE31 NV32 NH33 NJ34 NM35 NY36 NC37 ND38 OH39 OK40 OR41 "
      "PA42 RI44 SC45 SD46 TN47 TX48 UT49 VT50 VA51 WA53 WV54 WI55 WY56 AS60 GU66 MP69 PR72 VI78";
  std::size_t known = 0;
  for (std::size_t at = 0; at + 4 <= kKnown.size(); at += 5, ++known) {
    const std::string_view code = kKnown.substr(at, 2);
    SCOPED_TRACE(code);
    EXPECT_EQ(StateNumberOf(code), std::stoi(std::string(kKnown.substr(at + 2, 2))));
  }
  EXPECT_EQ(known, 56u);
  // Refused (state number 0): the unknown-state mark, codes of no state of the database, the
  // letters in lower case (the importer stores capitals), FIPS numbers, and the wrong lengths.
  for (const std::string_view refused : {"??", "XX", "UM", "FM", "PW", "ok", "Ok", "40", "01", "", "O", "OKL", "OK "}) {
    SCOPED_TRACE(std::string("\"") + std::string(refused) + "\"");
    EXPECT_EQ(StateNumberOf(refused), 0);
  }
}

// The minutes are the fraction times 60, rounded: 38.77 has 0.77 x 60 = 46.2, giving 3846. When
// rounding reaches 60 the degree must go up by one: 35.999 has 59.94 minutes and becomes 3600, not
// 3560.
TEST(DegreesToDdmm, RoundsToTheNearestMinute) {
  struct Case {
    double degrees;
    int ddmm;
  };
  const Case cases[] = {{38.77, 3846}, {90.22, 9013}, {35.5, 3530}, {35.999, 3600}, {101.9999, 10200}, {0.0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.degrees);
    EXPECT_EQ(DegreesToDdmm(c.degrees), c.ddmm);
  }
}

// One step back over a year's end and one forward over a leap day, since a wrong carry in either
// would put a report into the wrong yearly file or on the wrong date.
TEST(AddMinutes, CrossesDaysMonthsAndYears) {
  const DateTime newYear{1990, 1, 1, 3, 0};
  // 03:00 less six hours is 21:00 of the day before, which here changes day, month and year at
  // once.
  const DateTime back = AddMinutes(newYear, kCstMinusUtcMinutes);
  EXPECT_EQ(back.year, 1989);
  EXPECT_EQ(back.month, 12);
  EXPECT_EQ(back.day, 31);
  EXPECT_EQ(back.hour, 21);
  // 23:30 plus an hour is 00:30 of the next day. 2000 is divisible by 400 and so a leap year,
  // which makes that day 29 February and not 1 March.
  const DateTime leap = AddMinutes({2000, 2, 28, 23, 30}, 60);
  EXPECT_EQ(leap.month, 2);
  EXPECT_EQ(leap.day, 29);
  EXPECT_EQ(leap.hour, 0);
  EXPECT_EQ(leap.minute, 30);
}

// Gives each test its own directory and reporter. Messages pile up over all calls of Read within
// one test, while the summary holds only the last call's counts.
class ReportCsv : public ::testing::Test {
 protected:
  // The name matters as much as the text: ReadReportCsv can take the kind of report, and for daily
  // files the date, from it. Besides returning the records, the call overwrites the summary
  // member.
  std::vector<std::string> Read(const std::string& name, const std::string& text, ReportCsvOptions options = {}) {
    const auto path = dir / name;
    test::WriteFile(path, text);
    std::vector<std::string> records;
    summary = ReadReportCsv(path.string(), options, records, reporter);
    return records;
  }
  test::TempDir dir;
  std::ostringstream messages;
  // Holds a pointer to the stream above, so messages must stay declared before it: members are
  // built in order of declaration and destroyed in reverse.
  Reporter reporter{&messages};
  ReportCsvSummary summary;
};

constexpr const char* kHeader = "om,yr,mo,dy,date,time,tz,st,stf,stn,mag,inj,fat,loss,closs,slat,slon,elat,elon,len,wid,ns,sn,sg,f1,f2,f3,f4,fc\n";

// The expected result is not written out by hand. The seven rows are read alone once, and their
// records, counts and messages, shifted to the right line numbers, are then expected once for each
// copy in the long file.
TEST_F(ReportCsv, TheRowsOfALongFileComeOutInTheirOrder) {
  // A few rows of every outcome: imported, changed to fit, left out, a whole track, a row
  // moved into another year. A long file repeats them many times (its rows are converted a
  // block at a time), with a line too long in the middle and, half way, a header that turns
  // the columns round, and gives every row's records, counts and messages in the order of
  // its rows, as the rows read alone do.
  const std::vector<std::string> rows = {
      "1,1955,01,03,1955-01-03,11:00:00,3,MO,29,1,3,3,0,6.0,0.0,38.77,-90.22,38.82,-90.12,6.2,150,2,1,2,189,0,0,0,0",
      "2,1955,02,12,1955-02-12,14:20:00,3,LA,22,3,2,0,0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0,1,0,-9,27,0,0,0,0",
      "3,1955,03,01,1955-03-01,10:00:00,5,TX,48,1,1,1234,0,0.0,0.0,32.5,-97.1,0,0,1,10,1,1,1,1,0,0,0,0",
      "4,1955,03,01,1955-03-01,10:00:00,3,TX,48,1,7,0,0,0.0,0.0,32.5,-97.1,0,0,1,10,1,1,1,1,0,0,0,0",
      "5,1956,01,01,1956-01-01,02:00:00,9,OK,40,1,0,0,0,0.0,0.0,35.5,-97.5,0,0,1,10,1,1,1,109,0,0,0,0",
      "6,1955,04,01,1955-04-01,12:00:00,3,KS,20,1,1,0,0,0.0,0.0,38.5,-98.5,38.6,-98.4,2,10,2,0,1,0,0,0,0,0",
      "7,1955,04,01,1955-04-01,25:00:00,3,KS,20,1,1,0,0,0.0,0.0,38.5,-98.5,0,0,2,10,1,1,1,0,0,0,0,0",
  };
  // The rows in their usual column order, one per line; this block is repeated in the first half
  // of the long file.
  std::string section;
  std::string turned;  // the same rows with their fields after om in the other order
  for (const std::string& row : rows) {
    section += row + "\n";
    std::vector<std::string> fields;
    std::stringstream in(row);
    for (std::string field; std::getline(in, field, ',');) fields.push_back(field);
    // The om field stays first and the rest is reversed, exactly as the header's names are below,
    // so each name still stands over its own value.
    std::reverse(fields.begin() + 1, fields.end());
    for (std::size_t i = 0; i < fields.size(); ++i) turned += (i == 0 ? "" : ",") + fields[i];
    turned += "\n";
  }
  std::string turnedHeader(kHeader);
  // Without this the last name would carry the newline, and after the reversal it would break the
  // header in the middle.
  turnedHeader.pop_back();
  {
    std::vector<std::string> names;
    std::stringstream in(turnedHeader);
    for (std::string name; std::getline(in, name, ',');) names.push_back(name);
    std::reverse(names.begin() + 1, names.end());
    turnedHeader = "\" OM\"";  // in quotes and capitals, as a header may be written
    // Starts at 1 because the first name has just been written in its quoted form.
    for (std::size_t i = 1; i < names.size(); ++i) turnedHeader += "," + names[i];
    turnedHeader += "\n";
  }
  // Also leaves its messages in the shared reporter, which is why the later comparison has to
  // start after them.
  const std::vector<std::string> alone = Read("alone_torn.csv", kHeader + section);
  const ReportCsvSummary aloneSummary = summary;
  // The messages of the rows read alone, by their line in the section (from 0).
  std::vector<std::pair<long, std::string>> aloneMessages;
  for (const std::string& m : reporter.Messages()) {
    // A message reads "alone_torn.csv:3: ...". The file name has 14 characters, so its own colon
    // is at 14, the line number starts at 15, and the search from there finds the colon that ends
    // the number.
    const std::size_t colon = m.find(':', std::string("alone_torn.csv").size() + 1);
    aloneMessages.emplace_back(std::stol(m.substr(15, colon - 15)) - 2, m.substr(colon));
  }
  // Guards against an empty comparison: if the rows gave no messages, the checks of message order
  // below would prove nothing.
  ASSERT_GE(aloneMessages.size(), 4U);

  std::string text = kHeader;
  std::vector<std::string> expectedRecords;
  std::vector<std::string> expectedMessages;
  // The line of the long file on which the next piece of text begins. It must move on with each
  // piece added, or the expected messages below name wrong lines.
  long line = 2;
  constexpr int kCopies = 2000;
  for (int copy = 0; copy < kCopies; ++copy) {
    if (copy == kCopies / 3) {
      // One character over the limit, the shortest line that must be refused; the newline is not
      // part of the count.
      text += std::string(kLongestCsvLine + 1, 'x') + "\n";
      expectedMessages.push_back("long_torn.csv:" + std::to_string(line) + ": line longer than " +
                                 std::to_string(kLongestCsvLine) + " characters, which no report row is; skipped");
      ++line;
    }
    // From copy 1000 on the rows are in the turned order. The header itself gives no message and
    // no row, but it takes up a line.
    if (copy == kCopies / 2) {
      text += turnedHeader;
      ++line;
    }
    text += copy >= kCopies / 2 ? turned : section;
    for (const auto& [at, rest] : aloneMessages) expectedMessages.push_back("long_torn.csv:" + std::to_string(line + at) + rest);
    expectedRecords.insert(expectedRecords.end(), alone.begin(), alone.end());
    line += static_cast<long>(rows.size());
  }
  // The reporter still holds the messages of the rows read alone; only those from this index on
  // belong to the long file.
  const std::size_t before = reporter.Messages().size();
  const std::vector<std::string> records = Read("long_torn.csv", text);
  // Compared as a plain truth value so that a failure does not print the records.
  EXPECT_TRUE(records == expectedRecords);
  const std::vector<std::string> got(reporter.Messages().begin() + static_cast<long>(before), reporter.Messages().end());
  ASSERT_EQ(got.size(), expectedMessages.size());
  // Stops at the first difference and shows its index, as one missing message would make all the
  // later ones differ too.
  for (std::size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], expectedMessages[i]) << i;
  // The one extra row is the line that was too long: it counts as a row and as skipped. The header
  // in the middle counts as neither.
  EXPECT_EQ(summary.rows, aloneSummary.rows * kCopies + 1);
  EXPECT_EQ(summary.records, aloneSummary.records * kCopies);
  EXPECT_EQ(summary.skipped, aloneSummary.skipped * kCopies + 1);
  EXPECT_EQ(summary.wholeTrackRows, aloneSummary.wholeTrackRows * kCopies);
  EXPECT_EQ(summary.databaseYears, aloneSummary.databaseYears);
  // The reporter's own count runs over both reads, unlike the summary, which starts anew with
  // each.
  EXPECT_EQ(reporter.Skipped(), aloneSummary.skipped + summary.skipped);

  // A file that cannot be read to its end (a damaged archive) tells the rows given so far
  // before its failure is told, as when they are read one after another.
  std::ostringstream stopped;
  Reporter stoppedReporter(&stopped);
  const ReportCsvOptions options;
  // Feeds the sink directly in place of a file, so the input can end early. The name given here is
  // the one its messages start with.
  ReportCsvSink sink("long_torn.csv", options, stoppedReporter);
  // The cut takes no account of line ends, so it may leave part of a row behind.
  const std::size_t cut = text.size() * 2 / 3;
  sink.Add(std::string_view(text).substr(0, cut));
  sink.Stop();
  // Counts the newlines before the cut, that is, the complete lines. A part of a line after the
  // last newline is not a row and must give no message.
  const long given = static_cast<long>(std::count(text.begin(), text.begin() + static_cast<long>(cut), '\n'));
  std::string expected;
  for (const std::string& m : expectedMessages) {
    // "long_torn.csv" has 13 characters, so here the line number starts at 14.
    const std::size_t colon = m.find(':', 14);
    // The stream gets each message with the program's name in front and a newline behind, while
    // Messages() holds the bare text.
    if (std::stol(m.substr(14, colon - 14)) <= given) expected += "stormap-import: " + m + "\n";
  }
  EXPECT_TRUE(stopped.str() == expected);
}

TEST_F(ReportCsv, KeepsStateSegmentsAndLeavesWholeTracksOut) {
  // A two-state tornado: its whole-track row (sn 0, sg 1) and its two state segments.
  const auto records = Read("1950_torn.csv", std::string(kHeader) +
                                                 "1,1950,01,03,1950-01-03,11:00:00,3,MO,29,1,3,3,0,6.0,0.0,38.77,-90.22,38.83,-90.03,9.5,150,2,0,1,0,0,0,0,0\n"
                                                 "1,1950,01,03,1950-01-03,11:00:00,3,MO,29,1,3,3,0,6.0,0.0,38.77,-90.22,38.82,-90.12,6.2,150,2,1,2,189,0,0,0,0\n"
                                                 "1,1950,01,03,1950-01-03,11:10:00,3,IL,17,1,3,0,0,5.0,0.0,38.82,-90.12,38.83,-90.03,3.3,100,2,1,2,119,0,0,0,0\n"
                                                 "22,1950,02,12,1950-02-12,14:20:00,3,LA,22,3,2,0,0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0,1,0,-9,27,0,0,0,0\n");
  ASSERT_EQ(records.size(), 2U);
  // Whole-track rows have a count of their own and are not among the skipped: their path is
  // already told by the state segments, so nothing is lost by leaving them out.
  EXPECT_EQ(summary.wholeTrackRows, 1);
  EXPECT_EQ(summary.skipped, 1);
  EXPECT_THAT(messages.str(), HasSubstr("1950_torn.csv:5: no position (slat 0.0, slon 0.0): a segment row (sg -9) without a track"));
  // The end point shows which row was used. The segment's 38.82 and 90.12 give 3849 and 09007; the
  // whole track's 38.83 and 90.03 would give 3850 and 09002.
  EXPECT_EQ(common::Columns(records[0], 1, 40), std::string("50") + "MO" + " " + "29" + "01" + "03" + "1100" + "  " + "1" + "    " + "3846" + "09013" + "3849" + "09007");
  EXPECT_EQ(Field(records[0], 59, 1), 6);   // loss class of 1950 kept as it is
  EXPECT_EQ(Field(records[0], 63, 3), 189);
  // The second record is the Illinois segment with its own starting time, so the segments come out
  // in file order.
  EXPECT_EQ(Field(records[1], 12, 4), 1110);
}

// Four rows, each converted by a rule that depends on its year or its zone. None of them is
// dropped, so the indexes of the records follow the rows.
TEST_F(ReportCsv, ConvertsTimesZonesRatingsAndLosses) {
  const auto records = Read("torn.csv", std::string(kHeader) +
                                            // GMT early on New Year's day: the previous year in CST.
                                            "5,1991,01,01,1991-01-01,03:15:00,9,TX,48,1,1,0,0,3,0,30.1,-95.2,0,0,1,10,1,1,1,201,0,0,0,0\n"
                                            // Unknown rating, loss in dollars (2016 on): $50,000 is class 5.
                                            "6,2019,05,20,2019-05-20,16:00:00,3,OK,40,1,-9,0,0,50000,0,35.0,-97.0,35.1,-96.9,2,50,1,1,1,27,0,0,0,0\n"
                                            // 1996-2015: millions of dollars; 1150 injuries: 999 in the three
                                            // columns, the whole count in columns 48-51.
                                            "7,2011,05,22,2011-05-22,16:34:00,3,MO,29,1,5,1150,158,2800.1,0,37.05,-94.59,37.06,-94.3,21,1600,1,1,1,97,145,0,0,0\n"
                                            "8,1999,05,03,1999-05-03,18:00:00,6,OK,40,1,5,583,36,8,0,35.0,-97.9,35.4,-97.3,38,1760,1,1,1,51,0,0,0,0\n");
  ASSERT_EQ(records.size(), 4U);
  // 03:15 GMT on 1 January 1991 is 21:15 CST on 31 December 1990: year "90", state "TX" and 48,
  // date "1231", time "2115". The year has to follow the converted time, as it decides which
  // yearly file takes the record.
  EXPECT_EQ(common::Columns(records[0], 1, 15), "90TX 4812312115");
  // The unknown rating -9 does not fit one column and is written as 9.
  EXPECT_EQ(common::Columns(records[1], 75, 1), "9");
  EXPECT_EQ(Field(records[1], 59, 1), 5);
  EXPECT_EQ(Field(records[2], 56, 3), 999);
  EXPECT_EQ(common::Columns(records[2], 48, 4), "1150");
  // 2800.1 million is about 2.8 x 10^9 dollars, above the 5 x 10^8 where class 9 starts.
  EXPECT_EQ(Field(records[2], 59, 1), 9);
  // The second county of the row goes into the second slot, columns 66 to 68.
  EXPECT_EQ(Field(records[2], 66, 3), 145);
  EXPECT_EQ(common::Columns(records[3], 48, 4), "    ");  // 583 fit: the columns stay blank
  EXPECT_THAT(messages.str(), Not(HasSubstr("injuries")));  // nothing was lost
  // An unknown zone is told but does not cost the row; its record is the fourth one checked above.
  EXPECT_THAT(messages.str(), HasSubstr("torn.csv:5: time zone 6 is neither 3 (CST) nor 9 (GMT)"));
}

// Each of the first five rows has a different fault: a date that does not exist, an hour of 25, a
// size that is no number, a longitude without its minus sign, and a row that ends after the year.
// The sixth shows that reading goes on after them.
TEST_F(ReportCsv, ReportsEveryRowItCannotUse) {
  const auto records = Read("hail.csv", "1,1955,02,30,1955-02-30,10:30:00,3,MO,29,1,0.75,0,0,0,0,38.58,-92.58,0,0,0,0,0,0,0,135,0,0,0\n"
                                        "2,1955,02,01,1955-02-01,25:30:00,3,MO,29,1,0.75,0,0,0,0,38.58,-92.58,0,0,0,0,0,0,0,135,0,0,0\n"
                                        "3,1955,02,01,1955-02-01,10:30:00,3,MO,29,1,abc,0,0,0,0,38.58,-92.58,0,0,0,0,0,0,0,135,0,0,0\n"
                                        "4,1955,02,01,1955-02-01,10:30:00,3,MO,29,1,1.5,0,0,0,0,38.58,92.58,0,0,0,0,0,0,0,135,0,0,0\n"
                                        "5,1955\n"
                                        "6,1955,02,01,1955-02-01,10:30:00,3,MO,29,1,1.75,0,0,0,0,38.58,-92.58,0,0,0,0,0,0,0,135,0,0,0\n");
  ASSERT_EQ(records.size(), 1U);  // no header: the database's column order
  // With no header and no kind in the rows, the file name tells that these are hail reports, which
  // have code 6.
  EXPECT_EQ(Field(records[0], 18, 1), 6);
  // Hail size is kept in hundredths of an inch: 1.75 becomes 175.
  EXPECT_EQ(Field(records[0], 77, 3), 175);
  EXPECT_EQ(summary.skipped, 5);
  for (const char* expected : {"hail.csv:1: no valid date", "hail.csv:2: time", "hail.csv:3: magnitude",
                               "hail.csv:4: longitude", "hail.csv:5: no valid date"}) {
    EXPECT_THAT(messages.str(), HasSubstr(expected));
  }
}

// The date comes from the file name and means a day from 12 UTC to 12 UTC, so hours before 12 fall
// on the next UTC date. The unquoted comma in the first row's comment must not cost the row.
TEST_F(ReportCsv, ReadsDailyReportsOfTheConvectiveDay) {
  const auto records = Read("180615_rpts_filtered_wind.csv", "Time,Speed,Location,County,State,Lat,Lon,Comments\n"
                                                             "1215,78,13 SSE LITTLE MARAIS,LSZ162,MN,47.25,-90.96,REPORTED, BY A SHIP\n"
                                                             "0230,UNK,IRONWOOD,GOGEBIC,MI,46.49,-90.14,TREES DOWN\n"
                                                             "1300,60,X,Y,ZZ,abc,-90.14,BAD\n");
  ASSERT_EQ(records.size(), 2U);
  EXPECT_TRUE(summary.daily);
  // 12:15 UTC on the 15th is 06:15 CST; 02:30 UTC belongs to the 16th: 20:30 CST on the 15th.
  EXPECT_EQ(common::Columns(records[0], 1, 15), "18MN 2706150615");
  // Speeds are stored in knots: 78 x 0.869 = 67.8, rounded to 68.
  EXPECT_EQ(Field(records[0], 77, 3), 68);  // 78 mph
  EXPECT_EQ(common::Columns(records[1], 1, 15), "18MI 2606152030");
  EXPECT_EQ(Field(records[1], 77, 3), 0);  // UNK: no measured speed
  EXPECT_THAT(messages.str(), HasSubstr("180615_rpts_filtered_wind.csv:4: no position"));
}

// The first file has neither a telling name nor a header. The second has a header, whose Size
// column marks hail, but no date; a date given in the options is enough to make it readable, even
// without rows.
TEST_F(ReportCsv, RefusesAFileWhoseKindOrDateCannotBeTold) {
  test::WriteFile(dir / "reports.csv", "1,1955,02,01\n");
  test::WriteFile(dir / "today.csv", "Time,Size,Location,County,State,Lat,Lon,Comments\n");
  std::vector<std::string> records;
  EXPECT_THROW((void)ReadReportCsv((dir / "reports.csv").string(), {}, records, reporter), ImportError);
  EXPECT_THROW((void)ReadReportCsv((dir / "today.csv").string(), {}, records, reporter), ImportError);
  ReportCsvOptions dated;
  dated.dailyDate = "180615";
  EXPECT_NO_THROW((void)ReadReportCsv((dir / "today.csv").string(), dated, records, reporter));
}

// SVR1990 holds the reports of all kinds, TORN1990 the tornadoes alone. The same records given
// again, in another order, must leave the files byte for byte the same.
TEST(MergeIntoYearFiles, SortsDropsDuplicatesAndIsRepeatable) {
  test::TempDir dir;
  auto record = [](int day, int hhmm, int kind) {
    ReportFields f;
    f.year = 1990;
    f.month = 5;
    f.day = day;
    f.timeHhmm = hhmm;
    f.kind = kind;
    f.startLatDdmm = 3500;
    f.startLonDdmm = 9700;
    // A tornado carries its strength in the rating column, so its magnitude stays 0.
    f.magnitude = kind == kKindTornado ? 0 : 100;
    return FormatReportRecord(f);
  };
  const std::string a = record(21, 1200, kKindTornado);
  const std::string b = record(20, 1845, kKindHail);
  const std::string c = record(20, 945, kKindWind);
  const auto first = MergeIntoYearFiles(dir.Path().string(), {a, b});
  ASSERT_EQ(first.size(), 1U);
  EXPECT_EQ(first[0].added, 2);
  const auto second = MergeIntoYearFiles(dir.Path().string(), {c, a, b, c});
  EXPECT_EQ(second[0].added, 1);
  EXPECT_EQ(second[0].unchanged, 2);  // a and b; c came twice and is kept once
  const std::string svr = test::ReadFile(dir / "SVR1990");
  // By date and time: wind on the 20th at 09:45, hail the same day at 18:45, then the tornado on
  // the 21st.
  EXPECT_EQ(svr, c + b + a);
  EXPECT_EQ(test::ReadFile(dir / "TORN1990"), a);
  MergeIntoYearFiles(dir.Path().string(), {b, a, c});
  EXPECT_EQ(test::ReadFile(dir / "SVR1990"), svr);
}

TEST(MergeIntoYearFiles, LeavesAFileOfBrokenRecordsUnchanged) {
  test::TempDir dir;
  // These 16 bytes are not a multiple of the record size, so the file cannot be split into
  // records. The import must refuse before writing anything, or the old contents would be lost.
  test::WriteFile(dir / "SVR1990", "not eighty bytes");
  ReportFields f;
  f.year = 1990;
  f.month = 1;
  f.day = 1;
  f.kind = kKindHail;
  EXPECT_THROW(MergeIntoYearFiles(dir.Path().string(), {FormatReportRecord(f)}), ImportError);
  EXPECT_EQ(test::ReadFile(dir / "SVR1990"), "not eighty bytes");
}

TEST(MergeIntoYearFiles, AYearThatStopsTheImportLeavesTheYearsBeforeItInPlace) {
  // More years than are written ahead while earlier ones wait for the disk; 1990 fails on
  // reading its old file, or on writing its new pair, and a later year that would fail too
  // is not what is told.
  const struct {
    const char* inTheWay;
    const char* alsoInTheWay;
    const char* message;
  } cases[] = {
      {"TORN1990", "", "TORN1990: cannot read: is a directory"},
      {".SVR1990.set", "", "SVR1990: cannot write: is a directory"},
      {".SVR1990.set", "TORN1993", "SVR1990: cannot write: is a directory"},
      {".SVR1990.set", ".TORN1994.set", "SVR1990: cannot write: is a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.inTheWay) + " " + c.alsoInTheWay);
    test::TempDir dir;
    std::vector<std::string> records;
    for (int year = 1960; year < 2000; ++year) {
      ReportFields f;
      f.year = year;
      f.month = 6;
      f.day = 1;
      f.kind = kKindTornado;
      f.startLatDdmm = 3500;
      f.startLonDdmm = 9700;
      records.push_back(FormatReportRecord(f));
    }
    std::filesystem::create_directory(dir / c.inTheWay);
    if (*c.alsoInTheWay != '\0') std::filesystem::create_directory(dir / c.alsoInTheWay);
    try {
      MergeIntoYearFiles(dir.Path().string(), records);
      ADD_FAILURE() << "no error";
    } catch (const ImportError& e) {
      EXPECT_THAT(e.what(), HasSubstr(c.message));
    }
    for (int year = 1960; year < 2000; ++year) {
      const std::string name = std::to_string(year);
      const std::string expected = year < 1990 ? records[static_cast<std::size_t>(year - 1960)] : "";
      EXPECT_EQ(test::ReadFile(dir / ("SVR" + name)), expected) << year;
      if (year != 1990 && "TORN" + name != c.alsoInTheWay) {
        EXPECT_EQ(test::ReadFile(dir / ("TORN" + name)), expected) << year;
      }
    }
    // Nothing written ahead is left behind: no temporaries, no journals (only the kept
    // generation of what the years before 1990 held).
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
      const std::string name = entry.path().filename().string();
      if (name != c.inTheWay && name != c.alsoInTheWay && name.rfind(".undo", 0) != 0) {
        EXPECT_NE(name.front(), '.') << name;
      }
    }
  }
}

TEST(MergeIntoYearFiles, FindsAYearsFilesInAnyLetterCaseAndCompletesWhatAKilledImportLeft) {
  test::TempDir dir;
  auto record = [](int year, int day) {
    ReportFields f;
    f.year = year;
    f.month = 5;
    f.day = day;
    f.kind = kKindTornado;
    f.startLatDdmm = 3500;
    f.startLonDdmm = 9700;
    return FormatReportRecord(f);
  };
  // 1990 is there in small letters; 1991 only as the journal of a pair that a kill left with
  // its new files beside their places; 1992 is not there at all.
  test::WriteFile(dir / "svr1990", record(1990, 1));
  test::WriteFile(dir / ".SVR1991.part-1-0", record(1991, 1));
  test::WriteFile(dir / ".TORN1991.part-1-1", record(1991, 1));
  test::WriteFile(dir / ".SVR1991.set", ".SVR1991.part-1-0\tSVR1991\n.TORN1991.part-1-1\tTORN1991\n");
  const auto summaries = MergeIntoYearFiles(dir.Path().string(), {record(1990, 2), record(1991, 2), record(1992, 2)});
  ASSERT_EQ(summaries.size(), 3U);
  EXPECT_EQ(test::ReadFile(dir / "svr1990"), record(1990, 1) + record(1990, 2));
  EXPECT_FALSE(std::filesystem::exists(dir / "SVR1990"));
  EXPECT_EQ(test::ReadFile(dir / "TORN1990"), record(1990, 1) + record(1990, 2));
  EXPECT_EQ(summaries[1].kept, 1);
  EXPECT_EQ(test::ReadFile(dir / "SVR1991"), record(1991, 1) + record(1991, 2));
  EXPECT_EQ(test::ReadFile(dir / "TORN1991"), record(1991, 1) + record(1991, 2));
  EXPECT_EQ(test::ReadFile(dir / "SVR1992"), record(1992, 2));
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(".undo", 0) != 0) names.push_back(name);  // the kept generation
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"SVR1991", "SVR1992", "TORN1990", "TORN1991", "TORN1992", "svr1990"}));
}

// A record of 2018 for the replacement rules: kind, CST date and time, database number (-1:
// a daily report), injuries, note.
std::string Report2018(int kind, int month, int day, int hhmm, long om, int injuries = 0, const char* note = "") {
  ReportFields f;
  f.year = 2018;
  f.month = month;
  f.day = day;
  f.timeHhmm = hhmm;
  f.kind = kind;
  f.startLatDdmm = 3500;
  f.startLonDdmm = 9700;
  f.sourceNumber = om;
  f.injuries = injuries;
  f.note = note;
  f.magnitude = kind == kKindTornado ? 0 : 100;
  return FormatReportRecord(f);
}

// A database file of one kind: its rows' own years stand whole, unless it is an excerpt.
ReportBatch Database(int kind, std::vector<std::string> records, std::set<int> years = {2018}) {
  ReportBatch b;
  b.source = ReportSource::kDatabase;
  b.databaseKind = kind;
  // The years for which this file is complete: database records of its kind in these years that it
  // does not hold are removed. A record of any other year replaces only those with its own number.
  b.databaseYears = std::move(years);
  b.records = std::move(records);
  return b;
}

ReportBatch Excerpt(int kind, std::vector<std::string> records) {
  ReportBatch b = Database(kind, std::move(records));
  // With this set the batch no longer stands for whole years: only reports whose numbers it holds
  // are replaced, whatever years are listed.
  b.excerpt = true;
  return b;
}

ReportBatch Daily(int day, std::vector<int> kinds, std::vector<std::string> records) {
  ReportBatch b;
  b.source = ReportSource::kDaily;
  b.dailyDay = {2018, 6, day, 0, 0};
  // The kinds are given apart from the records because a day's section may be empty and must still
  // clear the earlier reports of its kind.
  b.dailyKinds = std::move(kinds);
  b.records = std::move(records);
  return b;
}

// A table of merges into one year, without files: what is there, the batches in the order they are
// imported, and what must remain.
TEST(MergeReportRecords, LaterImportsReplaceWhatEarlierOnesSaid) {
  const int T = kKindTornado;
  const int H = kKindHail;
  // Release N: two tornadoes, one of them a two-segment tornado (one number), and a hail report.
  const std::string t5 = Report2018(T, 6, 15, 1625, 5, 3);
  // Both segments carry number 6 and count as one report: a release that holds only the first must
  // remove the second, while an excerpt without number 6 leaves both.
  const std::string t6a = Report2018(T, 6, 15, 1700, 6);
  const std::string t6b = Report2018(T, 6, 15, 1710, 6);
  // Has the same number as the tornado t5. Numbers belong to a kind, so replacing tornado 5 must
  // leave this one alone.
  const std::string h5 = Report2018(H, 6, 15, 1625, 5);
  // Release N+1 corrects the injuries of 5 and leaves one segment of 6.
  const std::string t5fixed = Report2018(T, 6, 15, 1625, 5, 4);
  // Daily reports of the convective day of 15 June (06:00 CST on the 15th to 06:00 on the 16th).
  const std::string dailyT = Report2018(T, 6, 15, 1625, -1);
  const std::string dailyH = Report2018(H, 6, 15, 1630, -1);
  // This one and the next sit on either side of the limit: importing the 15th again removes the
  // report of 05:30 and keeps that of 06:00, where the next day starts.
  const std::string dailyLate = Report2018(H, 6, 16, 530, -1);    // still the 15th's day
  const std::string dailyNext = Report2018(H, 6, 16, 600, -1);    // the 16th's day
  // One minute later than the earlier version, so dropping equal records is not enough; the whole
  // day has to be replaced.
  const std::string dailyHnew = Report2018(H, 6, 15, 1631, -1);   // a later version of the day
  // Has no database number either, just like a daily report; its note sets it apart, so neither a
  // daily file nor a release may remove it.
  const std::string demo = Report2018(H, 6, 15, 1625, -1, 0, "DEMO");
  struct Case {
    const char* what;
    std::vector<std::string> existing;
    std::vector<ReportBatch> batches;
    std::vector<std::string> expected;  // in file order
  };
  const Case kCases[] = {
      {"a release over an earlier one leaves exactly the new release, a report's segments together",
       {t5, t6a, t6b, h5}, {Database(T, {t5fixed, t6a})}, {t5fixed, h5, t6a}},
      {"a report the new release no longer holds is removed", {t5, t6a, t6b}, {Database(T, {t5})}, {t5}},
      {"an excerpt replaces only the reports it holds", {t5, t6a, t6b}, {Excerpt(T, {t5fixed})}, {t5fixed, t6a, t6b}},
      {"the same release again changes nothing", {t5, t6a, h5}, {Database(T, {t5, t6a})}, {t5, h5, t6a}},
      {"a row moved in from another year replaces only its own number", {t5, t6a}, {Database(T, {t5fixed}, {2019})},
       {t5fixed, t6a}},
      {"a release of another kind leaves tornadoes alone", {t5, h5}, {Database(H, {Report2018(H, 6, 15, 1700, 5)})},
       {t5, Report2018(H, 6, 15, 1700, 5)}},
      {"in one import the later file wins", {}, {Database(T, {t5, t6a}), Database(T, {t5fixed, t6a})}, {t5fixed, t6a}},
      {"the database supersedes daily reports of its kind and year", {dailyT, dailyH}, {Database(T, {t5})}, {t5, dailyH}},
      {"a release leaves daily reports of other kinds alone", {t5, dailyH}, {Database(T, {t6a})}, {t6a, dailyH}},
      {"daily reports after the database are left out", {t5}, {Daily(15, {T, H}, {dailyT, dailyH})}, {t5, dailyH}},
      {"a daily file again replaces its own day and kinds", {dailyH, dailyLate, dailyNext},
       {Daily(15, {H}, {dailyHnew})}, {dailyHnew, dailyNext}},
      {"a section without rows still replaces its kind", {dailyH, dailyT}, {Daily(15, {H}, {})}, {dailyT}},
      {"daily reports of another kind stay", {dailyT}, {Daily(15, {H}, {dailyH})}, {dailyT, dailyH}},
      {"made-up records are no daily reports", {demo}, {Daily(15, {H}, {dailyH}), Database(H, {h5})}, {demo, h5}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> expected = c.expected;
    // Columns 8 to 15 hold month, day and time, so "06151625" comes before "06151700"; the whole
    // record settles ties. This puts t5 before h5, as they first differ in the kind, 1 against 6.
    // The table can therefore list its records in any order.
    std::sort(expected.begin(), expected.end(), [](const std::string& a, const std::string& b) {
      return std::make_pair(a.substr(7, 8), a) < std::make_pair(b.substr(7, 8), b);
    });
    EXPECT_EQ(MergeReportRecords(2018, c.existing, c.batches), expected);
  }
}

// Two rules must meet here: a release removes daily reports that are already there, and daily
// reports that come after a release are left out for the kind and year it covers.
TEST(MergeReportRecords, DailyReportsAndTheDatabaseInAnyOrderGiveTheSameRecords) {
  const std::string t5 = Report2018(kKindTornado, 6, 15, 1625, 5, 3);
  const std::string t5fixed = Report2018(kKindTornado, 6, 15, 1625, 5, 4);
  const std::vector<ReportBatch> steps = {Database(kKindTornado, {t5}), Database(kKindTornado, {t5fixed}),
                                          Daily(15, {kKindTornado, kKindHail},
                                                {Report2018(kKindTornado, 6, 15, 1625, -1), Report2018(kKindHail, 6, 15, 1630, -1)})};
  // The releases keep their order; the daily file comes first, between or last, imported in
  // steps or all at once.
  const std::vector<std::vector<std::size_t>> orders = {{0, 1, 2}, {2, 0, 1}, {0, 2, 1}};
  std::vector<std::vector<std::string>> results;
  for (const auto& order : orders) {
    std::vector<std::string> inSteps;
    std::vector<ReportBatch> atOnce;
    for (const std::size_t i : order) {
      // Each step starts from the result of the one before, as separate runs of the import would.
      inSteps = MergeReportRecords(2018, inSteps, {steps[i]});
      atOnce.push_back(steps[i]);
    }
    results.push_back(inSteps);
    // All batches in one call, from an empty year. With three orders this makes six results to
    // compare.
    results.push_back(MergeReportRecords(2018, {}, atOnce));
  }
  for (const auto& r : results) EXPECT_EQ(r, results.front());
  // The corrected tornado stands alone, as the daily tornado gives way to the database. The daily
  // hail report stays because no hail release was imported.
  EXPECT_EQ(results.front(), (std::vector<std::string>{t5fixed, Report2018(kKindHail, 6, 15, 1630, -1)}));
}

TEST(MergeIntoYearFiles, ADailyDayAtTheYearsEndReplacesItsReportsInTheNextYear) {
  test::TempDir dir;
  ReportFields f;
  f.year = 2018;
  f.month = 1;
  f.day = 1;
  f.timeHhmm = 300;  // 09Z on 1 January: the convective day of 31 December 2017
  f.kind = kKindHail;
  f.startLatDdmm = 3500;
  f.startLonDdmm = 9700;
  f.magnitude = 100;
  MergeIntoYearFiles(dir.Path().string(), {FormatReportRecord(f)});
  ReportBatch day;
  day.source = ReportSource::kDaily;
  // This day runs from 06:00 CST on 31 December to 06:00 on 1 January, so the report of 03:00 lies
  // inside it though its file is that of the next year.
  day.dailyDay = {2017, 12, 31, 0, 0};
  day.dailyKinds = {kKindHail};
  // No records are given, only the day and the kind, so the years to open must come from the day's
  // limits. The type is spelled out to choose the overload for batches over the one for plain
  // records.
  const auto summaries = MergeIntoYearFiles(dir.Path().string(), std::vector<ReportBatch>{day});
  ASSERT_EQ(summaries.size(), 1U);  // no SVR2017 is made for a day without rows there
  EXPECT_EQ(summaries[0].year, 2018);
  EXPECT_EQ(summaries[0].removed, 1);
  EXPECT_EQ(test::ReadFile(dir / "SVR2018"), "");
  EXPECT_FALSE(std::filesystem::exists(dir / "SVR2017"));
}

}  // namespace
}  // namespace sm::importer

namespace sm::importer {
namespace {

// Daily reports name their county but give no number, so it is looked up by state and name in the
// county outlines.
TEST(ReadCountyIndex, GivesDailyReportsTheirCountyNumbers) {
  test::TempDir dir;
  test::WriteFile(dir / "counties.json",
                  R"({"type":"FeatureCollection","features":[)"
                  R"({"type":"Feature","id":"55073","properties":{"name":"Marathon"},"geometry":{"type":"Polygon","coordinates":[[[-90,44],[-89,44],[-89,45],[-90,44]]]}},)"
                  R"({"type":"Feature","id":"17037","properties":{"name":"DeKalb"},"geometry":{"type":"Polygon","coordinates":[[[-89,41],[-88,41],[-88,42],[-89,41]]]}}]})");
  // An id is the two-digit state number and the three-digit county number: 55073 is county 73 of
  // Wisconsin (55).
  const CountyIndex index = ReadCountyIndex((dir / "counties.json").string());
  ASSERT_EQ(index.size(), 2U);
  test::WriteFile(dir / "180615_rpts_hail.csv", "Time,Size,Location,County,State,Lat,Lon,Comments\n"
                                                "1335,100,MOSINEE,MARATHON,WI,44.78,-89.69,(GRB)\n"
                                                "1400,175,SYCAMORE,DE KALB,IL,41.98,-88.69,(LOT)\n"
                                                "1500,100,NOWHERE,NOSUCH,IL,41.98,-88.69,(LOT)\n");
  std::ostringstream messages;
  Reporter reporter(&messages);
  ReportCsvOptions options;
  // Only a pointer is handed over, so the index must outlive the reading.
  options.counties = &index;
  std::vector<std::string> records;
  (void)ReadReportCsv((dir / "180615_rpts_hail.csv").string(), options, records, reporter);
  // A county that is not found costs only the number, not the report: the third row still gives a
  // record.
  ASSERT_EQ(records.size(), 3U);
  EXPECT_EQ(Field(records[0], 63, 3), 73);
  // "DE KALB" finds "DeKalb", so the lookup must pay no heed to letter case or spaces.
  EXPECT_EQ(Field(records[1], 63, 3), 37);
  EXPECT_EQ(Field(records[2], 63, 3), 0);
  EXPECT_THAT(messages.str(), HasSubstr("180615_rpts_hail.csv:4: county \"NOSUCH\" of IL is in no county outline"));
}

}  // namespace
}  // namespace sm::importer
