// SPDX-License-Identifier: MIT
// What the painters of figures share: paths cut to what can be drawn, strokes, fonts with
// their glyphs looked up once, runs of glyphs, and the lock around the drawing library's fonts.
#pragma once

#include <cairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "figure/detail/styles.hpp"
#include "figure/marks.hpp"
#include "figure/render_plugin/hatching.hpp"
#include "figure/render_plugin/svg_text.hpp"
#include "figure/theme.hpp"
#include "geometry/frame.hpp"
#include "scene/scene.hpp"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace sm::figure::drawing {

using scene::Point;

/// The layers of a figure, in the order they are painted; each is a group of its own in an SVG.
enum Layer : unsigned {
  kBaseMap = 1U << 0,     ///< the page, water, land, shores, borders, graticule (dark: the frame, a loaded image)
  kGrid = 1U << 1,        ///< the cells of a count grid
  kBoundaries = 1U << 2,  ///< the screen's outline layers (states, counties, sections, roads) and the radius ring
  kOutlooks = 1U << 3,
  kWatches = 1U << 4,
  kTracks = 1U << 5,      ///< tornadoes
  kHail = 1U << 6,
  kWind = 1U << 7,
  kValues = 1U << 8,      ///< plotted values, grid counts, watch numbers
  kFrame = 1U << 9,       ///< the frame, graticule labels, projection, source and scale bar
  kTitle = 1U << 10,
  kLegend = 1U << 11,
  kAllLayers = (1U << 12) - 1,
};

/// The layers with the ids of their SVG groups, in painting order.
struct LayerId {
  Layer layer;
  const char* id;
};
inline constexpr LayerId kLayerIds[] = {
    {kBaseMap, "base-map"}, {kGrid, "grid"}, {kBoundaries, "boundaries"}, {kOutlooks, "outlooks"},
    {kWatches, "watches"},  {kTracks, "tracks"}, {kHail, "hail"},         {kWind, "wind"},
    {kValues, "values"},    {kFrame, "frame"},   {kTitle, "title"},       {kLegend, "legend"}};


/// Releases the source pattern of cr. Cairo 1.16's SVG surface loses 472 bytes when a group
/// painted with an opacity is released; in a sanitizer build the leak checker is told to look
/// away for that one release only, and still sees every leak of our own.
inline void ReleaseGroupSource(cairo_t* cr) {
#if defined(__SANITIZE_ADDRESS__)
  __lsan_disable();
#endif
  cairo_set_source_rgb(cr, 0, 0, 0);
#if defined(__SANITIZE_ADDRESS__)
  __lsan_enable();
#endif
}

inline cairo_status_t AppendBytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

inline void SetColour(cairo_t* cr, const Rgb& c, double opacity = 1) { cairo_set_source_rgba(cr, c.red, c.green, c.blue, opacity); }

inline void MoveTo(cairo_t* cr, const Point& p) { cairo_move_to(cr, p.x, p.y); }
inline void LineTo(cairo_t* cr, const Point& p) { cairo_line_to(cr, p.x, p.y); }

/// A segment added to the current path, cut to what can be drawn.
inline void AddSegment(cairo_t* cr, const Point& a, const Point& b) {
  if (const auto cut = geometry::ClipSegment(a, b, geometry::kDrawable)) {
    MoveTo(cr, cut->first);
    LineTo(cr, cut->second);
  }
}

/// A polyline added to the current path; a single point is a dot (a segment of no length,
/// which round caps draw).
inline void AddPolyline(cairo_t* cr, const std::vector<Point>& points) {
  if (points.size() == 1) {
    AddSegment(cr, points[0], points[0]);
    return;
  }
  bool open = false;  // a subpath is running and ends at the previous point
  for (std::size_t i = 1; i < points.size(); ++i) {
    const auto cut = geometry::ClipSegment(points[i - 1], points[i], geometry::kDrawable);
    if (!cut) {
      open = false;
      continue;
    }
    if (!open || !(cut->first == points[i - 1])) MoveTo(cr, cut->first);
    LineTo(cr, cut->second);
    open = cut->second == points[i];
  }
}

inline bool Drawable(const Point& p) { return geometry::Inside(p, geometry::kDrawable); }

inline void Stroke(cairo_t* cr, double width, cairo_line_cap_t cap, cairo_line_join_t join) {
  cairo_set_line_width(cr, width);
  cairo_set_line_cap(cr, cap);
  cairo_set_line_join(cr, join);
  cairo_stroke(cr);
}

/// The dashes of a 16-bit line style (bit 15 first, one pixel a bit) as cairo draws them.
inline void SetLineStyle(cairo_t* cr, std::uint16_t style) {
  if (style == platform::Screen::kSolid) {
    cairo_set_dash(cr, nullptr, 0, 0);
    return;
  }
  std::vector<double> runs;  // on, off, on, off ... starting with the run of bit 15
  bool on = true;
  double length = 0;
  for (int bit = 15; bit >= 0; --bit) {
    const bool set = ((style >> bit) & 1) != 0;
    if (set != on) {
      runs.push_back(length);
      length = 0;
      on = set;
    }
    length += 1;
  }
  runs.push_back(length);
  if (runs.size() % 2 != 0) runs.push_back(0);  // a pattern that ends "on" continues into the next
  cairo_set_dash(cr, runs.data(), static_cast<int>(runs.size()), 0);
}

/// A font at one size, with the glyphs of the printable ASCII characters looked up once.
class Font {
 public:
  Font(cairo_t* cr, const char* family, cairo_font_weight_t weight, double size, const cairo_font_options_t* options)
      : m_family(family), m_bold(weight == CAIRO_FONT_WEIGHT_BOLD), m_size(size) {
    cairo_font_face_t* face = cairo_toy_font_face_create(family, CAIRO_FONT_SLANT_NORMAL, weight);
    cairo_matrix_t fontMatrix, ctm;
    cairo_matrix_init_scale(&fontMatrix, size, size);
    cairo_get_matrix(cr, &ctm);
    m_font = cairo_scaled_font_create(face, &fontMatrix, &ctm, options);
    cairo_font_face_destroy(face);
    for (int c = 0; c < kCharacters; ++c) {
      const char text[2] = {static_cast<char>(c < ' ' ? '?' : c), 0};
      cairo_glyph_t* glyphs = nullptr;
      int count = 0;
      if (cairo_scaled_font_text_to_glyphs(m_font, 0, 0, text, 1, &glyphs, &count, nullptr, nullptr, nullptr) ==
              CAIRO_STATUS_SUCCESS &&
          count == 1) {
        m_index[static_cast<std::size_t>(c)] = glyphs[0].index;
        cairo_text_extents_t e{};
        cairo_scaled_font_glyph_extents(m_font, glyphs, 1, &e);
        m_advance[static_cast<std::size_t>(c)] = e.x_advance;
      }
      cairo_glyph_free(glyphs);
    }
    cairo_text_extents_t digit{};
    cairo_scaled_font_text_extents(m_font, "0", &digit);
    m_inkTop = digit.y_bearing;
    m_inkHeight = digit.height;
  }
  ~Font() { cairo_scaled_font_destroy(m_font); }
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  /// The glyph of a character at (x, y): its origin there. Bytes outside printable ASCII
  /// show as '?'.
  [[nodiscard]] cairo_glyph_t Glyph(unsigned char c, double x, double y) const noexcept {
    return {m_index[Slot(c)], x, y};
  }
  [[nodiscard]] double Advance(unsigned char c) const noexcept { return m_advance[Slot(c)]; }
  /// The baseline that puts the middle of a digit's ink at y.
  [[nodiscard]] double BaselineFor(double middleY) const noexcept { return middleY - m_inkTop - m_inkHeight / 2; }
  /// Height of a digit's ink per unit of font size is the same at every size: this size
  /// gives digits of height px.
  [[nodiscard]] double InkHeight() const noexcept { return m_inkHeight; }
  [[nodiscard]] double TextWidth(std::string_view text) const noexcept {
    double w = 0;
    for (char c : text) w += Advance(static_cast<unsigned char>(c));
    return w;
  }
  void Use(cairo_t* cr) const { cairo_set_scaled_font(cr, m_font); }
  [[nodiscard]] const std::string& Family() const noexcept { return m_family; }
  [[nodiscard]] bool Bold() const noexcept { return m_bold; }
  [[nodiscard]] double Size() const noexcept { return m_size; }
  /// The character a byte shows as: itself when printable ASCII, else '?'.
  [[nodiscard]] static char Shown(unsigned char c) noexcept { return static_cast<char>(Slot(c)); }

 private:
  static constexpr int kCharacters = 128;
  static std::size_t Slot(unsigned char c) noexcept { return c >= ' ' && c < kCharacters ? c : '?'; }
  std::string m_family;
  bool m_bold = false;
  double m_size = 0;
  cairo_scaled_font_t* m_font = nullptr;
  std::array<unsigned long, kCharacters> m_index{};
  std::array<double, kCharacters> m_advance{};
  double m_inkTop = 0, m_inkHeight = 0;
};

/// The font size that makes a family's digits px pixels high.
inline double SizeForDigitHeight(cairo_t* cr, const char* family, cairo_font_weight_t weight, double px,
                          const cairo_font_options_t* options) {
  constexpr double kProbe = 100;
  const Font probe(cr, family, weight, kProbe, options);
  return probe.InkHeight() > 0 ? px * kProbe / probe.InkHeight() : px;
}

/// Glyphs of one colour and font, shown with one call; or, for a figure that keeps its text
/// as text (texts given), the lines they make.
class GlyphRun {
 public:
  explicit GlyphRun(svg::TextLines* texts = nullptr) : m_texts(texts) {}

  /// The characters of text centred in cells of pitch pixels, the first cell's middle at
  /// firstMiddleX, the middle of their digits' ink at middleY.
  void AddCentred(const Font& font, std::string_view text, double firstMiddleX, double pitch, double middleY) {
    const double baseline = font.BaselineFor(middleY);
    if (m_texts != nullptr) {
      // The font's characters are all of one advance: each in its cell when the room
      // between them makes up the pitch.
      Line line{{}, firstMiddleX - font.Advance('0') / 2, baseline, pitch - font.Advance('0')};
      for (char c : text) line.text += Font::Shown(static_cast<unsigned char>(c));
      if (!line.text.empty()) m_lines.push_back(std::move(line));
      return;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
      const auto c = static_cast<unsigned char>(text[i]);
      if (c == ' ') continue;
      const double middle = firstMiddleX + pitch * static_cast<double>(i);
      m_glyphs.push_back(font.Glyph(c, middle - font.Advance(c) / 2, baseline));
    }
  }
  /// Shows the glyphs in cr's source colour, or adds their lines to the texts.
  void Show(cairo_t* cr, const Font& font) {
    if (m_texts != nullptr) {
      double red = 0, green = 0, blue = 0, alpha = 1;
      cairo_pattern_get_rgba(cairo_get_source(cr), &red, &green, &blue, &alpha);
      for (Line& line : m_lines) {
        svg::RecordText(cr, *m_texts,
                        {line.x, line.baseline, svg::Anchor::Start, font.Family(), font.Bold(), font.Size(),
                         {{std::move(line.text), {red, green, blue}, alpha}}, line.spacing});
      }
      m_lines.clear();
      return;
    }
    if (m_glyphs.empty()) return;
    font.Use(cr);
    cairo_show_glyphs(cr, m_glyphs.data(), static_cast<int>(m_glyphs.size()));
    m_glyphs.clear();
  }

 private:
  struct Line {
    std::string text;
    double x = 0, baseline = 0;
    double spacing = 0;
  };
  svg::TextLines* m_texts;
  std::vector<cairo_glyph_t> m_glyphs;
  std::vector<Line> m_lines;
};

/// The drawing library's fonts are shared by all drawings in a process and are not safe to
/// use from several threads at once: bands drawn side by side hold this lock while they
/// draw, and let it go only around the marks that use no font (most of the work).
inline std::mutex& FontLock() {
  static std::mutex lock;
  return lock;
}

/// Lets a held lock go for as long as it lives (none: does nothing).
class Unlocked {
 public:
  explicit Unlocked(std::unique_lock<std::mutex>* lock) : m_lock(lock) {
    if (m_lock != nullptr) m_lock->unlock();
  }
  ~Unlocked() {
    if (m_lock != nullptr) m_lock->lock();
  }
  Unlocked(const Unlocked&) = delete;
  Unlocked& operator=(const Unlocked&) = delete;

 private:
  std::unique_lock<std::mutex>* m_lock;
};

/// The rectangle a line of the width given covers with square ends, as a polygon added to
/// the path: every one turns the same way, so that overlapping ones fill as one (a PNG fills
/// these many times faster than it strokes lines).
inline void AddThickSegment(cairo_t* cr, const Point& a, const Point& b, double width) {
  const double dx = static_cast<double>(b.x) - a.x, dy = static_cast<double>(b.y) - a.y;
  const double length = std::hypot(dx, dy);
  const double half = width / 2;
  // Along the segment (u) and across it (n), each half a width long.
  const double ux = length > 0 ? dx / length * half : half, uy = length > 0 ? dy / length * half : 0;
  const double nx = -uy, ny = ux;
  cairo_move_to(cr, a.x - ux + nx, a.y - uy + ny);
  cairo_line_to(cr, b.x + ux + nx, b.y + uy + ny);
  cairo_line_to(cr, b.x + ux - nx, b.y + uy - ny);
  cairo_line_to(cr, a.x - ux - nx, a.y - uy - ny);
  cairo_close_path(cr);
}

/// A MAPLOAD= screen (the screen's pixels, RGB) painted under the user units of screen pixels, each
/// of its pixels a sharp square centred on its whole position.
inline void PaintLoadedScreen(cairo_t* cr, const std::vector<std::uint8_t>& background) {
  const int w = platform::Screen::kWidth, h = platform::Screen::kHeight;
  if (background.size() != static_cast<std::size_t>(w) * h * 3) return;
  cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  cairo_surface_flush(image);
  unsigned char* data = cairo_image_surface_get_data(image);
  const int stride = cairo_image_surface_get_stride(image);
  if (data != nullptr) {
    for (int y = 0; y < h; ++y) {
      auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
      const std::uint8_t* rgb = background.data() + static_cast<std::size_t>(y) * w * 3;
      for (int x = 0; x < w; ++x, rgb += 3) row[x] = (std::uint32_t{rgb[0]} << 16) | (std::uint32_t{rgb[1]} << 8) | rgb[2];
    }
  }
  cairo_surface_mark_dirty(image);
  cairo_set_source_surface(cr, image, -0.5, -0.5);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_surface_destroy(image);
}

/// The outlook areas of a run filled in their categories' colours, each higher risk covering
/// the lower ones as on the forecasters' maps, the whole see-through. A closed area is filled
/// inside its ring; an open line (an area cut by the border in the product, the risk on its
/// right) gets a band of bandWidth (user units) along its risk side: how far the area
/// reaches beyond the line is the border's, which the figure does not hold.
inline void FillOutlookAreas(cairo_t* cr, const Marks& marks, double bandWidth) {
  const auto& areas = marks.areas;
  struct Fill {
    Category category;
    std::vector<Point> ring;        ///< the area, or for a line its side out to the frame
    const AreaMark* line = nullptr;  ///< the open line whose band this is
  };
  const RunFacts& run = marks.run;
  // The frame holds the map area and every point of the lines, so that each end can be
  // carried to it.
  geometry::Bounds frame = geometry::MapFrame(run.clipLeft, run.clipTop, run.clipRight, run.clipBottom);
  for (const AreaMark& a : areas) {
    if (!a.closed) geometry::GrowToHold(frame, a.path);
  }
  std::vector<Fill> filled;
  for (const AreaMark& a : areas) {
    if (a.closed && a.path.size() >= 3) filled.push_back({a.category, a.path, nullptr});
    if (!a.closed) {
      std::vector<Point> side = geometry::CloseAlongFrame(a.path, frame);
      if (!side.empty()) filled.push_back({a.category, std::move(side), &a});
    }
  }
  std::stable_sort(filled.begin(), filled.end(),
                   [](const Fill& a, const Fill& b) { return a.category < b.category; });
  auto addRing = [cr](const std::vector<Point>& corners) {
    const std::vector<Point> ring = geometry::ClipPolygon(corners, geometry::kDrawable);
    if (ring.size() < 3) return;
    MoveTo(cr, ring[0]);
    for (std::size_t k = 1; k < ring.size(); ++k) LineTo(cr, ring[k]);
    cairo_close_path(cr);
  };
  if (!filled.empty()) {
    // Opaque fills in a group of their own, shown at one opacity: where areas nest, the
    // higher category's colour stands as it is instead of mixing with the lower ones.
    cairo_push_group(cr);
    // Each area is filled whole, whichever way its outline runs and where areas of one
    // category overlap.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    for (std::size_t i = 0; i < filled.size();) {
      const Category category = filled[i].category;
      SetColour(cr, detail::CategoryColour(category));
      std::size_t end = i;
      for (; end < filled.size() && filled[end].category == category; ++end) {
        if (filled[end].line == nullptr) addRing(filled[end].ring);
      }
      cairo_fill(cr);
      // A band: a wide stroke of the line, kept on its risk side.
      for (; i < end; ++i) {
        if (filled[i].line == nullptr) continue;
        cairo_save(cr);
        addRing(filled[i].ring);
        cairo_clip(cr);
        AddPolyline(cr, filled[i].line->path);
        Stroke(cr, bandWidth, CAIRO_LINE_CAP_BUTT, CAIRO_LINE_JOIN_ROUND);
        cairo_restore(cr);
      }
    }
    cairo_pop_group_to_source(cr);
    cairo_paint_with_alpha(cr, detail::kCategoryFillOpacity);
    ReleaseGroupSource(cr);
  }
}

/// How the probabilistic outlook is drawn: the ink of its hatching, the fills' opacity and
/// palette, and in user units the distance between hatching lines, their width and the width
/// of the outlines.
struct ProbabilityStyle {
  Rgb ink;
  double opacity = 0.6;
  Palette palette = Palette::Inferno;
  double hatchSpacing = 4;
  double hatchWidth = 0.5;
  double outlineWidth = 0.5;
};

/// A ring's path, and its box.
inline void AddRing(cairo_t* cr, const std::vector<Point>& ring) {
  MoveTo(cr, ring[0]);
  for (std::size_t k = 1; k < ring.size(); ++k) LineTo(cr, ring[k]);
  cairo_close_path(cr);
}

/// The probabilistic outlook of a figure: each probability filled in its colour, a higher one
/// covering the lower ones, the whole see-through, each outlined in its colour darkened; then
/// the significant areas (SIGN) and the conditional intensity groups hatched in ink over them,
/// each in its own pattern (HatchOf) where no higher group lies, and outlined.
inline void FillProbabilities(cairo_t* cr, const Marks& marks, const ProbabilityStyle& style) {
  const std::vector<ProbabilityMark>& areas = marks.probabilities;
  if (areas.empty()) return;
  const bool tornado = marks.probabilityHazard == "tornado";
  bool filled = false;
  for (const ProbabilityMark& a : areas) filled = filled || a.percent > 0;
  if (filled) {
    // As the categories: opaque fills in a group shown at one opacity, so that where levels
    // nest the higher one's colour stands as it is.
    cairo_push_group(cr);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    for (const ProbabilityMark& a : areas) {
      if (a.percent <= 0 || a.ring.size() < 3) continue;
      AddRing(cr, a.ring);
      SetColour(cr, ProbabilityColour(a.percent, tornado, style.palette));
      cairo_fill(cr);
    }
    cairo_pop_group_to_source(cr);
    cairo_paint_with_alpha(cr, style.opacity);
    ReleaseGroupSource(cr);
    for (const ProbabilityMark& a : areas) {
      if (a.percent <= 0 || a.ring.size() < 3) continue;
      AddRing(cr, a.ring);
      const Rgb c = ProbabilityColour(a.percent, tornado, style.palette);
      SetColour(cr, {c.red * 0.7, c.green * 0.7, c.blue * 0.7});
      Stroke(cr, style.outlineWidth, CAIRO_LINE_CAP_ROUND, CAIRO_LINE_JOIN_ROUND);
    }
  }
  for (const ProbabilityMark& a : areas) {
    if (a.percent > 0 || a.ring.size() < 3) continue;
    double left = a.ring[0].x, right = left, top = a.ring[0].y, bottom = top;
    for (const Point& p : a.ring) {
      left = std::min(left, static_cast<double>(p.x));
      right = std::max(right, static_cast<double>(p.x));
      top = std::min(top, static_cast<double>(p.y));
      bottom = std::max(bottom, static_cast<double>(p.y));
    }
    cairo_save(cr);
    AddRing(cr, a.ring);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    cairo_clip(cr);
    // Where a higher group lies inside, its pattern alone: each is clipped out, the plane
    // around it taken by the even-odd rule.
    for (const ProbabilityMark& b : areas) {
      if (b.percent > 0 || b.intensityGroup <= a.intensityGroup || b.ring.size() < 3) continue;
      cairo_rectangle(cr, left - 1, top - 1, right - left + 2, bottom - top + 2);
      AddRing(cr, b.ring);
      cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
      cairo_clip(cr);
    }
    double clipLeft = 0, clipTop = 0, clipRight = 0, clipBottom = 0;
    cairo_clip_extents(cr, &clipLeft, &clipTop, &clipRight, &clipBottom);
    SetColour(cr, style.ink);
    StrokeHatch(cr, std::max(left, clipLeft), std::max(top, clipTop), std::min(right, clipRight), std::min(bottom, clipBottom),
                style.hatchSpacing, style.hatchWidth, HatchOf(a.significant, a.intensityGroup));
    cairo_restore(cr);
    SetColour(cr, style.ink);
    AddRing(cr, a.ring);
    Stroke(cr, style.outlineWidth, CAIRO_LINE_CAP_ROUND, CAIRO_LINE_JOIN_ROUND);
  }
}

}  // namespace sm::figure::drawing
