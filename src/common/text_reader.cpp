// SPDX-License-Identifier: MIT
// Reading text files by lines and by comma-separated items.
#include "common/text_reader.hpp"

#include <cerrno>

#include "common/numbers.hpp"

namespace sm::common {

bool TextReader::Open(std::string_view name, std::string& error) {
  m_file = platform::OpenForReading(name, error);
  m_pushed = -2;
  m_line = 1;
  m_failed = false;
  return m_file != nullptr;
}

int TextReader::Get() {
  if (m_pushed != -2) {
    int c = m_pushed;
    m_pushed = -2;
    return c;
  }
  if (m_file == nullptr) return EOF;
  int c = std::getc(m_file.get());
  if (c == EOF && std::ferror(m_file.get())) m_failed = true;
  return c;
}

int TextReader::Peek() {
  if (m_pushed == -2) m_pushed = Get();
  return m_pushed;
}

void TextReader::Unget(int c) { m_pushed = c; }

bool TextReader::AtEnd() { return Peek() == EOF; }

bool TextReader::ReadLine(std::string& line) {
  line.clear();
  int c = Get();
  if (c == EOF) return false;
  while (c != EOF && c != '\n' && c != '\r') {
    line += static_cast<char>(c);
    c = Get();
  }
  if (c == '\r' && Peek() == '\n') Get();
  if (c != EOF) ++m_line;
  return true;
}

bool TextReader::ReadItem(std::string& item) {
  item.clear();
  int c = Get();
  if (c == EOF) return false;
  while (c == ' ' || c == '\t') c = Get();
  auto endOfLine = [&](int ch) {
    if (ch == '\r' && Peek() == '\n') Get();
    if (ch != EOF) ++m_line;
  };
  if (c == '"') {
    for (c = Get(); c != EOF && c != '"'; c = Get()) {
      if (c == '\n') ++m_line;
      item += static_cast<char>(c);
    }
    // After the closing quote, the rest up to a comma or the line end belongs to no item.
    if (c == '"') c = Get();
    while (c != EOF && c != ',' && c != '\n' && c != '\r') c = Get();
    if (c == '\n' || c == '\r') endOfLine(c);
    return true;
  }
  while (c != EOF && c != ',' && c != '\n' && c != '\r') {
    item += static_cast<char>(c);
    c = Get();
  }
  if (c == '\n' || c == '\r') endOfLine(c);
  while (!item.empty() && (item.back() == ' ' || item.back() == '\t')) item.pop_back();
  return true;
}

bool TextReader::ReadNumber(float& value) {
  value = 0;
  int c = Get();
  while (c == ' ' || c == '\t' || c == ',' || c == '\n' || c == '\r') {
    if (c == '\n' || (c == '\r' && Peek() != '\n')) ++m_line;
    c = Get();
  }
  if (c == EOF) return false;
  std::string item;
  while (c != EOF && c != ' ' && c != '\t' && c != ',' && c != '\n' && c != '\r') {
    item += static_cast<char>(c);
    c = Get();
  }
  if (c != EOF) Unget(c);
  value = ParseNumber(item);
  return true;
}

}  // namespace sm::common
