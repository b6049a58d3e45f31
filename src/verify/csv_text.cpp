// SPDX-License-Identifier: MIT
// Numbers through std::to_chars: tables of a million values are written in a fraction of a
// second.
#include "verify/csv_text.hpp"

#include <charconv>

namespace sm::verify {

void AppendNumber(std::string& text, double value) {
  char digits[40];
  const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::general, 9);
  text.append(digits, ec == std::errc() ? end : digits);
}

std::string CsvField(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

}  // namespace sm::verify
