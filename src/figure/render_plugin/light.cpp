// SPDX-License-Identifier: MIT
// The light theme: the map in a frame with a graticule, a title above it and the projection
// and a scale bar below it, the marks coloured and sized by their class, every size in points.
#include "figure/render_plugin/light.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <numbers>
#include <optional>
#include <unordered_map>
#include <string>
#include <vector>

#include "figure/detail/legend.hpp"
#include "figure/detail/placement.hpp"
#include "figure/detail/styles.hpp"
#include "figure/render_plugin/drawing.hpp"

namespace sm::figure::light {

namespace {

using namespace drawing;  // NOLINT(google-build-using-namespace): the helpers the painters share
using detail::LegendRow;
using detail::LegendSymbol;
using svg::Anchor;
using detail::Box;
using detail::Obstacles;

constexpr double kPointsPerInch = 72;
constexpr double kLineSpacing = 1.3;      // a line of text is this many times its size high
constexpr double kGap = 4;                // points between the frame and what lies around it
constexpr double kHaloWidthPt = 0.8;      // the white edge beside a mark, both sides together
constexpr double kMarkEdgePt = 0.4;       // the edge around a filled marker
constexpr double kWatchWidthPt = 1.2;
constexpr double kOutlookOutlinePt = 0.8;
constexpr double kRiskBandPt = 10;        // the band along the risk side of an open outlook line
constexpr double kHatchSpacingPt = 3;     // between the lines hatching a significant area
constexpr double kHatchWidthPt = 0.5;
constexpr double kRingWidthPt = 0.6;
constexpr double kRoadWidthPt = 0.3;
constexpr double kPointTornadoPt = 2.5;   // a tornado without an end point: its triangle this many track widths wide
constexpr double kSmallestCountPt = 4.5;  // grid counts smaller than this are left out
constexpr double kNotePt = 6.5;           // the notes under the map and the scale bar's labels
// A page whose shorter side is less than this (a figure of a journal's column, 3.5 inches
// wide) is laid out compactly: narrower margins, the selection without its words around it,
// the scale bar inside the frame where it covers nothing.
constexpr double kCompactSidePt = 360;
constexpr double kMarginPt = 6, kCompactMarginPt = 4;
// A legend inside the frame hides at most this share of the marks, and at most this many,
// and never a counted cell of a grid.
constexpr double kMostCoveredShare = 0.01;
constexpr double kMostCovered = 5;
constexpr double kMostHiddenShare = 0.1;  // ... where no place outside the frame holds it
constexpr double kLeastMapShare = 0.4;    // a legend beside or below the map leaves it at least this share of its area
constexpr double kCellWeight = 1e6;       // a grid cell's weight in what a box covers: more than any share of marks
constexpr double kOutlineWeight = 1e-3;   // a segment of an outlook area's outline: covering it is nearly free
constexpr std::array<double, 3> kHailDiameterPt = {3, 4, 5.2};
constexpr std::array<double, 3> kWindSidePt = {2.8, 3.6, 4.6};
constexpr double kPlusArmPt = 2;
constexpr double kUnratedDash = 1.5;      // on and off, points
const Rgb kRoadColour = From8Bit(190, 140, 90);

// Hail classes by diameter (hundredths of an inch) and wind classes by speed (knots): from 1
// and 2 inches, from 50 and 65 knots (65 knots and 2 inches are the forecasters' significant
// severe reports).
int HailClass(float hundredths) noexcept { return hundredths >= 200 ? 2 : hundredths >= 100 ? 1 : 0; }
int WindClass(float knots) noexcept { return knots >= 65 ? 2 : knots >= 50 ? 1 : 0; }

std::string Degrees(float value, bool meridian) {
  // West longitudes above 180 are east of the date line.
  double v = value;
  char hemisphere = meridian ? 'W' : 'N';
  if (meridian && v > 180) {
    v = 360 - v;
    hemisphere = 'E';
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.0f\u00b0%c", v, meridian && (v == 0 || v == 180) ? ' ' : hemisphere);
  std::string s(text);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

/// "Severe weather reports" from the screen's "SEVERE WEATHER REPORTS".
std::string SentenceCase(std::string_view text) {
  std::string s;
  bool first = true;
  for (char c : text) {
    if (first && c == ' ') continue;
    s += first ? c : (c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    first = false;
  }
  while (!s.empty() && s.back() == ' ') s.pop_back();
  // Names stay as they are written.
  for (const char* name : {"tstm", "zeph"}) {
    const std::size_t at = s.find(name);
    if (at != std::string::npos && std::string_view(name) == "tstm") s.replace(at, 4, "thunderstorm");
  }
  return s;
}

/// A whole number of 1, 2 or 5 times a power of ten, at most limit.
double RoundLength(double limit) {
  if (!(limit > 0)) return 0;
  const double decade = std::pow(10.0, std::floor(std::log10(limit)));
  for (double step : {5.0, 2.0, 1.0}) {
    if (step * decade <= limit) return step * decade;
  }
  return decade;
}

class LightPainter {
 public:
  LightPainter(cairo_t* cr, const Marks& marks, const FigureOptions& options, std::unique_lock<std::mutex>* fontLock,
               svg::TextLines* texts)
      : m_cr(cr), m_marks(marks), m_options(options), m_style(StyleOf(Theme::Light)), m_fontLock(fontLock), m_texts(texts) {
    cairo_get_matrix(cr, &m_device);
    m_pt = options.format == Format::Png ? kPngDotsPerInch / kPointsPerInch : 1;
    m_fontOptions = cairo_font_options_create();
    cairo_font_options_set_hint_style(m_fontOptions, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(m_fontOptions, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_antialias(m_fontOptions, CAIRO_ANTIALIAS_GRAY);
    m_legendRows = m_options.legend && m_marks.begun ? detail::LegendRows(m_marks, GridScaleOfMarks(), m_options.palette) : std::vector<LegendRow>{};
    Layout();
  }
  ~LightPainter() { cairo_font_options_destroy(m_fontOptions); }
  LightPainter(const LightPainter&) = delete;
  LightPainter& operator=(const LightPainter&) = delete;

  void Paint(unsigned mask) {
    if (m_options.format == Format::Png) cairo_set_antialias(m_cr, CAIRO_ANTIALIAS_FAST);
    if (mask & kBaseMap) BaseMapLayer();
    if (!m_marks.begun) return;
    {
      const Unlocked noFonts(m_fontLock);
      if (mask & kGrid) GridCells();
      if (mask & kBoundaries) Boundaries();
      if (mask & kOutlooks) Outlooks();
      if (mask & kWatches) WatchBoxes();
      if (mask & kTracks) Tracks();
      if (mask & kHail) Hail();
      if (mask & kWind) Wind();
    }
    if (mask & kValues) {
      GridCounts();
      WatchNumbers();
      Values();
    }
    if (mask & kFrame) Frame();
    if (mask & kTitle) Title();
    if (mask & kLegend) Legend();
  }

 private:
  // ---- layout ----

  /// Where the legend goes.
  enum class LegendPlace : std::uint8_t { None, Inside, Beside, Below };

  [[nodiscard]] double Margin() const { return (m_compact ? kCompactMarginPt : kMarginPt) * m_pt; }
  [[nodiscard]] double Gap() const { return (m_compact ? 3 : kGap) * m_pt; }
  [[nodiscard]] double NoteLine() const { return kNotePt * kLineSpacing * m_pt; }
  /// The row of the meridians' labels under the frame.
  [[nodiscard]] double LabelRow() const { return 2 * m_pt + m_style.textPt * kLineSpacing * m_pt; }

  void Layout() {
    const double w = m_options.size.width, h = m_options.size.height;
    m_compact = std::min(w, h) / m_pt < kCompactSidePt;
    const double contentWidth = std::max(1.0, w - 2 * Margin());
    // The title and the line under it, wrapped to the page.
    if (m_marks.begun) {
      m_titleLines = Wrapped(TitleText(), true, m_style.titlePt, contentWidth);
      m_subtitleLines = Wrapped(SubtitleText(), false, m_style.textPt, contentWidth);
    }
    // A compact page tries the scale bar inside the frame first, which leaves the notes a
    // line of their own across the page; where it would cover marks there, it goes below.
    // A legend that no place holds is left out, and the notes say so.
    LayoutAround(!m_compact);
    if (m_legendLeftOut) LayoutAround(!m_compact);
    if (m_compact && m_marks.begun && !PlaceScaleBarInside()) LayoutAround(true);
    // The notes follow what lies above them, and the whole stands in the middle of the page's
    // height: a map whose width holds it back leaves the room above and below.
    double contentBottom = m_frame.bottom + LabelRow();
    if (m_place == LegendPlace::Below || m_place == LegendPlace::Beside) contentBottom = std::max(contentBottom, m_legendBox.bottom);
    const double noteHeight = std::max<double>(m_scaleBarBelow ? 2 : 1, static_cast<double>(m_noteLines.size())) * NoteLine();
    m_notesTop = contentBottom;
    const double room = h - Margin() - noteHeight - contentBottom;
    if (room > 0 && m_marks.begun) cairo_matrix_translate(&m_device, 0, room / 2);
  }

  /// The frame and the legend, with the scale bar below the frame beside the notes
  /// (barBelow) or not.
  void LayoutAround(bool barBelow) {
    const double w = m_options.size.width, h = m_options.size.height;
    const double margin = Margin(), gap = Gap();
    const double contentWidth = std::max(1.0, w - 2 * margin);
    m_scaleBarBelow = barBelow;
    m_scaleBarInside = false;
    m_legendAnywhere = false;
    if (m_marks.begun) {
      m_noteLines = Wrapped(NoteText(), false, kNotePt, barBelow ? std::max(contentWidth / 2, contentWidth - ScaleBarWidth()) : contentWidth);
    }
    const double titleHeight = static_cast<double>(m_titleLines.size()) * m_style.titlePt * kLineSpacing * m_pt +
                               static_cast<double>(m_subtitleLines.size()) * RowHeight();
    const double labelWidth = TextWidth("80\u00b0N", false, m_style.textPt) + 2 * m_pt;
    const double noteHeight = std::max<double>(barBelow ? 2 : 1, static_cast<double>(m_noteLines.size())) * NoteLine();
    const double top = margin + titleHeight + (titleHeight > 0 ? gap : 0);
    const double bottom = h - margin - noteHeight - LabelRow();
    // The legend where the map stays largest in view: inside the frame (its area hidden, and
    // only where it covers next to no marks), beside the map, or below it in as many columns
    // as the page holds; --figure-legend outside leaves out the first.
    Box avail{margin + labelWidth, top, w - margin, bottom};
    FitFrame(avail);
    BuildLegend();
    if (m_legendLeftOut) m_legendItems.clear();
    m_place = m_legendItems.empty() ? LegendPlace::None : LegendPlace::Inside;
    if (m_place == LegendPlace::None) return;
    struct Choice {
      LegendPlace place;
      double widthLimit;
      std::size_t columns;
      double visible;
      bool key = false;
    };
    std::vector<Choice> choices;
    const double frameWidth = m_frame.right - m_frame.left, frameHeight = m_frame.bottom - m_frame.top;
    if (!m_options.legendOutside) {
      // As it is, or with its strips in shorter rows, narrower and taller, for a place
      // between the marks.
      // A column's figure shows a key there (see BuildLegend).
      for (double share : {0.0, 0.75, 0.55, 0.4}) {
        const double limit = share == 0 ? std::numeric_limits<double>::infinity() : share * frameWidth - 2 * Padding();
        if (m_compact && share == 0) continue;
        BuildLegend(limit, m_compact);
        if (m_legendWidth > 0.9 * frameWidth || m_legendHeight > 0.9 * frameHeight) continue;
        const std::optional<Box> quiet = QuietPlace(m_legendWidth, m_legendHeight, {});
        if (!quiet) continue;
        choices.push_back({LegendPlace::Inside, limit, 1, frameWidth * frameHeight - m_legendWidth * m_legendHeight, m_compact});
        break;
      }
    }
    // Beside the map: as it is, or (a column's key) in narrower columns of rows.
    const double availHeight = avail.bottom - avail.top;
    Box beside = avail;
    for (double limitPt : {0.0, 60.0, 80.0, 100.0, 130.0}) {
      if ((limitPt == 0) == m_compact) continue;
      const double limit = limitPt == 0 ? std::numeric_limits<double>::infinity() : limitPt * m_pt;
      for (std::size_t n = 1; n <= (m_compact ? 3U : 1U); ++n) {
        BuildLegend(limit, m_compact);
        if (n > m_legendItems.size()) break;
        m_legendColumns = n;
        LegendSizeInColumns();
        if (m_legendHeight > availHeight) continue;
        beside = avail;
        beside.right -= m_legendWidth + gap;
        FitFrame(beside);
        choices.push_back({LegendPlace::Beside, limit, n, m_frame.Width() * m_frame.Height(), m_compact});
        break;
      }
    }
    // Below the map, in one to four columns (strips in shorter rows to fit them), as many as
    // leave the map largest.
    Box above = avail;
    for (std::size_t n = 1; n <= 4; ++n) {
      const double columnLimit = (contentWidth - 2 * Padding() - static_cast<double>(n - 1) * Indent()) / static_cast<double>(n);
      BuildLegend(columnLimit, m_compact);
      if (m_legendColumnWidth > columnLimit + 1e-9 || n > m_legendItems.size()) break;
      m_legendColumns = n;
      LegendSizeInColumns();
      if (m_legendHeight + gap >= availHeight) continue;
      above = avail;
      above.bottom -= m_legendHeight + gap;
      FitFrame(above);
      choices.push_back({LegendPlace::Below, columnLimit, n, m_frame.Width() * m_frame.Height(), m_compact});
    }
    // Where no place beside or below the map holds the legend and leaves the map at least
    // kLeastMapShare of its size alone, it goes inside where it covers the fewest marks, even
    // if it covers some; a page too small for that shows the map alone.
    std::vector<Choice> cramped;
    for (const Choice& c : choices) {
      if (c.place != LegendPlace::Inside && c.visible < kLeastMapShare * frameWidth * frameHeight) cramped.push_back(c);
    }
    std::erase_if(choices, [&](const Choice& c) {
      return c.place != LegendPlace::Inside && c.visible < kLeastMapShare * frameWidth * frameHeight;
    });
    FitFrame(avail);
    if (choices.empty()) {
      // Of its shapes in one to three columns that the frame holds, the one that covers the
      // fewest marks, if it hides at most a tenth of them.
      LayoutMarks();
      double fewest = kMostHiddenShare * static_cast<double>(m_markCount);
      for (double share : {0.3, 0.45, 0.6, 0.9}) {
        const double limit = share * frameWidth - 2 * Padding();
        for (std::size_t n = 1; n <= 3; ++n) {
          BuildLegend(limit / static_cast<double>(n), m_compact);
          if (n > m_legendItems.size()) break;
          m_legendColumns = n;
          LegendSizeInColumns();
          if (m_legendWidth > 0.95 * frameWidth || m_legendHeight > 0.95 * frameHeight) continue;
          double covered = 0;
          if (!QuietPlace(m_legendWidth, m_legendHeight, {}, fewest, &covered) || covered >= fewest) continue;
          fewest = covered;
          choices.assign(1, {LegendPlace::Inside, limit / static_cast<double>(n), n, 0, m_compact});
        }
      }
      m_legendAnywhere = !choices.empty();
      // Else beside or below, where the map is largest, if it keeps some size.
      std::erase_if(cramped, [&](const Choice& c) { return c.visible < kLeastMapShare / 3 * frameWidth * frameHeight; });
      if (choices.empty()) choices = cramped;
      if (choices.empty()) {
        m_place = LegendPlace::None;
        m_legendItems.clear();
        m_legendLeftOut = true;
        return;
      }
    }
    const Choice best = *std::max_element(choices.begin(), choices.end(),
                                          [](const Choice& x, const Choice& y) { return x.visible < y.visible; });
    m_place = best.place;
    BuildLegend(best.widthLimit, best.key);
    m_legendColumns = best.columns;
    LegendSizeInColumns();
    switch (best.place) {
      case LegendPlace::Inside:
        FitFrame(avail);
        break;
      case LegendPlace::Beside:
        beside = avail;
        beside.right -= m_legendWidth + gap;
        FitFrame(beside);
        break;
      case LegendPlace::Below:
        above = avail;
        above.bottom -= m_legendHeight + gap;
        FitFrame(above);
        break;
      case LegendPlace::None:
        break;
    }
    PlaceLegend();
  }

  /// The largest frame of the map area's shape in avail, centred across it, at its top.
  void FitFrame(const Box& avail) {
    const RunFacts& run = m_marks.run;
    const double mapWidth = run.clipRight - run.clipLeft + 1.0, mapHeight = run.clipBottom - run.clipTop + 1.0;
    const double s = std::max(1e-6, std::min((avail.right - avail.left) / mapWidth, (avail.bottom - avail.top) / mapHeight));
    m_scale = s;
    m_frame.left = avail.left + std::max(0.0, (avail.right - avail.left) - mapWidth * s) / 2;
    m_frame.top = avail.top;
    m_frame.right = m_frame.left + mapWidth * s;
    m_frame.bottom = m_frame.top + mapHeight * s;
  }

  /// Text broken at blanks into lines no wider than width (a word wider than that alone).
  std::vector<std::string> Wrapped(const std::string& text, bool bold, double sizePt, double width) {
    std::vector<std::string> lines;
    std::string current;
    std::size_t i = 0;
    while (i < text.size()) {
      std::size_t end = text.find(' ', i);
      if (end == std::string::npos) end = text.size();
      const std::string word = text.substr(i, end - i);
      const std::string joined = current.empty() ? word : current + " " + word;
      if (!current.empty() && TextWidth(joined, bold, sizePt) > width) {
        lines.push_back(current);
        current = word;
      } else {
        current = joined;
      }
      i = end + 1;
    }
    if (!current.empty()) lines.push_back(current);
    return lines;
  }

  /// The device position of a screen position.
  [[nodiscard]] Point ToDevice(const Point& p) const {
    const RunFacts& run = m_marks.run;
    return {static_cast<float>(m_frame.left + (p.x - run.clipLeft + 0.5) * m_scale),
            static_cast<float>(m_frame.top + (p.y - run.clipTop + 0.5) * m_scale)};
  }
  /// Screen pixels a point long.
  [[nodiscard]] double Pt(double points) const { return points * m_pt / m_scale; }

  void UseDevice() { cairo_set_matrix(m_cr, &m_device); }
  void UseScreen() {
    const RunFacts& run = m_marks.run;
    cairo_set_matrix(m_cr, &m_device);
    cairo_translate(m_cr, m_frame.left, m_frame.top);
    cairo_scale(m_cr, m_scale, m_scale);
    cairo_translate(m_cr, -(run.clipLeft - 0.5), -(run.clipTop - 0.5));
  }
  void ClipToFrame() {
    UseDevice();
    cairo_rectangle(m_cr, m_frame.left, m_frame.top, m_frame.right - m_frame.left, m_frame.bottom - m_frame.top);
    cairo_clip(m_cr);
  }

  // ---- text ----

  void UseFont(bool bold, double sizePt) {
    cairo_select_font_face(m_cr, m_style.sansFamily.data(), CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_options(m_cr, m_fontOptions);
    cairo_set_font_size(m_cr, sizePt * m_pt);
  }
  double TextWidth(const std::string& text, bool bold, double sizePt) {
    cairo_save(m_cr);
    UseDevice();
    UseFont(bold, sizePt);
    cairo_text_extents_t e{};
    cairo_text_extents(m_cr, text.c_str(), &e);
    cairo_restore(m_cr);
    return e.x_advance;
  }
  /// A line of text whose baseline has its anchor (its start, middle or end) at (x, y),
  /// device units: in one colour, or in runs of colours one after the other (a label and its
  /// count). An SVG keeps it as text.
  void ShowLine(std::vector<svg::TextSpan> spans, double x, double y, bool bold, double sizePt,
                Anchor anchor = Anchor::Start) {
    UseDevice();
    if (m_texts != nullptr) {
      svg::RecordText(m_cr, *m_texts, {x, y, anchor, std::string(m_style.sansFamily), bold, sizePt * m_pt, std::move(spans), 0});
      return;
    }
    if (anchor != Anchor::Start) {
      double width = 0;
      for (const svg::TextSpan& span : spans) width += TextWidth(span.text, bold, sizePt);
      x -= anchor == Anchor::Middle ? width / 2 : width;
    }
    UseDevice();
    UseFont(bold, sizePt);
    cairo_move_to(m_cr, x, y);
    // Each run starts where the one before it ends.
    for (const svg::TextSpan& span : spans) {
      SetColour(m_cr, span.colour, span.opacity);
      cairo_show_text(m_cr, span.text.c_str());
    }
  }
  void ShowText(const std::string& text, double x, double y, bool bold, double sizePt, const Rgb& colour,
                Anchor anchor = Anchor::Start) {
    ShowLine({{text, colour, 1}}, x, y, bold, sizePt, anchor);
  }
  /// The height of capital letters above the baseline, device units.
  [[nodiscard]] double CapHeight(double sizePt) const { return 0.73 * sizePt * m_pt; }

  // ---- layers ----

  void BaseMapLayer() {
    cairo_save(m_cr);
    UseDevice();
    SetColour(m_cr, m_style.page);
    cairo_paint(m_cr);
    if (!m_marks.begun) {
      cairo_restore(m_cr);
      return;
    }
    ClipToFrame();
    const Unlocked noFonts(m_fontLock);
    UseScreen();
    const BaseMap& base = m_marks.baseMap;
    cairo_set_fill_rule(m_cr, CAIRO_FILL_RULE_EVEN_ODD);
    if (base.Empty()) {
      SetColour(m_cr, m_style.land);
      cairo_paint(m_cr);
    } else {
      SetColour(m_cr, m_style.water);
      cairo_paint(m_cr);
      for (bool home : {false, true}) {
        for (const BaseMap::Area& a : base.countries) {
          if (a.home == home) AddRings(a.rings);
        }
        SetColour(m_cr, home ? m_style.land : m_style.neighbours);
        cairo_fill(m_cr);
      }
      AddRings(base.lakes);
      SetColour(m_cr, m_style.water);
      cairo_fill(m_cr);
      const Box reach = Reach();
      for (const auto& ring : base.lakes) {
        if (Reaches(reach, ring)) AddClosedLine(ring);
      }
      AddLines(base.shores);
      SetColour(m_cr, m_style.shore);
      Stroke(m_cr, Pt(m_style.shoreWidthPt), CAIRO_LINE_CAP_ROUND, CAIRO_LINE_JOIN_ROUND);
      AddLines(base.borders);
      SetColour(m_cr, m_style.countryBorder);
      Stroke(m_cr, Pt(m_style.borderWidthPt), CAIRO_LINE_CAP_ROUND, CAIRO_LINE_JOIN_ROUND);
    }
    cairo_set_fill_rule(m_cr, CAIRO_FILL_RULE_WINDING);
    const Box reach = Reach();
    for (const GraticuleLine& g : m_marks.graticule) {
      if (Reaches(reach, g.points)) AddPolyline(m_cr, g.points);
    }
    SetColour(m_cr, m_style.graticule);
    Stroke(m_cr, Pt(m_style.graticuleWidthPt), CAIRO_LINE_CAP_BUTT, CAIRO_LINE_JOIN_ROUND);
    if (m_marks.background.size() == static_cast<std::size_t>(platform::Screen::kWidth) * platform::Screen::kHeight * 3) {
      PaintLoadedScreen(m_cr, m_marks.background);
    }
    cairo_restore(m_cr);
  }

  /// Over the grid's cells: the screen's outline layers and the radius ring.
  void Boundaries() {
    cairo_save(m_cr);
    ClipToFrame();
    UseScreen();
    Outlines();
    for (const RingMark& ring : m_marks.rings) {
      cairo_new_sub_path(m_cr);
      cairo_save(m_cr);
      cairo_translate(m_cr, ring.centre.x, ring.centre.y);
      if (ring.radiusX > 0 && ring.radiusY > 0 && ring.radiusX < 1e5f && ring.radiusY < 1e5f) {
        cairo_scale(m_cr, ring.radiusX, ring.radiusY);
        cairo_arc(m_cr, 0, 0, 1, 0, 2 * std::numbers::pi);
      }
      cairo_restore(m_cr);
    }
    SetColour(m_cr, m_style.text);
    Stroke(m_cr, Pt(kRingWidthPt), CAIRO_LINE_CAP_BUTT, CAIRO_LINE_JOIN_ROUND);
    cairo_restore(m_cr);
  }

  /// The part of the figure this drawing can reach, in the current user (screen) units: a
  /// band of a PNG reaches only its rows, and lines wholly outside it are left out.
  [[nodiscard]] Box Reach() const {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    cairo_clip_extents(m_cr, &x1, &y1, &x2, &y2);
    const double margin = Pt(2 * kRiskBandPt);
    return {x1 - margin, y1 - margin, x2 + margin, y2 + margin};
  }
  [[nodiscard]] static bool Reaches(const Box& reach, const std::vector<Point>& line) {
    float left = std::numeric_limits<float>::infinity(), right = -left, top = left, bottom = -left;
    for (const Point& p : line) {
      left = std::min(left, p.x), right = std::max(right, p.x), top = std::min(top, p.y), bottom = std::max(bottom, p.y);
    }
    return !(right < reach.left || left > reach.right || bottom < reach.top || top > reach.bottom);
  }
  void AddLines(const std::vector<std::vector<Point>>& lines) {
    const Box reach = Reach();
    for (const auto& line : lines) {
      if (Reaches(reach, line)) AddPolyline(m_cr, line);
    }
  }

  void AddRings(const std::vector<std::vector<Point>>& rings) {
    const Box reach = Reach();
    for (const auto& ring : rings) {
      if (ring.size() < 3 || !Reaches(reach, ring)) continue;
      MoveTo(m_cr, ring[0]);
      for (std::size_t i = 1; i < ring.size(); ++i) LineTo(m_cr, ring[i]);
      cairo_close_path(m_cr);
    }
  }
  void AddClosedLine(const std::vector<Point>& ring) {
    if (ring.size() < 2) return;
    std::vector<Point> closed = ring;
    closed.push_back(ring.front());
    AddPolyline(m_cr, closed);
  }

  /// The screen's base map layers: state lines over the land, counties, sections and roads
  /// finer; each layer's lines in one path.
  void Outlines() {
    struct Look {
      scene::OutlineLayer layer;
      Rgb colour;
      double widthPt;
    };
    const Look looks[] = {{scene::OutlineLayer::Counties, m_style.countyLine, m_style.countyWidthPt},
                          {scene::OutlineLayer::Sections, m_style.countyLine, m_style.countyWidthPt},
                          {scene::OutlineLayer::Roads, kRoadColour, kRoadWidthPt},
                          {scene::OutlineLayer::States, m_style.stateLine, m_style.stateWidthPt}};
    for (const Look& look : looks) {
      bool any = false;
      const Box reach = Reach();
      for (const OutlineMark& o : m_marks.outlines) {
        if (o.layer != look.layer || o.pen.width <= 0 || o.pen.style == 0 || !Reaches(reach, o.points)) continue;
        AddPolyline(m_cr, o.points);
        any = true;
      }
      if (!any) continue;
      // Over a grid's cells, whose darkest classes hide a grey line, the state lines on a white
      // casing.
      if (look.layer == scene::OutlineLayer::States && !m_marks.grid.empty()) {
        SetColour(m_cr, m_style.halo);
        cairo_set_line_width(m_cr, Pt(look.widthPt + kHaloWidthPt));
        cairo_set_line_cap(m_cr, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(m_cr, CAIRO_LINE_JOIN_ROUND);
        cairo_stroke_preserve(m_cr);
      }
      SetColour(m_cr, look.colour);
      Stroke(m_cr, Pt(look.widthPt), CAIRO_LINE_CAP_ROUND, CAIRO_LINE_JOIN_ROUND);
    }
  }

  [[nodiscard]] detail::GridScale GridScaleOfMarks() const {
    float largest = 0;
    for (const GridCell& c : m_marks.grid) {
      if (std::isfinite(c.count)) largest = std::max(largest, c.count);
    }
    return detail::MakeGridScale(largest);
  }
  [[nodiscard]] std::vector<Rgb> GridColours(const detail::GridScale& scale) const {
    std::vector<Rgb> colours(scale.lowerBounds.size());
    CountColours(m_options.palette, colours);
    return colours;
  }

  void GridCells() {
    if (m_marks.grid.empty()) return;
    cairo_save(m_cr);
    ClipToFrame();
    UseScreen();
    const detail::GridScale scale = GridScaleOfMarks();
    const std::vector<Rgb> colours = GridColours(scale);
    for (std::size_t k = 0; k < colours.size(); ++k) {
      bool any = false;
      for (const GridCell& c : m_marks.grid) {
        if (!std::isfinite(c.count) || scale.ClassOf(c.count) != static_cast<int>(k)) continue;
        if (!Drawable(c.topLeft) || !Drawable(c.bottomRight)) continue;
        cairo_rectangle(m_cr, std::min(c.topLeft.x, c.bottomRight.x), std::min(c.topLeft.y, c.bottomRight.y),
                        std::fabs(c.bottomRight.x - c.topLeft.x), std::fabs(c.bottomRight.y - c.topLeft.y));
        any = true;
      }
      if (!any) continue;
      SetColour(m_cr, colours[k]);
      cairo_fill(m_cr);
    }
    cairo_restore(m_cr);
  }

  void GridCounts() {
    if (m_marks.grid.empty()) return;
    const GridCell& first = m_marks.grid.front();
    const double cellPt = std::fabs(first.bottomRight.x - first.topLeft.x) * m_scale / m_pt;
    std::size_t longest = 1;
    for (const GridCell& c : m_marks.grid) longest = std::max(longest, c.text.size());
    // Digits are about 0.64 of the size wide: the longest count takes at most 85 % of a cell.
    const double sizePt = std::min(m_style.textPt, cellPt * 0.85 / (0.64 * static_cast<double>(longest)));
    if (sizePt < kSmallestCountPt) return;
    cairo_save(m_cr);
    ClipToFrame();
    const detail::GridScale scale = GridScaleOfMarks();
    const std::vector<Rgb> colours = GridColours(scale);
    for (const GridCell& c : m_marks.grid) {
      if (!std::isfinite(c.count) || c.count < 1 || !Drawable(c.centre)) continue;
      const int k = scale.ClassOf(c.count);
      if (k < 0) continue;
      const Point d = ToDevice(c.centre);
      const Rgb ink = detail::Lightness(colours[static_cast<std::size_t>(k)]) > 0.45 ? m_style.text : m_style.page;
      ShowText(c.text, d.x, d.y + CapHeight(sizePt) / 2, false, sizePt, ink, Anchor::Middle);
    }
    cairo_restore(m_cr);
  }

  void Outlooks() {
    if (!m_marks.probabilityHazard.empty()) {
      Probabilities();
      return;
    }
    const auto& areas = m_marks.areas;
    if (areas.empty()) return;
    cairo_save(m_cr);
    ClipToFrame();
    UseScreen();
    FillOutlookAreas(m_cr, m_marks, Pt(2 * kRiskBandPt));
    // Each area's outline in its category's darker shade.
    for (const AreaMark& a : areas) {
      AddPolyline(m_cr, a.path);
      SetColour(m_cr, detail::CategoryOutlineColour(a.category));
      Stroke(m_cr, Pt(kOutlookOutlinePt), CAIRO_LINE_CAP_ROUND, CAIRO_LINE_JOIN_ROUND);
    }
    cairo_restore(m_cr);
  }

  /// The probabilistic outlook asked for, in place of the categorical areas.
  void Probabilities() {
    if (m_marks.probabilities.empty()) return;
    cairo_save(m_cr);
    ClipToFrame();
    UseScreen();
    FillProbabilities(m_cr, m_marks, {m_style.text, detail::kCategoryFillOpacity, m_options.palette, Pt(kHatchSpacingPt),
                                      Pt(kHatchWidthPt), Pt(kOutlookOutlinePt)});
    cairo_restore(m_cr);
  }

  void WatchBoxes() {
    if (m_marks.watches.empty()) return;
    cairo_save(m_cr);
    ClipToFrame();
    UseScreen();
    // A white casing under each box keeps its line readable over any outlook fill.
    for (int pass = 0; pass < 2; ++pass) {
      for (bool tornado : {false, true}) {
        bool any = false;
        for (const WatchBoxMark& w : m_marks.watches) {
          if (w.tornado != tornado) continue;
          const auto& c = w.corners;
          AddPolyline(m_cr, {c[0], c[1], c[2], c[3], c[0]});
          any = true;
        }
        if (!any) continue;
        SetColour(m_cr, pass == 0 ? m_style.halo : tornado ? m_style.tornadoWatch : m_style.severeWatch);
        Stroke(m_cr, Pt(pass == 0 ? kWatchWidthPt + 2 * kHaloWidthPt : kWatchWidthPt), CAIRO_LINE_CAP_SQUARE,
               CAIRO_LINE_JOIN_MITER);
      }
    }
    cairo_restore(m_cr);
  }

  /// Where a watch's number goes, on its ground: the middle of its box, when that lies in
  /// the frame; where it would cover a report, the first of the places halfway and three
  /// quarters of the way to each corner that covers none.
  [[nodiscard]] std::optional<Box> WatchNumberBox(const WatchBoxMark& w) {
    if (w.number.empty()) return std::nullopt;
    Point middle{0, 0};
    for (const Point& c : w.corners) middle = {middle.x + c.x / 4, middle.y + c.y / 4};
    if (!Drawable(middle)) return std::nullopt;
    const Point d = ToDevice(middle);
    if (!m_frame.Holds(d.x, d.y)) return std::nullopt;
    const double width = TextWidth(w.number, true, m_style.textPt);
    const double cap = CapHeight(m_style.textPt), pad = 1 * m_pt;
    auto around = [&](double x, double y) { return Box{x - width / 2 - pad, y - cap / 2 - pad, x + width / 2 + pad, y + cap / 2 + pad}; };
    const Box centre = around(d.x, d.y);
    const Obstacles& reports = ReportMarks();
    if (!reports.Hits(centre)) return centre;
    for (double t : {0.5, 0.75}) {
      for (const Point& corner : w.corners) {
        if (!Drawable(corner)) continue;
        const Point c = ToDevice(corner);
        const Box box = around(d.x + (c.x - d.x) * t, d.y + (c.y - d.y) * t);
        if (m_frame.Contains(box) && !reports.Hits(box)) return box;
      }
    }
    return centre;
  }

  void WatchNumbers() {
    if (m_marks.watches.empty()) return;
    cairo_save(m_cr);
    ClipToFrame();
    const double pad = 1 * m_pt;
    for (const WatchBoxMark& w : m_marks.watches) {
      const std::optional<Box> box = WatchNumberBox(w);
      if (!box) continue;
      UseDevice();
      cairo_rectangle(m_cr, box->left, box->top, box->Width(), box->Height());
      SetColour(m_cr, m_style.halo, m_style.legendOpacity);
      cairo_fill(m_cr);
      ShowText(w.number, (box->left + box->right) / 2, box->bottom - pad, true, m_style.textPt,
               w.tornado ? m_style.tornadoWatch : m_style.severeWatch, Anchor::Middle);
    }
    cairo_restore(m_cr);
  }

  [[nodiscard]] bool Halos() const { return !m_marks.areas.empty() || !m_marks.grid.empty(); }

  /// Tornado tracks by rating, the weakest first so that the strongest lie on top; the
  /// unrated dashed in grey; tornadoes without an end point as triangles.
  void Tracks() {
    const auto& reports = m_marks.reports;
    cairo_save(m_cr);
    ClipToFrame();
    UseScreen();
    const std::array<Rgb, 6> colours = RatingColours(m_options.palette);
    const bool vector = m_options.format != Format::Png;
    // Class 0 the unrated, then F0 to F5: the tracks of each class that this drawing reaches
    // (a band of a PNG reaches its rows), and the points of each.
    auto classOf = [](const ReportPlot& r) {
      return r.unrated ? 0 : 1 + std::clamp(static_cast<int>(std::lround(r.magnitude)), 0, 5);
    };
    // The tornadoes in order of class (class k from first[k] to first[k + 1]), points after
    // tracks (class 7 + k), by counting.
    const Box reach = Reach();
    std::vector<std::uint8_t> kinds(reports.size(), 0xff);
    std::array<std::size_t, 15> first{};
    for (std::size_t i = 0; i < reports.size(); ++i) {
      const ReportPlot& r = reports[i];
      if (r.plotKind != 1) continue;
      const bool point = r.end == r.start;
      if (!point && (std::max(r.start.x, r.end.x) < reach.left || std::min(r.start.x, r.end.x) > reach.right ||
                     std::max(r.start.y, r.end.y) < reach.top || std::min(r.start.y, r.end.y) > reach.bottom)) {
        continue;
      }
      kinds[i] = static_cast<std::uint8_t>(classOf(r) + (point ? 7 : 0));
      ++first[kinds[i] + 1U];
    }
    for (std::size_t k = 1; k < first.size(); ++k) first[k] += first[k - 1];
    std::vector<std::uint32_t> order(first.back());
    std::array<std::size_t, 14> next{};
    std::copy(first.begin(), first.end() - 1, next.begin());
    for (std::size_t i = 0; i < reports.size(); ++i) {
      if (kinds[i] != 0xff) order[next[kinds[i]]++] = static_cast<std::uint32_t>(i);
    }
    auto each = [&](std::size_t kind, auto&& f) {
      for (std::size_t j = first[kind]; j < first[kind + 1]; ++j) f(reports[order[j]]);
    };
    for (int pass = Halos() ? 0 : 1; pass < 2; ++pass) {
      for (int k = 0; k <= 6; ++k) {
        const double widthPt = k == 0 ? kUnratedWidthPt : RatingWidthPt(k - 1);
        const double width = Pt(pass == 0 ? widthPt + kHaloWidthPt : widthPt);
        bool any = false;
        const bool dashed = k == 0 && pass == 1;
        each(static_cast<std::size_t>(k), [&](const ReportPlot& r) {
          const auto cut = geometry::ClipSegment(r.start, r.end, geometry::kDrawable);
          if (!cut) return;
          any = true;
          if (vector || dashed) {
            MoveTo(m_cr, cut->first);
            LineTo(m_cr, cut->second);
          } else {
            AddThickSegment(m_cr, cut->first, cut->second, width);
          }
        });
        if (!any) continue;
        SetColour(m_cr, pass == 0 ? m_style.halo : k == 0 ? UnratedColour() : colours[static_cast<std::size_t>(k - 1)]);
        if (dashed) {
          const double dash[] = {Pt(kUnratedDash), Pt(kUnratedDash)};
          cairo_set_dash(m_cr, dash, 2, 0);
        }
        if (vector || dashed) {
          Stroke(m_cr, width, CAIRO_LINE_CAP_BUTT, CAIRO_LINE_JOIN_ROUND);
        } else {
          cairo_fill(m_cr);
        }
        cairo_set_dash(m_cr, nullptr, 0, 0);
      }
    }
    // Points: a triangle pointing down, in the rating's colour on a white one a little larger
    // (two fills draw many times faster than a fill and a stroke of its edge).
    for (int k = 0; k <= 6; ++k) {
      for (int pass = 0; pass < 2; ++pass) {
        bool any = false;
        // As wide as two and a half of the rating's track widths and a point more.
        const double widthPt = k == 0 ? kUnratedWidthPt : RatingWidthPt(k - 1);
        const double half = Pt(kPointTornadoPt * widthPt + 1) / 2 + (pass == 0 ? Pt(kMarkEdgePt) : 0);
        each(static_cast<std::size_t>(7 + k), [&](const ReportPlot& r) {
          if (!Drawable(r.start)) return;
          const Point& s = r.start;
          MoveTo(m_cr, {static_cast<float>(s.x - half), static_cast<float>(s.y - half * 0.6)});
          LineTo(m_cr, {static_cast<float>(s.x + half), static_cast<float>(s.y - half * 0.6)});
          LineTo(m_cr, {s.x, static_cast<float>(s.y + half)});
          cairo_close_path(m_cr);
          any = true;
        });
        if (!any) break;
        SetColour(m_cr, pass == 0 ? m_style.halo : k == 0 ? UnratedColour() : colours[static_cast<std::size_t>(k - 1)]);
        cairo_fill(m_cr);
      }
    }
    cairo_restore(m_cr);
  }

  /// Markers of one kind by class, the smallest class first: each filled on a white one
  /// grown by the edge's width. add(point, class, grow) adds a marker's path.
  template <typename Add>
  void Markers(int plotKind, const std::array<Rgb, 3>& colours, Add add, int (*classOf)(float)) {
    cairo_save(m_cr);
    ClipToFrame();
    UseScreen();
    for (int k = 0; k < 3; ++k) {
      for (int pass = 0; pass < 2; ++pass) {
        bool any = false;
        for (const ReportPlot& r : m_marks.reports) {
          if (r.plotKind != plotKind || !Drawable(r.start)) continue;
          if (plotKind == 7 && r.magnitude == 0) continue;
          if (classOf(r.magnitude) != k) continue;
          add(r.start, k, pass == 0 ? Pt(kMarkEdgePt) : 0.0);
          any = true;
        }
        if (!any) break;
        SetColour(m_cr, pass == 0 ? m_style.halo : colours[static_cast<std::size_t>(k)]);
        cairo_fill(m_cr);
      }
    }
    cairo_restore(m_cr);
  }

  void Hail() {
    Markers(
        6, HailColours(m_options.palette),
        [this](const Point& p, int k, double grow) {
          cairo_new_sub_path(m_cr);
          cairo_arc(m_cr, p.x, p.y, Pt(kHailDiameterPt[static_cast<std::size_t>(k)]) / 2 + grow, 0, 2 * std::numbers::pi);
        },
        HailClass);
  }

  void Wind() {
    Markers(
        7, WindColours(m_options.palette),
        [this](const Point& p, int k, double grow) {
          const double side = Pt(kWindSidePt[static_cast<std::size_t>(k)]) + 2 * grow;
          cairo_rectangle(m_cr, p.x - side / 2, p.y - side / 2, side, side);
        },
        WindClass);
    // Without a measured speed: a plus sign.
    cairo_save(m_cr);
    ClipToFrame();
    UseScreen();
    bool any = false;
    const auto arm = static_cast<float>(Pt(kPlusArmPt));
    for (const ReportPlot& r : m_marks.reports) {
      if (r.plotKind != 7 || r.magnitude != 0 || !Drawable(r.start)) continue;
      const Point& s = r.start;
      MoveTo(m_cr, {s.x - arm, s.y});
      LineTo(m_cr, {s.x + arm, s.y});
      MoveTo(m_cr, {s.x, s.y - arm});
      LineTo(m_cr, {s.x, s.y + arm});
      any = true;
    }
    if (any) {
      SetColour(m_cr, UnmeasuredWindColour(m_options.palette));
      Stroke(m_cr, Pt(kHaloWidthPt), CAIRO_LINE_CAP_BUTT, CAIRO_LINE_JOIN_MITER);
    }
    cairo_restore(m_cr);
  }

  /// The half width of a tornado's mark in points: half its track's width, or half its
  /// triangle's.
  [[nodiscard]] static double TornadoHalfPt(const ReportPlot& r) {
    const double widthPt = r.unrated ? kUnratedWidthPt : RatingWidthPt(std::clamp(static_cast<int>(std::lround(r.magnitude)), 0, 5));
    return r.end == r.start ? (kPointTornadoPt * widthPt + 1) / 2 + kMarkEdgePt : widthPt / 2;
  }
  /// How far a report's mark reaches from its position, in points (a track: across it).
  [[nodiscard]] static double MarkRadiusPt(const ReportPlot& r) {
    if (r.plotKind == 6) return kHailDiameterPt[static_cast<std::size_t>(HailClass(r.magnitude))] / 2 + kMarkEdgePt;
    if (r.plotKind == 7) {
      return r.magnitude == 0 ? kPlusArmPt : kWindSidePt[static_cast<std::size_t>(WindClass(r.magnitude))] / 2 + kMarkEdgePt;
    }
    return TornadoHalfPt(r);
  }

  /// The reports' marks as drawn, in device units: tracks as lines of their width, markers as
  /// their squares.
  const Obstacles& ReportMarks() {
    if (m_reportMarks) return *m_reportMarks;
    m_reportMarks.emplace(m_frame, 4 * m_style.textPt * m_pt);
    m_reportMarks->Reserve(m_marks.reports.size());
    for (const ReportPlot& r : m_marks.reports) {
      if (!Drawable(r.start) || !Drawable(r.end)) continue;
      const Point a = ToDevice(r.start);
      const double half = MarkRadiusPt(r) * m_pt;
      if (r.plotKind == 1 && !(r.end == r.start)) {
        const Point b = ToDevice(r.end);
        m_reportMarks->AddSegment(a.x, a.y, b.x, b.y, half);
      } else {
        m_reportMarks->AddBox({a.x - half, a.y - half, a.x + half, a.y + half});
      }
    }
    return *m_reportMarks;
  }

  /// What a value must not cover, in device units: every mark as drawn (tracks as lines of
  /// their width, markers as their squares, the edges of watch boxes), the watch numbers, the
  /// legend and the scale bar inside the frame.
  [[nodiscard]] Obstacles ValueObstacles() {
    Obstacles marks = ReportMarks();
    for (const WatchBoxMark& w : m_marks.watches) {
      for (std::size_t k = 0; k < 4; ++k) {
        const Point a = ToDevice(w.corners[k]), b = ToDevice(w.corners[(k + 1) % 4]);
        marks.AddSegment(a.x, a.y, b.x, b.y, (kWatchWidthPt / 2 + kHaloWidthPt) * m_pt);
      }
      if (const std::optional<Box> number = WatchNumberBox(w)) marks.AddBox(*number);
    }
    if (m_legendInside) marks.AddBox(m_legendBox);
    if (m_scaleBarInside) marks.AddBox(m_scaleBarBox);
    return marks;
  }

  /// The plotted values (FSCALE, HAIL, WIND) beside their marks, where they cover no mark, no
  /// other value, the legend or the frame's edge: tried on every side of the mark (a track's
  /// value first on the side away from the track) and left out where no side is free. The
  /// strongest ratings and largest values are placed first.
  void Values() {
    std::vector<const ReportPlot*> order;
    for (const ReportPlot& r : m_marks.reports) {
      if (!r.value.empty() && Drawable(r.start) && Drawable(r.end)) order.push_back(&r);
    }
    if (order.empty()) return;
    std::stable_sort(order.begin(), order.end(), [](const ReportPlot* a, const ReportPlot* b) {
      if (a->plotKind != b->plotKind) return a->plotKind < b->plotKind;
      return a->magnitude > b->magnitude;
    });
    cairo_save(m_cr);
    ClipToFrame();
    const double size = m_style.textPt, cap = CapHeight(size), pad = 0.5 * m_pt;
    Obstacles taken = ValueObstacles();
    // Right, left, above, below, then the four corners.
    constexpr double kDiagonal = 0.7071067811865476;
    const std::array<std::pair<double, double>, 8> kSides = {
        {{1, 0}, {-1, 0}, {0, -1}, {0, 1}, {kDiagonal, -kDiagonal}, {-kDiagonal, -kDiagonal}, {kDiagonal, kDiagonal}, {-kDiagonal, kDiagonal}}};
    m_valuesLeftOut = 0;
    for (const ReportPlot* r : order) {
      const Point d = ToDevice(r->start);
      const double width = TextWidth(r->value, false, size);
      const double offset = (MarkRadiusPt(*r) + 1.5) * m_pt;
      std::array<std::pair<double, double>, 8> sides = kSides;
      if (r->plotKind == 1 && !(r->end == r->start)) {
        const Point e = ToDevice(r->end);
        const double along = std::hypot(e.x - d.x, e.y - d.y);
        if (along > 0) {
          const double ux = (e.x - d.x) / along, uy = (e.y - d.y) / along;
          std::stable_sort(sides.begin(), sides.end(), [&](const auto& p, const auto& q) {
            return p.first * ux + p.second * uy < q.first * ux + q.second * uy - 1e-9;
          });
        }
      }
      bool placed = false;
      for (const auto& [dx, dy] : sides) {
        const double cx = d.x + dx * offset, cy = d.y + dy * offset;
        const double left = dx > 1e-9 ? cx : dx < -1e-9 ? cx - width : cx - width / 2;
        const double baseline = dy > 1e-9 ? cy + cap + pad : dy < -1e-9 ? cy - pad : cy + cap / 2;
        const Box box{left - pad, baseline - cap - pad, left + width + pad, baseline + pad};
        if (!m_frame.Contains(box) || taken.Hits(box)) continue;
        taken.AddBox(box);
        const Rgb ink = r->plotKind == 6 ? HailColours(m_options.palette)[2] : r->plotKind == 7 ? WindColours(m_options.palette)[2]
                                                                                               : m_style.text;
        const Anchor anchor = dx > 1e-9 ? Anchor::Start : dx < -1e-9 ? Anchor::End : Anchor::Middle;
        ShowText(r->value, anchor == Anchor::Start ? left : anchor == Anchor::End ? left + width : left + width / 2, baseline,
                 false, size, ink, anchor);
        placed = true;
        break;
      }
      if (!placed) ++m_valuesLeftOut;
    }
    cairo_restore(m_cr);
  }

  /// The frame, and the graticule's labels where the parallels meet the frame's left edge and
  /// the meridians its bottom edge (labels that would touch one before are left out).
  void Frame() {
    UseDevice();
    cairo_rectangle(m_cr, m_frame.left, m_frame.top, m_frame.right - m_frame.left, m_frame.bottom - m_frame.top);
    SetColour(m_cr, m_style.frame);
    cairo_set_line_width(m_cr, m_style.frameWidthPt * m_pt);
    cairo_set_line_join(m_cr, CAIRO_LINE_JOIN_MITER);
    cairo_stroke(m_cr);
    const RunFacts& run = m_marks.run;
    const double left = run.clipLeft - 0.5, right = run.clipRight + 0.5, top = run.clipTop - 0.5, bottom = run.clipBottom + 0.5;
    const double size = m_style.textPt, cap = CapHeight(size), gap = 2 * m_pt;
    std::vector<Box> placed;
    // A label whose text spans from x to x + width on the baseline y.
    auto label = [&](const std::string& text, double x, double width, double y, Anchor anchor) {
      const Box box{x - gap, y - cap - gap, x + width + gap, y + gap};
      for (const Box& b : placed) {
        if (b.Overlaps(box)) return;
      }
      placed.push_back(box);
      ShowText(text, anchor == Anchor::End ? x + width : x + width / 2, y, false, size, m_style.text, anchor);
    };
    for (const GraticuleLine& g : m_marks.graticule) {
      const std::string text = Degrees(g.degrees, g.meridian);
      const double width = TextWidth(text, false, size);
      for (std::size_t i = 1; i < g.points.size(); ++i) {
        const Point& a = g.points[i - 1];
        const Point& b = g.points[i];
        // Parallels at the left edge (x = left between top and bottom), meridians at the bottom.
        if (!g.meridian && (a.x - left) * (b.x - left) < 0) {
          const double t = (left - a.x) / (b.x - a.x), y = a.y + t * (b.y - a.y);
          if (y > top && y < bottom) {
            const Point d = ToDevice({static_cast<float>(left), static_cast<float>(y)});
            label(text, d.x - width - gap, width, d.y + cap / 2, Anchor::End);
          }
        }
        if (g.meridian && (a.y - bottom) * (b.y - bottom) < 0) {
          const double t = (bottom - a.y) / (b.y - a.y), x = a.x + t * (b.x - a.x);
          if (x > left && x < right) {
            const Point d = ToDevice({static_cast<float>(x), static_cast<float>(bottom)});
            label(text, d.x - width / 2, width, d.y + gap + cap, Anchor::Middle);
          }
        }
      }
    }
    Notes();
    ScaleBar();
  }

  /// Under the frame: the projection (where its scale is true, its central meridian) and the
  /// base map.
  /// A column's figure says it in one line: the shorter words, and the base map only where
  /// the line holds it.
  [[nodiscard]] std::string NoteText() {
    const RunFacts& run = m_marks.run;
    char text[200];
    std::snprintf(text, sizeof text, "Polar stereographic%s, true at %.1f\u00b0N, centred on %.1f\u00b0%c.",
                  m_compact ? "" : " projection", static_cast<double>(run.refLat), std::fabs(static_cast<double>(run.refLon)),
                  run.refLon >= 0 ? 'W' : 'E');
    std::string note = text;
    // A grid's cell is a map unit square: true to scale only at the reference latitude, so
    // its size on the ground at the map's centre is said beside its size on the plane.
    if (run.countGrid && run.cellPlaneKm > 0) {
      std::snprintf(text, sizeof text, " Grid cell: %s%.1f km on the map plane, %.1f km on the ground at %.1f\u00b0%c.",
                    m_compact ? "" : "1 map unit square, ", run.cellPlaneKm, run.cellGroundKm, std::fabs(run.centreLatitude),
                    run.centreLatitude < 0 ? 'S' : 'N');
      note += text;
    }
    if (m_legendLeftOut) note += " The legend is left out: the page is too small for it.";
    if (m_marks.baseMap.Empty()) return note;
    const std::string withBaseMap = note + " Base map: Natural Earth.";
    const double width = m_options.size.width - 2 * Margin() - (m_scaleBarBelow ? ScaleBarWidth() : 0);
    return !m_compact || TextWidth(withBaseMap, false, kNotePt) <= width ? withBaseMap : note;
  }

  void Notes() {
    const double line = NoteLine();
    double baseline = m_notesTop + CapHeight(kNotePt) + (line - CapHeight(kNotePt)) / 2;
    for (const std::string& text : m_noteLines) {
      ShowText(text, Margin(), baseline, false, kNotePt, m_style.mutedText);
      baseline += line;
    }
  }

  /// A scale bar in kilometres and miles, true at the map's centre: its longest bar a fifth of
  /// the frame at most, in round numbers of each unit.
  struct ScaleBarShape {
    double kmLength = 0, mileLength = 0;  ///< device units
    std::string kmText, mileText;
    double labelWidth = 0;
    [[nodiscard]] double Width(double gap) const { return std::max(kmLength, mileLength) + gap + labelWidth; }
  };
  [[nodiscard]] std::optional<ScaleBarShape> ScaleBarOfFrame() {
    const RunFacts& run = m_marks.run;
    if (!(run.kmPerPixel > 0) || !(m_scale > 0)) return std::nullopt;
    constexpr double kKmPerMile = 1.609344;
    const double kmPerDevice = run.kmPerPixel / m_scale;
    const double frameKm = (m_frame.right - m_frame.left) * kmPerDevice;
    ScaleBarShape bar;
    const double km = RoundLength(frameKm / 5), miles = RoundLength(frameKm / 5 / kKmPerMile);
    if (!(km > 0) || !(miles > 0)) return std::nullopt;
    bar.kmLength = km / kmPerDevice;
    bar.mileLength = miles * kKmPerMile / kmPerDevice;
    char text[32];
    std::snprintf(text, sizeof text, "%.0f km", km);
    bar.kmText = text;
    std::snprintf(text, sizeof text, "%.0f mi", miles);
    bar.mileText = text;
    bar.labelWidth = std::max(TextWidth(bar.kmText, false, kNotePt), TextWidth(bar.mileText, false, kNotePt));
    return bar;
  }
  /// The width the scale bar takes beside the notes.
  [[nodiscard]] double ScaleBarWidth() {
    return 0.2 * (m_options.size.width - 2 * Margin()) + TextWidth("5000 km", false, kNotePt) + 2 * Gap();
  }
  /// The height of the bar with its labels above and below it, and the ground around it
  /// inside the frame.
  [[nodiscard]] double ScaleBarHeight() const { return 2 * CapHeight(kNotePt) + 4 * m_pt; }
  [[nodiscard]] double ScaleBarPadding() const { return 2 * m_pt; }

  /// Inside the frame where it covers no mark, the legend or the frame's edge; false when no
  /// place is free.
  bool PlaceScaleBarInside() {
    const std::optional<ScaleBarShape> bar = ScaleBarOfFrame();
    if (!bar) return true;  // no scale to show: nothing to place
    const double pad = ScaleBarPadding();
    std::vector<Box> avoid;
    if (m_legendInside) avoid.push_back(m_legendBox);
    const std::optional<Box> place = QuietPlace(bar->Width(Gap()) + 2 * pad, ScaleBarHeight() + 2 * pad, avoid, 0.0);
    if (!place) return false;
    m_scaleBarInside = true;
    m_scaleBarBox = *place;
    return true;
  }

  /// The scale bar inside the frame on a ground of the legend's, or under it at the right
  /// beside the notes: one line from its right end, kilometres ticked above it and miles
  /// below, their labels at its right.
  void ScaleBar() {
    const std::optional<ScaleBarShape> bar = ScaleBarOfFrame();
    if (!bar) return;
    const double gap = Gap(), cap = CapHeight(kNotePt);
    double barRight = 0, y = 0;
    if (m_scaleBarInside) {
      UseDevice();
      cairo_rectangle(m_cr, m_scaleBarBox.left, m_scaleBarBox.top, m_scaleBarBox.Width(), m_scaleBarBox.Height());
      SetColour(m_cr, m_style.legendFill, m_style.legendOpacity);
      cairo_fill(m_cr);
      barRight = m_scaleBarBox.right - ScaleBarPadding() - bar->labelWidth - gap;
      y = (m_scaleBarBox.top + m_scaleBarBox.bottom) / 2;
    } else if (m_scaleBarBelow) {
      barRight = m_options.size.width - Margin() - bar->labelWidth - gap;
      y = m_notesTop + NoteLine();
    } else {
      return;
    }
    UseDevice();
    SetColour(m_cr, m_style.text);
    const double tick = 2.5 * m_pt;
    cairo_move_to(m_cr, barRight - std::max(bar->kmLength, bar->mileLength), y);
    cairo_line_to(m_cr, barRight, y);
    cairo_move_to(m_cr, barRight, y - tick);
    cairo_line_to(m_cr, barRight, y + tick);
    cairo_move_to(m_cr, barRight - bar->kmLength, y - tick);
    cairo_line_to(m_cr, barRight - bar->kmLength, y);
    cairo_move_to(m_cr, barRight - bar->mileLength, y + tick);
    cairo_line_to(m_cr, barRight - bar->mileLength, y);
    cairo_set_line_width(m_cr, m_style.frameWidthPt * m_pt);
    cairo_set_line_cap(m_cr, CAIRO_LINE_CAP_SQUARE);
    cairo_stroke(m_cr);
    ShowText(bar->kmText, barRight + gap, y - 1 * m_pt, false, kNotePt, m_style.text);
    ShowText(bar->mileText, barRight + gap, y + cap + 1 * m_pt, false, kNotePt, m_style.text);
  }

  [[nodiscard]] std::string Source() const {
    const RunFacts& run = m_marks.run;
    std::vector<std::string> parts;
    if (run.fromDatabase) parts.emplace_back("SPC severe weather database");
    if (run.fromDailyReports) parts.emplace_back("SPC daily storm reports");
    if (run.fromDemonstration) parts.emplace_back("made-up DEMONSTRATION data, no real weather");
    std::string text;
    for (const std::string& p : parts) text += (text.empty() ? (m_compact ? "" : "Reports: ") : "; ") + p;
    if (m_compact && !text.empty()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    return text.empty() ? text : text + ".";
  }

  /// "Tornado reports, 3\u20134 Apr 1974".
  [[nodiscard]] std::string TitleText() const {
    std::string product;
    for (const TextMark& t : m_marks.texts) {
      if (t.role == scene::TextRole::Title && t.column > 40) product = SentenceCase(t.text);
    }
    if (product.empty()) product = "Severe weather";
    return Printable(product + ", " + PeriodText());
  }
  /// The period as short as it reads: whole years ("1950\u20132022") and whole months
  /// ("Apr 1974", "Apr\u2013Jun 2011") by their names, other whole days as dates alone
  /// ("3\u20134 Apr 1974", "30 Apr \u2013 1 May 2011"), else with the times ("20 May 1990
  /// 12:00 \u2013 21 May 1990 12:00 CST").
  [[nodiscard]] std::string PeriodText() const {
    const RunFacts& run = m_marks.run;
    auto clock = [](const std::string& hhmm) { return hhmm.size() == 4 ? hhmm.substr(0, 2) + ":" + hhmm.substr(2) : hhmm; };
    // "3 Apr 1974": day, month, year.
    auto parts = [](const std::string& date) {
      std::array<std::string, 3> p;
      std::size_t k = 0;
      for (char c : date) {
        if (c == ' ' && k < 2) {
          ++k;
        } else {
          p[k] += c;
        }
      }
      return p;
    };
    const auto b = parts(run.beginDate), e = parts(run.endDate);
    if (run.beginTime != "0000" || run.endTime != "2359") {
      // The year once where both ends share it, the day once where they share that too.
      if (run.beginDate == run.endDate) return run.beginDate + " " + clock(run.beginTime) + "\u2013" + clock(run.endTime) + " CST";
      const std::string begin = b[2] == e[2] ? b[0] + " " + b[1] : run.beginDate;
      return begin + " " + clock(run.beginTime) + " \u2013 " + run.endDate + " " + clock(run.endTime) + " CST";
    }
    if (run.beginDate == run.endDate) return run.beginDate;
    static constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const auto month = std::find(kMonths.begin(), kMonths.end(), e[1]);
    const int year = std::atoi(e[2].c_str());
    if (month != kMonths.end() && year > 0 && b[0] == "1" && std::find(kMonths.begin(), kMonths.end(), b[1]) != kMonths.end()) {
      // Does the period end on its month's last day?
      static constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
      const auto m = static_cast<std::size_t>(month - kMonths.begin());
      const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
      if (std::atoi(e[0].c_str()) == kDays[m] + (m == 1 && leap ? 1 : 0)) {
        if (b[1] == "Jan" && e[1] == "Dec") return b[2] == e[2] ? b[2] : b[2] + "\u2013" + e[2];
        if (b[2] == e[2]) return b[1] == e[1] ? e[1] + " " + e[2] : b[1] + "\u2013" + e[1] + " " + e[2];
        return b[1] + " " + b[2] + " \u2013 " + e[1] + " " + e[2];
      }
    }
    if (b[2] == e[2] && b[1] == e[1]) return b[0] + "\u2013" + e[0] + " " + e[1] + " " + e[2];
    if (b[2] == e[2]) return b[0] + " " + b[1] + " \u2013 " + run.endDate;
    return run.beginDate + " \u2013 " + run.endDate;
  }

  /// "Selection: FSCALE. Reports: SPC severe weather database."
  /// A column's figure says it without the words around the keywords and the source: "FSCALE.
  /// SPC severe weather database."
  [[nodiscard]] std::string SubtitleText() const {
    const RunFacts& run = m_marks.run;
    std::string text = run.keywords.empty() ? "All reports of the period"
                                            : (m_compact ? "" : "Selection: ") + Printable(run.keywords);
    // What the named options selected beyond the line.
    if (!run.furtherSelection.empty()) {
      text += (run.keywords.empty() ? "; selected further: " : "; further: ") + Printable(run.furtherSelection);
    }
    text += ".";
    const std::string source = Source();
    if (!source.empty()) text += " " + source;
    return text;
  }

  void Title() {
    const double margin = Margin();
    double baseline = margin + CapHeight(m_style.titlePt) + 0.5 * m_pt;
    for (const std::string& text : m_titleLines) {
      ShowText(text, margin, baseline, true, m_style.titlePt, m_style.text);
      baseline += m_style.titlePt * kLineSpacing * m_pt;
    }
    baseline += (m_style.textPt - m_style.titlePt) * kLineSpacing * m_pt;
    for (const std::string& text : m_subtitleLines) {
      ShowText(text, margin, baseline, false, m_style.textPt, m_style.mutedText);
      baseline += m_style.textPt * kLineSpacing * m_pt;
    }
  }

  /// Text of the run as the figure shows it: bytes outside printable ASCII as '?', the
  /// en dash and the degree sign of our own texts kept.
  static std::string Printable(const std::string& text) {
    std::string shown;
    for (std::size_t i = 0; i < text.size(); ++i) {
      const auto c = static_cast<unsigned char>(text[i]);
      for (std::string_view kept : {std::string_view("\u2013"), std::string_view("\u00b0"), std::string_view("\u2265")}) {
        if (text.compare(i, kept.size(), kept) == 0) {
          shown += kept;
          i += kept.size() - 1;
          goto next;
        }
      }
      shown += c < ' ' || c > '~' ? '?' : static_cast<char>(c);
    next:;
    }
    return shown;
  }

  // ---- legend ----

  /// One cell of a strip: a symbol, its label and after it its count.
  struct StripCell {
    enum Kind : std::uint8_t { Rating, Unrated, HailSize, WindSpeed, Text, GridClass } kind = Rating;
    int index = 0;
    std::string label;
    std::string count;
  };
  /// A line of the legend (a row of its texts), or a strip of classes side by side.
  struct LegendItem {
    LegendRow row;
    std::vector<StripCell> cells;
    double width = 0;
    int lines = 1;
    bool indented = false;
    double cellWidth = 0;     ///< a strip's cells, each as wide
    std::size_t perRow = 1;   ///< a strip's cells in a row
    std::vector<std::string> text;  ///< a key's row: its label's lines
    bool countLine = false;         ///< ... and its count on a line of its own after them
  };

  /// The legend's rows as the light theme lays them out: the period and the keywords are in
  /// the title; the ratings side by side in one strip; under hail and wind their classes.
  ///
  /// key: the legend of a column's figure inside its frame, a key to the marks: the classes'
  /// cells without their counts, no rows of a count alone (fatalities, injuries), each row's
  /// count after its label, its words wrapped to widthLimit.
  void BuildLegend(double widthLimit = std::numeric_limits<double>::infinity(), bool key = false) {
    m_legendItems.clear();
    m_legendKey = key;
    m_legendWidth = m_legendHeight = m_legendColumnWidth = 0;
    if (m_legendRows.empty()) return;
    for (std::size_t i = 0; i < m_legendRows.size(); ++i) {
      const LegendRow& row = m_legendRows[i];
      if (row.spanning || (i == 0 && row.heading)) continue;
      const bool plain = row.symbol == LegendSymbol::None && !row.heading && !row.indented && !row.count.empty() &&
                         row.rating < 0;
      if (plain && key) continue;
      if (row.rating >= 0) {
        // A key of a grid's map has no tracks to name.
        if (key && m_marks.run.countGrid) continue;
        if (m_legendItems.empty() || m_legendItems.back().cells.empty() ||
            (m_legendItems.back().cells.front().kind != StripCell::Rating && m_legendItems.back().cells.front().kind != StripCell::Unrated)) {
          LegendItem strip;
          strip.indented = row.indented;
          m_legendItems.push_back(strip);
        }
        m_legendItems.back().cells.push_back({row.rating == detail::kUnratedRow ? StripCell::Unrated : StripCell::Rating,
                                              row.rating, Printable(row.label), key ? "" : row.count});
        continue;
      }
      // The grid's classes side by side, as a colour scale reads.
      if (row.symbol == LegendSymbol::Swatch && row.colour < 0) {
        if (m_legendItems.empty() || m_legendItems.back().cells.empty() ||
            m_legendItems.back().cells.front().kind != StripCell::GridClass) {
          m_legendItems.emplace_back();
        }
        auto& cells = m_legendItems.back().cells;
        cells.push_back({StripCell::GridClass, static_cast<int>(cells.size()), Printable(row.label), ""});
        continue;
      }
      // Rows of a count alone (fatalities, injuries) side by side, each count after its label.
      if (plain) {
        if (m_legendItems.empty() || m_legendItems.back().cells.empty() || m_legendItems.back().cells.front().kind != StripCell::Text) {
          m_legendItems.emplace_back();
        }
        m_legendItems.back().cells.push_back({StripCell::Text, 0, Printable(row.label), row.count});
        continue;
      }
      LegendItem item;
      item.row = row;
      item.indented = row.indented;
      m_legendItems.push_back(item);
      const bool drawnPoints = row.symbol == LegendSymbol::Dot || row.symbol == LegendSymbol::Value ||
                               (row.symbol == LegendSymbol::Plus && !row.indented);
      if (drawnPoints && (row.colour == 2 || row.colour == 9)) {
        LegendItem classes;
        classes.indented = true;
        const bool hail = row.colour == 2;
        const std::array<const char*, 3> hailLabels = {"< 1 in", "1\u20131.99", "\u2265 2 in"};
        const std::array<const char*, 3> windLabels = {"< 50 kt", "50\u201364", "\u2265 65 kt"};
        for (int k = 0; k < 3; ++k) {
          classes.cells.push_back({hail ? StripCell::HailSize : StripCell::WindSpeed, k,
                                   (hail ? hailLabels : windLabels)[static_cast<std::size_t>(k)], ""});
        }
        m_legendItems.push_back(classes);
      }
    }
    const double size = m_style.textPt;
    for (LegendItem& item : m_legendItems) {
      const double indent = item.indented ? Indent() : 0;
      if (item.cells.empty()) {
        const LegendRow& row = item.row;
        const double symbol = row.heading ? 0 : SymbolWidth();
        if (key) {
          // The label's words in lines, the count after the last (or on a line of its own).
          item.text = Wrapped(Printable(row.label), row.heading, size, widthLimit - indent - symbol);
          if (item.text.empty()) item.text.emplace_back();
          item.countLine = false;
          if (!row.count.empty()) {
            const std::string joined = item.text.back() + " " + row.count;
            item.countLine = TextWidth(joined, row.heading, size) > widthLimit - indent - symbol && item.text.back() != "";
            if (item.countLine) item.text.push_back(row.count);
          }
          double widest = 0;
          for (std::size_t k = 0; k < item.text.size(); ++k) {
            const bool last = k + 1 == item.text.size();
            const std::string shown = last && !item.countLine && !row.count.empty() ? item.text[k] + " " + row.count : item.text[k];
            widest = std::max(widest, TextWidth(shown, row.heading, size));
          }
          item.width = indent + symbol + widest;
          item.lines = static_cast<int>(item.text.size());
          continue;
        }
        if (row.heading) {
          item.width = TextWidth(Printable(row.label), true, size);
        } else {
          item.width = indent + SymbolWidth() + TextWidth(Printable(row.label), false, size) +
                       (row.count.empty() ? 0 : 2 * Indent() + TextWidth(row.count, false, size));
        }
        continue;
      }
      // Cells of one width, as many in a row as the limit lets.
      item.cellWidth = 0;
      for (const StripCell& c : item.cells) item.cellWidth = std::max(item.cellWidth, CellWidth(c));
      item.perRow = item.cells.size();
      while (item.perRow > 1 && indent + static_cast<double>(item.perRow) * item.cellWidth > widthLimit) --item.perRow;
      const std::size_t rows = (item.cells.size() + item.perRow - 1) / item.perRow;
      item.width = indent + static_cast<double>(item.perRow) * item.cellWidth;
      item.lines = static_cast<int>(rows);
    }
    for (const LegendItem& item : m_legendItems) m_legendColumnWidth = std::max(m_legendColumnWidth, item.width);
    m_legendColumns = 1;
    LegendSizeInColumns();
  }

  [[nodiscard]] double CellWidth(const StripCell& c) {
    const double size = m_style.textPt;
    // The symbol, the label and, after a blank, the count; room after it.
    return CellSymbolWidth(c) + TextWidth(c.label, false, size) +
           (c.count.empty() ? 0 : TextWidth(" " + c.count, false, size)) + 5 * m_pt;
  }
  /// A cell's symbol: none for a count alone, nor for ratings on a map of a grid, which draws
  /// no tracks.
  [[nodiscard]] double CellSymbolWidth(const StripCell& c) const {
    const bool rating = c.kind == StripCell::Rating || c.kind == StripCell::Unrated;
    return c.kind == StripCell::Text || (rating && m_marks.run.countGrid) ? 0 : 10.5 * m_pt;
  }

  /// The items in m_legendColumns columns, each column as full as the first: the column of
  /// each item, and the size of the box.
  void LegendSizeInColumns() {
    int total = 0;
    for (const LegendItem& item : m_legendItems) total += item.lines;
    const int perColumn = (total + static_cast<int>(m_legendColumns) - 1) / static_cast<int>(m_legendColumns);
    m_itemColumn.assign(m_legendItems.size(), 0);
    m_itemLine.assign(m_legendItems.size(), 0);
    std::size_t column = 0;
    int line = 0, tallest = 0;
    for (std::size_t i = 0; i < m_legendItems.size(); ++i) {
      if (line > 0 && line + m_legendItems[i].lines > perColumn && column + 1 < m_legendColumns) {
        ++column;
        line = 0;
      }
      m_itemColumn[i] = column;
      m_itemLine[i] = line;
      line += m_legendItems[i].lines;
      tallest = std::max(tallest, line);
    }
    const double pad = Padding();
    m_legendWidth = 2 * pad + static_cast<double>(m_legendColumns) * m_legendColumnWidth +
                    static_cast<double>(m_legendColumns - 1) * Indent();
    m_legendHeight = 2 * pad + RowHeight() * tallest;
  }

  [[nodiscard]] double RowHeight() const { return m_style.textPt * kLineSpacing * m_pt; }
  [[nodiscard]] double Padding() const { return 3 * m_pt; }
  [[nodiscard]] double SymbolWidth() const { return 14 * m_pt; }
  [[nodiscard]] double Indent() const { return 6 * m_pt; }

  /// The marks a box inside the frame would cover, in screen positions, with their weights:
  /// each track, tornado point, hail and wind report, each edge of a watch box 1; a counted
  /// grid cell more than any share of marks; an outlook area's outline next to nothing.
  const Obstacles& LayoutMarks() {
    if (m_layoutMarks) return *m_layoutMarks;
    const RunFacts& run = m_marks.run;
    m_layoutMarks.emplace(Box{run.clipLeft - 0.5, run.clipTop - 0.5, run.clipRight + 0.5, run.clipBottom + 0.5}, 16);
    Obstacles& marks = *m_layoutMarks;
    marks.Reserve(m_marks.reports.size() + 4 * m_marks.watches.size() + m_marks.grid.size());
    m_markCount = 0;
    for (const ReportPlot& r : m_marks.reports) {
      if (!Drawable(r.start) || !Drawable(r.end)) continue;
      ++m_markCount;
      if (r.plotKind == 1 && !(r.end == r.start)) {
        marks.AddSegment(r.start.x, r.start.y, r.end.x, r.end.y, 0);
      } else {
        marks.AddBox({r.start.x, r.start.y, r.start.x, r.start.y});
      }
    }
    for (const WatchBoxMark& w : m_marks.watches) {
      ++m_markCount;
      for (std::size_t k = 0; k < 4; ++k) {
        const Point& a = w.corners[k];
        const Point& b = w.corners[(k + 1) % 4];
        marks.AddSegment(a.x, a.y, b.x, b.y, 0);
      }
    }
    for (const AreaMark& a : m_marks.areas) {
      for (std::size_t k = 1; k < a.path.size(); ++k) {
        marks.AddSegment(a.path[k - 1].x, a.path[k - 1].y, a.path[k].x, a.path[k].y, 0, kOutlineWeight);
      }
    }
    for (const GridCell& c : m_marks.grid) {
      if (!std::isfinite(c.count) || c.count < 1 || !Drawable(c.topLeft) || !Drawable(c.bottomRight)) continue;
      marks.AddBox({std::min(c.topLeft.x, c.bottomRight.x), std::min(c.topLeft.y, c.bottomRight.y),
                    std::max(c.topLeft.x, c.bottomRight.x), std::max(c.topLeft.y, c.bottomRight.y)},
                   kCellWeight);
    }
    return marks;
  }

  /// A device box as screen positions.
  [[nodiscard]] Box ToScreenBox(const Box& b) const {
    const RunFacts& run = m_marks.run;
    return {(b.left - m_frame.left) / m_scale + run.clipLeft - 0.5, (b.top - m_frame.top) / m_scale + run.clipTop - 0.5,
            (b.right - m_frame.left) / m_scale + run.clipLeft - 0.5, (b.bottom - m_frame.top) / m_scale + run.clipTop - 0.5};
  }

  /// Of the places along the frame's edges (its corners first, then the middles of its edges,
  /// then their quarters) for a box of width x height inside the frame, the one that covers
  /// the fewest marks and none of the boxes to avoid, if it covers at most most; the first of
  /// equals wins. most: by default as few as a legend may hide.
  [[nodiscard]] std::optional<Box> QuietPlace(double width, double height, const std::vector<Box>& avoid,
                                              std::optional<double> most = std::nullopt, double* covers = nullptr) {
    const Obstacles& marks = LayoutMarks();
    const double allowed = most ? *most : std::min(kMostCovered, kMostCoveredShare * static_cast<double>(m_markCount));
    const double inset = 3 * m_pt;
    const double l = m_frame.left + inset, r = m_frame.right - inset - width;
    const double t = m_frame.top + inset, b = m_frame.bottom - inset - height;
    if (r < l || b < t) return std::nullopt;
    auto along = [](double from, double to, double f) { return from + (to - from) * f; };
    std::vector<std::pair<double, double>> places = {{l, b}, {r, b}, {r, t}, {l, t}};
    for (double f : {0.5, 0.25, 0.75}) {
      places.insert(places.end(), {{along(l, r, f), b}, {along(l, r, f), t}, {l, along(t, b, f)}, {r, along(t, b, f)}});
    }
    std::optional<Box> best;
    double fewest = std::numeric_limits<double>::infinity();
    for (const auto& [x, y] : places) {
      const Box box{x, y, x + width, y + height};
      if (std::any_of(avoid.begin(), avoid.end(), [&](const Box& a) { return a.Overlaps(box); })) continue;
      const double covered = marks.Covered(ToScreenBox(box), std::min(fewest, allowed));
      if (covered < fewest) {
        fewest = covered;
        best = box;
      }
    }
    if (!best || fewest > allowed) return std::nullopt;
    if (covers != nullptr) *covers = fewest;
    return best;
  }

  /// Where the legend goes: beside the frame, below it, or inside it at the corner or edge
  /// where it covers the fewest marks.
  void PlaceLegend() {
    const double gap = Gap();
    m_legendInside = false;
    switch (m_place) {
      case LegendPlace::None:
        return;
      case LegendPlace::Beside:
        m_legendBox = {m_frame.right + gap, m_frame.top, m_frame.right + gap + m_legendWidth, m_frame.top + m_legendHeight};
        return;
      case LegendPlace::Below: {
        const double top = m_frame.bottom + LabelRow() + gap;
        const double left = Margin();
        m_legendBox = {left, top, left + m_legendWidth, top + m_legendHeight};
        return;
      }
      case LegendPlace::Inside:
        break;
    }
    m_legendBox = QuietPlace(m_legendWidth, m_legendHeight, {}, m_legendAnywhere ? std::optional<double>(kMostHiddenShare * static_cast<double>(m_markCount)) : std::nullopt)
                      .value_or(Box{});
    m_legendInside = true;
  }

  void Legend() {
    if (m_legendItems.empty()) return;
    const double pad = Padding(), rowHeight = RowHeight(), size = m_style.textPt;
    UseDevice();
    cairo_rectangle(m_cr, m_legendBox.left, m_legendBox.top, m_legendWidth, m_legendHeight);
    SetColour(m_cr, m_style.legendFill, m_style.legendOpacity);
    cairo_fill_preserve(m_cr);
    SetColour(m_cr, m_style.graticule);
    cairo_set_line_width(m_cr, m_style.graticuleWidthPt * m_pt);
    cairo_stroke(m_cr);
    for (std::size_t i = 0; i < m_legendItems.size(); ++i) {
      const LegendItem& item = m_legendItems[i];
      const double left = m_legendBox.left + pad + static_cast<double>(m_itemColumn[i]) * (m_legendColumnWidth + Indent());
      const double right = left + m_legendColumnWidth;
      const double middle = m_legendBox.top + pad + rowHeight * (m_itemLine[i] + 0.5);
      const double baseline = middle + CapHeight(size) / 2;
      const double x = left + (item.indented ? Indent() : 0);
      if (!item.cells.empty()) {
        for (std::size_t k = 0; k < item.cells.size(); ++k) {
          const StripCell& c = item.cells[k];
          const double cx = (c.kind == StripCell::Text && !item.indented ? left : x) + static_cast<double>(k % item.perRow) * item.cellWidth;
          const double dy = static_cast<double>(k / item.perRow) * rowHeight;
          if (CellSymbolWidth(c) > 0) StripSymbol(c, cx + CellSymbolWidth(c) / 2 - 0.75 * m_pt, middle + dy);
          const double textX = cx + CellSymbolWidth(c);
          if (c.count.empty()) {
            ShowText(c.label, textX, baseline + dy, false, size, m_style.text);
          } else {
            ShowLine({{c.label + " ", m_style.text, 1}, {c.count, m_style.mutedText, 1}}, textX, baseline + dy, false, size);
          }
        }
        continue;
      }
      const LegendRow& row = item.row;
      if (m_legendKey) {
        // The label's lines, the count after the last or on a line of its own.
        if (!row.heading) LegendSymbolOf(row, x + SymbolWidth() / 2 - 2 * m_pt, middle);
        const double textX = row.heading ? x : x + SymbolWidth();
        for (std::size_t k = 0; k < item.text.size(); ++k) {
          const double y = baseline + static_cast<double>(k) * rowHeight;
          const bool last = k + 1 == item.text.size();
          if (last && item.countLine) {
            ShowText(item.text[k], textX, y, row.heading, size, m_style.mutedText);
          } else if (last && !row.count.empty()) {
            ShowLine({{item.text[k] + " ", m_style.text, 1}, {row.count, m_style.mutedText, 1}}, textX, y, row.heading, size);
          } else {
            ShowText(item.text[k], textX, y, row.heading, size, m_style.text);
          }
        }
        continue;
      }
      if (row.heading) {
        ShowText(Printable(row.label), left, baseline, true, size, m_style.text);
        continue;
      }
      LegendSymbolOf(row, x + SymbolWidth() / 2 - 2 * m_pt, middle);
      ShowText(Printable(row.label), x + SymbolWidth(), baseline, false, size, m_style.text);
      if (!row.count.empty()) ShowText(row.count, right, baseline, false, size, m_style.text, Anchor::End);
    }
  }

  /// The symbol of a strip's cell, centred at (mx, my), device units.
  void StripSymbol(const StripCell& c, double mx, double my) {
    UseDevice();
    const double u = m_pt;
    switch (c.kind) {
      case StripCell::Rating:
      case StripCell::Unrated: {
        const bool unrated = c.kind == StripCell::Unrated;
        cairo_move_to(m_cr, mx - 4 * u, my + 2 * u);
        cairo_line_to(m_cr, mx + 4 * u, my - 2 * u);
        SetColour(m_cr, unrated ? UnratedColour() : RatingColours(m_options.palette)[static_cast<std::size_t>(std::clamp(c.index, 0, 5))]);
        if (unrated) {
          const double dash[] = {kUnratedDash * u, kUnratedDash * u};
          cairo_set_dash(m_cr, dash, 2, 0);
        }
        cairo_set_line_width(m_cr, (unrated ? kUnratedWidthPt : RatingWidthPt(c.index)) * u);
        cairo_set_line_cap(m_cr, CAIRO_LINE_CAP_BUTT);
        cairo_stroke(m_cr);
        cairo_set_dash(m_cr, nullptr, 0, 0);
        return;
      }
      case StripCell::HailSize: {
        cairo_new_sub_path(m_cr);
        cairo_arc(m_cr, mx, my, kHailDiameterPt[static_cast<std::size_t>(c.index)] * u / 2, 0, 2 * std::numbers::pi);
        SetColour(m_cr, HailColours(m_options.palette)[static_cast<std::size_t>(c.index)]);
        cairo_fill(m_cr);
        return;
      }
      case StripCell::WindSpeed: {
        const double side = kWindSidePt[static_cast<std::size_t>(c.index)] * u;
        cairo_rectangle(m_cr, mx - side / 2, my - side / 2, side, side);
        SetColour(m_cr, WindColours(m_options.palette)[static_cast<std::size_t>(c.index)]);
        cairo_fill(m_cr);
        return;
      }
      case StripCell::Text:
        return;
      case StripCell::GridClass: {
        const detail::GridScale scale = GridScaleOfMarks();
        const std::vector<Rgb> colours = GridColours(scale);
        if (c.index < 0 || static_cast<std::size_t>(c.index) >= colours.size()) return;
        cairo_rectangle(m_cr, mx - 4 * u, my - 3.5 * u, 8 * u, 7 * u);
        SetColour(m_cr, colours[static_cast<std::size_t>(c.index)]);
        cairo_fill_preserve(m_cr);
        SetColour(m_cr, m_style.stateLine);
        cairo_set_line_width(m_cr, 0.3 * u);
        cairo_stroke(m_cr);
        return;
      }
    }
  }

  void LegendSymbolOf(const LegendRow& row, double mx, double my) {
    UseDevice();
    const std::array<Rgb, 6> ratings = RatingColours(m_options.palette);
    const double u = m_pt;
    auto track = [&](const Rgb& colour, double widthPt, bool dashed) {
      cairo_move_to(m_cr, mx - 5 * u, my + 2 * u);
      cairo_line_to(m_cr, mx + 5 * u, my - 2 * u);
      SetColour(m_cr, colour);
      if (dashed) {
        const double dash[] = {kUnratedDash * u, kUnratedDash * u};
        cairo_set_dash(m_cr, dash, 2, 0);
      }
      cairo_set_line_width(m_cr, widthPt * u);
      cairo_set_line_cap(m_cr, CAIRO_LINE_CAP_BUTT);
      cairo_stroke(m_cr);
      cairo_set_dash(m_cr, nullptr, 0, 0);
    };
    if (row.rating >= 0 && row.rating <= 5) {
      track(ratings[static_cast<std::size_t>(row.rating)], RatingWidthPt(row.rating), false);
      return;
    }
    if (row.rating == detail::kUnratedRow) {
      track(UnratedColour(), kUnratedWidthPt, true);
      return;
    }
    switch (row.symbol) {
      case LegendSymbol::Track:
      case LegendSymbol::Triangle:
        // Tornadoes of every rating: in the text's colour, not one rating's.
        track(m_style.text, RatingWidthPt(1), false);
        return;
      case LegendSymbol::Dot:
      case LegendSymbol::Plus:
      case LegendSymbol::Value: {
        // Hail: the three sizes of circle; wind: the three squares (or the plus sign of a
        // report without a measured speed).
        const bool hail = row.colour == 2;
        if (row.symbol == LegendSymbol::Plus && !hail && row.indented) {
          cairo_move_to(m_cr, mx - kPlusArmPt * u, my);
          cairo_line_to(m_cr, mx + kPlusArmPt * u, my);
          cairo_move_to(m_cr, mx, my - kPlusArmPt * u);
          cairo_line_to(m_cr, mx, my + kPlusArmPt * u);
          SetColour(m_cr, UnmeasuredWindColour(m_options.palette));
          cairo_set_line_width(m_cr, kHaloWidthPt * u);
          cairo_stroke(m_cr);
          return;
        }
        const std::array<Rgb, 3> colours = hail ? HailColours(m_options.palette) : WindColours(m_options.palette);
        double x = mx - 6 * u;
        for (std::size_t k = 0; k < 3; ++k) {
          const double d = (hail ? kHailDiameterPt[k] : kWindSidePt[k]) * u;
          if (hail) {
            cairo_new_sub_path(m_cr);
            cairo_arc(m_cr, x, my, d / 2, 0, 2 * std::numbers::pi);
          } else {
            cairo_rectangle(m_cr, x - d / 2, my - d / 2, d, d);
          }
          SetColour(m_cr, colours[k]);
          cairo_fill(m_cr);
          x += d / 2 + 2 * u + (k + 1 < 3 ? (hail ? kHailDiameterPt[k + 1] : kWindSidePt[k + 1]) * u / 2 : 0);
        }
        return;
      }
      case LegendSymbol::Box:
        cairo_rectangle(m_cr, mx - 5 * u, my - 3 * u, 10 * u, 6 * u);
        SetColour(m_cr, row.colour == 7 ? m_style.tornadoWatch : m_style.severeWatch);
        cairo_set_line_width(m_cr, kWatchWidthPt * u);
        cairo_stroke(m_cr);
        return;
      case LegendSymbol::Swatch: {
        cairo_rectangle(m_cr, mx - 5 * u, my - 3.5 * u, 10 * u, 7 * u);
        Rgb fill = row.fill;
        double opacity = row.fillOpacity;
        if (row.colour < 0) {
          // A grid class: its colour in this palette, found by its place in the scale.
          const detail::GridScale scale = GridScaleOfMarks();
          const std::vector<Rgb> colours = GridColours(scale);
          for (std::size_t k = 0; k < colours.size(); ++k) {
            if (scale.ClassLabel(static_cast<int>(k)) == row.label) fill = colours[k];
          }
          opacity = 1;
        }
        SetColour(m_cr, fill, opacity);
        cairo_fill_preserve(m_cr);
        SetColour(m_cr, m_style.stateLine);
        cairo_set_line_width(m_cr, 0.3 * u);
        cairo_stroke(m_cr);
        return;
      }
      case LegendSymbol::Hatch:
        // The pattern as the map draws it, at the map's spacing.
        cairo_save(m_cr);
        cairo_rectangle(m_cr, mx - 5 * u, my - 3.5 * u, 10 * u, 7 * u);
        cairo_clip_preserve(m_cr);
        SetColour(m_cr, m_style.text);
        cairo_set_line_width(m_cr, kOutlookOutlinePt * u);
        cairo_stroke(m_cr);
        StrokeHatch(m_cr, mx - 5 * u, my - 3.5 * u, mx + 5 * u, my + 3.5 * u, kHatchSpacingPt * u, kHatchWidthPt * u, row.hatch);
        cairo_restore(m_cr);
        return;
      case LegendSymbol::None:
        return;
    }
  }

 public:
 private:
  cairo_t* m_cr;
  const Marks& m_marks;
  const FigureOptions& m_options;
  const ThemeStyle& m_style;
  std::unique_lock<std::mutex>* m_fontLock;
  svg::TextLines* m_texts;  // where the lines of text go instead of being drawn (an SVG), or null
  cairo_matrix_t m_device{};
  cairo_font_options_t* m_fontOptions = nullptr;
  double m_pt = 1;     // device units a point
  double m_scale = 1;  // device units a screen pixel
  Box m_frame;
  std::vector<LegendRow> m_legendRows;
  std::vector<LegendItem> m_legendItems;
  std::vector<std::size_t> m_itemColumn;
  std::vector<int> m_itemLine;
  std::size_t m_legendColumns = 1;
  double m_legendWidth = 0, m_legendHeight = 0, m_legendColumnWidth = 0;
  LegendPlace m_place = LegendPlace::None;
  bool m_legendInside = false;
  bool m_legendKey = false;     // see BuildLegend
  bool m_legendAnywhere = false;  // inside the frame though it covers marks: no other place holds it
  bool m_legendLeftOut = false;   // no place holds it at all
  bool m_compact = false;       // a column's page: see kCompactSidePt
  bool m_scaleBarBelow = true;  // beside the notes under the frame, or inside the frame
  bool m_scaleBarInside = false;
  Box m_scaleBarBox;            // inside the frame: the bar and its labels on their ground
  double m_notesTop = 0;        // where the notes' first line starts
  std::optional<Obstacles> m_layoutMarks;  // see LayoutMarks
  std::optional<Obstacles> m_reportMarks;  // see ReportMarks
  std::size_t m_markCount = 0;
  std::vector<std::string> m_titleLines, m_subtitleLines, m_noteLines;
  Box m_legendBox;
  long m_valuesLeftOut = 0;
};

}  // namespace

void Paint(cairo_t* cr, const Marks& marks, const FigureOptions& options, unsigned mask, std::unique_lock<std::mutex>* fontLock,
           svg::TextLines* texts) {
  LightPainter painter(cr, marks, options, fontLock, texts);
  painter.Paint(mask);
}

}  // namespace sm::figure::light
