// SPDX-License-Identifier: MIT
// Reading text files by lines and by comma-separated items, in bounded memory.
#include "common/text_reader.hpp"

#include <cerrno>

#include "common/numbers.hpp"

namespace sm::common {

namespace {

constexpr std::size_t kBufferBytes = 1 << 16;

}  // namespace

// Every field of the reading state is reset, even when opening fails, so one reader can serve
// several files in turn. Setting m_pos equal to m_end drops bytes still buffered from the previous
// file.
bool TextReader::Open(std::string_view name, std::string& error, std::size_t longest) {
  m_file = platform::OpenForReading(name, error);
  m_longest = longest;
  m_pos = m_end = 0;
  m_pushed = -2;
  m_line = 1;
  m_overlongLine = 0;
  m_failed = false;
  return m_file != nullptr;
}

// The pushed-back value comes first, before the tests for a stopped reader. EOF itself can be held
// there, which is why the empty mark is -2 and not EOF.
int TextReader::Get() {
  if (m_pushed != -2) {
    int c = m_pushed;
    m_pushed = -2;
    return c;
  }
  if (m_file == nullptr || m_overlongLine != 0) return EOF;
  if (m_pos == m_end) {
    if (m_buffer.empty()) m_buffer.resize(kBufferBytes);
    m_pos = 0;
    m_end = std::fread(m_buffer.data(), 1, m_buffer.size(), m_file.get());
    if (m_end == 0) {
      if (std::ferror(m_file.get())) m_failed = true;
      return EOF;
    }
  }
  // Without the cast a byte FF hex could turn into -1 where char is signed, and would pass for
  // EOF.
  return static_cast<unsigned char>(m_buffer[m_pos++]);
}

int TextReader::Peek() {
  if (m_pushed == -2) m_pushed = Get();
  return m_pushed;
}

void TextReader::Unget(int c) { m_pushed = c; }

// The size is tested before appending, so a text of exactly m_longest characters passes. With a
// limit of 80, the 81st character stops the reader.
bool TextReader::Keep(std::string& text, int c) {
  if (text.size() >= m_longest) {
    // What is left of the file is not read: it is no file of this format.
    m_overlongLine = m_line;
    // Get hands out a pushed-back character before it looks at m_overlongLine, so one left here
    // would still be read after the stop.
    m_pushed = -2;
    text.clear();
    return false;
  }
  text += static_cast<char>(c);
  return true;
}

bool TextReader::AtEnd() { return Peek() == EOF; }

std::string TextReader::StopReason() const {
  if (m_overlongLine != 0) {
    return "line " + std::to_string(m_overlongLine) + " is longer than " + std::to_string(m_longest) +
           " characters, which no line of this file's kind is; the rest of the file is not read";
  }
  if (m_failed) return "read error near line " + std::to_string(m_line) + "; the rest of the file is not read";
  return {};
}

bool TextReader::ReadLine(std::string& line) {
  line.clear();
  int c = Get();
  if (c == EOF) return false;
  while (c != EOF && c != '\n' && c != '\r') {
    if (!Keep(line, c)) return false;
    c = Get();
  }
  if (c == '\r' && Peek() == '\n') Get();
  if (c != EOF) ++m_line;
  return true;
}

bool TextReader::ReadItem(std::string& item) {
  item.clear();
  int c = Get();
  // Tested before the blanks are skipped: a file ending in blanks still gives one last, empty
  // item.
  if (c == EOF) return false;
  while (c == ' ' || c == '\t') c = Get();
  auto endOfLine = [&](int ch) {
    if (ch == '\r' && Peek() == '\n') Get();
    if (ch != EOF) ++m_line;
  };
  if (c == '"') {
    for (c = Get(); c != EOF && c != '"'; c = Get()) {
      // Only LF is counted inside quotes, so a CR LF there counts as one line.
      if (c == '\n') ++m_line;
      if (!Keep(item, c)) return false;
    }
    // After the closing quote, the rest up to a comma or the line end belongs to no item.
    if (c == '"') c = Get();
    while (c != EOF && c != ',' && c != '\n' && c != '\r') c = Get();
    if (c == '\n' || c == '\r') endOfLine(c);
    return true;
  }
  while (c != EOF && c != ',' && c != '\n' && c != '\r') {
    if (!Keep(item, c)) return false;
    c = Get();
  }
  if (c == '\n' || c == '\r') endOfLine(c);
  while (!item.empty() && (item.back() == ' ' || item.back() == '\t')) item.pop_back();
  return true;
}

bool TextReader::ReadNumber(float& value, std::string* text) {
  value = 0;
  int c = Get();
  while (c == ' ' || c == '\t' || c == ',' || c == '\n' || c == '\r') {
    // The CR of a CR LF is passed over and its LF counted, so the pair adds one line.
    if (c == '\n' || (c == '\r' && Peek() != '\n')) ++m_line;
    c = Get();
  }
  if (c == EOF) return false;
  std::string item;
  while (c != EOF && c != ' ' && c != '\t' && c != ',' && c != '\n' && c != '\r') {
    if (!Keep(item, c)) return false;
    c = Get();
  }
  // The delimiter stays unread. After "12,abc" the next ReadItem meets the comma first and gives
  // an empty item, and a line end is not counted until a later read consumes it.
  if (c != EOF) Unget(c);
  value = ParseNumber(item);
  if (text != nullptr) *text = std::move(item);
  return true;
}

}  // namespace sm::common
