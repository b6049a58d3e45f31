// SPDX-License-Identifier: MIT
// One report of the yearly report files: an 80-byte record and its fields.
#include "reports/report_record.hpp"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "common/numbers.hpp"
#include "reports/detail/column_fields.hpp"

namespace sm::reports {

namespace {

// Cuts an 80-byte record into its fixed columns and derives what the tables need from them.
// ParseReportRecord first copies the block into the record, then reads the fields from that copy,
// and last works out the injury count, table column and table sort from fields already set. The
// functions that take a record's text read single fields again without a parsed record.
float Field(std::string_view block, std::size_t first, std::size_t width) noexcept {
  return detail::FieldNumber(block, first, width);
}

void TextField(std::string_view block, std::size_t first, std::size_t width, ColumnText& text) noexcept {
  text.Assign(common::Columns(block, first, width));
}

/// The true count from the capped field's value and the record's columns 48-51.
float InjuryCount(float capped, std::string_view recordText) noexcept {
  // Columns 48-51 are looked at only when the capped field stands exactly at its largest value; a
  // number there that is no larger leaves the capped value.
  if (capped != kLargestCountField) return capped;
  const float whole = Field(recordText, 48, 4);
  return whole > kLargestCountField ? whole : capped;
}

}  // namespace

bool IsUnratedTornado(std::string_view recordText) noexcept {
  const float kind = Field(recordText, 18, 1);
  // Kinds 4 and 5 count here too, while TableSortOf and TableColumn know a tornado by kind 1
  // alone.
  if (kind != 1 && kind != 4 && kind != 5) return false;
  const float fScale = Field(recordText, 75, 1);
  // A blank column 75 reads as 0 and so counts as a rating.
  return !(fScale >= 0 && fScale <= kHighestFScale);
}

float TrueInjuries(std::string_view recordText) noexcept { return InjuryCount(Field(recordText, 56, 3), recordText); }

TableSort TableSortOf(float kind, float fScale) noexcept {
  if (kind == 1) return fScale >= 0 && fScale <= kHighestFScale ? TableSort::RatedTornado : TableSort::UnratedTornado;
  if (kind == 6) return TableSort::Hail;
  if (kind == 7) return TableSort::Wind;
  return TableSort::None;
}

int TableColumn(float kind, float fScale, float sizeOrSpeed) noexcept {
  if (kind == 1) {
    if (!(fScale >= 0 && fScale <= kHighestFScale)) return -1;
    return common::RoundToWhole(fScale);
  }
  if (kind == 6) {
    const float inches = sizeOrSpeed / 100.0f;
    const float from[] = {0.75f, 1.0f, 1.5f, 2.0f, 3.0f, 4.0f};
    int column = -1;
    // Each bound reached moves one column on from -1: a size of 175 is 1.75 inches, reaches 0.75,
    // 1 and 1.5, and gives column 2. Below 0.75 the result stays -1, no column.
    for (const float f : from) column += inches >= f ? 1 : 0;
    return column;
  }
  if (kind == 7) {
    const float knots = sizeOrSpeed;
    const float from[] = {50.0f, 60.0f, 70.0f, 80.0f, 90.0f};
    int column = 0;
    // A speed of 65 reaches 50 and 60 and gives column 2; 30 reaches none and is turned into -1
    // below.
    for (const float f : from) column += knots >= f ? 1 : 0;
    if (column == 0 && knots != 0.0f) return -1;  // damage without a measured speed is the first column
    return column;
  }
  return -1;
}

float ReportRecord::Magnitude() const noexcept {
  if (IsTornadoClass()) return fScale;
  if (kind == 6 || kind == 7) return sizeOrSpeed;
  return 0;
}

void ParseReportRecord(std::string_view block, ReportRecord& record) {
  assert(block.size() == kReportRecordSize);
  if (block.size() == kReportRecordSize) {
    std::memcpy(record.bytes.data(), block.data(), kReportRecordSize);  // a copy of fixed size, made in line
  } else {
    // A shorter block (never passed by the reader) reads as if padded with blanks.
    const std::size_t n = std::min(block.size(), kReportRecordSize);
    // A longer block is cut to the record size here, where assert is compiled out.
    std::copy_n(block.begin(), n, record.bytes.begin());
    std::fill(record.bytes.begin() + static_cast<std::ptrdiff_t>(n), record.bytes.end(), ' ');
  }
  // Reading from the record's own text, not from block, keeps the columns of a short block within
  // the padding.
  const std::string_view b = record.Text();
  TextField(b, 1, 2, record.yearText);
  record.yearNumber = Field(b, 1, 2);
  record.stateNumber = Field(b, 6, 2);
  TextField(b, 8, 2, record.monthText);
  record.monthNumber = Field(b, 8, 2);
  TextField(b, 10, 2, record.dayText);
  record.dayNumber = Field(b, 10, 2);
  record.timeHhmm = Field(b, 12, 4);
  record.kind = Field(b, 18, 1);
  record.startLatitude = Field(b, 23, 4);
  record.startLongitude = Field(b, 27, 5);
  record.endLatitude = Field(b, 32, 4);
  record.endLongitude = Field(b, 36, 5);
  record.fatalities = Field(b, 52, 3);
  record.injuries = Field(b, 56, 3);
  record.injuryCount = InjuryCount(record.injuries, b);
  record.damageClass = Field(b, 59, 1);
  for (std::size_t i = 0; i < record.countyNumbers.size(); ++i) record.countyNumbers[i] = Field(b, 63 + 3 * i, 3);
  record.fScale = Field(b, 75, 1);
  record.sizeOrSpeed = Field(b, 77, 3);
  // Needs kind, fScale and sizeOrSpeed set above; the type is signed because -1 stands for no
  // column.
  record.tableColumn = static_cast<std::int8_t>(TableColumn(record.kind, record.fScale, record.sizeOrSpeed));
  record.tableSort = TableSortOf(record.kind, record.fScale);
}

ReportRecord ParseReportRecord(std::string_view block) {
  ReportRecord record;
  ParseReportRecord(block, record);
  return record;
}

}  // namespace sm::reports
