// SPDX-License-Identifier: MIT
// Lines of a figure's text as SVG text elements.
#include "figure/render_plugin/svg_text.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>

namespace sm::figure::svg {

namespace {

/// A length as short as it reads, to a hundredth.
std::string Number(double value) {
  char text[48];
  // NaN and infinities become 0, since the text printf gives for them is no SVG number.
  std::snprintf(text, sizeof text, "%.2f", std::isfinite(value) ? value : 0.0);
  std::string s = text;
  while (!s.empty() && s.back() == '0') s.pop_back();
  // The point goes only after the zeros, and it stops the loop above from eating whole digits:
  // 12.50 gives 12.5, and 100.00 gives 100, not 1.
  if (!s.empty() && s.back() == '.') s.pop_back();
  // A tiny negative such as -0.001 prints as -0.00 and is cut to -0 by now.
  return s == "-0" ? "0" : s;
}

std::string Hex(const Rgb& c) {
  // The clamp holds each channel to two hex digits; 0.5 becomes 127.5, rounds to 128 and prints as
  // 80.
  auto channel = [](double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
  char text[16];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", channel(c.red), channel(c.green), channel(c.blue));
  return text;
}

std::string Paint(const TextSpan& span) {
  std::string a = " fill=\"" + Hex(span.colour) + "\"";
  if (span.opacity < 1) a += " fill-opacity=\"" + Number(span.opacity) + "\"";
  return a;
}

/// The length of the UTF-8 sequence that starts text at i, or 0 when none does.
std::size_t SequenceLength(std::string_view text, std::size_t i) {
  const auto lead = static_cast<unsigned char>(text[i]);
  // Leads 0xc0 and 0xc1 could only start overlong forms, and those above 0xf4 would pass U+10FFFF,
  // so both give 0.
  const std::size_t n = lead < 0x80 ? 1 : (lead & 0xe0) == 0xc0 && lead >= 0xc2 ? 2 : (lead & 0xf0) == 0xe0 ? 3
                                      : (lead & 0xf8) == 0xf0 && lead <= 0xf4 ? 4 : 0;
  // Checked before the loop so that a sequence cut off by the end of text is never read past it; i
  // itself must lie within text.
  if (n == 0 || i + n > text.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    if ((static_cast<unsigned char>(text[i + k]) & 0xc0) != 0x80) return 0;
  }
  return n;
}

}  // namespace

// Uses the matrix cr has at the time of the call, so it must run while the transform the line was
// laid out in is still set.
void RecordText(cairo_t* cr, TextLines& lines, TextLine line) {
  double x = line.x, y = line.y;
  cairo_user_to_device(cr, &x, &y);
  // Figures are drawn at one scale in both directions and never turned.
  double size = line.size, zero = 0;
  // Lengths go through the distance call, which leaves out the matrix's translation; the position
  // above needs it.
  cairo_user_to_device_distance(cr, &size, &zero);
  line.size = std::hypot(size, zero);
  double spacing = line.letterSpacing;
  // The call for size may have written to zero.
  zero = 0;
  cairo_user_to_device_distance(cr, &spacing, &zero);
  line.letterSpacing = spacing;
  line.x = x;
  line.y = y;
  lines.push_back(std::move(line));
}

std::string XmlText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t n = SequenceLength(text, i);
    const char c = text[i];
    // What XML cannot hold (control characters, broken UTF-8) shows as '?'.
    if (n == 0 || (n == 1 && static_cast<unsigned char>(c) < ' ')) {
      out += '?';
      // Only one byte is skipped, so reading resumes at the next: a three-byte character missing
      // its last byte gives two '?'.
      ++i;
      continue;
    }
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out.append(text.substr(i, n));
    }
    i += n;
  }
  return out;
}

std::string TextElements(const TextLines& lines) {
  std::string out;
  for (const TextLine& line : lines) {
    // The code below takes the front span unchecked.
    if (line.spans.empty()) continue;
    const bool mono = line.family.find("Mono") != std::string::npos;
    out += "<text xml:space=\"preserve\" x=\"" + Number(line.x) + "\" y=\"" + Number(line.y) + "\" font-family=\"'" + XmlText(line.family) + "', " +
           (mono ? "monospace" : "sans-serif") + "\" font-size=\"" + Number(line.size) + "\"";
    if (line.bold) out += " font-weight=\"bold\"";
    // Compared as printed, so a spacing of 0.004, which would read 0, is left out as well.
    if (Number(line.letterSpacing) != "0") out += " letter-spacing=\"" + Number(line.letterSpacing) + "\"";
    if (line.anchor == Anchor::Middle) out += " text-anchor=\"middle\"";
    if (line.anchor == Anchor::End) out += " text-anchor=\"end\"";
    out += Paint(line.spans.front()) + ">" + XmlText(line.spans.front().text);
    for (std::size_t k = 1; k < line.spans.size(); ++k) {
      // No line break or indent goes between spans, as xml:space="preserve" would make it show as
      // a space.
      out += "<tspan" + Paint(line.spans[k]) + ">" + XmlText(line.spans[k].text) + "</tspan>";
    }
    out += "</text>\n";
  }
  return out;
}

}  // namespace sm::figure::svg
