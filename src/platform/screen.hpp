// SPDX-License-Identifier: MIT
// The software screen: 640 x 480 colour numbers seen through a 16-entry palette.
#pragma once

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace sm::platform {

/// One palette entry: red, green and blue on the 0-63 scale of the old colour registers.
struct PaletteEntry {
  std::uint8_t red;
  std::uint8_t green;
  std::uint8_t blue;
  friend bool operator==(const PaletteEntry&, const PaletteEntry&) = default;
};

/// A palette of 16 entries.
using Palette = std::array<PaletteEntry, 16>;

/// The standard 16-colour palette (0 black ... 15 white, brown 42/21/0).
[[nodiscard]] const Palette& DefaultPalette() noexcept;

/// A 640 x 480 screen of colour numbers 0-15 with an 80 x 60 grid of 8 x 8 text cells.
///
/// Coordinates are absolute pixels, x to the right and y downward. Real-valued coordinates
/// are rounded to the nearest pixel, halves to the even pixel. Every primitive but text is
/// clipped to the clipping rectangle; drawing outside it is legal and draws nothing there.
class Screen {
 public:
  static constexpr int kWidth = 640;
  static constexpr int kHeight = 480;
  static constexpr int kTextColumns = 80;
  static constexpr int kTextRows = 60;
  static constexpr std::uint16_t kSolid = 0xFFFF;

  Screen();

  /// Sets every pixel to colour 0. The clipping rectangle and palette are kept.
  void Clear();

  /// Limits drawing to the rectangle (x1, y1)-(x2, y2), both corners included.
  void SetClip(int x1, int y1, int x2, int y2);
  /// Lets drawing reach the whole screen again.
  void ResetClip();

  /// Sets one pixel (absolute, clipped). colour is 0-15.
  void SetPixel(int x, int y, int colour);
  /// Colour number of a pixel; 0 outside the screen.
  [[nodiscard]] int Pixel(int x, int y) const noexcept;

  /// Straight line between two points rounded to the nearest pixel, both end pixels drawn.
  /// Bit 15 of style decides the first pixel, then bit 14, and so on, repeating every 16 pixels.
  /// Clipping never changes which of the visible pixels are drawn.
  void Line(float x1, float y1, float x2, float y2, int colour, std::uint16_t style = kSolid);
  /// The solid line between the whole pixels (x1, y1) and (x2, y2) with a copy of it one pixel
  /// to the right and another one pixel below: what Line draws for each of the three, when all
  /// three lie wholly inside the clip, and then returns true; else draws nothing and returns false.
  bool ThickenedLineInside(long long x1, long long y1, long long x2, long long y2, int colour) noexcept;
  /// Outline of the box with corners (x1, y1) and (x2, y2), drawn as four lines.
  void Box(float x1, float y1, float x2, float y2, int colour, std::uint16_t style = kSolid);
  /// Circle outline of the given radius in pixels around a centre.
  void Circle(float cx, float cy, float radius, int colour);
  /// Ellipse outline with horizontal half-axis rx and vertical half-axis ry (pixels).
  void Ellipse(float cx, float cy, float rx, float ry, int colour);
  /// Paints the 4-connected region that holds (x, y) with colour, stopping at pixels of the
  /// border colour and at the clipping rectangle. Iterative; a start on a border pixel paints nothing.
  void FloodFill(float x, float y, int colour, int border);

  /// The pixel a real coordinate falls on, as every primitive rounds it: to the nearest whole
  /// number, halves to even; NaN is 0 and values far off the screen are held at +-2^28.
  [[nodiscard]] static long long PixelOf(float v) noexcept {
    // Below 2^22 in size, adding 1.5 x 2^23 leaves a float whose unit is 1: the sum is v
    // rounded to a whole number in the default rounding (to nearest, halves to even), and
    // taking 1.5 x 2^23 away again is exact. nearbyint rounds the same way.
    constexpr float kShift = 12582912.0f;
    if (v > -4194304.0f && v < 4194304.0f) return static_cast<long long>((v + kShift) - kShift);
    return FarPixelOf(v);
  }

  /// Where a kept figure is drawn when it is recorded (see DrawKeptFigure).
  static constexpr int kFigureAnchorX = kWidth / 2;
  static constexpr int kFigureAnchorY = kHeight / 2;

  /// A small figure drawn again and again at many places (the reports' symbols), painted from
  /// a record of its pixels. The first use of a key records the figure: draw(screen, x, y,
  /// colour) draws it on a clean screen around the anchor pixel (kFigureAnchorX,
  /// kFigureAnchorY), given as x and y, with primitives whose pixels depend only on positions
  /// relative to the anchor (whole offsets) and lie near it (within 16 pixels; one that reaches
  /// further must have pixels nearer too, as every line and outline that starts near it has);
  /// with fill, FloodFill(x, y, colour, colour) follows. One key must always stand for one
  /// figure and one fill.
  ///
  /// Paints the figure with its anchor at (x, y), exactly as draw and the fill there would, and
  /// returns true; or paints nothing and returns false, for the caller to draw it with the
  /// primitives, where the record cannot tell: where the figure would leave the clip, where the
  /// fill is not held by the outline, or where the figure is larger than 8 x 8 pixels.
  template <typename Draw>
  bool DrawKeptFigure(std::uint64_t key, long long x, long long y, int colour, bool fill, Draw&& draw) {
    CheckUse();
    const KeptFigure* figure = FindFigure(key);
    if (figure == nullptr) figure = &RecordFigure(key, fill, std::forward<Draw>(draw));
    return PaintFigure(*figure, x, y, colour);
  }

  /// Writes text at a 1-based row (1-60) and column (1-80) of the text grid. Each character
  /// paints its whole 8 x 8 cell: glyph pixels in the colour, the others in colour 0.
  /// Text is not clipped; characters past column 80 are dropped.
  void Text(int row, int column, std::string_view text, int colour);

  /// Palette handling. Entry values are on the 0-63 scale.
  void SetPaletteEntry(int index, PaletteEntry entry);
  void RestoreDefaultPalette();
  [[nodiscard]] const Palette& GetPalette() const noexcept {
    CheckUse();
    return m_palette;
  }

  /// The colour numbers, row by row from the top, kWidth per row.
  [[nodiscard]] const std::array<std::uint8_t, kWidth * kHeight>& Pixels() const noexcept {
    CheckUse();
    return m_pixels;
  }
  /// Replaces all colour numbers at once (used when an image is loaded).
  void SetPixels(const std::array<std::uint8_t, kWidth * kHeight>& pixels);

  /// A palette value on the 0-63 scale as the screen displays it, on the 8-bit scale (63
  /// becoming 255).
  [[nodiscard]] static constexpr std::uint8_t EightBit(std::uint8_t value) noexcept {
    return static_cast<std::uint8_t>((value * 255 + 31) / 63);
  }

  /// The displayed screen: 8-bit red, green, blue per pixel (palette applied). Defined here,
  /// so that the window and PDF libraries, loaded only when wanted, use it without the rest.
  void DisplayedRgb(std::uint8_t* rgb) const { DisplayedRgbRows(0, kHeight, rgb); }
  /// The same for count rows from row first, into count * kWidth * 3 bytes.
  void DisplayedRgbRows(int first, int count, std::uint8_t* rgb) const {
    CheckUse();
    std::array<std::array<std::uint8_t, 3>, 16> colours{};
    for (std::size_t i = 0; i < 16; ++i) {
      colours[i] = {EightBit(m_palette[i].red), EightBit(m_palette[i].green), EightBit(m_palette[i].blue)};
    }
    const std::uint8_t* pixels = m_pixels.data() + static_cast<std::size_t>(first) * kWidth;
    const std::size_t n = static_cast<std::size_t>(count) * kWidth;
    for (std::size_t i = 0; i < n; ++i) {
      const auto& c = colours[pixels[i] & 15];
      rgb[3 * i] = c[0];
      rgb[3 * i + 1] = c[1];
      rgb[3 * i + 2] = c[2];
    }
  }

  /// Lends the screen to work done on other threads (borrower names it) until Return: meanwhile
  /// only code under a Borrowing of the same borrower may draw on the screen or read it, which
  /// builds with assertions check at every use.
  void Lend(const void* borrower) noexcept { m_borrower = borrower; }
  void Return() noexcept { m_borrower = nullptr; }
  /// Marks the thread that makes it as doing the borrower's work while it lives.
  class Borrowing {
   public:
    explicit Borrowing(const void* borrower) noexcept : m_previous(t_borrower) { t_borrower = borrower; }
    ~Borrowing() { t_borrower = m_previous; }
    Borrowing(const Borrowing&) = delete;
    Borrowing& operator=(const Borrowing&) = delete;

   private:
    const void* m_previous;
  };

  /// Called after drawing primitives so a window can refresh now and then. May be empty.
  void SetDrawObserver(std::function<void()> observer) { m_observer = std::move(observer); }
  /// Whether something watches the drawing as it happens.
  [[nodiscard]] bool Observed() const noexcept { return static_cast<bool>(m_observer); }
  /// Whether the clipping rectangle meets any of the pixel rows y1 to y2: drawing other than
  /// Text, Clear and SetPixels can reach them only then.
  [[nodiscard]] bool ClipMeetsRows(int y1, int y2) const noexcept {
    CheckUse();
    return m_clipY1 <= y2 && m_clipY2 >= y1;
  }

 private:
  void Touched() {
    if (m_observer) m_observer();
  }
  // Every use of a lent screen is the borrower's.
  void CheckUse() const noexcept { assert(m_borrower == nullptr || m_borrower == t_borrower); }
  static inline thread_local const void* t_borrower = nullptr;  // whose work this thread does
  const void* m_borrower = nullptr;  // set between Lend and Return
  // The pixels of a figure of DrawKeptFigure, row by row of its box of at most 8 x 8 pixels:
  // in each row's byte, bit i stands for the pixel i to the right of the box's left edge.
  struct KeptFigure {
    std::uint64_t key = 0;
    bool usable = false;  // false: the figure is always drawn with the primitives
    int left = 0, top = 0, right = 0, bottom = 0;  // its box, relative to the anchor
    std::array<std::uint8_t, 8> outline{};  // painted whatever is there
    std::uint64_t inside = 0;  // what the fill paints on a clean screen: the rows' bytes in turn
    int anchorBit = -1;        // the anchor's bit in inside, -1 when it is not there
  };
  static constexpr std::size_t kFigureSlots = 64;
  static std::size_t FigureSlot(std::uint64_t key) noexcept {
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ULL) >> 58);  // 6 bits: kFigureSlots
  }
  [[nodiscard]] const KeptFigure* FindFigure(std::uint64_t key) noexcept {
    const std::uint8_t place = m_figureSlots[FigureSlot(key)];
    if (place != 0 && m_figures[place - 1U].key == key) return &m_figures[place - 1U];
    return FindFigureFurther(key);
  }
  [[nodiscard]] const KeptFigure* FindFigureFurther(std::uint64_t key) noexcept;
  const KeptFigure& RecordFigure(std::uint64_t key, bool fill, const std::function<void(Screen&, float, float, int)>& draw);
  bool PaintFigure(const KeptFigure& figure, long long x, long long y, int colour) noexcept;

  [[nodiscard]] static long long FarPixelOf(float v) noexcept;  // PixelOf of the rest, NaN included
  void PlotClipped(int x, int y, int colour) noexcept;
  void FillToBorder(int sx, int sy, std::uint8_t border);
  // A solid line whose ends (whole pixels) both lie inside the clip.
  void SolidLineInside(long long x1, long long y1, long long x2, long long y2, int colour) noexcept;
  // The same line painted at each of the shifts (in the pixel array) at once.
  template <std::size_t N>
  void SolidLinesInside(long long x1, long long y1, long long x2, long long y2, int colour,
                        const std::array<std::ptrdiff_t, N>& shifts) noexcept;

  std::array<std::uint8_t, kWidth * kHeight> m_pixels{};
  Palette m_palette;
  int m_clipX1 = 0, m_clipY1 = 0, m_clipX2 = kWidth - 1, m_clipY2 = kHeight - 1;
  std::function<void()> m_observer;
  // Working storage of FloodFill, kept between fills so that a fill costs only its region.
  std::vector<std::uint32_t> m_fillMarks;
  std::uint32_t m_fillGeneration = 0;
  std::vector<std::pair<int, int>> m_fillStack;
  std::vector<std::uint32_t> m_fillPoints;  // of FillToBorder, x and y packed
  // The first-quadrant points of the last small ellipse drawn, by its half-axes.
  std::vector<std::pair<long long, long long>> m_keptEllipse;
  std::vector<long long> m_keptEllipseOffsets;  // of its points in all four quadrants, in pixels
  long long m_keptEllipseRx = -1, m_keptEllipseRy = -1;
  std::vector<KeptFigure> m_figures;
  std::array<std::uint8_t, kFigureSlots> m_figureSlots{};
  // Where figures are drawn to be recorded: a screen's own, never shared by a copy of it.
  struct Scratch {
    std::unique_ptr<Screen> screen;
    Scratch() = default;
    Scratch(const Scratch&) noexcept {}
    Scratch& operator=(const Scratch&) noexcept { return *this; }
    Scratch(Scratch&&) noexcept = default;
    Scratch& operator=(Scratch&&) noexcept = default;
    ~Scratch() = default;
  };
  Scratch m_figureScratch;  // by a hash of the key: a place in m_figures + 1, or 0
};

}  // namespace sm::platform
