// SPDX-License-Identifier: MIT
// Reliability and performance diagrams through cairo.
#include "verify/diagrams.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "verify/figure_canvas.hpp"

namespace sm::verify {

namespace {

// The page in points. The panels' plotting areas run from x 64 to 364 and from 440 to 740, both
// from y 68 to 368; the room around them holds the tick labels, axis titles and bias labels, so a
// change to one size moves the others.
constexpr double kWidth = 792, kHeight = 440;
constexpr double kMargin = 20;
constexpr double kPanel = 300;  // each panel's square plotting area, points
constexpr double kTickSize = 7.5, kLabelSize = 8.5;
// Reliability series take these by index, starting again after the last; the performance diagram
// uses the first for probabilities and the second for categories.
constexpr Colour kSeriesColours[] = {Hex(0x1d5fae), Hex(0xd1495b), Hex(0x2a9d8f)};
constexpr Colour kCsiColour = Hex(0x8c959f);

/// A square of axes from 0 to range on both.
class Axes {
 public:
  Axes(double left, double top, double size, double range = 1) : m_left(left), m_top(top), m_size(size), m_range(range) {}
  // Values beyond the range are drawn on the edge of the frame instead of outside it. The range
  // must be above 0, since it divides.
  [[nodiscard]] double X(double v) const noexcept { return m_left + std::clamp(v / m_range, 0.0, 1.0) * m_size; }
  // Cairo's y grows downwards, so the value is flipped: 0 lies at the bottom of the square and the
  // range at its top.
  [[nodiscard]] double Y(double v) const noexcept { return m_top + (1 - std::clamp(v / m_range, 0.0, 1.0)) * m_size; }
  [[nodiscard]] double Range() const noexcept { return m_range; }

  // Draws the grid first and the frame over it, so it has to run before a panel's data or the grid
  // would cover them.
  void Frame(FigureCanvas& canvas, const std::string& xLabel, const std::string& yLabel) const {
    cairo_t* cr = canvas.Cairo();
    canvas.SetColour(style::kFrame);
    cairo_set_line_width(cr, 0.4);
    for (int i = 1; i < 10; ++i) {
      cairo_move_to(cr, X(i * m_range / 10), Y(0));
      cairo_line_to(cr, X(i * m_range / 10), Y(m_range));
      cairo_move_to(cr, X(0), Y(i * m_range / 10));
      cairo_line_to(cr, X(m_range), Y(i * m_range / 10));
    }
    cairo_stroke(cr);
    canvas.SetColour(style::kInk);
    cairo_set_line_width(cr, 0.8);
    // Y(m_range) is the top edge, from which the rectangle extends downwards.
    cairo_rectangle(cr, X(0), Y(m_range), m_size, m_size);
    cairo_stroke(cr);
    char text[16];
    for (int i = 0; i <= 10; i += 2) {
      // Labels stand at every second tenth of the range, so short ranges need two decimals: 0.25
      // gives 0.05, 0.10 and so on, where one decimal would blur the steps.
      std::snprintf(text, sizeof text, m_range < 0.5 ? "%.2f" : "%.1f", i * m_range / 10);
      canvas.Text(X(i * m_range / 10), Y(0) + 11, text, kTickSize, Align::Centre, false, style::kMutedInk);
      canvas.Text(X(0) - 4, Y(i * m_range / 10) + 2.5, text, kTickSize, Align::Right, false, style::kMutedInk);
    }
    canvas.Text(X(m_range / 2), Y(0) + 24, xLabel, kLabelSize, Align::Centre);
    // The label is drawn at the origin of a frame moved to the axis and turned a quarter turn, so
    // it reads upwards. Without the restore, everything drawn later would be turned too.
    cairo_save(cr);
    cairo_translate(cr, X(0) - 26, Y(m_range / 2));
    cairo_rotate(cr, -3.14159265358979323846 / 2);
    canvas.Text(0, 0, yLabel, kLabelSize, Align::Centre);
    cairo_restore(cr);
  }

 private:
  double m_left, m_top, m_size, m_range;
};

/// The range of a reliability diagram: the next of 0.1, 0.2, 0.25, 0.5, 1 above every
/// forecast and observed frequency shown.
double ReliabilityRange(const std::vector<ReliabilitySeries>& series) {
  double largest = 0;
  for (const ReliabilitySeries& s : series) {
    for (const ReliabilityPoint& p : s.points) {
      // Forecast values that no point had are left out here as they are in the drawing, so they
      // cannot widen the axes.
      if (p.points > 0) largest = std::max({largest, p.forecast, p.observed});
    }
  }
  for (const double range : {0.1, 0.2, 0.25, 0.5}) {
    // The 5% of headroom keeps markers off the edge: a largest value of 0.09 fits the range 0.1,
    // but 0.096 exceeds 0.095 and takes 0.2. With nothing to show the range is 0.1.
    if (largest <= range * 0.95) return range;
  }
  return 1;
}

std::string Count(long n) {
  char text[32];
  std::snprintf(text, sizeof text, "%ld", n);
  return text;
}

// Draws the frame, the reference lines, then each series as a line, its markers and its legend
// entry. Dashes stay set in the cairo context, so each dashed stroke is followed by a reset.
void DrawReliability(FigureCanvas& canvas, const Axes& axes, const std::vector<ReliabilitySeries>& series) {
  cairo_t* cr = canvas.Cairo();
  axes.Frame(canvas, "Forecast probability", "Observed frequency");
  // Perfect reliability, and for the first series its climatology and the no-skill line halfway.
  canvas.SetColour(style::kMutedInk);
  cairo_set_line_width(cr, 0.8);
  const double top = axes.Range();
  cairo_move_to(cr, axes.X(0), axes.Y(0));
  cairo_line_to(cr, axes.X(top), axes.Y(top));
  cairo_stroke(cr);
  if (!series.empty()) {
    const double c = series.front().climatology;
    const double dashes[] = {2.0, 2.0};
    cairo_set_dash(cr, dashes, 2, 0);
    cairo_move_to(cr, axes.X(0), axes.Y(c));
    cairo_line_to(cr, axes.X(top), axes.Y(c));
    // No skill: halfway between perfect reliability and the climatology.
    cairo_move_to(cr, axes.X(0), axes.Y(c / 2));
    // The line is y = (x + c) / 2, which crosses the diagonal at x = c. With a range of 0.5 and a
    // climatology of 0.1 it runs from 0.05 at the left to 0.3 at the right.
    cairo_line_to(cr, axes.X(top), axes.Y((top + c) / 2));
    cairo_stroke(cr);
    cairo_set_dash(cr, nullptr, 0, 0);
    canvas.Text(axes.X(top * 0.98), axes.Y(c) - 3, "climatology", kTickSize, Align::Right, false, style::kMutedInk);
    canvas.Text(axes.X(top * 0.98), axes.Y((top * 0.98 + c) / 2) + 10, "no skill", kTickSize, Align::Right, false,
                style::kMutedInk);
  }
  for (std::size_t s = 0; s < series.size(); ++s) {
    const Colour& colour = kSeriesColours[s % std::size(kSeriesColours)];
    canvas.SetColour(colour);
    cairo_set_line_width(cr, 1.4);
    if (series[s].dashed) {
      const double dashes[] = {4.0, 2.5};
      cairo_set_dash(cr, dashes, 2, 0);
    }
    bool first = true;
    for (const ReliabilityPoint& p : series[s].points) {
      // An empty bin has no observed frequency to plot; the line joins its neighbours directly
      // across the gap.
      if (p.points == 0) continue;
      if (first) cairo_move_to(cr, axes.X(p.forecast), axes.Y(p.observed));
      else cairo_line_to(cr, axes.X(p.forecast), axes.Y(p.observed));
      first = false;
    }
    cairo_stroke(cr);
    cairo_set_dash(cr, nullptr, 0, 0);
    for (const ReliabilityPoint& p : series[s].points) {
      if (p.points == 0) continue;
      // Set again for each marker, because a count may have been written since the last one.
      canvas.SetColour(colour);
      cairo_arc(cr, axes.X(p.forecast), axes.Y(p.observed), 2.4, 0, 2 * 3.14159265358979);
      cairo_fill(cr);
      // Only the first series shows how many points stand behind each marker.
      if (s == 0) canvas.Text(axes.X(p.forecast) + 4, axes.Y(p.observed) - 4, Count(p.points), 6.5, Align::Left, false, colour);
    }
    // The legend, in the upper left corner.
    const double y = axes.Y(top) + 12 + 11 * static_cast<double>(s);
    canvas.SetColour(colour);
    if (series[s].dashed) {
      const double dashes[] = {4.0, 2.5};
      cairo_set_dash(cr, dashes, 2, 0);
    }
    cairo_move_to(cr, axes.X(top * 0.03), y - 3);
    cairo_line_to(cr, axes.X(top * 0.09), y - 3);
    cairo_stroke(cr);
    cairo_set_dash(cr, nullptr, 0, 0);
    canvas.Text(axes.X(top * 0.11), y, series[s].name, kTickSize);
  }
}

void DrawPerformance(FigureCanvas& canvas, const Axes& axes, const std::vector<PerformancePoint>& points) {
  cairo_t* cr = canvas.Cairo();
  axes.Frame(canvas, "Success ratio (1 - FAR)", "Probability of detection");
  // Lines of equal critical success index: 1/CSI = 1/SR + 1/POD - 1.
  canvas.SetColour(kCsiColour);
  cairo_set_line_width(cr, 0.6);
  for (int k = 1; k < 10; ++k) {
    const double c = k / 10.0;
    bool first = true;
    // Each curve starts at SR = c, where POD is 1, and ends at SR = 1, where POD is c. For c = 0.5
    // the middle step has SR 0.75 and POD 1 / (2 - 1.333 + 1) = 0.6. Starting at c keeps POD at or
    // below 1 and the divisor at least 1.
    for (int i = 0; i <= 200; ++i) {
      const double sr = c + (1 - c) * i / 200.0;
      const double pod = 1 / (1 / c - 1 / sr + 1);
      if (first) cairo_move_to(cr, axes.X(sr), axes.Y(pod));
      else cairo_line_to(cr, axes.X(sr), axes.Y(pod));
      first = false;
    }
    cairo_stroke(cr);
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", c);
    // The curve meets the right edge at POD = c, so its label goes there, just inside the frame.
    canvas.Text(axes.X(1) - 2, axes.Y(c) + 9, text, 6.5, Align::Right, false, kCsiColour);
  }
  // Lines of equal bias: POD = bias x SR.
  const double dashes[] = {3.0, 2.0};
  cairo_set_dash(cr, dashes, 2, 0);
  for (const double bias : {0.5, 1.0, 1.5, 2.0, 4.0}) {
    cairo_move_to(cr, axes.X(0), axes.Y(0));
    // The line stops where it leaves the square: bias 2 reaches POD 1 at SR 0.5, while bias 0.5
    // runs to SR 1 at POD 0.5.
    const double sr = std::min(1.0, 1 / bias);
    cairo_line_to(cr, axes.X(sr), axes.Y(bias * sr));
    cairo_stroke(cr);
    char text[32];
    std::snprintf(text, sizeof text, "%g", bias);
    // Above the frame for the biases of 1 and more, beside it at the right for the others.
    if (bias >= 1) {
      canvas.Text(axes.X(sr), axes.Y(1) - 3, text, 6.5, Align::Centre, false, kCsiColour);
    } else {
      canvas.Text(axes.X(1) + 3, axes.Y(bias) + 2.5, text, 6.5, Align::Left, false, kCsiColour);
    }
  }
  cairo_set_dash(cr, nullptr, 0, 0);
  for (const PerformancePoint& p : points) {
    const Colour& colour = kSeriesColours[p.probabilistic ? 0 : 1];
    canvas.SetColour(colour);
    if (p.probabilistic) {
      cairo_arc(cr, axes.X(p.successRatio), axes.Y(p.pod), 2.8, 0, 2 * 3.14159265358979);
    } else {
      // A square of 5.2 points, shifted by half its side to centre it on the value.
      cairo_rectangle(cr, axes.X(p.successRatio) - 2.6, axes.Y(p.pod) - 2.6, 5.2, 5.2);
    }
    cairo_fill(cr);
    canvas.Text(axes.X(p.successRatio) + 4, axes.Y(p.pod) + 3, p.label, 7, Align::Left, true, colour);
  }
  canvas.Text(axes.X(0.5), axes.Y(0) + 35, "squares: categories; circles: probabilities; grey: CSI (curves) and bias (dashed)",
              kTickSize, Align::Centre, false, style::kMutedInk);
}

}  // namespace

// Lays the page out from the top: title, subtitle, the two panels, then the notes. Finish comes
// last, once everything is drawn.
void DrawDiagrams(const std::filesystem::path& path, Format format, const Diagrams& diagrams, const std::string& shownName) {
  FigureCanvas canvas(path, format, kWidth, kHeight, shownName);
  canvas.Text(kMargin, kMargin + 14, diagrams.title, 14, Align::Left, true);
  canvas.Text(kMargin, kMargin + 30, diagrams.subtitle, 9, Align::Left, false, style::kMutedInk);
  const double top = kMargin + 48;
  // Only this panel adapts its range to the data; the performance axes keep the default of 0 to 1,
  // which their CSI and bias lines assume.
  DrawReliability(canvas, Axes(kMargin + 44, top, kPanel, ReliabilityRange(diagrams.reliability)), diagrams.reliability);
  DrawPerformance(canvas, Axes(kWidth / 2 + 44, top, kPanel), diagrams.performance);
  // Notes start at y 418 and step by 10.5, so on a page 440 high the third has its position at 439
  // and a fourth would fall off the page.
  double y = top + kPanel + 50;
  for (const std::string& note : diagrams.notes) {
    canvas.Text(kWidth - kMargin, y, note, 7.5, Align::Right, false, style::kMutedInk);
    y += 10.5;
  }
  canvas.Finish();
}

}  // namespace sm::verify
