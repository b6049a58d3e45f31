// SPDX-License-Identifier: MIT
// Drawing a run's marks with cairo: the same layers as the screen, at true geometry, in a
// real font, with the figure's own additions (outlook fills, watch numbers, the grid's colour
// scale, the legend). Built as a library of its own, loaded only by a run that makes a figure.
#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <mutex>
#include <numbers>

#include "figure/detail/legend.hpp"
#include "figure/render_plugin/drawing.hpp"
#include "figure/render_plugin/light.hpp"
#include "figure/render_plugin/png_figure.hpp"
#include "figure/detail/styles.hpp"
#include "figure/figure.hpp"
#include "geometry/frame.hpp"
#include "platform/screen.hpp"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace sm::figure {

namespace {

using namespace drawing;  // NOLINT(google-build-using-namespace): the helpers the painters share
using geometry::Bounds;
using detail::GridScale;
using detail::LegendRow;
using detail::LegendSymbol;
using detail::Rgb;

constexpr double kScreenWidth = platform::Screen::kWidth;
constexpr double kScreenHeight = platform::Screen::kHeight;

// Sizes in screen pixels, so that the figure looks like the screen at a higher resolution.
constexpr double kHairline = 1;             // every one-pixel line of the screen
constexpr double kHatchSpacing = 5;         // between the lines hatching a significant area
constexpr double kHatchWidth = 0.8;
constexpr double kTrackWidth = 2;           // three one-pixel lines side by side make a track two pixels thick
constexpr double kHailDotRadius = 2.5;      // a filled circle of radius 2 covers pixels to 2.5 from its centre
constexpr double kPlusHalfLength = 3;       // the plus sign's arms
constexpr double kTextCell = 8;             // a cell of the 80 x 60 text grid
constexpr double kCellTextHeight = 8;       // capital letters of the text grid: as high as a cell
constexpr double kValuePitch = 6;           // plotted values: one glyph every 6 pixels
constexpr double kValueHeight = 6;          // ... each 6 pixels high
constexpr double kWatchNumberHeight = 7;
constexpr double kWatchNumberMargin = 1;
constexpr double kRiskBandWidth = 8;        // the band along the risk side of an open outlook line
constexpr double kSmallestCountHeight = 2;  // grid counts smaller than this are left out
// The glyph of a plotted value covers the pixels from 1 left of its anchor to 2 right of it
// and from 3 above to 2 below: its middle lies half a pixel right of and above the anchor.
constexpr double kValueMiddleX = 0.5, kValueMiddleY = -0.5;

constexpr int kBlack = 0, kFrameColour = 8, kLightText = 14, kLegendTextColour = 15;
constexpr double kMapFrameLeft = 1, kMapFrameTop = 1, kMapFrameRight = 639, kMapFrameBottom = 465;

// Reports keep the screen's stacking (a later report over an earlier one) as long as that
// takes at most this many changes of colour; a denser map draws each colour at once, which
// keeps a figure of a whole record a few paths.
constexpr std::size_t kMostReportRuns = 64;

// The legend, in screen pixels.
constexpr double kLegendFontSize = 6.5;
constexpr double kLegendRowHeight = 8.5;
constexpr double kLegendPadding = 4;
constexpr double kLegendSymbolWidth = 16;
constexpr double kLegendIndent = 8;
constexpr double kLegendGap = 8;
constexpr double kLegendInset = 4;
constexpr double kLegendOpacity = 0.82;

constexpr const char* kMonospaceFamily = "DejaVu Sans Mono";
constexpr const char* kSansFamily = "DejaVu Sans";

/// A plotted value as the screen lays it out: blanks at both ends removed; from the last
/// character leftwards one glyph every 6 pixels, the last anchored 6 pixels left of x; a
/// leading minus sign drawn left of the digits; a character that is no digit (and no U, the
/// mark of an unrated tornado) shown as 0, as the screen's glyphs show it.
void AddValue(GlyphRun& run, const Font& font, double x, double y, std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  bool negative = false;
  if (!text.empty() && text.front() == '-') {
    negative = true;
    text.remove_prefix(1);
  }
  std::string shown;
  for (char c : text) shown += (c >= '0' && c <= '9') || c == 'U' ? c : '0';
  if (negative) shown.insert(shown.begin(), '-');
  if (shown.empty()) return;
  const double firstAnchor = x - kValuePitch * static_cast<double>(shown.size());
  run.AddCentred(font, shown, firstAnchor + kValueMiddleX, kValuePitch, y + kValueMiddleY);
}

/// The tornado triangle of the screen (corners 3 left and 2 up, 3 right and 2 up, 3 down
/// from the report) filled and edged by a line one pixel wide: the triangle grown by half a
/// pixel on every side, which is the triangle scaled about the centre of its inscribed
/// circle. Corners relative to the report.
std::array<Point, 3> EdgedTriangle() {
  const std::array<Point, 3> corners = {Point{-3, -2}, Point{3, -2}, Point{0, 3}};
  std::array<double, 3> opposite{};  // the length of the side opposite each corner
  for (std::size_t i = 0; i < 3; ++i) {
    const Point& p = corners[(i + 1) % 3];
    const Point& q = corners[(i + 2) % 3];
    opposite[i] = std::hypot(static_cast<double>(p.x) - q.x, static_cast<double>(p.y) - q.y);
  }
  const double perimeter = opposite[0] + opposite[1] + opposite[2];
  double cx = 0, cy = 0;
  for (std::size_t i = 0; i < 3; ++i) {
    cx += opposite[i] * corners[i].x / perimeter;
    cy += opposite[i] * corners[i].y / perimeter;
  }
  const double area = std::fabs((corners[1].x - corners[0].x) * (corners[2].y - corners[0].y) -
                                (corners[2].x - corners[0].x) * (corners[1].y - corners[0].y)) /
                      2;
  const double inradius = area / (perimeter / 2);
  const double grow = (inradius + kHairline / 2) / inradius;
  std::array<Point, 3> edged{};
  for (std::size_t i = 0; i < 3; ++i) {
    edged[i] = {static_cast<float>(cx + (corners[i].x - cx) * grow), static_cast<float>(cy + (corners[i].y - cy) * grow)};
  }
  return edged;
}

/// Where the screen anchors a report's value.
Point ValueAnchor(const ReportPlot& r, std::size_t length) {
  if (r.plotKind == 1) return r.end == r.start ? Point{r.start.x + 4, r.start.y} : Point{r.start.x + 2, r.start.y - 2};
  // Hail and wind values are centred on the report: 3 pixels right for each character.
  return {r.start.x + 3 * static_cast<float>(length), r.start.y};
}


class Painter {
 public:
  /// fontLock: the held FontLock() of a band drawn beside others, let go around the marks
  /// that use no font; null for a drawing alone.
  /// texts: where given (an SVG), the lines of text are added there instead of being drawn.
  Painter(cairo_t* cr, const Marks& marks, const FigureOptions& options, std::unique_lock<std::mutex>* fontLock = nullptr,
          svg::TextLines* texts = nullptr)
      : m_cr(cr), m_marks(marks), m_options(options), m_fontLock(fontLock), m_texts(texts) {
    m_fontOptions = cairo_font_options_create();
    // Outlines placed exactly where asked, at any size: no snapping of glyphs to pixels.
    cairo_font_options_set_hint_style(m_fontOptions, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(m_fontOptions, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_antialias(m_fontOptions, CAIRO_ANTIALIAS_GRAY);
  }
  ~Painter() { cairo_font_options_destroy(m_fontOptions); }
  Painter(const Painter&) = delete;
  Painter& operator=(const Painter&) = delete;

  /// Paints the layers of mask (each is a group of its own in an SVG; all of them for a PNG
  /// and a PDF, in the screen's order).
  void Paint(unsigned mask = kAllLayers) {
    m_mask = mask;
    const double width = m_options.size.width, height = m_options.size.height;
    // A PNG samples coverage on a 4 x 4 grid a pixel: at these sizes as smooth to the eye as
    // the finer default, and three times faster on a map of many thousand marks.
    if (m_options.format == Format::Png) cairo_set_antialias(m_cr, CAIRO_ANTIALIAS_FAST);
    if (mask & kBaseMap) {
      SetColour(m_cr, kBlack);
      cairo_paint(m_cr);
    }
    // One scale for both directions keeps the screen's shape; the rest is left black.
    const double scale = std::min(width / kScreenWidth, height / kScreenHeight);
    cairo_translate(m_cr, (width - kScreenWidth * scale) / 2, (height - kScreenHeight * scale) / 2);
    cairo_scale(m_cr, scale, scale);
    // Pixel centres sit at whole screen positions: pixel i covers i - 0.5 to i + 0.5.
    cairo_translate(m_cr, 0.5, 0.5);

    m_valueFont = std::make_unique<Font>(
        m_cr, kMonospaceFamily, CAIRO_FONT_WEIGHT_NORMAL,
        SizeForDigitHeight(m_cr, kMonospaceFamily, CAIRO_FONT_WEIGHT_NORMAL, kValueHeight, m_fontOptions),
        m_fontOptions);

    if (mask & kBaseMap) Background();
    const RunFacts& run = m_marks.run;
    cairo_save(m_cr);
    cairo_rectangle(m_cr, run.clipLeft - 0.5, run.clipTop - 0.5, run.clipRight - run.clipLeft + 1.0,
                    run.clipBottom - run.clipTop + 1.0);
    cairo_clip(m_cr);
    const GridScale gridScale = GridColourScale();
    {
      const Unlocked noFonts(m_fontLock);
      if (mask & kGrid) GridCells(gridScale);
      if (mask & kBoundaries) {
        Outlines();
        Rings();
      }
      if (mask & kOutlooks) OutlookAreas();
      if (mask & kWatches) WatchBoxes();
    }
    if (mask & (kTracks | kHail | kWind | kValues)) Reports();
    if (mask & kValues) {
      GridCounts(gridScale);
      WatchNumbers();
    }
    cairo_restore(m_cr);
    if (mask & kTitle) Texts();
    if ((mask & kLegend) && m_options.legend && m_marks.begun) Legend(gridScale);
  }

 private:
  void Background() {
    if (m_marks.background.size() != static_cast<std::size_t>(kScreenWidth * kScreenHeight * 3)) {
      // No loaded image: the screen's frame around the map area, as the run sets it up.
      if (!m_marks.begun) return;
      SetColour(m_cr, kFrameColour);
      cairo_rectangle(m_cr, kMapFrameLeft, kMapFrameTop, kMapFrameRight - kMapFrameLeft,
                      kMapFrameBottom - kMapFrameTop);
      Stroke(m_cr, kHairline, CAIRO_LINE_CAP_SQUARE, CAIRO_LINE_JOIN_MITER);
      return;
    }
    PaintLoadedScreen(m_cr, m_marks.background);
  }

  [[nodiscard]] GridScale GridColourScale() const {
    float largest = 0;
    for (const GridCell& c : m_marks.grid) {
      if (std::isfinite(c.count)) largest = std::max(largest, c.count);
    }
    return detail::MakeGridScale(largest);
  }

  /// GRID=: each cell that holds reports filled in the colour of its class, under the base
  /// map so that the outlines stay on top.
  void GridCells(const GridScale& scale) {
    for (std::size_t k = 0; k < scale.lowerBounds.size(); ++k) {
      bool any = false;
      for (const GridCell& c : m_marks.grid) {
        if (!std::isfinite(c.count) || scale.ClassOf(c.count) != static_cast<int>(k)) continue;
        if (!Drawable(c.topLeft) || !Drawable(c.bottomRight)) continue;
        const double x = std::min(c.topLeft.x, c.bottomRight.x), y = std::min(c.topLeft.y, c.bottomRight.y);
        cairo_rectangle(m_cr, x, y, std::fabs(c.bottomRight.x - c.topLeft.x), std::fabs(c.bottomRight.y - c.topLeft.y));
        any = true;
      }
      if (!any) continue;
      SetColour(m_cr, scale.ClassColour(static_cast<int>(k)));
      cairo_fill(m_cr);
    }
  }

  /// The base map: the polylines of one pen in one path.
  void Outlines() {
    const auto& outlines = m_marks.outlines;
    std::size_t i = 0;
    while (i < outlines.size()) {
      const scene::OutlinePen pen = outlines[i].pen;
      std::size_t j = i;
      for (; j < outlines.size(); ++j) {
        const scene::OutlinePen& p = outlines[j].pen;
        if (p.colour != pen.colour || p.width != pen.width || p.style != pen.style) break;
        AddPolyline(m_cr, outlines[j].points);
      }
      i = j;
      // A pen of width 0 draws nothing on the screen either.
      if (pen.width <= 0 || pen.style == 0) {
        cairo_new_path(m_cr);
        continue;
      }
      SetColour(m_cr, pen.colour);
      SetLineStyle(m_cr, pen.style);
      Stroke(m_cr, pen.width, CAIRO_LINE_CAP_ROUND, CAIRO_LINE_JOIN_ROUND);
      SetLineStyle(m_cr, platform::Screen::kSolid);
    }
  }

  void Ellipse(const Point& centre, double rx, double ry) {
    if (!Drawable(centre) || !(rx >= 0 && ry >= 0 && rx < geometry::kDrawable.right && ry < geometry::kDrawable.bottom)) {
      return;
    }
    cairo_new_sub_path(m_cr);
    if (rx == 0 || ry == 0) {
      // A flat ellipse is a line.
      AddSegment(m_cr, {centre.x - static_cast<float>(rx), centre.y - static_cast<float>(ry)},
                 {centre.x + static_cast<float>(rx), centre.y + static_cast<float>(ry)});
      return;
    }
    cairo_save(m_cr);
    cairo_translate(m_cr, centre.x, centre.y);
    cairo_scale(m_cr, rx, ry);
    cairo_arc(m_cr, 0, 0, 1, 0, 2 * std::numbers::pi);
    cairo_restore(m_cr);
  }

  void Rings() {
    for (const RingMark& ring : m_marks.rings) {
      Ellipse(ring.centre, ring.dotRadius, ring.dotRadius);
      Ellipse(ring.centre, ring.radiusX, ring.radiusY);
      SetColour(m_cr, ring.colour);
      Stroke(m_cr, kHairline, CAIRO_LINE_CAP_BUTT, CAIRO_LINE_JOIN_ROUND);
    }
  }

  /// Outlook areas in their category's colour, each higher risk covering the lower ones as
  /// on the forecasters' maps, the whole see-through; then every outline as the screen draws
  /// it. A closed area is filled inside its ring. An open line (an area cut by the border in
  /// the product, the risk on its right) gets a band of the colour along its risk side: how
  /// far the area reaches beyond the line is the border's, which the figure does not hold.
  void OutlookAreas() {
    if (!m_marks.probabilityHazard.empty()) {
      // The probabilistic outlook asked for, in place of the categorical areas, hatched in
      // the screen's white.
      FillProbabilities(m_cr, m_marks,
                        {{1, 1, 1}, detail::kCategoryFillOpacity, m_options.palette, kHatchSpacing, kHatchWidth, kHairline});
      return;
    }
    const auto& areas = m_marks.areas;
    FillOutlookAreas(m_cr, m_marks, 2 * kRiskBandWidth);
    StrokeRuns(areas, [this](const AreaMark& a) { AddPolyline(m_cr, a.path); },
               [](const AreaMark& a) { return a.colour; }, kHairline);
  }

  void WatchBoxes() {
    const auto& watches = m_marks.watches;
    StrokeRuns(
        watches,
        [this](const WatchBoxMark& w) {
          const auto& c = w.corners;
          AddPolyline(m_cr, {c[0], c[1], c[2], c[3], c[0]});
        },
        [](const WatchBoxMark& w) { return w.colour; }, kHairline);
  }

  /// The watch number in the middle of its box, in the box's colour, over the reports on a
  /// dark see-through patch, so that it can be read over a busy box.
  void WatchNumbers() {
    const auto& watches = m_marks.watches;
    if (watches.empty()) return;
    const Font font(m_cr, kMonospaceFamily, CAIRO_FONT_WEIGHT_BOLD,
                    SizeForDigitHeight(m_cr, kMonospaceFamily, CAIRO_FONT_WEIGHT_BOLD, kWatchNumberHeight, m_fontOptions),
                    m_fontOptions);
    for (const WatchBoxMark& w : watches) {
      if (w.number.empty()) continue;
      Point middle{0, 0};
      for (const Point& c : w.corners) middle = {middle.x + c.x / 4, middle.y + c.y / 4};
      if (!InsideMapArea(middle)) continue;
      GlyphRun run(m_texts);
      const double width = font.TextWidth(w.number);
      run.AddCentred(font, w.number, middle.x - width / 2 + font.Advance('0') / 2, font.Advance('0'), middle.y);
      cairo_rectangle(m_cr, middle.x - width / 2 - kWatchNumberMargin, middle.y - kWatchNumberHeight / 2 - kWatchNumberMargin,
                      width + 2 * kWatchNumberMargin, kWatchNumberHeight + 2 * kWatchNumberMargin);
      SetColour(m_cr, detail::PaletteColour(m_marks.palette, kBlack), kLegendOpacity);
      cairo_fill(m_cr);
      SetColour(m_cr, w.colour);
      run.Show(m_cr, font);
    }
  }

  /// Consecutive marks of one colour stroked as one path.
  template <typename Mark, typename AddPath, typename ColourOf>
  void StrokeRuns(const std::vector<Mark>& marks, AddPath add, ColourOf colourOf, double width) {
    for (std::size_t i = 0; i < marks.size();) {
      const int colour = colourOf(marks[i]);
      for (; i < marks.size() && colourOf(marks[i]) == colour; ++i) add(marks[i]);
      SetColour(m_cr, colour);
      Stroke(m_cr, width, CAIRO_LINE_CAP_SQUARE, CAIRO_LINE_JOIN_MITER);
    }
  }

  [[nodiscard]] bool InsideMapArea(const Point& p) const {
    const RunFacts& r = m_marks.run;
    return p.x >= r.clipLeft - 0.5 && p.x <= r.clipRight + 0.5 && p.y >= r.clipTop - 0.5 && p.y <= r.clipBottom + 0.5;
  }

  void Reports() {
    const auto& reports = m_marks.reports;
    std::size_t runs = 0;
    for (std::size_t i = 0; i < reports.size(); ++i) runs += i == 0 || reports[i].colour != reports[i - 1].colour;
    if (runs <= kMostReportRuns) {
      for (std::size_t i = 0; i < reports.size();) {
        std::size_t j = i;
        while (j < reports.size() && reports[j].colour == reports[i].colour) ++j;
        ReportBatch(i, j, reports[i].colour, true);
        i = j;
      }
      return;
    }
    std::vector<int> colours;
    for (const ReportPlot& r : reports) {
      if (std::find(colours.begin(), colours.end(), r.colour) == colours.end()) colours.push_back(r.colour);
    }
    for (int colour : colours) ReportBatch(0, reports.size(), colour, false);
  }

  /// The reports from..to of one colour: tracks, triangles, dots, plus signs, then values.
  void ReportBatch(std::size_t from, std::size_t to, int colour, bool allOfColour) {
    const auto& reports = m_marks.reports;
    const RunFacts& run = m_marks.run;
    auto each = [&](auto&& draw) {
      for (std::size_t i = from; i < to; ++i) {
        if (allOfColour || reports[i].colour == colour) draw(reports[i]);
      }
    };
    {
      const Unlocked noFonts(m_fontLock);
      SetColour(m_cr, colour);
      // Vector figures stroke lines, which keeps them small; a PNG fills the same shapes as
      // polygons, which the rasterizer draws many times faster than it strokes.
      const bool vector = m_options.format != Format::Png;
      bool any = false;
      const bool tracks = (m_mask & kTracks) != 0, hail = (m_mask & kHail) != 0, wind = (m_mask & kWind) != 0;
      each([&](const ReportPlot& r) {
        if (!tracks || r.plotKind != 1 || r.end == r.start) return;
        any = true;
        if (vector) {
          AddSegment(m_cr, r.start, r.end);
        } else if (const auto cut = geometry::ClipSegment(r.start, r.end, geometry::kDrawable)) {
          AddThickSegment(m_cr, cut->first, cut->second, kTrackWidth);
        }
      });
      if (any && vector) Stroke(m_cr, kTrackWidth, CAIRO_LINE_CAP_SQUARE, CAIRO_LINE_JOIN_MITER);
      if (any && !vector) cairo_fill(m_cr);

      any = false;
      const std::array<Point, 3> triangle = EdgedTriangle();
      each([&](const ReportPlot& r) {
        if (!tracks || r.plotKind != 1 || !(r.end == r.start) || run.plotFScale || !Drawable(r.start)) return;
        const Point& s = r.start;
        MoveTo(m_cr, {s.x + triangle[0].x, s.y + triangle[0].y});
        LineTo(m_cr, {s.x + triangle[1].x, s.y + triangle[1].y});
        LineTo(m_cr, {s.x + triangle[2].x, s.y + triangle[2].y});
        cairo_close_path(m_cr);
        any = true;
      });
      if (any) cairo_fill(m_cr);

      any = false;
      each([&](const ReportPlot& r) {
        if (!hail || r.plotKind != 6 || run.plotHailSize || !Drawable(r.start)) return;
        cairo_new_sub_path(m_cr);
        cairo_arc(m_cr, r.start.x, r.start.y, kHailDotRadius, 0, 2 * std::numbers::pi);
        any = true;
      });
      if (any) cairo_fill(m_cr);

      any = false;
      each([&](const ReportPlot& r) {
        if (!wind || r.plotKind != 7 || !r.value.empty() || !Drawable(r.start)) return;
        const Point& s = r.start;
        const auto arm = static_cast<float>(kPlusHalfLength);
        any = true;
        if (vector) {
          MoveTo(m_cr, {s.x - arm, s.y});
          LineTo(m_cr, {s.x + arm, s.y});
          MoveTo(m_cr, {s.x, s.y - arm});
          LineTo(m_cr, {s.x, s.y + arm});
        } else {
          AddThickSegment(m_cr, {s.x - arm, s.y}, {s.x + arm, s.y}, kHairline);
          AddThickSegment(m_cr, {s.x, s.y - arm}, {s.x, s.y + arm}, kHairline);
        }
      });
      // Square ends make each arm reach the far side of its end pixel, as the pixels do.
      if (any && vector) Stroke(m_cr, kHairline, CAIRO_LINE_CAP_SQUARE, CAIRO_LINE_JOIN_MITER);
      if (any && !vector) cairo_fill(m_cr);

    }
    if ((m_mask & kValues) == 0) return;
    GlyphRun values(m_texts);
    each([&](const ReportPlot& r) {
      const std::string& text = r.value;
      if (text.empty() || !Drawable(r.start)) return;
      const Point anchor = ValueAnchor(r, text.size());
      AddValue(values, *m_valueFont, anchor.x, anchor.y, text);
    });
    values.Show(m_cr, *m_valueFont);
  }

  /// GRID=: each cell's count in the middle of its cell, at one size for all cells that
  /// lets the largest count fit its cell; empty cells stay blank.
  void GridCounts(const GridScale& scale) {
    if (m_marks.grid.empty()) return;
    const GridCell& first = m_marks.grid.front();
    const double cellWidth = std::fabs(first.bottomRight.x - first.topLeft.x);
    const double cellHeight = std::fabs(first.bottomRight.y - first.topLeft.y);
    std::size_t longest = 1;
    for (const GridCell& c : m_marks.grid) {
      longest = std::max(longest, c.text.size());
    }
    // A count takes 85 % of its cell's width at most, and 60 % of its height.
    constexpr double kWidthShare = 0.85, kHeightShare = 0.6;
    // The font's digits are as wide for their height at every size.
    const Font probe(m_cr, kMonospaceFamily, CAIRO_FONT_WEIGHT_NORMAL, kValueHeight, m_fontOptions);
    const double advancePerHeight = probe.InkHeight() > 0 ? probe.Advance('0') / probe.InkHeight() : 1;
    double height = std::min({kValueHeight, cellHeight * kHeightShare,
                              cellWidth * kWidthShare / (advancePerHeight * static_cast<double>(longest))});
    height = std::max(height, kSmallestCountHeight);
    const Font font(m_cr, kMonospaceFamily, CAIRO_FONT_WEIGHT_NORMAL,
                    SizeForDigitHeight(m_cr, kMonospaceFamily, CAIRO_FONT_WEIGHT_NORMAL, height, m_fontOptions),
                    m_fontOptions);
    GlyphRun light(m_texts), dark(m_texts);
    for (const GridCell& c : m_marks.grid) {
      if (!std::isfinite(c.count) || c.count < 1 || !Drawable(c.centre)) continue;
      const std::string& text = c.text;
      const double width = font.TextWidth(text);
      if (width > cellWidth * kWidthShare + 1e-9) continue;
      const double pitch = font.Advance('0');
      const bool onLight = detail::Lightness(scale.ClassColour(scale.ClassOf(c.count))) > 0.5;
      (onLight ? dark : light).AddCentred(font, text, c.centre.x - width / 2 + pitch / 2, pitch, c.centre.y);
    }
    SetColour(m_cr, kLightText);
    light.Show(m_cr, font);
    SetColour(m_cr, kBlack);
    dark.Show(m_cr, font);
  }

  /// The title line and the risk label: each character in its text cell, on the cell's
  /// black ground, as the screen writes them.
  void Texts() {
    if (m_marks.texts.empty()) return;
    const Font font(m_cr, kMonospaceFamily, CAIRO_FONT_WEIGHT_NORMAL,
                    SizeForDigitHeight(m_cr, kMonospaceFamily, CAIRO_FONT_WEIGHT_NORMAL, kCellTextHeight, m_fontOptions),
                    m_fontOptions);
    for (const TextMark& t : m_marks.texts) {
      const std::size_t columns = std::min<std::size_t>(t.text.size(), static_cast<std::size_t>(std::max(0, 81 - t.column)));
      if (columns == 0) continue;
      cairo_rectangle(m_cr, (t.column - 1) * kTextCell - 0.5, (t.row - 1) * kTextCell - 0.5,
                      static_cast<double>(columns) * kTextCell, kTextCell);
    }
    SetColour(m_cr, kBlack);
    cairo_fill(m_cr);
    for (const TextMark& t : m_marks.texts) {
      const std::size_t columns = std::min<std::size_t>(t.text.size(), static_cast<std::size_t>(std::max(0, 81 - t.column)));
      GlyphRun run(m_texts);
      run.AddCentred(font, std::string_view(t.text).substr(0, columns), (t.column - 1) * kTextCell + 3.5, kTextCell,
                     (t.row - 1) * kTextCell + 3.5);
      SetColour(m_cr, t.colour);
      run.Show(m_cr, font);
    }
  }

  /// Of the places given for a box of the size given, the one over the fewest marks; never
  /// one over the risk label. The first of equals wins.
  [[nodiscard]] Point QuietestCorner(const std::array<Point, 4>& places, double width, double height) const {
    Point best = places[0];
    double fewest = std::numeric_limits<double>::infinity();
    for (const Point& place : places) {
      const Bounds box{place.x - kLegendInset, place.y - kLegendInset, place.x + width + kLegendInset,
                       place.y + height + kLegendInset};
      double marks = 0;
      auto count = [&](const Point& p) { marks += geometry::Inside(p, box) ? 1 : 0; };
      for (const ReportPlot& r : m_marks.reports) {
        count(r.start);
        if (!(r.end == r.start)) count(r.end);
      }
      for (const WatchBoxMark& w : m_marks.watches) {
        for (const Point& c : w.corners) count(c);
      }
      for (const AreaMark& a : m_marks.areas) {
        for (const Point& p : a.path) count(p);
      }
      for (const GridCell& c : m_marks.grid) {
        if (c.count >= 1) count(c.centre);
      }
      for (const TextMark& t : m_marks.texts) {
        const double textLeft = (t.column - 1) * kTextCell - 0.5, textTop = (t.row - 1) * kTextCell - 0.5;
        const double textRight = textLeft + kTextCell * static_cast<double>(t.text.size()), textBottom = textTop + kTextCell;
        if (textLeft < box.right && textRight > box.left && textTop < box.bottom && textBottom > box.top) {
          marks = std::numeric_limits<double>::max();
        }
      }
      if (marks < fewest) {
        fewest = marks;
        best = place;
      }
    }
    return best;
  }

  void Legend(const GridScale& scale);
  void LegendSymbol(const LegendRow& row, LegendSymbol symbol, double middleX, double middleY);

  /// A screen colour as the run's palette shows it.
  void SetColour(cairo_t* cr, int colour) const { figure::SetColour(cr, detail::PaletteColour(m_marks.palette, colour)); }
  static void SetColour(cairo_t* cr, const Rgb& c, double opacity = 1) { figure::SetColour(cr, c, opacity); }

  cairo_t* m_cr;
  const Marks& m_marks;
  const FigureOptions& m_options;
  std::unique_lock<std::mutex>* m_fontLock;
  svg::TextLines* m_texts;  // where the lines of text go instead of being drawn (an SVG), or null
  cairo_font_options_t* m_fontOptions = nullptr;
  std::unique_ptr<Font> m_valueFont;
  unsigned m_mask = kAllLayers;
};

void Painter::LegendSymbol(const LegendRow& row, detail::LegendSymbol symbol, double mx, double my) {
  const auto x = static_cast<float>(mx), y = static_cast<float>(my);
  switch (symbol) {
    case LegendSymbol::None:
      return;
    case LegendSymbol::Track: {
      // Shorter beside a triangle, so that the two stay apart.
      const float half = row.secondSymbol == LegendSymbol::None ? 4 : 3;
      SetColour(m_cr, row.colour);
      MoveTo(m_cr, {x - half, y + half / 2});
      LineTo(m_cr, {x + half, y - half / 2});
      Stroke(m_cr, kTrackWidth, CAIRO_LINE_CAP_SQUARE, CAIRO_LINE_JOIN_MITER);
      return;
    }
    case LegendSymbol::Triangle:
      SetColour(m_cr, row.colour);
      MoveTo(m_cr, {x - 3, y - 2.5f});
      LineTo(m_cr, {x + 3, y - 2.5f});
      LineTo(m_cr, {x, y + 2.5f});
      cairo_close_path(m_cr);
      cairo_fill_preserve(m_cr);
      Stroke(m_cr, kHairline, CAIRO_LINE_CAP_SQUARE, CAIRO_LINE_JOIN_MITER);
      return;
    case LegendSymbol::Dot:
      SetColour(m_cr, row.colour);
      cairo_new_sub_path(m_cr);
      cairo_arc(m_cr, mx, my, kHailDotRadius, 0, 2 * std::numbers::pi);
      cairo_fill(m_cr);
      return;
    case LegendSymbol::Plus:
      SetColour(m_cr, row.colour);
      MoveTo(m_cr, {x - 3, y});
      LineTo(m_cr, {x + 3, y});
      MoveTo(m_cr, {x, y - 3});
      LineTo(m_cr, {x, y + 3});
      Stroke(m_cr, kHairline, CAIRO_LINE_CAP_SQUARE, CAIRO_LINE_JOIN_MITER);
      return;
    case LegendSymbol::Value: {
      GlyphRun run(m_texts);
      const double width = kValuePitch * static_cast<double>(row.sample.size());
      run.AddCentred(*m_valueFont, row.sample, mx - width / 2 + kValuePitch / 2, kValuePitch, my);
      SetColour(m_cr, row.colour);
      run.Show(m_cr, *m_valueFont);
      return;
    }
    case LegendSymbol::Box:
      SetColour(m_cr, row.colour);
      cairo_rectangle(m_cr, mx - 5, my - 3, 10, 6);
      Stroke(m_cr, kHairline, CAIRO_LINE_CAP_SQUARE, CAIRO_LINE_JOIN_MITER);
      return;
    case LegendSymbol::Swatch:
      cairo_rectangle(m_cr, mx - 5, my - 3.5, 10, 7);
      SetColour(m_cr, row.fill, row.fillOpacity);
      if (row.colour < 0) {
        cairo_fill(m_cr);
        return;
      }
      cairo_fill_preserve(m_cr);
      SetColour(m_cr, row.colour);
      Stroke(m_cr, kHairline, CAIRO_LINE_CAP_SQUARE, CAIRO_LINE_JOIN_MITER);
      return;
    case LegendSymbol::Hatch:
      // The pattern as the map draws it, at the map's spacing.
      cairo_save(m_cr);
      cairo_rectangle(m_cr, mx - 5, my - 3.5, 10, 7);
      cairo_clip_preserve(m_cr);
      SetColour(m_cr, row.colour);
      Stroke(m_cr, kHairline, CAIRO_LINE_CAP_SQUARE, CAIRO_LINE_JOIN_MITER);
      StrokeHatch(m_cr, mx - 5, my - 3.5, mx + 5, my + 3.5, kHatchSpacing, kHatchWidth, row.hatch);
      cairo_restore(m_cr);
      return;
  }
}

void Painter::Legend(const GridScale& scale) {
  const std::vector<LegendRow> rows = detail::LegendRows(m_marks, scale, m_options.palette);
  if (rows.empty()) return;
  cairo_font_face_t* regular = cairo_toy_font_face_create(kSansFamily, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_font_face_t* bold = cairo_toy_font_face_create(kSansFamily, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
  cairo_set_font_options(m_cr, m_fontOptions);
  cairo_set_font_size(m_cr, kLegendFontSize);
  auto width = [&](const std::string& text, bool heading) {
    cairo_set_font_face(m_cr, heading ? bold : regular);
    cairo_text_extents_t e{};
    cairo_text_extents(m_cr, text.c_str(), &e);
    return e.x_advance;
  };

  // The size of the box: headings span it; other rows have a symbol, a label and a count.
  double labelWidth = 0, countWidth = 0, headingWidth = 0;
  for (const LegendRow& row : rows) {
    if (row.heading || row.spanning) {
      headingWidth = std::max(headingWidth, width(row.label, row.heading));
      continue;
    }
    labelWidth = std::max(labelWidth, width(row.label, false) + (row.indented ? kLegendIndent : 0));
    if (!row.count.empty()) countWidth = std::max(countWidth, width(row.count, false));
  }
  const double boxWidth =
      2 * kLegendPadding + std::max(headingWidth, kLegendSymbolWidth + labelWidth + (countWidth > 0 ? kLegendGap + countWidth : 0));
  const double boxHeight = 2 * kLegendPadding + kLegendRowHeight * static_cast<double>(rows.size());

  // Into the corner of the map area where it hides the fewest marks.
  const RunFacts& run = m_marks.run;
  const double left = run.clipLeft + kLegendInset, right = run.clipRight - kLegendInset - boxWidth;
  const double top = run.clipTop + kLegendInset, bottom = run.clipBottom - kLegendInset - boxHeight;
  const std::array<Point, 4> corners = {Point{static_cast<float>(left), static_cast<float>(bottom)},
                                        Point{static_cast<float>(right), static_cast<float>(bottom)},
                                        Point{static_cast<float>(right), static_cast<float>(top)},
                                        Point{static_cast<float>(left), static_cast<float>(top)}};
  const Point origin = QuietestCorner(corners, boxWidth, boxHeight);

  cairo_rectangle(m_cr, origin.x, origin.y, boxWidth, boxHeight);
  SetColour(m_cr, detail::PaletteColour(m_marks.palette, kBlack), kLegendOpacity);
  cairo_fill_preserve(m_cr);
  SetColour(m_cr, kFrameColour);
  Stroke(m_cr, kHairline, CAIRO_LINE_CAP_SQUARE, CAIRO_LINE_JOIN_MITER);

  const Font probe(m_cr, kSansFamily, CAIRO_FONT_WEIGHT_NORMAL, kLegendFontSize, m_fontOptions);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const LegendRow& row = rows[i];
    const double middleY = origin.y + kLegendPadding + kLegendRowHeight * (static_cast<double>(i) + 0.5);
    const double baseline = probe.BaselineFor(middleY);
    double x = origin.x + kLegendPadding;
    cairo_set_font_options(m_cr, m_fontOptions);
    cairo_set_font_size(m_cr, kLegendFontSize);
    // An SVG keeps the legend's lines as text.
    auto record = [&](const std::string& text, double at, bool heading, svg::Anchor anchor) {
      svg::RecordText(m_cr, *m_texts,
                      {at, baseline, anchor, kSansFamily, heading, kLegendFontSize,
                       {{text, detail::PaletteColour(m_marks.palette, kLegendTextColour), 1}}, 0});
    };
    if (row.heading || row.spanning) {
      if (m_texts != nullptr) {
        record(row.label, x, row.heading, svg::Anchor::Start);
        continue;
      }
      cairo_set_font_face(m_cr, row.heading ? bold : regular);
      SetColour(m_cr, kLegendTextColour);
      cairo_move_to(m_cr, x, baseline);
      cairo_show_text(m_cr, row.label.c_str());
      continue;
    }
    const double symbolMiddle = x + kLegendSymbolWidth / 2 - 1 + (row.indented ? kLegendIndent / 2 : 0);
    if (row.secondSymbol == LegendSymbol::None) {
      LegendSymbol(row, row.symbol, symbolMiddle, middleY);
    } else {
      LegendSymbol(row, row.symbol, symbolMiddle - 4.5, middleY);
      LegendSymbol(row, row.secondSymbol, symbolMiddle + 4.5, middleY);
    }
    if (m_texts != nullptr) {
      record(row.label, x + kLegendSymbolWidth + (row.indented ? kLegendIndent : 0), false, svg::Anchor::Start);
      if (!row.count.empty()) record(row.count, origin.x + boxWidth - kLegendPadding, false, svg::Anchor::End);
      continue;
    }
    cairo_set_font_options(m_cr, m_fontOptions);
    cairo_set_font_size(m_cr, kLegendFontSize);
    cairo_set_font_face(m_cr, regular);
    SetColour(m_cr, kLegendTextColour);
    cairo_move_to(m_cr, x + kLegendSymbolWidth + (row.indented ? kLegendIndent : 0), baseline);
    cairo_show_text(m_cr, row.label.c_str());
    if (!row.count.empty()) {
      x = origin.x + boxWidth - kLegendPadding - width(row.count, false);
      cairo_set_font_face(m_cr, regular);
      cairo_move_to(m_cr, x, baseline);
      cairo_show_text(m_cr, row.count.c_str());
    }
  }
  cairo_font_face_destroy(regular);
  cairo_font_face_destroy(bold);
}

/// A whole figure in its theme, for a band of a PNG.
void PaintBand(cairo_t* cr, const Marks& marks, const FigureOptions& options, std::unique_lock<std::mutex>* fontLock) {
  if (options.theme == Theme::Light) {
    light::Paint(cr, marks, options, kAllLayers, fontLock);
  } else {
    Painter painter(cr, marks, options, fontLock);
    painter.Paint();
  }
}

/// The title of a figure's file: the period the map shows.
std::string FigureTitle(const Marks& marks) {
  const RunFacts& run = marks.run;
  std::string title = "Severe weather " + run.beginTime + " CST " + run.beginDate + " \u2013 " + run.endTime + " CST " + run.endDate;
  for (char& c : title) {
    if (static_cast<unsigned char>(c) < ' ') c = '?';
  }
  return title;
}

/// Paints the layers of mask onto a vector surface's cr, in the figure's theme; texts, where
/// given, takes the lines of text instead.
void PaintLayers(cairo_t* cr, const Marks& marks, const FigureOptions& options, unsigned mask,
                 svg::TextLines* texts = nullptr) {
  if (options.theme == Theme::Light) {
    light::Paint(cr, marks, options, mask, nullptr, texts);
  } else {
    Painter painter(cr, marks, options, nullptr, texts);
    painter.Paint(mask);
  }
}

/// Finishes a drawing: false with error set when it failed.
bool Finished(cairo_t* cr, cairo_surface_t* surface, std::string& error) {
  cairo_status_t status = cairo_status(cr);
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS) error = cairo_status_to_string(status);
  return status == CAIRO_STATUS_SUCCESS;
}

using svg::XmlText;

/// The ids a layer's SVG defines, and its references to them, made its own by a prefix:
/// the drawing library numbers glyphs, clips and surfaces from 1 in every document.
std::string PrefixIds(std::string_view text, const std::string& prefix) {
  static constexpr std::string_view kMarks[] = {"id=\"", "href=\"#", "url(#"};
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  std::size_t i = 0;
  while (i < text.size()) {
    bool matched = false;
    for (std::string_view mark : kMarks) {
      if (text.compare(i, mark.size(), mark) == 0) {
        out.append(mark);
        out.append(prefix);
        i += mark.size();
        matched = true;
        break;
      }
    }
    if (!matched) out.push_back(text[i++]);
  }
  return out;
}

/// An SVG of every layer in a group of its own with the layer's id: each layer is drawn as
/// a document of its own, and their definitions and drawings are put together in painting
/// order. The drawing library can write text only as glyph outlines, so a layer's lines of
/// text are written here as text elements, in a group of their own after its drawing (id
/// "legend-text" for the legend's), in the font, size and colours the painter chose; the
/// file's title and description say what it shows.
bool RenderSvg(const Marks& marks, const FigureOptions& options, std::string& bytes, std::string& error) {
  const int width = options.size.width, height = options.size.height;
  std::string svgTag, defs, groups;
  for (const LayerId& layer : kLayerIds) {
    std::string one;
    cairo_surface_t* surface = cairo_svg_surface_create_for_stream(AppendBytes, &one, width, height);
    cairo_svg_surface_set_document_unit(surface, CAIRO_SVG_UNIT_PT);
    cairo_t* cr = cairo_create(surface);
    svg::TextLines texts;
    PaintLayers(cr, marks, options, layer.layer, &texts);
    if (!Finished(cr, surface, error)) return false;
    // <?xml ...?> <svg ...> [<defs> ... </defs>] drawing </svg>
    const std::size_t svgStart = one.find("<svg");
    const std::size_t svgEnd = svgStart == std::string::npos ? svgStart : one.find('>', svgStart);
    const std::size_t close = one.rfind("</svg>");
    if (svgEnd == std::string::npos || close == std::string::npos || close < svgEnd) {
      error = "the drawing library wrote no SVG document";
      return false;
    }
    if (svgTag.empty()) svgTag = one.substr(svgStart, svgEnd + 1 - svgStart);
    std::size_t drawing = svgEnd + 1;
    const std::size_t defsStart = one.find("<defs>", drawing);
    const std::size_t defsEnd = defsStart == std::string::npos ? defsStart : one.find("</defs>", defsStart);
    const std::string prefix = std::string(layer.id) + "-";
    if (defsEnd != std::string::npos && defsEnd < close) {
      defs += PrefixIds(std::string_view(one).substr(defsStart + 6, defsEnd - defsStart - 6), prefix);
      drawing = defsEnd + 7;
    }
    groups += "<g id=\"" + std::string(layer.id) + "\">" + PrefixIds(std::string_view(one).substr(drawing, close - drawing), prefix);
    if (!texts.empty()) groups += "<g id=\"" + prefix + "text\">\n" + svg::TextElements(texts) + "</g>";
    groups += "</g>\n";
  }
  bytes = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + svgTag + "\n<title>" + XmlText(FigureTitle(marks)) +
          "</title>\n<desc>" + XmlText(options.subject) + (options.subject.empty() ? "" : " \u2013 ") +
          XmlText(options.creator.empty() ? "stormap" : options.creator) + "</desc>\n<defs>" + defs + "</defs>\n" + groups +
          "</svg>\n";
  return true;
}

bool RenderFigureHere(const Marks& marks, const FigureOptions& options, std::string& bytes, std::string& error) {
  bytes.clear();
  const int width = options.size.width, height = options.size.height;
  if (width < 1 || height < 1 || width > kLargestSide || height > kLargestSide) {
    error = "figure size " + std::to_string(width) + "x" + std::to_string(height) + " out of range";
    return false;
  }
  if (options.format == Format::Png) {
    // The widest mark (the band along an outlook line) reaches this far beyond its rows.
    return png::RenderPng(marks, options, PaintBand, 2 * kRiskBandWidth,
                          options.theme == Theme::Light ? kPngDotsPerInch : 0, bytes, error);
  }
  if (options.format == Format::Svg) {
    if (RenderSvg(marks, options, bytes, error)) return true;
    bytes.clear();
    return false;
  }
  cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(AppendBytes, &bytes, width, height);
  // What an editor or a library catalogue reads of the file: its title, the run's line, the
  // program and version that drew it.
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, FigureTitle(marks).c_str());
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_SUBJECT, options.subject.c_str());
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, options.creator.empty() ? "stormap" : options.creator.c_str());
  cairo_t* cr = cairo_create(surface);
  PaintLayers(cr, marks, options, kAllLayers);
  if (!Finished(cr, surface, error)) {
    bytes.clear();
    return false;
  }
  return true;
}

}  // namespace
}  // namespace sm::figure

/// The library's entry (kRenderFigureSymbol).
extern "C" __attribute__((visibility("default"))) bool sm_figure_render(const sm::figure::Marks* marks,
                                                                         const sm::figure::FigureOptions* options,
                                                                         std::string* bytes, std::string* error) {
  return sm::figure::RenderFigureHere(*marks, *options, *bytes, *error);
}
