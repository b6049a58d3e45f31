// SPDX-License-Identifier: MIT
// Streaming readers of the map files.
#include "map/map_file_reader.hpp"

namespace sm::map {

namespace {

constexpr int kDosEndOfFile = 0x1a;

bool IsBlank(int c) noexcept { return c == ' ' || c == '\t'; }
bool IsLineEnd(int c) noexcept { return c == '\n' || c == '\r'; }
bool IsDigit(char c) noexcept { return c >= '0' && c <= '9'; }

void Keep(std::string& item, int c) {
  if (item.size() < ItemReader::kItemLimit) item += static_cast<char>(c);
}

}  // namespace

int ItemReader::Get() {
  if (m_pushed != -2) {
    const int c = m_pushed;
    m_pushed = -2;
    return c;
  }
  if (m_file == nullptr || m_ended) return EOF;
  // One reader owns its file: the unlocked read spares a lock per character.
  const int c = getc_unlocked(m_file.get());
  if (c == EOF && std::ferror(m_file.get())) m_failed = true;
  // The end-of-file mark of DOS text files: nothing after it belongs to the file.
  if (c == kDosEndOfFile) {
    m_ended = true;
    return EOF;
  }
  return c;
}

int ItemReader::Peek() {
  if (m_pushed == -2) m_pushed = Get();
  return m_pushed;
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
