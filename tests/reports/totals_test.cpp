// SPDX-License-Identifier: MIT
// Tests of the printed totals that head a screen print.
#include <gtest/gtest.h>

#include <string>

#include "platform/printer.hpp"
#include "reports/statistics.hpp"

namespace sm::reports {
namespace {

// Gathers everything written into one string, so the tests check the bytes and not how they are
// split over Write calls. The string is never cleared, so each case needs a printer of its own.
class TotalsPrinter final : public platform::Printer {
 public:
  void Write(std::string_view bytes) override { text.append(bytes); }
  void PrintScreen(const platform::Screen&) override {}
  void Finish() override {}
  std::string text;
};

TEST(PrintTotals, LinesAreByteExact) {
  struct Case {
    const char* what;
    StatisticsTable table;
    const char* expected;
  };
  // Slot 1 is the total, 2 to 4 are tornado, hail and wind, 5 fatalities and 6 injuries; here 12 =
  // 7 + 3 + 2.
  StatisticsTable twelve{};
  twelve[1] = 12, twelve[2] = 7, twelve[3] = 3, twelve[4] = 2, twelve[5] = 1, twelve[6] = 15;
  // The total comes from slot 1 and is not added up from the kinds: 4 is printed although slots 2
  // to 4 are 0.
  StatisticsTable kind4only{};
  kind4only[1] = 4, kind4only[5] = 2;
  // Counts are right-aligned in six places; seven digits push the rest of the line one place right
  // instead of being cut.
  StatisticsTable million{};
  million[1] = 1234567, million[3] = 1234567;
  const Case kCases[] = {
      {"the 12-report example", twelve,
       "CMD\r\n"
       "TOT=    12          TORN=     7          HAIL=     3          WIND=     2\r\n"
       "FATALITIES=     1          INJURIES=    15          "},
      {"nothing plotted", StatisticsTable{},
       "CMD\r\n"
       "TOT=     0          TORN=     0          HAIL=     0          WIND=     0\r\n"
       "FATALITIES=     0          INJURIES=     0          "},
      {"only kind-4 reports", kind4only,
       "CMD\r\n"
       "TOT=     4          TORN=     0          HAIL=     0          WIND=     0\r\n"
       "FATALITIES=     2          INJURIES=     0          "},
      {"a million or more is printed in full", million,
       "CMD\r\n"
       "TOT=1234567          TORN=     0          HAIL=1234567          WIND=     0\r\n"
       "FATALITIES=     0          INJURIES=     0          "},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    TotalsPrinter printer;
    PrintTotals(c.table, "CMD", printer);
    EXPECT_EQ(printer.text, c.expected);
  }
}

TEST(PrintTotals, PrintingTwiceGivesTheSameTotals) {
  StatisticsTable table{};
  table[1] = 5, table[2] = 5;
  TotalsPrinter printer;
  PrintTotals(table, "X", printer);
  const std::string once = printer.text;
  PrintTotals(table, "X", printer);
  // The output ends in ten blanks without a line end, so the second heading follows them directly;
  // a count carried over from the first call would break the equality.
  EXPECT_EQ(printer.text, once + once);
}

}  // namespace
}  // namespace sm::reports
