// SPDX-License-Identifier: MIT
// Reading the figures of a print-out back from its text.
#include "web/print_out.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sm::web {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// A print-out as the raw printer writes it (CR LF lines, form feeds), with a different figure
// in every cell so that a cell read from the wrong column shows. Two SAM records come first.
std::string RawPrintOut(bool withUnrated) {
  // The figures are chosen to be checkable against each other: 23 tornadoes + 52 hail + 40 wind
  // give TOT= 115, and 52 + 40 give the 92 non-tornadic reports. FATALITIES= 10 and INJURIES= 115
  // match the TOT cells of the tornado table alone, so the hail table's 21 and 24 would show up if
  // a reader took them instead. Without withUnrated, that line stays in the text as a blank one.
  const std::vector<std::string> lines = {
      "19 1 1 49 05 20 1400 OK DEMO TORNADO RECORD ONE",
      "19 1 1 49 05 20 1415 OK DEMO TORNADO RECORD TWO",
      "052049 0000 052149 1200 OKC 3 SAM",
      "TOT=   115          TORN=    23          HAIL=    52          WIND=    40",
      "FATALITIES=    10          INJURIES=   115          ",
      "                    Regional Convective Storms Data Office",
      "                   Severe Thunderstorm and Tornado Database",
      "                                   Page  1",
      "", "", "",
      "                     0000CST 05/20/49  -  1200CST 05/21/49",
      "", "", "",
      "                       Total Non-Tornadic Reports:  92",
      "",
      "      Large Hail Reports...   52         Damaging Wind Reports...   40",
      "", "", "",
      "                                  LARGE HAIL",
      "+-----------+--------+--------+--------+--------+--------+--------+--------+",
      "|           |  075   |  100   |  150   |  200   |  300   |  400   |  TOT   |",
      "|           |        |        |        |        |        |        |        |",
      "|Hail       |   10   |   14   |   11   |   12   |   4    |   1    |   52   |",
      "|Fatalities |   1    |   2    |   3    |   4    |   5    |   6    |   21   |",
      "|Injuries   |   7    |   8    |   9    |   0    |   0    |   0    |   24   |",
      "+-----------+--------+--------+--------+--------+--------+--------+--------+",
      "", "",
      "                                 DAMAGING WIND",
      "+-----------+--------+--------+--------+--------+--------+--------+--------+",
      "|           |  WNDG  |   50   |   60   |   70   |   80   |   90   |  TOT   |",
      "|           |        |        |        |        |        |        |        |",
      "|Wind       |   9    |   10   |   9    |   5    |   3    |   4    |   40   |",
      "|Fatalities |   0    |   0    |   0    |   0    |   0    |   0    |   0    |",
      "|Injuries   |   0    |   0    |   0    |   0    |   0    |   0    |   0    |",
      "+-----------+--------+--------+--------+--------+--------+--------+--------+",
      "", "",
      "052049 0000 052149 1200 OKC 3 SAM",
      "\f",
      "                    Regional Convective Storms Data Office",
      "                   Severe Thunderstorm and Tornado Database",
      "                                   Page  2",
      "", "", "",
      "                     0000CST 05/20/49  -  1200CST 05/21/49",
      "", "", "",
      "                       Number of Tornado Segments:  23",
      withUnrated ? "         Unrated, not in the table:  2 segments, 1 fatalities, 12345 injuries" : "",
      "",
      "                               TORNADO SEGMENTS",
      "+-----------+--------+--------+--------+--------+--------+--------+--------+",
      "|           |   F0   |   F1   |   F2   |   F3   |   F4   |   F5   |  TOT   |",
      "|           |        |        |        |        |        |        |        |",
      "|Segments   |   10   |   4    |   6    |   1    |   2    |   0    |   23   |",
      "|Fatalities |   0    |   0    |   0    |   0    |   10   |   0    |   10   |",
      "|Injuries   |   0    |   0    |   37   |   18   |   60   |   0    |   115  |",
      "+-----------+--------+--------+--------+--------+--------+--------+--------+",
      "", "",
      "052049 0000 052149 1200 OKC 3 SAM",
  };
  // Each element gets its own CR LF, so the lone form feed between the pages becomes a line of its
  // own. The form feed added on return ends the second page, which makes two in the whole text.
  std::string raw;
  for (const std::string& line : lines) raw += line + "\r\n";
  return raw + "\f";
}

// Takes the bare numbers out of a row in column order, so that a whole row, its TOT cell included,
// can be compared with ElementsAre in one step.
std::vector<double> Values(const PrintedTable::Row& row) {
  std::vector<double> values;
  for (const PrintedFigure& f : row.values) values.push_back(f.value);
  return values;
}

// Reads the full two-page print-out and checks each part of the result against the literal text
// above. A change to a figure in RawPrintOut has to be repeated here.
TEST(ReadPrintOut, ReadsTotalsSummaryLinesAndEveryTableCell) {
  std::string error;
  const std::optional<PrintOut> p = ReadPrintOut(RawPrintOut(true), error);
  // This has to stop the test on failure, because everything below dereferences p.
  ASSERT_TRUE(p) << error;
  EXPECT_EQ(p->commandLine, "052049 0000 052149 1200 OKC 3 SAM");
  // The count is asserted first because the loop indexes six entries. The order is checked too:
  // totals is a sequence of label and figure pairs in printed order, running over both totals
  // lines.
  ASSERT_EQ(p->totals.size(), 6U);
  const char* kLabels[] = {"TOT", "TORN", "HAIL", "WIND", "FATALITIES", "INJURIES"};
  const double kTotals[] = {115, 23, 52, 40, 10, 115};
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(p->totals[i].first, kLabels[i]);
    EXPECT_EQ(p->totals[i].second.value, kTotals[i]) << kLabels[i];
  }
  EXPECT_EQ(p->period, "0000CST 05/20/49  -  1200CST 05/21/49");
  EXPECT_EQ(p->nonTornadicReports->value, 92);
  EXPECT_EQ(p->hailReports->value, 52);
  EXPECT_EQ(p->windReports->value, 40);
  EXPECT_EQ(p->tornadoSegments->value, 23);
  EXPECT_EQ(p->unratedSegments->value, 2);
  EXPECT_EQ(p->unratedFatalities->value, 1);
  // Three figures share one printed line, separated by commas and words, so a mix-up of segments,
  // fatalities and injuries would show as 2, 1 and 12345 trading places.
  EXPECT_EQ(p->unratedInjuries->value, 12345);
  // The records are the lines that stand before the command line, kept in their order.
  EXPECT_THAT(p->records, ElementsAre(HasSubstr("RECORD ONE"), HasSubstr("RECORD TWO")));

  // The tables come from both pages: hail and wind from the first, tornado segments from the
  // second.
  ASSERT_EQ(p->tables.size(), 3U);
  EXPECT_EQ(p->tables[0].title, "LARGE HAIL");
  // Column heads are compared as text, so the leading zero of "075" must survive.
  EXPECT_THAT(p->tables[0].columns, ElementsAre("075", "100", "150", "200", "300", "400", "TOT"));
  ASSERT_EQ(p->tables[0].rows.size(), 3U);
  EXPECT_EQ(p->tables[0].rows[0].label, "Hail");
  // The last value is the printed TOT cell, which is also the sum of the row: 10 + 14 + 11 + 12 +
  // 4 + 1 = 52.
  EXPECT_THAT(Values(p->tables[0].rows[0]), ElementsAre(10, 14, 11, 12, 4, 1, 52));
  EXPECT_THAT(Values(p->tables[0].rows[1]), ElementsAre(1, 2, 3, 4, 5, 6, 21));
  EXPECT_THAT(Values(p->tables[0].rows[2]), ElementsAre(7, 8, 9, 0, 0, 0, 24));
  EXPECT_EQ(p->tables[1].title, "DAMAGING WIND");
  EXPECT_THAT(p->tables[1].columns, ElementsAre("WNDG", "50", "60", "70", "80", "90", "TOT"));
  EXPECT_THAT(Values(p->tables[1].rows[0]), ElementsAre(9, 10, 9, 5, 3, 4, 40));
  EXPECT_EQ(p->tables[2].title, "TORNADO SEGMENTS");
  EXPECT_THAT(p->tables[2].columns, ElementsAre("F0", "F1", "F2", "F3", "F4", "F5", "TOT"));
  EXPECT_EQ(p->tables[2].rows[0].label, "Segments");
  // The third row is Injuries, and 37 + 18 + 60 = 115 agrees with the totals line.
  EXPECT_THAT(Values(p->tables[2].rows[2]), ElementsAre(0, 0, 37, 18, 60, 0, 115));

  // The text is the print-out with LF line ends; the page breaks stay.
  EXPECT_EQ(p->text.find('\r'), std::string::npos);
  // One form feed stands between the pages and one ends the text, so the closing one must be kept
  // as well.
  EXPECT_EQ(std::count(p->text.begin(), p->text.end(), '\f'), 2);
  EXPECT_THAT(p->text, HasSubstr("TORN=    23          HAIL=    52          WIND=    40\nFATALITIES="));
}

TEST(ReadPrintOut, LeavesOutWhatWasNotPrinted) {
  std::string error;
  const std::optional<PrintOut> p = ReadPrintOut(RawPrintOut(false), error);
  ASSERT_TRUE(p) << error;
  // A line that was not printed leaves its figure empty, which a caller can tell apart from a
  // printed zero.
  EXPECT_FALSE(p->unratedSegments);
  EXPECT_EQ(p->tables.size(), 3U);

  // Only the map copy (the P key without S): totals and no report.
  const std::optional<PrintOut> totalsOnly =
      ReadPrintOut("052049 0000 052149 1200 OKC 3\r\nTOT=     0          TORN=     0          HAIL=     0          WIND=     0\r\n"
                   "FATALITIES=     0          INJURIES=     0          \r\n",
                   error);
  ASSERT_TRUE(totalsOnly) << error;
  // Zeros that were printed still count as figures, so six totals are expected here although each
  // is 0.
  EXPECT_EQ(totalsOnly->totals.size(), 6U);
  EXPECT_TRUE(totalsOnly->tables.empty());
  EXPECT_FALSE(totalsOnly->tornadoSegments);
}

TEST(ReadPrintOut, RefusesTextWithoutTotals) {
  // The last input has a totals word but no TOT=, and that is not enough to make it a print-out.
  for (const char* raw : {"", "\f", "nothing here\r\n", "TORN=5\r\n"}) {
    // A fresh string for each input keeps a message from an earlier pass from satisfying the
    // check.
    std::string error;
    EXPECT_FALSE(ReadPrintOut(raw, error)) << raw;
    EXPECT_THAT(error, HasSubstr("no totals line"));
  }
}

TEST(ReadPrintOut, ATableCutShortIsLeftOut) {
  std::string raw = RawPrintOut(false);
  // The cut falls just before the first Wind row, so the second table keeps its title and column
  // heads but has no rows and no closing rule.
  raw = raw.substr(0, raw.find("|Wind"));
  std::string error;
  const std::optional<PrintOut> p = ReadPrintOut(raw, error);
  ASSERT_TRUE(p) << error;
  // The missing end is no error for the whole text: the complete hail table is still returned, and
  // the unfinished wind table is dropped.
  ASSERT_EQ(p->tables.size(), 1U);
  EXPECT_EQ(p->tables[0].title, "LARGE HAIL");
}

}  // namespace
}  // namespace sm::web
