// SPDX-License-Identifier: MIT
// Comma-separated lines as the storm databases write them.
#include "import/csv.hpp"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace sm::importer {

namespace {

// Appends to out the rest of a field whose quoted part opens just before line[i], up to the
// comma that ends the field, whose place is returned (line.size() when the line ends first):
// the text in quotes as it is but for two double quotes, which stand for one, the text
// between quoted parts as it is, and any further quoted part in the same way.
std::size_t AppendQuoted(std::string_view line, std::size_t i, std::string& out) {
  const std::size_t n = line.size();
  bool quoted = true;
  while (i < n) {
    if (quoted) {
      const std::size_t quote = line.find('"', i);
      if (quote == std::string_view::npos) break;
      out.append(line.substr(i, quote - i));
      if (quote + 1 < n && line[quote + 1] == '"') {
        out.push_back('"');
        i = quote + 2;
      } else {
        quoted = false;
        i = quote + 1;
      }
      continue;
    }
    const std::size_t stop = line.find_first_of(",\"", i);
    if (stop == std::string_view::npos) break;
    out.append(line.substr(i, stop - i));
    if (line[stop] == ',') return stop;
    quoted = true;
    i = stop + 1;
  }
  if (i < n) out.append(line.substr(i));
  return n;
}

}  // namespace

void SplitCsvLine(std::string_view line, std::vector<std::string>& fields) {
  // The strings of the fields before are reused: a file of a million lines reads without an
  // allocation per field.
  std::size_t count = 0;
  auto next = [&]() -> std::string& {
    if (count == fields.size()) fields.emplace_back();
    std::string& field = fields[count++];
    field.clear();
    return field;
  };
  std::string* current = &next();
  std::size_t i = 0;
  while (i < line.size()) {
    std::size_t stop = line.find_first_of(",\"", i);
    if (stop == std::string_view::npos) {
      current->append(line.substr(i));
      break;
    }
    current->append(line.substr(i, stop - i));
    if (line[stop] == '"') {
      stop = AppendQuoted(line, stop + 1, *current);
      if (stop == line.size()) break;
    }
    current = &next();
    i = stop + 1;
  }
  fields.resize(count);
}

void SplitCsvLine(std::string_view line, std::vector<std::string_view>& fields, std::string& storage) {
  fields.clear();
  storage.clear();
  // A field's text without its quotes is never longer than the field: storage is not moved
  // while the line's fields are added, so the views into it stay valid.
  storage.reserve(line.size());
  const std::size_t n = line.size();
  std::size_t start = 0;
  while (true) {
    std::size_t i = start;
    while (i < n && line[i] != ',' && line[i] != '"') ++i;
    if (i == n) {
      fields.push_back(line.substr(start));
      return;
    }
    if (line[i] == ',') {
      fields.push_back(line.substr(start, i - start));
      start = i + 1;
      continue;
    }
    // A double quote: the field is put together in storage.
    const std::size_t begin = storage.size();
    storage.append(line.substr(start, i - start));
    i = AppendQuoted(line, i + 1, storage);
    fields.emplace_back(storage.data() + begin, storage.size() - begin);
    if (i == n) return;
    start = i + 1;  // past the comma that ended the field
  }
}

std::vector<std::string> SplitCsvLine(std::string_view line) {
  std::vector<std::string> fields;
  SplitCsvLine(line, fields);
  return fields;
}

namespace {

/// A plain decimal number ([+-]digits[.digits], at least one digit) of up to 15 significant
/// digits and 22 after the point: its whole digits and the division by a power of ten are
/// both exact or correctly rounded in double precision, so the result is the one strtod
/// gives. False (value untouched) for any other text, which strtod then reads.
bool PlainDecimal(std::string_view text, double& value) noexcept {
  constexpr int kExactDigits = 15;
  constexpr int kExactPower = 22;
  static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                       1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long whole = 0;
  int significant = 0, fraction = 0;
  bool digit = false, point = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      digit = true;
      whole = whole * 10 + (c - '0');
      if (whole != 0 && ++significant > kExactDigits) return false;
      if (point && ++fraction > kExactPower) return false;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  if (!digit) return false;
  const double magnitude = static_cast<double>(whole) / kPowers[fraction];
  value = negative ? -magnitude : magnitude;
  return true;
}

}  // namespace

bool ParseCsvNumber(std::string_view field, double& value) {
  std::size_t first = 0;
  std::size_t last = field.size();
  while (first < last && (field[first] == ' ' || field[first] == '\t')) ++first;
  while (last > first && (field[last - 1] == ' ' || field[last - 1] == '\t' || field[last - 1] == '\r')) --last;
  if (first == last) return false;
  if (PlainDecimal(field.substr(first, last - first), value)) return true;
  const std::string text(field.substr(first, last - first));
  // Only plain decimal forms: no hexadecimal, no "inf" or "nan".
  for (const char c : text) {
    if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E')) return false;
  }
  errno = 0;
  char* end = nullptr;
  const double parsed = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size() || errno == ERANGE || !std::isfinite(parsed)) return false;
  value = parsed;
  return true;
}

}  // namespace sm::importer
