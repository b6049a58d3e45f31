// SPDX-License-Identifier: MIT
// The printed totals that head a screen print.
#include "reports/statistics.hpp"

#include <string>

#include "platform/printer.hpp"

namespace sm::reports {

void PrintTotals(const StatisticsTable& table, std::string_view commandLine, platform::Printer& printer) {
  const std::string gap(10, ' ');
  printer.WriteLine(commandLine);
  printer.WriteLine("TOT=" + WholeNumberField(table[1], 6) + gap + "TORN=" + WholeNumberField(table[2], 6) + gap +
                    "HAIL=" + WholeNumberField(table[3], 6) + gap + "WIND=" + WholeNumberField(table[4], 6));
  // No line end: the screen print that follows starts on this printer line.
  printer.Write("FATALITIES=" + WholeNumberField(table[5], 6) + gap + "INJURIES=" + WholeNumberField(table[6], 6) +
                gap);
}

}  // namespace sm::reports
