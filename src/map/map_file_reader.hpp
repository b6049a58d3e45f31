// SPDX-License-Identifier: MIT
// Streaming readers of the map files: free-format items with line numbers, fixed records.
#pragma once

#include <cstddef>
#include <cstdio>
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

  explicit ItemReader(platform::FilePtr file) : m_file(std::move(file)) {}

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
  int Get();
  int Peek();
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
  void SkipTrailingSeparator();

  platform::FilePtr m_file;
  int m_pushed = -2;  // -2: nothing pushed back
  long m_line = 1;
  long m_itemLine = 1;
  bool m_failed = false;
  bool m_ended = false;  // an end-of-file mark was read
};

/// True when a text begins with a number: blanks, a sign, then a digit or a point and a
/// digit. ParseNumber reads such a text up to where the number ends.
[[nodiscard]] bool StartsWithNumber(std::string_view text) noexcept;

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
