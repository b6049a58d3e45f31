// SPDX-License-Identifier: MIT
// The PDF print-out of the printer stream, and handing it to the system's print spooler.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/printer.hpp"

namespace sm::platform {

class Diagnostics;
class PdfCanvas;
class Screen;

/// Lays out what the old printer received on US Letter pages: a fixed-width font, 80
/// columns and 66 lines per page. CR returns to column 1, LF (or CR LF) starts the next line,
/// a form feed (character 12) ends the page, a 81st character wraps to the next line and a
/// full page continues on the next one; other control characters are dropped and bytes above
/// 127 are taken as Latin-1. A screen print is placed, in order with the text, as a picture
/// of the screen as displayed (palette applied) the width of the 80 columns, on the next
/// line after any unfinished one, and on a new page when it does not fit in what is left.
class PdfPrintout {
 public:
  /// title goes into the document's metadata.
  explicit PdfPrintout(std::string title);
  ~PdfPrintout();
  PdfPrintout(const PdfPrintout&) = delete;
  PdfPrintout& operator=(const PdfPrintout&) = delete;

  /// Loads the PDF library and makes the document with its font now rather than at the first
  /// output. Nothing counts as sent (Used() stays as it was).
  void Prepare();
  void Write(std::string_view bytes);
  void PrintScreen(const Screen& screen);
  /// Ends the document. Returns false and sets error when it could not be made. Afterwards
  /// Bytes() holds the PDF and Pages() the number of pages.
  bool Finish(std::string& error);

  /// True once anything was sent (text, a line end, a form feed or a screen print).
  [[nodiscard]] bool Used() const noexcept { return m_used; }
  [[nodiscard]] const std::string& Bytes() const noexcept { return m_bytes; }
  [[nodiscard]] int Pages() const noexcept { return m_pages; }

  static constexpr int kColumns = 80;
  static constexpr int kLinesPerPage = 66;

 private:
  void Begin();
  void FlushLine();
  void NextLine();
  void EndPage();
  void MakeRoom(int rows);

  std::string m_title;
  std::unique_ptr<PdfCanvas> m_canvas;  // made on first output, or when prepared
  std::string m_canvasError;            // why no canvas could be made
  double m_advance = 0;                 // width of one column
  double m_ascent = 0;
  double m_left = 0;                    // left end of column 1
  std::string m_bytes;
  std::string m_line;  // characters of the current line, by column
  std::size_t m_column = 0;
  int m_row = 0;  // 0-based line of the page the next text goes to
  bool m_pageStarted = false;
  bool m_used = false;
  bool m_begun = false;  // the document has had output (Begin)
  bool m_finished = false;
  int m_pages = 0;
};

/// The printer for a destination ending in ".pdf": the print-out is written to that file
/// (replacing it only once complete) when the run finishes.
[[nodiscard]] std::unique_ptr<Printer> MakePdfPrinter(const std::string& path, Diagnostics& diag,
                                                      NameLookup lookup = NameLookup::IgnoreCase);

/// True when queue can be handed to the spooler as a destination name: not empty, not
/// starting with '-', and no blank, control character, '/' or '#'.
[[nodiscard]] bool ValidQueueName(std::string_view queue) noexcept;

/// The printer for "lp" (queue empty: the system's default destination) or "lp:QUEUE": the
/// PDF print-out is given to the spooler as `lp [-d QUEUE] FILE`, run directly with an
/// argument vector (no shell), when the run finishes. If the spooler cannot take it, the PDF
/// is kept and standard error says where.
[[nodiscard]] std::unique_ptr<Printer> MakeSpoolerPrinter(const std::string& queue, Diagnostics& diag);

}  // namespace sm::platform
