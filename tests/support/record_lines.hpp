// SPDX-License-Identifier: MIT
// Report records and watch-file lines built column by column, for the tests of every folder.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

namespace sm::test {

/// A text that stands from a 1-based column on.
struct ColumnText {
  std::size_t column;
  std::string_view text;
};

/// Writes text over line from the 1-based column on (replacing as many characters as it has).
void PutAt(std::string& line, std::size_t column, std::string_view text);

/// An 80-byte report record with the given texts at their columns, blanks elsewhere, a line
/// feed in column 80.
[[nodiscard]] std::string ReportRecord(std::initializer_list<ColumnText> fields);

/// The fields of a report record of 05/20/90 1500 in Oklahoma (state 40), the day of the
/// whole-run fixtures; every column not named here is blank.
struct RunDayReport {
  char kind = '1';                     ///< column 18
  std::string_view start = "";         ///< columns 23-31: latitude ddmm, longitude dddmm
  std::string_view end = "";           ///< columns 32-40, the same way; empty for none
  std::string_view magnitude = "   ";  ///< columns 77-79
  char fScale = '2';                   ///< column 75
  std::string_view fatalities = "";    ///< columns 52-54; empty for blanks
  std::string_view injuries = "";      ///< columns 56-58; empty for blanks
  bool lineFeed = true;                ///< column 80: a line feed, or else a blank
};

/// The 80 bytes of a report of the run day.
[[nodiscard]] std::string RunDayRecord(const RunDayReport& r);

/// The fields of a watch record as the texts that stand in its columns; an empty text leaves
/// its columns blank. Defaults: watch 0123, a tornado watch of 04/11/90 1200-1800, forecaster
/// 7, axis 35 00 N 97 30 W to 35 06 N 97 20 W, code 0, half-width 4, no early end, and the
/// characters "X" of column 35 and "ZZ" of columns 66-67 that are copied only.
struct WatchFields {
  std::string_view type = " 1";          ///< columns 1-2
  std::string_view number = "0123";      ///< columns 3-6
  std::string_view year = "90";          ///< columns 8-9
  std::string_view month = "04";         ///< columns 11-12
  std::string_view day = "11";           ///< columns 14-15
  std::string_view recordTime = "1200";  ///< columns 17-20
  std::string_view start = "1200";       ///< columns 22-25
  std::string_view end = "1800";         ///< columns 27-30
  std::string_view forecaster = "07";    ///< columns 32-33
  std::string_view mark = "X";           ///< column 35
  std::string_view lat1 = "3500";        ///< columns 36-39
  std::string_view lon1 = "09730";       ///< columns 41-45
  std::string_view lat2 = "3506";        ///< columns 47-50
  std::string_view lon2 = "09720";       ///< columns 52-56
  std::string_view orientation = "0";    ///< column 57
  std::string_view halfWidth = "  4";    ///< columns 58-60
  std::string_view earlyEnd = "    ";    ///< columns 62-65
  std::string_view tail = "ZZ";          ///< columns 66-67
};

/// The 67-character line of a watch record (no line end).
[[nodiscard]] std::string WatchLine(const WatchFields& f);

}  // namespace sm::test
