// SPDX-License-Identifier: MIT
// Counting plotted reports into the statistics table.
#include "reports/statistics.hpp"

#include <algorithm>
#include <string>

#include "common/numbers.hpp"
#include "platform/printer.hpp"
#include "reports/report_record.hpp"

namespace sm::reports {

namespace {

// First entries of the count, fatality and injury rows of each table.
constexpr int kTornadoCounts = 7;
constexpr int kTornadoFatalities = 14;
constexpr int kTornadoInjuries = 21;
constexpr int kHailCounts = 28;
constexpr int kHailFatalities = 35;
constexpr int kHailInjuries = 42;
constexpr int kWindCounts = 49;
constexpr int kWindFatalities = 56;
constexpr int kWindInjuries = 63;
// Tornado segments without a rating, their fatalities and injuries: entries the printed
// tables leave unused, so that the tables stay as they are.
constexpr int kUnratedSegments = 70;
constexpr int kUnratedFatalities = 71;
constexpr int kUnratedInjuries = 72;

float Field(std::string_view record, std::size_t first, std::size_t width) {
  return common::ParseNumber(common::Columns(record, first, width));
}

/// What the table takes of a report.
struct CountedFields {
  float fatalities;
  float injuries;  ///< the true count
  TableSort sort;  ///< TableSortOf
  int column;      ///< TableColumn
};

/// Where a report of each sort counts beside entries 1, 5 and 6: its kind's entry, and the
/// first entry of the count, fatality and injury rows of its table with the step from each
/// row to the next; by TableSort.
struct Rows {
  int kindEntry;
  int counts;
  int step;
};
constexpr Rows kRows[5] = {{0, 0, 0},
                           {2, kTornadoCounts, kTornadoFatalities - kTornadoCounts},
                           {3, kHailCounts, kHailFatalities - kHailCounts},
                           {4, kWindCounts, kWindFatalities - kWindCounts},
                           {2, kUnratedSegments, kUnratedFatalities - kUnratedSegments}};

// Each entry takes at most one addition from a report, in the order of the reports: the sums
// are those of adding report after report. The rows and column are found without a branch on
// them: the kinds and sizes of the reports come mixed, and such branches go wrong at every few
// reports; what a report does not count in goes to a sink.
[[gnu::always_inline]] inline void Accumulate(StatisticsTable& table, const CountedFields& report) {
  const float fat = report.fatalities;
  const float inj = report.injuries;

  table[1] += 1.0f;
  table[5] += fat;
  table[6] += inj;

  const auto sort = static_cast<std::size_t>(report.sort);
  // The unrated segments have a column of their own.
  const int column = report.sort == TableSort::UnratedTornado ? 0 : report.column;

  float sink[3] = {};
  const Rows& rows = kRows[sort];
  float* const kindEntry = sort != 0 ? &table[static_cast<std::size_t>(rows.kindEntry)] : sink;
  *kindEntry += 1.0f;
  const bool counted = sort != 0 && column >= 0;
  float* const counts = counted ? &table[static_cast<std::size_t>(rows.counts + column)] : sink;
  const std::ptrdiff_t step = counted ? rows.step : 1;
  counts[0] += 1.0f;
  counts[step] += fat;
  counts[2 * step] += inj;
}

}  // namespace

void AccumulateStatistics(StatisticsTable& table, std::string_view recordText) {
  const float kind = Field(recordText, 18, 1), fScale = Field(recordText, 75, 1);
  Accumulate(table, {Field(recordText, 52, 3), TrueInjuries(recordText), TableSortOf(kind, fScale),
                     TableColumn(kind, fScale, Field(recordText, 77, 3))});
}

void AccumulateStatistics(StatisticsTable& table, const ReportRecord& record) {
  // The record holds the same columns, read the same way.
  Accumulate(table, {record.fatalities, record.injuryCount, record.tableSort, record.tableColumn});
}

namespace {

constexpr std::string_view kOrganisationLine = "Regional Convective Storms Data Office";
constexpr std::string_view kDatabaseLine = "Severe Thunderstorm and Tornado Database";
constexpr std::string_view kBorderLine =
    "+-----------+--------+--------+--------+--------+--------+--------+--------+";
constexpr std::string_view kEmptyRow =
    "|           |        |        |        |        |        |        |        |";
constexpr std::string_view kNoteBox[] = {
    "* * * * * * * * * * * * * * * * * * * * * * * * * * * * * * * * * * * *",
    "*                                                                     *",
    "*  NOTE:  The tornado statistics shown above are based on TORNADO     *",
    "*  SEGMENTS.  In most cases, these statistics do not accurately       *",
    "*  represent the number of tornadoes reported.  Please refer to the   *",
    "*  STORMAP documentation for an explanation of tornado segments.      *",
    "*                                                                     *",
    "* * * * * * * * * * * * * * * * * * * * * * * * * * * * * * * * * * * *",
};
constexpr char kFormFeed = '\f';
constexpr int kCellWidth = 5;
constexpr int kPageWidth = 80;

/// Cell texts of entries 0 to 200: the value without blanks, made exactly 5 characters long.
using CellTexts = std::array<std::string, 201>;

CellTexts MakeCellTexts(const StatisticsTable& table) {
  CellTexts cells;
  for (std::size_t k = 1; k < table.size(); ++k) {
    std::string text = common::NumberText(table[k]);
    text.resize(kCellWidth, ' ');
    cells[k] = std::move(text);
  }
  return cells;
}

void EmptyLines(platform::Printer& printer, int count) {
  for (int i = 0; i < count; ++i) printer.WriteLine("");
}

/// The text on a line of its own, starting at column (80 - length) / 2 rounded to the
/// nearest whole number, halves to even.
void PrintCentred(platform::Printer& printer, std::string_view text) {
  const int column = common::RoundToWhole((kPageWidth - static_cast<double>(text.size())) / 2.0);
  const std::size_t blanks = column > 1 ? static_cast<std::size_t>(column - 1) : 0;
  printer.WriteLine(std::string(blanks, ' ') + std::string(text));
}

/// Writes piece into row from 1-based column on; characters past the row's end are dropped.
void Overwrite(std::string& row, std::size_t column, std::string_view piece) {
  const std::size_t at = column - 1;
  if (at >= row.size()) return;
  const std::size_t count = std::min(piece.size(), row.size() - at);
  row.replace(at, count, piece.substr(0, count));
}

struct TableRow {
  std::string_view label;
  int firstEntry;
  std::size_t valueWidth;
};

struct TableBlock {
  std::string_view title;
  std::string_view header;
  std::size_t headerWidth;
  TableRow rows[3];
};

constexpr TableBlock kHailTable = {"LARGE HAIL", "075 100 150 200 300 400 TOT", 3,
                                   {{"Hail", kHailCounts, 4}, {"Fatalities", kHailFatalities, 5}, {"Injuries", kHailInjuries, 5}}};
constexpr TableBlock kWindTable = {"DAMAGING WIND", "WNDG 50  60  70  80  90 TOT", 4,
                                   {{"Wind", kWindCounts, 4}, {"Fatalities", kWindFatalities, 5}, {"Injuries", kWindInjuries, 5}}};
constexpr TableBlock kTornadoTable = {"TORNADO SEGMENTS", " F0  F1  F2  F3  F4  F5 TOT", 3,
                                      {{"Segments ", kTornadoCounts, 5}, {"Fatalities", kTornadoFatalities, 5}, {"Injuries", kTornadoInjuries, 5}}};

void PrintTableBlock(platform::Printer& printer, const TableBlock& block, const CellTexts& cells) {
  PrintCentred(printer, block.title);
  printer.WriteLine(kBorderLine);
  std::string header(kEmptyRow);
  for (std::size_t k = 0; k < 7; ++k) {
    const std::string_view piece = block.header.substr(std::min(4 * k, block.header.size()), k < 6 ? 4 : 3);
    Overwrite(header, 9 * k + 16, piece.substr(0, block.headerWidth));
  }
  printer.WriteLine(header);
  printer.WriteLine(kEmptyRow);
  for (const TableRow& tableRow : block.rows) {
    std::string row(kEmptyRow);
    Overwrite(row, 2, tableRow.label);
    for (std::size_t k = 0; k < 7; ++k) {
      const std::string& cell = cells[static_cast<std::size_t>(tableRow.firstEntry) + k];
      Overwrite(row, 9 * k + 17, std::string_view(cell).substr(0, tableRow.valueWidth));
    }
    printer.WriteLine(row);
  }
  printer.WriteLine(kBorderLine);
}

/// Sum of entries first to first + 5 into entry first + 6.
void Total(StatisticsTable& table, std::size_t first) {
  float sum = 0;
  for (std::size_t k = first; k < first + 6; ++k) sum += table[k];
  table[first + 6] = sum;
}

void PrintHeading(platform::Printer& printer, std::string_view pageLine, std::string_view periodText) {
  PrintCentred(printer, kOrganisationLine);
  PrintCentred(printer, kDatabaseLine);
  PrintCentred(printer, pageLine);
  EmptyLines(printer, 3);
  PrintCentred(printer, periodText);
  EmptyLines(printer, 3);
}

}  // namespace

std::string WholeNumberField(float value, std::size_t width) {
  std::string text = std::to_string(common::RoundToWhole(value));
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return text;
}

void PrintStatistics(std::string_view periodText, StatisticsTable& table, std::string_view commandLine,
                     platform::Printer& printer) {
  for (std::size_t first : {7u, 14u, 21u, 28u, 35u, 42u, 49u, 56u, 63u}) Total(table, first);
  const CellTexts cells = MakeCellTexts(table);

  // Page 1: large hail and damaging wind.
  printer.WriteLine("");
  PrintHeading(printer, "Page  1", periodText);
  PrintCentred(printer, "Total Non-Tornadic Reports:  " + common::NumberText(table[3] + table[4]));
  EmptyLines(printer, 1);
  printer.WriteLine("      Large Hail Reports..." + WholeNumberField(table[3], 5) + std::string(9, ' ') +
                    "Damaging Wind Reports..." + WholeNumberField(table[4], 5));
  EmptyLines(printer, 3);
  PrintTableBlock(printer, kHailTable, cells);
  EmptyLines(printer, 2);
  PrintTableBlock(printer, kWindTable, cells);
  EmptyLines(printer, 2);
  printer.WriteLine(commandLine);
  printer.WriteLine(std::string(1, kFormFeed));

  // Page 2: tornado segments.
  PrintHeading(printer, "Page  2", periodText);
  PrintCentred(printer, "Number of Tornado Segments:  " + common::NumberText(table[2]));
  // Segments without a rating have no column of the table; when there are any, the first
  // empty line says how many, so that the page adds up.
  if (table[kUnratedSegments] > 0) {
    PrintCentred(printer, "Unrated, not in the table:  " + common::NumberText(table[kUnratedSegments]) +
                              " segments, " + common::NumberText(table[kUnratedFatalities]) + " fatalities, " +
                              common::NumberText(table[kUnratedInjuries]) + " injuries");
  } else {
    EmptyLines(printer, 1);
  }
  EmptyLines(printer, 1);
  PrintTableBlock(printer, kTornadoTable, cells);
  EmptyLines(printer, 2);
  printer.WriteLine(commandLine);
  EmptyLines(printer, 2);
  for (std::string_view line : kNoteBox) printer.WriteLine(line);
  printer.Write(std::string(1, kFormFeed));
}

}  // namespace sm::reports
