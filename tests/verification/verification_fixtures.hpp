// SPDX-License-Identifier: MIT
// Fixtures of the verification tests: report records and watch lines built field by field.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace sm::verification::test {

/// An 80-byte record with the given texts at their 1-based columns, blanks elsewhere, a line
/// feed in column 80.
inline std::string Record(std::initializer_list<std::pair<std::size_t, std::string_view>> fields) {
  std::string r(80, ' ');
  for (const auto& [column, text] : fields) r.replace(column - 1, text.size(), text);
  r[79] = '\n';
  return r;
}

/// A tornado watch line of 04/30/90: record time, start, end, early end, number, forecaster.
inline std::string WatchLine(std::string_view record, std::string_view start, std::string_view end,
                             std::string_view early = "    ", std::string_view number = "0123",
                             std::string_view forecaster = "07", std::string_view day = "30") {
  std::string line(67, ' ');
  auto put = [&line](std::size_t column, std::string_view text) { line.replace(column - 1, text.size(), text); };
  put(1, " 1");
  put(3, number);
  put(8, "90");
  put(11, "04");
  put(14, day);
  put(17, record);
  put(22, start);
  put(27, end);
  put(32, forecaster);
  put(62, early);
  return line;
}

}  // namespace sm::verification::test
