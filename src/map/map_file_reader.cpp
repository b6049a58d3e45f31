// SPDX-License-Identifier: MIT
// Streaming readers of the map files.
#include "map/map_file_reader.hpp"

#include <cstdint>

#include "common/numbers.hpp"

namespace sm::map {

namespace {

bool IsBlank(int c) noexcept { return c == ' ' || c == '\t'; }
bool IsLineEnd(int c) noexcept { return c == '\n' || c == '\r'; }
bool IsDigit(char c) noexcept { return c >= '0' && c <= '9'; }

void Keep(std::string& item, int c) {
  if (item.size() < ItemReader::kItemLimit) item += static_cast<char>(c);
}

// Whether a byte ends a number item (a blank, a tab, a comma, a line end) or is the
// end-of-file mark, which Get takes.
bool StopsNumberRun(char c) noexcept {
  return c == ' ' || c == ',' || c == '\n' || c == '\r' || c == '\t' || c == '\x1a';
}

}  // namespace

ItemReader::ItemReader(platform::FilePtr file) : m_file(std::move(file)) {}

bool ItemReader::Fill() {
  if (m_file == nullptr || m_ended) return false;
  if (m_buffer == nullptr) m_buffer = std::make_unique_for_overwrite<char[]>(kBlock);
  const std::size_t n = std::fread(m_buffer.get(), 1, kBlock, m_file.get());
  if (n == 0) {
    if (std::ferror(m_file.get())) m_failed = true;
    return false;
  }
  m_next = m_buffer.get();
  m_end = m_next + n;
  return true;
}

int ItemReader::EndAtMark() {
  m_ended = true;
  m_next = m_end;
  return EOF;
}

bool ItemReader::AtEnd() { return Peek() == EOF; }

void ItemReader::EndLine(int c) {
  if (c == '\r' && Peek() == '\n') Get();
  ++m_line;
}

void ItemReader::SkipLine() {
  int c = Get();
  while (c != EOF && !IsLineEnd(c)) c = Get();
  if (c != EOF) EndLine(c);
}

void ItemReader::SkipTrailingSeparator() {
  while (IsBlank(Peek())) Get();
  const int c = Peek();
  if (c == ',') {
    Get();
  } else if (IsLineEnd(c)) {
    EndLine(Get());
  }
}

bool ItemReader::ReadNumberItem(std::string& item) {
  item.clear();
  int c = Get();
  while (IsBlank(c) || c == ',' || IsLineEnd(c)) {
    if (IsLineEnd(c)) EndLine(c);
    c = Get();
  }
  if (c == EOF) return false;
  m_itemLine = m_line;
  Keep(item, c);
  // The rest of the item as far as it lies in the block is taken at once; what runs on past
  // the block, or meets an end-of-file mark, byte by byte.
  const char* const run = m_next;
  const char* end = run;
  while (end != m_end && !StopsNumberRun(*end)) ++end;
  const auto length = static_cast<std::size_t>(end - run);
  item.append(run, length < kItemLimit - item.size() ? length : kItemLimit - item.size());
  m_next = end;
  c = Get();
  while (c != EOF && !IsBlank(c) && c != ',' && !IsLineEnd(c)) {
    Keep(item, c);
    c = Get();
  }
  if (c != EOF) m_pushed = c;
  SkipTrailingSeparator();
  return true;
}

bool ItemReader::ReadTextItem(std::string& item) {
  item.clear();
  int c = Get();
  if (c == EOF) return false;
  while (IsBlank(c)) c = Get();
  m_itemLine = m_line;
  if (c == '"') {
    for (c = Get(); c != EOF && c != '"'; c = Get()) {
      if (IsLineEnd(c)) EndLine(c);
      Keep(item, c);
    }
    // What follows the closing quote up to a comma or the line end belongs to no item.
    if (c == '"') c = Get();
    while (c != EOF && c != ',' && !IsLineEnd(c)) c = Get();
    if (IsLineEnd(c)) EndLine(c);
    return true;
  }
  while (c != EOF && c != ',' && !IsLineEnd(c)) {
    Keep(item, c);
    c = Get();
  }
  if (IsLineEnd(c)) EndLine(c);
  while (!item.empty() && IsBlank(item.back())) item.pop_back();
  return true;
}

bool StartsWithNumber(std::string_view text) noexcept {
  std::size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  if (i < text.size() && text[i] == '.') ++i;
  return i < text.size() && IsDigit(text[i]);
}

float ItemNumber(std::string_view item) noexcept {
  // Digits alone, after a sign and with at most one point: the whole number of the digits,
  // exact in double below 10^15, divided by the power of ten of the fraction digits, itself
  // exact up to 10^22. That one division is correctly rounded, so it gives the double of the
  // decimal text, and its rounding to single is ParseNumber's result (which reads such texts
  // the same way). Anything else (blanks, an exponent, more digits) is left to ParseNumber.
  constexpr int kExactDigits = 15;
  static constexpr double kPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  std::size_t i = 0;
  bool negative = false;
  if (!item.empty() && (item[0] == '+' || item[0] == '-')) {
    negative = item[0] == '-';
    ++i;
  }
  std::uint64_t whole = 0;
  int digits = 0;
  int fractionDigits = -1;  // -1: no point
  for (; i < item.size(); ++i) {
    const char c = item[i];
    if (IsDigit(c)) {
      whole = whole * 10 + static_cast<std::uint64_t>(c - '0');
      ++digits;
      if (fractionDigits >= 0) ++fractionDigits;
    } else if (c == '.' && fractionDigits < 0) {
      fractionDigits = 0;
    } else {
      return common::ParseNumber(item);
    }
  }
  if (digits == 0 || digits > kExactDigits) return common::ParseNumber(item);
  double value = static_cast<double>(whole);
  if (fractionDigits > 0) value /= kPowers[fractionDigits];
  return static_cast<float>(negative ? -value : value);
}

std::string QuoteItem(std::string_view item) {
  constexpr std::size_t kShown = 24;
  std::string quoted = "\"";
  for (char c : item.substr(0, kShown)) {
    const auto u = static_cast<unsigned char>(c);
    quoted += (u < 0x20 || u >= 0x7f) ? '?' : c;
  }
  if (item.size() > kShown) quoted += "...";
  quoted += '"';
  return quoted;
}

bool RecordReader::AtEnd() {
  if (m_file == nullptr) return true;
  const int c = std::getc(m_file.get());
  if (c == EOF) {
    if (std::ferror(m_file.get())) m_failed = true;
    return true;
  }
  std::ungetc(c, m_file.get());
  return false;
}

std::size_t RecordReader::Read(char* record, std::size_t size) {
  if (m_file == nullptr) return 0;
  const std::size_t n = std::fread(record, 1, size, m_file.get());
  if (n < size && std::ferror(m_file.get())) m_failed = true;
  return n;
}

}  // namespace sm::map
