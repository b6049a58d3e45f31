// SPDX-License-Identifier: MIT
// The pages the PDF print-out is drawn on, made by the PDF library (loaded only to print).
#pragma once

#include <cstdint>
#include <string>

namespace sm::platform {

/// A PDF document of pages with characters of a fixed-width font and pictures, appended to
/// a string as it is made. Lengths are in points, y downward from the top of the page.
class PdfCanvas {
 public:
  virtual ~PdfCanvas() = default;
  /// The width of one column of the font, chosen so that the columns fit the page.
  [[nodiscard]] virtual double Advance() const = 0;
  /// The height of the font above its baseline.
  [[nodiscard]] virtual double Ascent() const = 0;
  /// One character (UTF-8) in black, its left end at x on the baseline.
  virtual void Character(double x, double baseline, const char* utf8) = 0;
  /// A picture of 8-bit red, green and blue pixels, its top left corner at (x, y), each pixel
  /// scale points wide and high, drawn sharp.
  virtual void Picture(const std::uint8_t* rgb, int width, int height, double x, double y, double scale) = 0;
  /// Ends the page; what follows goes on a new one.
  virtual void ShowPage() = 0;
  /// Ends the document. Returns false and sets error when it could not be made.
  virtual bool Finish(std::string& error) = 0;
};

/// The page and font of a canvas.
struct PdfCanvasLayout {
  double pageWidth;
  double pageHeight;
  double fontSize;  ///< made smaller when columns of it would not fit between the margins
  int columns;
  double margin;  ///< left and right, at least
};

/// The signature of the PDF library's entry (kPdfCanvasSymbol): a canvas titled title that
/// appends the document to *bytes, or null.
using MakePdfCanvasFunction = PdfCanvas* (*)(const char* title, std::string* bytes, const PdfCanvasLayout* layout);

}  // namespace sm::platform
