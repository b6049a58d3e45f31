// SPDX-License-Identifier: MIT
// The statistics table of plotted reports, the printed statistics report and the totals.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace sm::platform {
class Printer;
}

namespace sm::reports {

struct ReportRecord;

/// 201 counters, entries 0 to 200, all 0 at the start of a run and never reset.
using StatisticsTable = std::array<float, 201>;

/// Adds one plotted report (its 80-byte record text) to the table. Injuries are the true
/// counts (TrueInjuries); tornado segments without a rating (IsUnratedTornado) are counted in
/// entries 70 (segments), 71 (fatalities) and 72 (injuries) instead of the F0-F5 columns.
void AccumulateStatistics(StatisticsTable& table, std::string_view recordText);
/// The same for a record already read (ParseReportRecord), without reading its columns again:
/// its fields as they stand, and the table sort and column (tableSort, tableColumn) that
/// ParseReportRecord found.
void AccumulateStatistics(StatisticsTable& table, const ReportRecord& record);

/// A value rounded to the nearest whole number (halves to even), right-aligned in width
/// characters; a number with more digits than width is printed in full, never cut.
[[nodiscard]] std::string WholeNumberField(float value, std::size_t width);

/// Prints the command line and the totals (entries 1-6) ahead of a screen print.
void PrintTotals(const StatisticsTable& table, std::string_view commandLine, platform::Printer& printer);

/// Prints the two-page statistics report; recomputes the nine totals of the table.
void PrintStatistics(std::string_view periodText, StatisticsTable& table, std::string_view commandLine,
                     platform::Printer& printer);

}  // namespace sm::reports
