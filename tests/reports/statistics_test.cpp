// SPDX-License-Identifier: MIT
// Tests of the statistics table and the printed two-page statistics report.
#include "reports/statistics.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "common/numbers.hpp"
#include "platform/printer.hpp"
#include "reports/report_record.hpp"
#include "support/test_support.hpp"

namespace sm::reports {
namespace {

/// Keeps every byte sent to the printer.
class CapturePrinter final : public platform::Printer {
 public:
  void Write(std::string_view bytes) override { text.append(bytes); }
  void PrintScreen(const platform::Screen&) override { text.append("<SCREEN>"); }
  void Finish() override {}
  std::string text;
};

/// An 80-character record with the fields the table reads: kind (column 18), fatalities
/// (52-54), injuries (56-58), F-scale (75) and magnitude (77-79).
std::string Record(char kind, const char* fatalities, const char* injuries, char fScale, const char* magnitude) {
  std::string r(80, ' ');
  r.replace(0, 15, "90  4005201200 ");
  r[17] = kind;
  r.replace(51, 3, fatalities);
  r.replace(55, 3, injuries);
  r[74] = fScale;
  r.replace(76, 3, magnitude);
  return r;
}

/// The fixture of the golden report: hail, wind, tornado and kind-4 reports.
std::vector<std::string> FixtureRecords() {
  std::vector<std::string> records;
  // Hail: 12 / 5 / 2 / 0 / 0 / 1 in the classes, 3 injuries in the 1.50 class, and 074 in none.
  for (int i = 0; i < 11; ++i) records.push_back(Record('6', "  0", "  0", ' ', "075"));
  records.push_back(Record('6', "  0", "  0", ' ', "099"));
  for (int i = 0; i < 4; ++i) records.push_back(Record('6', "  0", "  0", ' ', "100"));
  records.push_back(Record('6', "  0", "  0", ' ', "149"));
  records.push_back(Record('6', "  0", "  1", ' ', "150"));
  records.push_back(Record('6', "  0", "  2", ' ', "175"));
  records.push_back(Record('6', "  0", "  0", ' ', "400"));
  records.push_back(Record('6', "  0", "  0", ' ', "074"));
  // Wind: 0 knots twice (one fatality), 45 in no class, 50, 65, 90 and 120.
  records.push_back(Record('7', "  1", "  0", ' ', "  0"));
  records.push_back(Record('7', "  0", "  0", ' ', "000"));
  for (const char* speed : {" 45", " 50", " 65", " 90", "120"}) records.push_back(Record('7', "  0", "  0", ' ', speed));
  // Tornado segments: F0 x3, F1 x2, F2 (4 killed, 25 hurt), F4 (10 killed, 100 hurt).
  for (int i = 0; i < 3; ++i) records.push_back(Record('1', "  0", "  0", '0', "   "));
  for (int i = 0; i < 2; ++i) records.push_back(Record('1', "  0", "  0", '1', "   "));
  records.push_back(Record('1', "  4", " 25", '2', "   "));
  records.push_back(Record('1', " 10", "100", '4', "   "));
  // A tornado-class report of kind 4: entries 1, 5 and 6 only.
  records.push_back(Record('4', "  2", "  3", '3', "200"));
  return records;
}

StatisticsTable Accumulated(const std::vector<std::string>& records) {
  StatisticsTable table{};
  StatisticsTable fromRecords{};
  for (const std::string& r : records) {
    AccumulateStatistics(table, r);
    AccumulateStatistics(fromRecords, ParseReportRecord(r));
  }
  // A record already read counts exactly as its text does.
  EXPECT_EQ(fromRecords, table);
  return table;
}

TEST(AccumulateStatistics, CountsEveryKindIntoItsEntries) {
  const StatisticsTable table = Accumulated(FixtureRecords());
  struct Case {
    int entry;
    float value;
  };
  const Case kCases[] = {
      {1, 36}, {2, 7}, {3, 21}, {4, 7}, {5, 17}, {6, 131},
      // tornado rows
      {7, 3}, {8, 2}, {9, 1}, {10, 0}, {11, 1}, {12, 0}, {16, 4}, {18, 10}, {23, 25}, {25, 100},
      // hail rows: the worked example 12, 5, 2, 0, 0, 1 with 3 injuries at 1.50
      {28, 12}, {29, 5}, {30, 2}, {31, 0}, {32, 0}, {33, 1}, {44, 3},
      // wind rows: WNDG 2 (one fatality), 50, 60, 90 twice; 45 knots in no class
      {49, 2}, {50, 1}, {51, 1}, {52, 0}, {53, 0}, {54, 2}, {56, 1},
      // totals are only made when printing
      {13, 0}, {34, 0}, {55, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.entry);
    EXPECT_EQ(table[static_cast<std::size_t>(c.entry)], c.value);
  }
}

TEST(AccumulateStatistics, OddRecordsNeverReachOtherEntries) {
  struct Case {
    const char* what;
    std::string record;
    std::vector<int> changed;  // entries that become non-zero
  };
  const Case kCases[] = {
      {"kind 4 with an F-scale and a magnitude", Record('4', "  1", "  1", '2', "150"), {1, 5, 6}},
      {"kind 5", Record('5', "  0", "  2", '5', "100"), {1, 6}},
      // An unrated tornado: beside the totals only in the unrated segments, fatalities, injuries.
      {"kind 1 with F-scale 9", Record('1', "  1", "  1", '9', "   "), {1, 2, 5, 6, 70, 71, 72}},
      {"kind 4 with F-scale 9 is no kind-1 segment", Record('4', "  1", "  1", '9', "   "), {1, 5, 6}},
      {"kind 1 with a non-digit F-scale reads 0", Record('1', "  0", "  0", 'X', "   "), {1, 2, 7}},
      {"hail below 0.75 inch", Record('6', "  0", "  0", ' ', "074"), {3, 1}},
      {"wind of 45 knots", Record('7', "  0", "  0", ' ', " 45"), {4, 1}},
      {"an unplotted kind", Record('3', "  1", "  0", '1', "100"), {1, 5}},
      {"a short record", std::string("90  4005201200  6"), {1}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    StatisticsTable table{};
    AccumulateStatistics(table, c.record);
    for (std::size_t k = 0; k < table.size(); ++k) {
      const bool expected = std::find(c.changed.begin(), c.changed.end(), static_cast<int>(k)) != c.changed.end();
      EXPECT_EQ(table[k] != 0, expected) << "entry " << k;
    }
  }
}

/// The table's rules written out plainly, one branch for each: the sums the table must hold.
void PlainlyAccumulated(StatisticsTable& t, const ReportRecord& r) {
  auto add = [&](int counts, int fatalities, int injuries, int cls) {
    t[static_cast<std::size_t>(counts + cls)] += 1.0f;
    t[static_cast<std::size_t>(fatalities + cls)] += r.fatalities;
    t[static_cast<std::size_t>(injuries + cls)] += r.injuryCount;
  };
  t[1] += 1.0f;
  t[5] += r.fatalities;
  t[6] += r.injuryCount;
  if (r.kind == 1.0f) {
    t[2] += 1.0f;
    if (r.IsUnrated()) {
      add(70, 71, 72, 0);
    } else {
      add(7, 14, 21, common::RoundToWhole(r.fScale));
    }
  } else if (r.kind == 6.0f) {
    t[3] += 1.0f;
    const float inches = r.sizeOrSpeed / 100.0f;
    const float from[] = {4.0f, 3.0f, 2.0f, 1.5f, 1.0f, 0.75f};
    for (int cls = 5; cls >= 0; --cls) {
      if (inches >= from[5 - cls]) {
        add(28, 35, 42, cls);
        break;
      }
    }
  } else if (r.kind == 7.0f) {
    t[4] += 1.0f;
    const float knots = r.sizeOrSpeed;
    const float from[] = {90.0f, 80.0f, 70.0f, 60.0f, 50.0f};
    int cls = knots == 0.0f ? 0 : -1;
    for (int c = 5; c >= 1; --c) {
      if (knots >= from[5 - c]) {
        cls = c;
        break;
      }
    }
    if (cls >= 0) add(49, 56, 63, cls);
  }
}

TEST(AccumulateStatistics, SumsAreThoseOfAddingReportAfterReport) {
  // Reports of every kind and of odd ones, F-scales and sizes on and beside every class
  // boundary (halves of the F-scale among them), fractional, negative and huge counts whose
  // sums pass 2^24, where float sums depend on their order: bit for bit the plain sums.
  std::uint64_t state = 7;
  auto pick = [&](int count) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<int>((state >> 33) % static_cast<std::uint64_t>(count));
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float kinds[] = {1, 1, 1, 6, 6, 6, 7, 7, 7, 4, 5, 0, 2, 3, 8, 1.5f, -1, nan};
  const float sizes[] = {0,      -0.0f, 74,  74.99f, 75,  99.99f, 100, 149, 150, 199.99f, 200, 299, 300, 399.99f,
                         400,    1000,  49,  49.99f, 50,  59,     60,  69,  70,  79,      80,  89,  90,  120,
                         -5,     0.5f,  nan, 1e30f};
  std::vector<float> fScales = {nan, -0.0f, 1e30f, -1e30f};
  for (int q = -8; q <= 40; ++q) fScales.push_back(static_cast<float>(q) / 4);
  const float counts[] = {0, 0, 0, 1, 2, 3, 999, 9999, 1e6f, 0.5f, -3, 123.25f, 16777216.0f};
  StatisticsTable table{};
  StatisticsTable plain{};
  for (int i = 0; i < 300000; ++i) {
    ReportRecord r;
    r.kind = kinds[pick(static_cast<int>(std::size(kinds)))];
    r.fScale = fScales[static_cast<std::size_t>(pick(static_cast<int>(fScales.size())))];
    r.sizeOrSpeed = sizes[pick(static_cast<int>(std::size(sizes)))];
    r.fatalities = counts[pick(static_cast<int>(std::size(counts)))];
    r.injuryCount = counts[pick(static_cast<int>(std::size(counts)))];
    r.tableColumn = static_cast<std::int8_t>(TableColumn(r.kind, r.fScale, r.sizeOrSpeed));
    r.tableSort = TableSortOf(r.kind, r.fScale);
    AccumulateStatistics(table, r);
    PlainlyAccumulated(plain, r);
  }
  EXPECT_EQ(std::memcmp(table.data(), plain.data(), sizeof table), 0);
  for (std::size_t k = 0; k < table.size(); ++k) EXPECT_EQ(table[k], plain[k]) << "entry " << k;
  // The sums went past 2^24, where each addition rounds.
  EXPECT_GT(table[6], 16777216.0f);
}

TEST(PrintStatistics, FixtureReportIsByteExact) {
  StatisticsTable table = Accumulated(FixtureRecords());
  CapturePrinter printer;
  PrintStatistics("052090 1200  -  052190 1200", table, "052090 1200 052190 1200 OKC 1   FSCALE", printer);
  const std::string expected = test::ReadFile(std::string(SM_TEST_DATA_DIR) + "/products_statistics.txt");
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(printer.text, expected);
  // The worked hail example, spelled out: each value starts at the fourth character of its cell.
  EXPECT_THAT(printer.text,
              testing::HasSubstr("|Hail       |   12   |   5    |   2    |   0    |   0    |   1    |   20   |\r\n"));
  // Printing recomputes the nine totals and changes no count.
  EXPECT_EQ(table[34], 20);
  EXPECT_EQ(table[3], 21);
  EXPECT_EQ(table[20], 14);
  EXPECT_EQ(table[69], 0);
}

// Replaces whole line number `line` (0-based, lines ending in CR LF) of text.
std::string WithLine(const std::string& text, std::size_t line, const std::string& replacement) {
  std::size_t at = 0;
  for (std::size_t i = 0; i < line; ++i) at = text.find("\r\n", at) + 2;
  const std::size_t end = text.find("\r\n", at);
  return text.substr(0, at) + replacement + text.substr(end);
}

TEST(PrintStatistics, UnratedSegmentsGetALineOfTheirOwnAndTheTableStays) {
  // The golden fixture and two unrated segments (F-scale column 9), one with 1200 injured
  // (999 in the three columns, the whole count in columns 48-51).
  std::vector<std::string> records = FixtureRecords();
  records.push_back(Record('1', "  0", "  2", '9', "   "));
  std::string big = Record('1', "  3", "999", '9', "   ");
  big.replace(47, 4, "1200");
  records.push_back(big);
  StatisticsTable table = Accumulated(records);
  CapturePrinter printer;
  PrintStatistics("052090 1200  -  052190 1200", table, "052090 1200 052190 1200 OKC 1   FSCALE", printer);

  // Every line of the golden report stays, but for the count of segments (7 + 2) and the
  // empty line after it, which now says how many of them the table leaves out (67
  // characters, centred from column 6: 6.5 goes to the even 6).
  std::string expected = test::ReadFile(std::string(SM_TEST_DATA_DIR) + "/products_statistics.txt");
  ASSERT_FALSE(expected.empty());
  expected = WithLine(expected, 49, std::string(24, ' ') + "Number of Tornado Segments:  9");
  expected = WithLine(expected, 50, std::string(5, ' ') + "Unrated, not in the table:  2 segments, 3 fatalities, 1202 injuries");
  EXPECT_EQ(printer.text, expected);
}

TEST(AccumulateStatistics, InjuriesAreTheTrueCounts) {
  struct Case {
    const char* what;
    const char* capped;  // columns 56-58
    const char* whole;   // columns 48-51
    float injuries;
  };
  const Case kCases[] = {
      {"the cap and the whole count", "999", "1150", 1150},
      {"the cap alone", "999", "    ", 999},
      {"a whole count below the cap is no count", "999", " 500", 999},
      {"columns 48-51 without the cap are not read", "120", "1150", 120},
      {"a whole count that is no number", "999", "ab12", 999},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    for (char kind : {'1', '6', '7'}) {
      std::string r = Record(kind, "  0", c.capped, kind == '1' ? '4' : ' ', kind == '1' ? "   " : "100");
      r.replace(47, 4, c.whole);
      EXPECT_EQ(TrueInjuries(r), c.injuries);
      StatisticsTable table{};
      AccumulateStatistics(table, r);
      EXPECT_EQ(table[6], c.injuries);
      // The injury cell of the report's class: F4, hail of 1.00 inch, wind of 90 knots or more.
      const std::size_t classEntry = kind == '1' ? 25 : (kind == '6' ? 43 : 68);
      EXPECT_EQ(table[classEntry], c.injuries);
    }
  }
}

TEST(PrintStatistics, FiveDigitCountsShowFourDigitsInHailAndWindRows) {
  StatisticsTable table{};
  table[3] = 12345;
  table[28] = 12345;  // Hail, 0.75 class
  table[35] = 54321;  // hail fatalities
  table[49] = 67890;  // Wind, WNDG
  table[7] = 13579;   // Segments, F0
  CapturePrinter printer;
  PrintStatistics("P", table, "C", printer);
  EXPECT_THAT(printer.text, testing::HasSubstr("|Hail       |   1234 |   0    |"));
  EXPECT_THAT(printer.text, testing::HasSubstr("|Fatalities |   54321|   0    |"));
  EXPECT_THAT(printer.text, testing::HasSubstr("|Wind       |   6789 |   0    |"));
  EXPECT_THAT(printer.text, testing::HasSubstr("|Segments   |   13579|   0    |"));
  // The totals column keeps only the first five characters of a longer text.
  EXPECT_THAT(printer.text, testing::HasSubstr("|   0    |   0    |   1234 |\r\n|Fatalities |   54321|"));
  EXPECT_THAT(printer.text, testing::HasSubstr("Large Hail Reports...12345"));
}

TEST(PrintStatistics, NothingPlottedShowsZeros) {
  StatisticsTable table{};
  CapturePrinter printer;
  PrintStatistics("", table, "", printer);
  EXPECT_THAT(printer.text, testing::HasSubstr("\r\n" + std::string(24, ' ') + "Total Non-Tornadic Reports:  0\r\n"));
  EXPECT_THAT(printer.text, testing::HasSubstr("\r\n" + std::string(24, ' ') + "Number of Tornado Segments:  0\r\n"));
  EXPECT_THAT(printer.text, testing::HasSubstr(
                                "|Injuries   |   0    |   0    |   0    |   0    |   0    |   0    |   0    |"));
  // Two pages: a form feed with a line end after page 1, a bare one at the end.
  EXPECT_EQ(std::count(printer.text.begin(), printer.text.end(), '\f'), 2);
  EXPECT_EQ(printer.text.back(), '\f');
}

TEST(WholeNumberField, RightAlignsAndNeverCutsDigits) {
  struct Case {
    float value;
    std::size_t width;
    const char* text;
  };
  const Case kCases[] = {{12, 6, "    12"}, {0, 6, "     0"}, {2.5f, 6, "     2"}, {3.5f, 5, "    4"},
                         {999999, 6, "999999"}, {1234567, 6, "1234567"}, {-3, 5, "   -3"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(WholeNumberField(c.value, c.width), c.text);
  }
}

}  // namespace
}  // namespace sm::reports
