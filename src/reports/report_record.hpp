// SPDX-License-Identifier: MIT
// One report of the yearly report files: an 80-byte record and its fields.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

namespace sm::reports {

/// Size of one record of a yearly report file, terminator bytes included.
constexpr std::size_t kReportRecordSize = 80;

/// The highest F-scale (EF-scale) rating; a tornado-class record whose F-scale column holds
/// anything else (9 for an unknown rating) is unrated.
constexpr float kHighestFScale = 5;

/// The largest count that the three-column fatality and injury fields hold.
constexpr float kLargestCountField = 999;

/// Which rows of the statistics tables a report counts in, beside the totals of all reports:
/// a tornado segment's rated (F0-F5) or unrated rows (kind 1), hail (6), wind (7), or none
/// (kinds 4 and 5 and any other).
enum class TableSort : std::uint8_t { None = 0, RatedTornado = 1, Hail = 2, Wind = 3, UnratedTornado = 4 };

/// A two-column text of a record (year, month, day), kept in place: what the period rules
/// compare and the progress line shows, without a string of its own for each record.
class ColumnText {
 public:
  constexpr ColumnText() = default;
  /// Takes up to two characters of text.
  void Assign(std::string_view text) noexcept {
    m_size = static_cast<std::uint8_t>(std::min(text.size(), m_chars.size()));
    std::copy_n(text.begin(), m_size, m_chars.begin());
  }
  [[nodiscard]] std::string_view View() const noexcept { return {m_chars.data(), m_size}; }
  /// Read wherever a text is wanted (the period rules, ParseNumber).
  operator std::string_view() const noexcept { return View(); }
  [[nodiscard]] std::size_t size() const noexcept { return m_size; }
  [[nodiscard]] const char* data() const noexcept { return m_chars.data(); }
  friend bool operator==(const ColumnText& a, std::string_view b) noexcept { return a.View() == b; }
  friend std::ostream& operator<<(std::ostream& out, const ColumnText& text) { return out << text.View(); }

 private:
  std::array<char, 2> m_chars{};
  std::uint8_t m_size = 0;
};

/// The fields of one record, by their 1-based columns. Numbers are the ParseNumber values of
/// their columns (a field without digits is 0); positions stay packed (ddmm, dddmm) until the
/// reader converts the records that pass the period rules.
struct ReportRecord {
  std::array<char, kReportRecordSize> bytes{};  ///< the record exactly as read

  ColumnText yearText;   ///< columns 1-2, two digits ("90", "05")
  ColumnText monthText;  ///< columns 8-9
  ColumnText dayText;    ///< columns 10-11
  float stateNumber = 0;  ///< columns 6-7
  float timeHhmm = 0;     ///< columns 12-15, Central Standard Time
  float startLatitude = 0;   ///< columns 23-26, ddmm north
  float startLongitude = 0;  ///< columns 27-31, dddmm west
  float endLatitude = 0;     ///< columns 32-35, ddmm; 0 when the track has no end point
  float endLongitude = 0;    ///< columns 36-40, dddmm
  float injuries = 0;        ///< columns 56-58, at most 999
  float damageClass = 0;     ///< column 59
  std::array<float, 4> countyNumbers{};  ///< columns 63-65, 66-68, 69-71, 72-74; blank is 0
  // The fields that the drawing of every record reads again come last, together: records are
  // kept in arrays with what the selection made of them after each.
  float yearNumber = 0;
  float monthNumber = 0;
  float dayNumber = 0;
  float kind = 0;            ///< column 18: 1 tornado, 4 and 5 tornado-class, 6 hail, 7 wind
  float fatalities = 0;      ///< columns 52-54
  float injuryCount = 0;     ///< the true number of injured: TrueInjuries of the record
  float fScale = 0;          ///< column 75; 9 (or any value above 5) for an unknown rating
  float sizeOrSpeed = 0;     ///< columns 77-79: hail in hundredths of an inch, wind in knots
  std::int8_t tableColumn = -1;  ///< TableColumn of kind, fScale and sizeOrSpeed
  TableSort tableSort = TableSort::None;  ///< TableSortOf kind and fScale

  /// The 80 bytes of the record.
  [[nodiscard]] std::string_view Text() const noexcept { return {bytes.data(), bytes.size()}; }
  /// True for the tornado-class kinds 1, 4 and 5.
  [[nodiscard]] bool IsTornadoClass() const noexcept { return kind == 1 || kind == 4 || kind == 5; }
  /// The magnitude that selection, plotting and values use: the F-scale of a tornado-class
  /// report, the size or speed of hail and wind, 0 for any other kind.
  [[nodiscard]] float Magnitude() const noexcept;
  /// True for a tornado-class report without a rating: see IsUnratedTornado.
  [[nodiscard]] bool IsUnrated() const noexcept { return IsTornadoClass() && !(fScale >= 0 && fScale <= kHighestFScale); }
};

/// True for a tornado-class record (kind 1, 4 or 5 in column 18) whose F-scale column 75
/// holds no rating 0-5: the importer writes 9 for a tornado rated unknown (the database's -9,
/// "EFU"). Such a tornado has no F-scale: a TL= above 0 never selects it, FSCALE marks it "U",
/// and the statistics count it apart from the F0-F5 columns.
[[nodiscard]] bool IsUnratedTornado(std::string_view recordText) noexcept;

/// The true number of people injured by a report. Columns 56-58 hold at most 999; where a
/// report injured more, they hold 999 and columns 48-51 (left blank otherwise) the whole
/// count. So this is columns 48-51 when columns 56-58 hold 999 and columns 48-51 a larger
/// number, and columns 56-58 in every other case, which is how records without the count
/// read.
[[nodiscard]] float TrueInjuries(std::string_view recordText) noexcept;

[[nodiscard]] TableSort TableSortOf(float kind, float fScale) noexcept;

/// The column of the statistics tables (from 0) that a report of that kind, F-scale and size
/// or speed counts in: F0 to F5 of a rated tornado (kind 1, its F-scale rounded to the nearest
/// whole number, halves to even); hail of 0.75, 1, 1.5, 2, 3 and 4 inches and more; wind
/// without a measured speed (0), and of 50, 60, 70, 80 and 90 knots and more. -1 for every
/// other report: kinds 4 and 5 and any other, a tornado without a rating, hail under 0.75
/// inch, wind of other speeds.
[[nodiscard]] int TableColumn(float kind, float fScale, float sizeOrSpeed) noexcept;

/// Reads the fields of one record from exactly kReportRecordSize bytes.
[[nodiscard]] ReportRecord ParseReportRecord(std::string_view block);

/// The same, into an existing record (its texts keep their storage: no allocation per record).
void ParseReportRecord(std::string_view block, ReportRecord& record);

}  // namespace sm::reports
