// SPDX-License-Identifier: MIT
// Streaming readers of the map files: free-format items with line numbers, fixed records.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "platform/files.hpp"

namespace sm::map {

/// Reads a text file sequentially as items, the way the outline files are written: numbers
/// separated by blanks, commas or line ends, and text items that run to a comma or a line
/// end. Lines end in LF, CR LF or a lone CR; a DOS end-of-file mark (character 26) ends the
/// file. Only a short piece of each item is kept
/// (kItemLimit characters), so an endless item costs no memory.
class ItemReader {
 public:
  static constexpr std::size_t kItemLimit = 80;

  explicit ItemReader(platform::FilePtr file);

  /// True when no byte is left.
  [[nodiscard]] bool AtEnd();

  /// Reads one number item: blanks, tabs, commas and line ends before it are skipped; the
  /// item ends at a blank, tab, comma or line end. Blanks after it and then one comma or one
  /// line end are consumed with it, so a text item read next starts where the writer put it.
  /// False at the end of the file (no item). The item's line is ItemLine().
  bool ReadNumberItem(std::string& item);

  /// Reads one text item: blanks and tabs before it are skipped; it runs to a comma or the
  /// end of the line, both consumed; an item that starts with a double quote runs to the
  /// closing quote. Trailing blanks are dropped. False at the end of the file.
  bool ReadTextItem(std::string& item);

  /// The next byte (EOF at the end), and a look at it without taking it.
  int Get() {
    if (m_pushed != -2) {
      const int c = m_pushed;
      m_pushed = -2;
      return c;
    }
    if (m_next == m_end && !Fill()) return EOF;
    const auto c = static_cast<unsigned char>(*m_next++);
    if (c == kDosEndOfFile) return EndAtMark();
    return c;
  }
  int Peek() {
    if (m_pushed == -2) m_pushed = Get();
    return m_pushed;
  }
  /// Consumes the rest of the current line and its line end.
  void SkipLine();
  /// Takes a line end whose first character c was just read (CR LF counts as one).
  void EndLine(int c);

  /// The line on which the last item started (1-based).
  [[nodiscard]] long ItemLine() const noexcept { return m_itemLine; }
  /// The line being read now.
  [[nodiscard]] long Line() const noexcept { return m_line; }
  /// True when a read failed with an I/O error.
  [[nodiscard]] bool Failed() const noexcept { return m_failed; }

 private:
  // The end-of-file mark of DOS text files: nothing after it belongs to the file.
  static constexpr unsigned char kDosEndOfFile = 0x1a;
  // The file is read in blocks of this many bytes.
  static constexpr std::size_t kBlock = 64 * 1024;

  void SkipTrailingSeparator();
  // Reads the next block; false at the end of the file, after an end-of-file mark, or on a
  // read error (Failed).
  bool Fill();
  int EndAtMark();

  platform::FilePtr m_file;
  std::unique_ptr<char[]> m_buffer;
  const char* m_next = nullptr;  // the unread bytes of the block: m_next up to m_end
  const char* m_end = nullptr;
  int m_pushed = -2;  // -2: nothing pushed back
  long m_line = 1;
  long m_itemLine = 1;
  bool m_failed = false;
  bool m_ended = false;  // an end-of-file mark was read
};

/// True when a text begins with a number: blanks, a sign, then a digit or a point and a
/// digit. ParseNumber reads such a text up to where the number ends.
[[nodiscard]] bool StartsWithNumber(std::string_view text) noexcept;

/// The number of an item, as common::ParseNumber reads it: the same bits for every text.
/// Items of digits with a sign or a point ("30.24", "-97.5") are read here directly.
[[nodiscard]] float ItemNumber(std::string_view item) noexcept;

/// Quotes a piece of an item for a message, shortened when long.
[[nodiscard]] std::string QuoteItem(std::string_view item);

/// Reads a file of fixed-length records.
class RecordReader {
 public:
  explicit RecordReader(platform::FilePtr file) : m_file(std::move(file)) {}
  /// True when no byte is left.
  [[nodiscard]] bool AtEnd();
  /// Reads up to size bytes into record; returns the number read (size unless the file ends).
  std::size_t Read(char* record, std::size_t size);
  [[nodiscard]] bool Failed() const noexcept { return m_failed; }

 private:
  platform::FilePtr m_file;
  bool m_failed = false;
};

}  // namespace sm::map
