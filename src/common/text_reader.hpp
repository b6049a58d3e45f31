// SPDX-License-Identifier: MIT
// Reading text files by lines and by comma-separated items, streaming.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "platform/files.hpp"

namespace sm::common {

/// A text file read sequentially. Lines end in LF or CR LF (a lone CR ends a line too);
/// a last line without a line end is still a line. Nothing of the file is kept but a buffer
/// and the current line.
class TextReader {
 public:
  TextReader() = default;
  /// Opens name (resolved without regard to letter case). False and an error text on failure.
  bool Open(std::string_view name, std::string& error);
  /// Reads from an already open file (takes ownership).
  explicit TextReader(platform::FilePtr file) : m_file(std::move(file)) {}

  [[nodiscard]] bool IsOpen() const noexcept { return m_file != nullptr; }

  /// True when no byte is left to read (the old EOF test).
  [[nodiscard]] bool AtEnd();

  /// Reads the next whole line without its line end. False at the end of the file.
  bool ReadLine(std::string& line);

  /// Reads one text item: leading blanks are skipped; the item ends at a comma or at the end
  /// of the line; an item that starts with a double quote runs to the next double quote,
  /// commas included (the rest of the line up to a comma or its end is then skipped).
  /// The comma or line end that ends the item is consumed. False at the end of the file.
  bool ReadItem(std::string& item);

  /// Reads one number item: blanks, commas and line ends before it are skipped; the item
  /// ends at a blank, a comma or a line end; its value is ParseNumber of the item.
  /// False (value 0) when the end of the file comes before any item.
  bool ReadNumber(float& value);

  /// Number of line ends consumed so far plus one: the line being read (for messages).
  [[nodiscard]] long LineNumber() const noexcept { return m_line; }
  /// True when a read failed with an I/O error (not the end of the file).
  [[nodiscard]] bool Failed() const noexcept { return m_failed; }

 private:
  int Get();
  int Peek();
  void Unget(int c);

  platform::FilePtr m_file;
  int m_pushed = -2;  // -2: nothing pushed back
  long m_line = 1;
  bool m_failed = false;
};

}  // namespace sm::common
