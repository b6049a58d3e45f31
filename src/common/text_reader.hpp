// SPDX-License-Identifier: MIT
// Reading text files by lines and by comma-separated items, streaming and in bounded memory.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.hpp"

namespace sm::common {

/// A text file read sequentially. Lines end in LF or CR LF (a lone CR ends a line too);
/// a last line without a line end is still a line. Nothing of the file is kept but a buffer
/// and the current line.
///
/// Every format read this way has a longest line (or item) that no real file comes near; a
/// line or item longer than that means the file is not of its format (a file of NUL bytes,
/// another file under the name). Reading then stops as at the end of the file, having kept
/// no more than the limit, and StopReason says where and why.
class TextReader {
 public:
  /// Longest line or item when the reader is not told another: far beyond every line of the
  /// text files of the programs.
  static constexpr std::size_t kDefaultLongest = 65536;

  TextReader() = default;
  /// Opens name (resolved without regard to letter case). False and an error text on failure.
  bool Open(std::string_view name, std::string& error, std::size_t longest = kDefaultLongest);
  /// Reads from an already open file (takes ownership).
  explicit TextReader(platform::FilePtr file, std::size_t longest = kDefaultLongest)
      : m_file(std::move(file)), m_longest(longest) {}

  [[nodiscard]] bool IsOpen() const noexcept { return m_file != nullptr; }

  /// True when no byte is left to read (the old EOF test), or reading has stopped.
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
  /// False (value 0) when the end of the file comes before any item. text, when given,
  /// receives the item as it stands in the file.
  bool ReadNumber(float& value, std::string* text = nullptr);

  /// Number of line ends consumed so far plus one: the line being read (for messages).
  [[nodiscard]] long LineNumber() const noexcept { return m_line; }
  /// True when a read failed with an I/O error (not the end of the file).
  [[nodiscard]] bool Failed() const noexcept { return m_failed; }
  /// True when reading stopped at a line or item longer than the limit.
  [[nodiscard]] bool Overlong() const noexcept { return m_overlongLine != 0; }
  /// Why reading stopped before the end of the file ("line 3 is longer than 80 characters;
  /// ..."), or empty when it did not.
  [[nodiscard]] std::string StopReason() const;

 private:
  int Get();
  int Peek();
  void Unget(int c);
  /// Appends c to text unless text is already at the limit: then reading stops. False then.
  bool Keep(std::string& text, int c);

  platform::FilePtr m_file;
  std::size_t m_longest = kDefaultLongest;
  std::vector<char> m_buffer;
  std::size_t m_pos = 0;
  std::size_t m_end = 0;
  int m_pushed = -2;  // -2: nothing pushed back
  long m_line = 1;
  long m_overlongLine = 0;  // the line where reading stopped, 0 while it goes on
  bool m_failed = false;
};

}  // namespace sm::common
