// SPDX-License-Identifier: MIT
// The software screen and its drawing primitives.
#include "platform/screen.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>


namespace sm::platform {

namespace {

// The glyphs of the 256 character codes, 8 rows of 8 pixels each, most significant bit
// leftmost: generated at build time from the system's console font.
constexpr std::uint8_t kGlyphs[256][8] = {
#include "platform/console_glyphs.inc"
};

// Coordinates far outside the screen are held here so that the line arithmetic below
// cannot overflow; such lines only pass through the screen in degenerate cases.
constexpr long long kCoordinateLimit = 1LL << 28;
// Ellipses larger than this (pixels) are not drawn: no meaningful arc of them is visible.
constexpr long long kRadiusLimit = 1LL << 20;

long long Whole(float v) noexcept { return Screen::PixelOf(v); }

}  // namespace

long long Screen::FarPixelOf(float v) noexcept {
  if (std::isnan(v)) return 0;
  double d = std::nearbyint(static_cast<double>(v));
  return static_cast<long long>(std::clamp(d, -static_cast<double>(kCoordinateLimit),
                                           static_cast<double>(kCoordinateLimit)));
}

const Palette& DefaultPalette() noexcept {
  static const Palette palette = {{{0, 0, 0},
                                   {0, 0, 42},
                                   {0, 42, 0},
                                   {0, 42, 42},
                                   {42, 0, 0},
                                   {42, 0, 42},
                                   {42, 21, 0},
                                   {42, 42, 42},
                                   {21, 21, 21},
                                   {21, 21, 63},
                                   {21, 63, 21},
                                   {21, 63, 63},
                                   {63, 21, 21},
                                   {63, 21, 63},
                                   {63, 63, 21},
                                   {63, 63, 63}}};
  return palette;
}

Screen::Screen() : m_palette(DefaultPalette()) {}

void Screen::Clear() {
  CheckUse();
  m_pixels.fill(0);
  Touched();
}

void Screen::SetClip(int x1, int y1, int x2, int y2) {
  CheckUse();
  m_clipX1 = std::clamp(std::min(x1, x2), 0, kWidth - 1);
  m_clipX2 = std::clamp(std::max(x1, x2), 0, kWidth - 1);
  m_clipY1 = std::clamp(std::min(y1, y2), 0, kHeight - 1);
  m_clipY2 = std::clamp(std::max(y1, y2), 0, kHeight - 1);
}

void Screen::ResetClip() { SetClip(0, 0, kWidth - 1, kHeight - 1); }

void Screen::PlotClipped(int x, int y, int colour) noexcept {
  if (x < m_clipX1 || x > m_clipX2 || y < m_clipY1 || y > m_clipY2) return;
  m_pixels[static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(colour & 15);
}

void Screen::SetPixel(int x, int y, int colour) {
  CheckUse();
  PlotClipped(x, y, colour);
  Touched();
}

int Screen::Pixel(int x, int y) const noexcept {
  CheckUse();
  if (x < 0 || x >= kWidth || y < 0 || y >= kHeight) return 0;
  return m_pixels[static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)];
}

// Pixel i of a line (i = 0 at the start point, n at the end point) lies i steps along the
// major axis, and round(i * minor / major) steps along the minor axis, halves rounded away
// from the start. Only the steps whose pixels can fall inside the clipping rectangle are
// visited, so a line of any length costs at most a screen's width of work, and the pixels
// drawn are exactly those of the unclipped line that lie inside.
void Screen::Line(float x1f, float y1f, float x2f, float y2f, int colour, std::uint16_t style) {
  CheckUse();
  const long long x1 = Whole(x1f), y1 = Whole(y1f), x2 = Whole(x2f), y2 = Whole(y2f);
  const long long dx = std::llabs(x2 - x1), dy = std::llabs(y2 - y1);
  const long long sx = x2 >= x1 ? 1 : -1, sy = y2 >= y1 ? 1 : -1;
  if (style == 0xFFFF && std::min(x1, x2) >= m_clipX1 && std::max(x1, x2) <= m_clipX2 && std::min(y1, y2) >= m_clipY1 &&
      std::max(y1, y2) <= m_clipY2) {
    // A solid line with both ends inside the clip lies wholly inside it (as the reports' symbols
    // do): the same pixels, without a test per pixel.
    SolidLineInside(x1, y1, x2, y2, colour);
    Touched();
    return;
  }
  if (std::max(x1, x2) < m_clipX1 || std::min(x1, x2) > m_clipX2 || std::max(y1, y2) < m_clipY1 ||
      std::min(y1, y2) > m_clipY2) {
    // Every pixel of a line lies within the box of its ends: none of this one is inside the clip.
    Touched();
    return;
  }
  const bool xMajor = dx >= dy;
  const long long major = xMajor ? dx : dy, minor = xMajor ? dy : dx;
  const long long majorStart = xMajor ? x1 : y1, majorStep = xMajor ? sx : sy;
  const long long minorStart = xMajor ? y1 : x1, minorStep = xMajor ? sy : sx;
  const long long majorLow = xMajor ? m_clipX1 : m_clipY1, majorHigh = xMajor ? m_clipX2 : m_clipY2;
  const long long minorLow = xMajor ? m_clipY1 : m_clipX1, minorHigh = xMajor ? m_clipY2 : m_clipX2;
  // Range of i whose major coordinate lies inside the clip.
  long long iFirst = 0, iLast = major;
  if (majorStep > 0) {
    iFirst = std::max(iFirst, majorLow - majorStart);
    iLast = std::min(iLast, majorHigh - majorStart);
  } else {
    iFirst = std::max(iFirst, majorStart - majorHigh);
    iLast = std::min(iLast, majorStart - majorLow);
  }
  if (iFirst <= iLast) {
    // The minor offset floor((2 i minor + major) / (2 major)) is carried from pixel to pixel
    // as a quotient and remainder: one division for the first visited pixel, none after.
    const long long denominator = 2 * std::max(major, 1LL);
    const long long numerator = 2 * iFirst * minor + major;
    long long offset = numerator / denominator;
    long long remainder = numerator % denominator;
    const std::size_t majorStride = xMajor ? 1 : kWidth, minorStride = xMajor ? kWidth : 1;
    const auto pixel = static_cast<std::uint8_t>(colour & 15);
    long long a = majorStart + iFirst * majorStep;
    for (long long i = iFirst; i <= iLast; ++i, a += majorStep) {
      const long long b = minorStart + offset * minorStep;
      if (((style >> (15 - (i & 15))) & 1U) != 0 && b >= minorLow && b <= minorHigh) {
        m_pixels[static_cast<std::size_t>(a) * majorStride + static_cast<std::size_t>(b) * minorStride] = pixel;
      }
      remainder += 2 * minor;
      if (remainder >= denominator) {
        remainder -= denominator;
        ++offset;
      }
    }
  }
  Touched();
}

void Screen::SolidLineInside(long long x1, long long y1, long long x2, long long y2, int colour) noexcept {
  SolidLinesInside(x1, y1, x2, y2, colour, std::array<std::ptrdiff_t, 1>{0});
}

template <std::size_t N>
void Screen::SolidLinesInside(long long x1, long long y1, long long x2, long long y2, int colour,
                              const std::array<std::ptrdiff_t, N>& shifts) noexcept {
  const auto pixel = static_cast<std::uint8_t>(colour & 15);
  std::uint8_t* const pixels = m_pixels.data();
  auto at = [](long long x, long long y) { return static_cast<std::ptrdiff_t>(y * kWidth + x); };
  if (y1 == y2) {
    const long long left = std::min(x1, x2);
    for (const std::ptrdiff_t shift : shifts) {
      std::memset(pixels + at(left, y1) + shift, pixel, static_cast<std::size_t>(std::max(x1, x2) - left + 1));
    }
    return;
  }
  const long long dx = std::llabs(x2 - x1), dy = std::llabs(y2 - y1);
  const bool xMajor = dx >= dy;
  const long long major = xMajor ? dx : dy, minor = xMajor ? dy : dx;
  // Steps in the pixel array along each axis of the line, signed by its direction.
  const long long xStep = x2 >= x1 ? 1 : -1, yStep = y2 >= y1 ? kWidth : -kWidth;
  const long long majorStep = xMajor ? xStep : yStep, minorStep = xMajor ? yStep : xStep;
  // As in Line: the minor offset floor((2 i minor + major) / (2 major)), carried as a remainder.
  const long long denominator = 2 * major;
  long long remainder = major;
  std::ptrdiff_t index = at(x1, y1);
  for (long long i = 0; i <= major; ++i, index += majorStep) {
    for (const std::ptrdiff_t shift : shifts) pixels[index + shift] = pixel;
    remainder += 2 * minor;
    if (remainder >= denominator) {
      remainder -= denominator;
      index += minorStep;
    }
  }
}

bool Screen::ThickenedLineInside(long long x1, long long y1, long long x2, long long y2, int colour) noexcept {
  CheckUse();
  if (std::min(x1, x2) < m_clipX1 || std::max(x1, x2) + 1 > m_clipX2 || std::min(y1, y2) < m_clipY1 ||
      std::max(y1, y2) + 1 > m_clipY2) {
    return false;
  }
  // Lines between whole pixels are shifted copies of each other: the same steps, from shifted ends.
  SolidLinesInside(x1, y1, x2, y2, colour, std::array<std::ptrdiff_t, 3>{0, 1, kWidth});
  Touched();
  return true;
}

void Screen::Box(float x1, float y1, float x2, float y2, int colour, std::uint16_t style) {
  Line(x1, y1, x2, y1, colour, style);
  Line(x2, y1, x2, y2, colour, style);
  Line(x2, y2, x1, y2, colour, style);
  Line(x1, y2, x1, y1, colour, style);
}

void Screen::Circle(float cx, float cy, float radius, int colour) { Ellipse(cx, cy, radius, radius, colour); }

namespace {

// The points of the midpoint ellipse with half-axes rx and ry (both above 0) in its first
// quadrant, in order; the other three quadrants mirror them.
template <typename Visit>
void EllipseQuadrant(long long rx, long long ry, Visit&& visit) {
  const long long rx2 = rx * rx, ry2 = ry * ry;
  long long x = 0, y = ry;
  // Region 1: slope above -1, step x.
  long long px = 0, py = 2 * rx2 * y;
  long long p = ry2 - rx2 * ry + rx2 / 4;
  while (px < py) {
    visit(x, y);
    ++x;
    px += 2 * ry2;
    if (p < 0) {
      p += ry2 + px;
    } else {
      --y;
      py -= 2 * rx2;
      p += ry2 + px - py;
    }
  }
  // Region 2: step y.
  p = ry2 * (2 * x + 1) * (2 * x + 1) / 4 + rx2 * (y - 1) * (y - 1) - rx2 * ry2;
  while (y >= 0) {
    visit(x, y);
    --y;
    py -= 2 * rx2;
    if (p > 0) {
      p += rx2 - py;
    } else {
      ++x;
      px += 2 * ry2;
      p += rx2 - py + px;
    }
  }
}

// Ellipses up to this half-axis (pixels) keep their quadrant's points for the next one of
// the same size: the reports draw hundreds of thousands of equal small circles.
constexpr long long kKeptEllipseLimit = 1024;

}  // namespace

// Midpoint ellipse over the first quadrant, mirrored into the other three, so the outline
// is symmetric about both axes through the centre.
void Screen::Ellipse(float cxf, float cyf, float rxf, float ryf, int colour) {
  CheckUse();
  const long long cx = Whole(cxf), cy = Whole(cyf);
  const long long rx = std::llabs(Whole(rxf)), ry = std::llabs(Whole(ryf));
  if (rx > kRadiusLimit || ry > kRadiusLimit) return;
  if (rx == 0 || ry == 0) {
    Line(static_cast<float>(cx - rx), static_cast<float>(cy - ry), static_cast<float>(cx + rx),
         static_cast<float>(cy + ry), colour);
    return;
  }
  const bool inside = cx - rx >= m_clipX1 && cx + rx <= m_clipX2 && cy - ry >= m_clipY1 && cy + ry <= m_clipY2;
  auto plot4 = [&](long long x, long long y) {
    const long long xs[2] = {cx + x, cx - x};
    const long long ys[2] = {cy + y, cy - y};
    for (long long px : xs)
      for (long long py : ys)
        if (inside || (px >= m_clipX1 && px <= m_clipX2 && py >= m_clipY1 && py <= m_clipY2))
          PlotClipped(static_cast<int>(px), static_cast<int>(py), colour);
  };
  if (rx > kKeptEllipseLimit || ry > kKeptEllipseLimit) {
    EllipseQuadrant(rx, ry, plot4);
  } else {
    if (rx != m_keptEllipseRx || ry != m_keptEllipseRy) {
      m_keptEllipse.clear();
      m_keptEllipseOffsets.clear();
      EllipseQuadrant(rx, ry, [this](long long x, long long y) {
        m_keptEllipse.emplace_back(x, y);
        for (const long long px : {x, -x})
          for (const long long py : {y, -y}) m_keptEllipseOffsets.push_back(py * kWidth + px);
      });
      m_keptEllipseRx = rx;
      m_keptEllipseRy = ry;
    }
    if (inside) {
      // Wholly inside the clip: every point is a fixed offset from the centre's pixel.
      const auto centre = static_cast<long long>(cy * kWidth + cx);
      const auto pixel = static_cast<std::uint8_t>(colour & 15);
      for (const long long offset : m_keptEllipseOffsets) m_pixels[static_cast<std::size_t>(centre + offset)] = pixel;
    } else {
      for (const auto& [x, y] : m_keptEllipse) plot4(x, y);
    }
  }
  Touched();
}

// Scanline fill with an explicit stack and a visited mark per pixel: never recursive, and it
// ends whatever the colours inside the region are. The marks carry the number of the fill
// that set them, so no fill has to clear the marks of the one before.
void Screen::FloodFill(float xf, float yf, int colour, int border) {
  CheckUse();
  const long long sx = Whole(xf), sy = Whole(yf);
  if (sx < m_clipX1 || sx > m_clipX2 || sy < m_clipY1 || sy > m_clipY2) return;
  border &= 15;
  auto index = [](long long x, long long y) { return static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x); };
  if (m_pixels[index(sx, sy)] == border) return;
  // Painting in the border colour turns every painted pixel into a border pixel, which is
  // all the marking has to do: such a fill (the reports' symbols) needs no marks.
  if ((colour & 15) == border) {
    FillToBorder(static_cast<int>(sx), static_cast<int>(sy), static_cast<std::uint8_t>(border));
    Touched();
    return;
  }
  if (m_fillMarks.empty() || m_fillGeneration == UINT32_MAX) {
    m_fillMarks.assign(static_cast<std::size_t>(kWidth) * kHeight, 0);
    m_fillGeneration = 0;
  }
  const std::uint32_t mark = ++m_fillGeneration;
  std::vector<std::pair<int, int>>& stack = m_fillStack;
  stack.clear();
  stack.emplace_back(static_cast<int>(sx), static_cast<int>(sy));
  auto fillable = [&](int x, int y) {
    return m_pixels[index(x, y)] != border && m_fillMarks[index(x, y)] != mark;
  };
  while (!stack.empty()) {
    auto [x, y] = stack.back();
    stack.pop_back();
    if (!fillable(x, y)) continue;
    int left = x, right = x;
    while (left - 1 >= m_clipX1 && fillable(left - 1, y)) --left;
    while (right + 1 <= m_clipX2 && fillable(right + 1, y)) ++right;
    for (int i = left; i <= right; ++i) {
      m_fillMarks[index(i, y)] = mark;
      m_pixels[index(i, y)] = static_cast<std::uint8_t>(colour & 15);
    }
    for (int ny : {y - 1, y + 1}) {
      if (ny < m_clipY1 || ny > m_clipY2) continue;
      bool inRun = false;
      for (int i = left; i <= right; ++i) {
        if (fillable(i, ny)) {
          if (!inRun) stack.emplace_back(i, ny);
          inRun = true;
        } else {
          inRun = false;
        }
      }
    }
  }
  Touched();
}

// The fill of FloodFill in the border colour itself: every pixel it paints becomes a border
// pixel, so the pixels are their own marks. The region is the same whatever the order of the
// spans; here spans are painted as runs and points are kept packed, one word each.
void Screen::FillToBorder(int sx, int sy, std::uint8_t border) {
  std::uint8_t* const pixels = m_pixels.data();
  std::vector<std::uint32_t>& stack = m_fillPoints;
  auto pack = [](int x, int y) { return static_cast<std::uint32_t>(y) << 16 | static_cast<std::uint32_t>(x); };
  stack.clear();
  stack.push_back(pack(sx, sy));
  while (!stack.empty()) {
    const std::uint32_t point = stack.back();
    stack.pop_back();
    const int x = static_cast<int>(point & 0xFFFF), y = static_cast<int>(point >> 16);
    std::uint8_t* const row = pixels + static_cast<std::size_t>(y) * kWidth;
    if (row[x] == border) continue;
    int left = x, right = x;
    while (left > m_clipX1 && row[left - 1] != border) --left;
    while (right < m_clipX2 && row[right + 1] != border) ++right;
    std::memset(row + left, border, static_cast<std::size_t>(right - left + 1));
    for (const int ny : {y - 1, y + 1}) {
      if (ny < m_clipY1 || ny > m_clipY2) continue;
      const std::uint8_t* const next = pixels + static_cast<std::size_t>(ny) * kWidth;
      bool inRun = false;
      for (int i = left; i <= right; ++i) {
        const bool open = next[i] != border;
        if (open && !inRun) stack.push_back(pack(i, ny));
        inRun = open;
      }
    }
  }
}

namespace {

constexpr int kFigureSize = 8;  // the largest box of a kept figure, both ways

// Eight pixels of a row as one little-endian word, byte i the pixel i to the right.
std::uint64_t LoadRow(const std::uint8_t* pixels) noexcept {
  std::uint64_t row = 0;
  std::memcpy(&row, pixels, sizeof row);
  return row;
}
void StoreRow(std::uint8_t* pixels, std::uint64_t row) noexcept { std::memcpy(pixels, &row, sizeof row); }

// Bit i set where byte i of the word differs from byte i of pattern.
std::uint64_t DifferingBytes(std::uint64_t row, std::uint64_t pattern) noexcept {
  const std::uint64_t x = row ^ pattern;
  const std::uint64_t high = (((x & 0x7F7F7F7F7F7F7F7FULL) + 0x7F7F7F7F7F7F7F7FULL) | x) & 0x8080808080808080ULL;
  return ((high >> 7) * 0x0102040810204080ULL) >> 56;
}

// For each byte of bits, the word with byte i 0xFF where bit i is set.
constexpr std::array<std::uint64_t, 256> MakeByteMasks() {
  std::array<std::uint64_t, 256> masks{};
  for (std::size_t bits = 0; bits < 256; ++bits) {
    for (int i = 0; i < 8; ++i) {
      if (((bits >> i) & 1U) != 0) masks[bits] |= std::uint64_t{0xFF} << (8 * i);
    }
  }
  return masks;
}
constexpr std::array<std::uint64_t, 256> kByteMasks = MakeByteMasks();

}  // namespace

const Screen::KeptFigure* Screen::FindFigureFurther(std::uint64_t key) noexcept {
  for (std::size_t slot = FigureSlot(key), tries = 0; tries < kFigureSlots; ++tries, slot = (slot + 1) % kFigureSlots) {
    const std::uint8_t place = m_figureSlots[slot];
    if (place == 0) return nullptr;
    if (m_figures[place - 1U].key == key) return &m_figures[place - 1U];
  }
  return nullptr;
}

// The figure is drawn by the primitives themselves on a screen of its own, so the record holds
// exactly their pixels. On that clean screen the fill paints the region of the anchor bounded
// by the outline alone (the 4-connected pixels it reaches). When that region stays off the
// screen's edges, every pixel next to one of it belongs to it or to the outline. Drawn anywhere
// wholly inside the clip, the outline is painted first, so the fill there stays within the same
// region, and paints the pixels of it that it reaches from the anchor over pixels not already of
// the colour: PaintFigure finds those among the region's pixels alone.
const Screen::KeptFigure& Screen::RecordFigure(std::uint64_t key, bool fill,
                                               const std::function<void(Screen&, float, float, int)>& draw) {
  constexpr int kColour = 15;
  // Drawn in a window of the scratch screen around the anchor: a figure (each primitive of it
  // a connected run of pixels near the anchor) or a fill that goes further meets its edge.
  constexpr int kReach = 16;
  constexpr int kLeft = kFigureAnchorX - kReach, kTop = kFigureAnchorY - kReach;
  constexpr int kRight = kFigureAnchorX + kReach, kBottom = kFigureAnchorY + kReach;
  // One scratch screen serves every record: only its window is ever drawn in, and cleared.
  if (!m_figureScratch.screen) m_figureScratch.screen = std::make_unique<Screen>();
  Screen* const scratch = m_figureScratch.screen.get();
  for (int y = kTop; y <= kBottom; ++y) {
    std::memset(scratch->m_pixels.data() + static_cast<std::size_t>(y) * kWidth + kLeft, 0, kRight - kLeft + 1);
  }
  scratch->SetClip(kLeft, kTop, kRight, kBottom);
  draw(*scratch, static_cast<float>(kFigureAnchorX), static_cast<float>(kFigureAnchorY), kColour);
  std::vector<std::uint8_t> drawn;
  for (int y = kTop; y <= kBottom; ++y) {
    const auto row = scratch->m_pixels.begin() + static_cast<std::ptrdiff_t>(y) * kWidth;
    drawn.insert(drawn.end(), row + kLeft, row + kRight + 1);
  }
  if (fill) scratch->FloodFill(static_cast<float>(kFigureAnchorX), static_cast<float>(kFigureAnchorY), kColour, kColour);
  KeptFigure figure;
  figure.key = key;
  figure.usable = true;
  std::vector<std::pair<int, int>> outline, inside;
  for (int y = kTop, i = 0; y <= kBottom; ++y) {
    for (int x = kLeft; x <= kRight; ++x, ++i) {
      if (scratch->m_pixels[static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)] == 0) continue;
      // A figure that reaches the edge is too large for the record, or its fill leaks.
      if (x == kLeft || y == kTop || x == kRight || y == kBottom) figure.usable = false;
      const int dx = x - kFigureAnchorX, dy = y - kFigureAnchorY;
      figure.left = std::min(figure.left, dx);
      figure.right = std::max(figure.right, dx);
      figure.top = std::min(figure.top, dy);
      figure.bottom = std::max(figure.bottom, dy);
      (drawn[static_cast<std::size_t>(i)] != 0 ? outline : inside).emplace_back(dx, dy);
    }
  }
  if (figure.right - figure.left >= kFigureSize || figure.bottom - figure.top >= kFigureSize) figure.usable = false;
  if (figure.usable) {
    for (const auto& [dx, dy] : outline) {
      figure.outline[static_cast<std::size_t>(dy - figure.top)] |= static_cast<std::uint8_t>(1U << (dx - figure.left));
    }
    for (const auto& [dx, dy] : inside) {
      const int bit = (dy - figure.top) * kFigureSize + (dx - figure.left);
      figure.inside |= std::uint64_t{1} << bit;
      if (dx == 0 && dy == 0) figure.anchorBit = bit;
    }
  }
  if (m_figures.size() + 1 >= kFigureSlots) {
    // More shapes than places (never for the reports' few): the oldest records go.
    m_figures.clear();
    m_figureSlots.fill(0);
  }
  m_figures.push_back(figure);
  std::size_t slot = FigureSlot(key);
  while (m_figureSlots[slot] != 0) slot = (slot + 1) % kFigureSlots;
  m_figureSlots[slot] = static_cast<std::uint8_t>(m_figures.size());
  return m_figures.back();
}

bool Screen::PaintFigure(const KeptFigure& figure, long long x, long long y, int colour) noexcept {
  if (!figure.usable || x + figure.left < m_clipX1 || x + figure.right > m_clipX2 || y + figure.top < m_clipY1 ||
      y + figure.bottom > m_clipY2) {
    return false;
  }
  const auto first = static_cast<std::size_t>((y + figure.top) * kWidth + x + figure.left);
  const int rows = figure.bottom - figure.top + 1;
  // Each row is read and written as eight pixels; those past the figure are written back as
  // they were. The last eight of the screen are left to the primitives.
  if (first + static_cast<std::size_t>(rows - 1) * kWidth + kFigureSize > m_pixels.size()) return false;
  std::uint8_t* const box = m_pixels.data() + first;
  const auto pixel = static_cast<std::uint8_t>(colour & 15);
  const std::uint64_t fill = 0x0101010101010101ULL * pixel;
  std::uint64_t reached = 0;
  if (figure.anchorBit >= 0 && m_pixels[static_cast<std::size_t>(y * kWidth + x)] != pixel) {
    // The pixels of the region that the fill can cross (the outline is not among them), then
    // those it reaches from the anchor, a step in each of the four directions at a time.
    std::uint64_t open = 0;
    for (int r = 0; r < rows; ++r) {
      open |= DifferingBytes(LoadRow(box + static_cast<std::size_t>(r) * kWidth), fill) << (kFigureSize * r);
    }
    open &= figure.inside;
    reached = std::uint64_t{1} << figure.anchorBit;
    if (open == figure.inside) {
      reached = open;  // the region holds together, as on the clean screen
    } else {
      constexpr std::uint64_t kNotLeftColumn = ~0x0101010101010101ULL, kNotRightColumn = ~0x8080808080808080ULL;
      while (true) {
        const std::uint64_t grown = (reached | (reached << 1 & kNotLeftColumn) | (reached >> 1 & kNotRightColumn) |
                                     reached << kFigureSize | reached >> kFigureSize) & open;
        if (grown == reached) break;
        reached = grown;
      }
    }
  }
  for (int r = 0; r < rows; ++r) {
    const std::uint64_t mask =
        kByteMasks[figure.outline[static_cast<std::size_t>(r)] | ((reached >> (kFigureSize * r)) & 0xFF)];
    std::uint8_t* const row = box + static_cast<std::size_t>(r) * kWidth;
    StoreRow(row, (LoadRow(row) & ~mask) | (fill & mask));
  }
  Touched();
  return true;
}

namespace {

// For each 8-pixel glyph row, its pixels as eight bytes, 0xFF where the glyph is set: text
// paints a whole cell row with one store.
constexpr std::array<std::uint64_t, 256> MakeRowMasks() {
  std::array<std::uint64_t, 256> masks{};
  for (std::size_t bits = 0; bits < 256; ++bits) {
    std::uint64_t mask = 0;
    for (int gx = 0; gx < 8; ++gx) {
      if (((bits >> (7 - gx)) & 1U) != 0) mask |= std::uint64_t{0xFF} << (8 * gx);
    }
    masks[bits] = mask;
  }
  return masks;
}
constexpr std::array<std::uint64_t, 256> kRowMasks = MakeRowMasks();

}  // namespace

void Screen::Text(int row, int column, std::string_view text, int colour) {
  CheckUse();
  if (row < 1 || row > kTextRows) return;
  static_assert(std::endian::native == std::endian::little, "glyph row masks are laid out for little-endian bytes");
  const int top = (row - 1) * 8;
  const std::uint64_t fill = std::uint64_t{0x0101010101010101} * static_cast<std::uint64_t>(colour & 15);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const long long col = static_cast<long long>(column) + static_cast<long long>(i);
    if (col > kTextColumns) break;
    if (col < 1) continue;
    const int left = static_cast<int>(col - 1) * 8;
    const auto& glyph = kGlyphs[static_cast<unsigned char>(text[i])];
    for (int gy = 0; gy < 8; ++gy) {
      const std::uint64_t cells = kRowMasks[glyph[gy]] & fill;
      std::memcpy(&m_pixels[static_cast<std::size_t>(top + gy) * kWidth + static_cast<std::size_t>(left)], &cells,
                  sizeof cells);
    }
  }
  Touched();
}

void Screen::SetPaletteEntry(int index, PaletteEntry entry) {
  CheckUse();
  assert(index >= 0 && index < 16);
  entry.red = std::min<std::uint8_t>(entry.red, 63);
  entry.green = std::min<std::uint8_t>(entry.green, 63);
  entry.blue = std::min<std::uint8_t>(entry.blue, 63);
  m_palette[static_cast<std::size_t>(index & 15)] = entry;
  Touched();
}

void Screen::RestoreDefaultPalette() {
  CheckUse();
  m_palette = DefaultPalette();
  Touched();
}

void Screen::SetPixels(const std::array<std::uint8_t, kWidth * kHeight>& pixels) {
  CheckUse();
  for (std::size_t i = 0; i < pixels.size(); ++i) m_pixels[i] = pixels[i] & 15;
  Touched();
}

}  // namespace sm::platform
