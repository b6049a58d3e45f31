// SPDX-License-Identifier: MIT
// Figures of whole runs, read back: the SVG parsed as XML, the PDF through poppler's tools,
// the PNG through libpng. Each plotted report is one mark where the projection puts it, the
// legend counts what the printed totals count, outlook areas are filled in their category's
// colour, and the screen stays exactly as it is without a figure.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <numbers>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "common/degrees.hpp"
#include "common/numbers.hpp"
#include "figure/detail/styles.hpp"
#include "figure/figure.hpp"
#include "figure/marks.hpp"
#include "figure/base_layers.hpp"
#include "figure/theme.hpp"
#include "map/carto2/projection.hpp"
#include "platform/pool.hpp"
#include "support/record_lines.hpp"
#include "support/stormap_runs.hpp"
#include "support/test_support.hpp"

namespace sm::figure {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Half of the tolerance is the drawing library's fixed point and the number forms of the
// files; a mark off by more than a tenth of a screen pixel is in the wrong place.
constexpr double kTenthOfAPixel = 0.1;

struct Xy {
  double x = 0;
  double y = 0;
};

/// Where a figure of the given size puts the screen: one scale, centred, a screen position p
/// (pixel centres at whole numbers) at (p + 0.5) x scale.
struct Placement {
  double scale = 1, left = 0, top = 0;
  Placement(double width, double height) {
    scale = std::min(width / 640, height / 480);
    left = (width - 640 * scale) / 2;
    top = (height - 480 * scale) / 2;
  }
  [[nodiscard]] Xy ToScreen(Xy device) const { return {(device.x - left) / scale - 0.5, (device.y - top) / scale - 0.5}; }
  [[nodiscard]] Xy ToDevice(Xy screen) const { return {(screen.x + 0.5) * scale + left, (screen.y + 0.5) * scale + top}; }
};

struct Rgb255 {
  int r = 0, g = 0, b = 0;
};

/// Colour of a screen colour number as the figure draws it.
Rgb255 Palette(int colour) {
  const detail::Rgb c = detail::PaletteColour(platform::DefaultPalette(), colour);
  return {static_cast<int>(std::lround(c.red * 255)), static_cast<int>(std::lround(c.green * 255)),
          static_cast<int>(std::lround(c.blue * 255))};
}

bool Near(const Rgb255& a, const Rgb255& b, int tolerance = 2) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

/// One <path> of an SVG drawn by cairo (ours, or poppler's from a PDF), in device units.
struct Shape {
  bool filled = false;
  Rgb255 colour;
  double widthDevice = 0;  // of a stroke
  std::vector<std::vector<Xy>> subpaths;  // every point given, control points of curves included
};

using Matrix = std::array<double, 6>;  // a b c d e f, as SVG writes it

Matrix Multiply(const Matrix& m, const Matrix& n) {
  return {m[0] * n[0] + m[2] * n[1], m[1] * n[0] + m[3] * n[1], m[0] * n[2] + m[2] * n[3],
          m[1] * n[2] + m[3] * n[3], m[0] * n[4] + m[2] * n[5] + m[4], m[1] * n[4] + m[3] * n[5] + m[5]};
}

std::string Attribute(xmlNode* node, const char* name) {
  xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
  if (value == nullptr) return {};
  std::string text(reinterpret_cast<const char*>(value));
  xmlFree(value);
  return text;
}

Matrix TransformOf(xmlNode* node) {
  const std::string t = Attribute(node, "transform");
  Matrix m = {1, 0, 0, 1, 0, 0};
  std::smatch match;
  static const std::regex kMatrix(R"(matrix\(([^,]+),([^,]+),([^,]+),([^,]+),([^,]+),([^)]+)\))");
  if (std::regex_search(t, match, kMatrix)) {
    for (std::size_t i = 0; i < 6; ++i) m[i] = std::stod(match[i + 1].str());
  }
  return m;
}

/// "rgb(100%,33.333333%,33.333333%)" as 0-255.
Rgb255 ColourOf(const std::string& text) {
  std::smatch m;
  static const std::regex kRgb(R"(rgb\(([\d.]+)%,([\d.]+)%,([\d.]+)%\))");
  if (!std::regex_search(text, m, kRgb)) return {-1, -1, -1};
  auto channel = [&](int i) { return static_cast<int>(std::lround(std::stod(m[i].str()) * 2.55)); };
  return {channel(1), channel(2), channel(3)};
}

/// The value of one property of a style attribute ("fill:none; stroke:rgb(...)").
std::string StyleValue(const std::string& style, const std::string& key) {
  std::istringstream in(style);
  std::string item;
  while (std::getline(in, item, ';')) {
    const std::size_t colon = item.find(':');
    if (colon == std::string::npos) continue;
    std::string name = item.substr(0, colon);
    std::erase(name, ' ');
    if (name == key) return item.substr(colon + 1);
  }
  return {};
}

/// Points of a path's d attribute (cairo writes M, L, C and Z only), by subpath.
std::vector<std::vector<Xy>> PathPoints(const std::string& d, const Matrix& m) {
  std::vector<std::vector<Xy>> subpaths;
  std::istringstream in(d);
  std::string token;
  std::vector<double> numbers;
  char command = 0;
  auto flush = [&]() {
    for (std::size_t i = 0; i + 1 < numbers.size(); i += 2) {
      if (command == 'M' && i == 0) subpaths.emplace_back();
      if (subpaths.empty()) subpaths.emplace_back();
      const double x = numbers[i], y = numbers[i + 1];
      subpaths.back().push_back({m[0] * x + m[2] * y + m[4], m[1] * x + m[3] * y + m[5]});
    }
    numbers.clear();
  };
  while (in >> token) {
    if (token.size() == 1 && std::isalpha(static_cast<unsigned char>(token[0]))) {
      flush();
      command = token[0];
      continue;
    }
    numbers.push_back(std::stod(token));
  }
  flush();
  // cairo ends a closed subpath with a move back to its start: a subpath of one point.
  std::erase_if(subpaths, [](const std::vector<Xy>& s) { return s.size() < 2; });
  return subpaths;
}

void CollectShapes(xmlNode* node, const Matrix& parent, std::vector<Shape>& shapes) {
  for (xmlNode* n = node; n != nullptr; n = n->next) {
    if (n->type != XML_ELEMENT_NODE) continue;
    const std::string name(reinterpret_cast<const char*>(n->name));
    // Glyph outlines, clip paths and masks are no marks.
    if (name == "defs" || name == "clipPath" || name == "mask" || name == "symbol") continue;
    const Matrix m = Multiply(parent, TransformOf(n));
    if (name == "path") {
      const std::string style = Attribute(n, "style");
      Shape s;
      const std::string fill = StyleValue(style, "fill"), stroke = StyleValue(style, "stroke");
      s.filled = fill.rfind("rgb", 0) == 0 && stroke.rfind("rgb", 0) != 0;
      s.colour = ColourOf(s.filled ? fill : stroke);
      const std::string width = StyleValue(style, "stroke-width");
      s.widthDevice = width.empty() ? 0 : std::stod(width) * std::hypot(m[0], m[1]);
      s.subpaths = PathPoints(Attribute(n, "d"), m);
      shapes.push_back(std::move(s));
    }
    CollectShapes(n->children, m, shapes);
  }
}

std::vector<Shape> ReadSvgShapes(const fs::path& file, double& width, double& height) {
  std::vector<Shape> shapes;
  xmlDoc* doc = xmlReadFile(file.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_HUGE);
  if (doc == nullptr) return shapes;
  xmlNode* root = xmlDocGetRootElement(doc);
  // The view box gives the size in the units of the coordinates.
  std::istringstream box(Attribute(root, "viewBox"));
  double x0 = 0, y0 = 0;
  box >> x0 >> y0 >> width >> height;
  CollectShapes(root->children, {1, 0, 0, 1, 0, 0}, shapes);
  xmlFreeDoc(doc);
  return shapes;
}

/// The report marks of a figure, in screen pixels, as read from its shapes.
struct MarksRead {
  std::vector<std::pair<Xy, Xy>> tracks;
  std::vector<Xy> triangleApexes;       // the lowest corner
  std::vector<double> triangleTops;     // the y of the upper edge
  std::vector<double> triangleMiddles;  // the x of the middle of the upper edge
  std::vector<Xy> dots;                 // middle of each dot's outline
  std::vector<Xy> pluses;               // the crossing of the two arms
};

MarksRead ReadMarks(const std::vector<Shape>& shapes, const Placement& place) {
  MarksRead read;
  const Rgb255 tornado = Palette(12), hail = Palette(2), wind = Palette(9);
  for (const Shape& s : shapes) {
    const double width = s.widthDevice / place.scale;
    if (Near(s.colour, tornado) && !s.filled && std::abs(width - 2) < 0.01) {
      for (const auto& sub : s.subpaths) {
        if (sub.size() == 2) read.tracks.emplace_back(place.ToScreen(sub[0]), place.ToScreen(sub[1]));
      }
    } else if (Near(s.colour, tornado) && s.filled) {
      for (const auto& sub : s.subpaths) {
        std::vector<Xy> corners;
        for (const Xy& p : sub) corners.push_back(place.ToScreen(p));
        if (corners.size() == 4) corners.pop_back();  // closed back onto its first corner
        if (corners.size() != 3) continue;
        std::sort(corners.begin(), corners.end(), [](const Xy& a, const Xy& b) { return a.y < b.y; });
        read.triangleApexes.push_back(corners[2]);
        read.triangleTops.push_back((corners[0].y + corners[1].y) / 2);
        read.triangleMiddles.push_back((corners[0].x + corners[1].x) / 2);
      }
    } else if (Near(s.colour, hail) && s.filled) {
      for (const auto& sub : s.subpaths) {
        double left = 1e9, right = -1e9, top = 1e9, bottom = -1e9;
        for (const Xy& d : sub) {
          const Xy p = place.ToScreen(d);
          left = std::min(left, p.x), right = std::max(right, p.x), top = std::min(top, p.y), bottom = std::max(bottom, p.y);
        }
        read.dots.push_back({(left + right) / 2, (top + bottom) / 2});
      }
    } else if (Near(s.colour, wind) && !s.filled && std::abs(width - 1) < 0.01) {
      // Arms come in pairs: across, then up and down.
      for (std::size_t i = 0; i + 1 < s.subpaths.size(); i += 2) {
        const auto& across = s.subpaths[i];
        if (across.size() != 2 || s.subpaths[i + 1].size() != 2) continue;
        const Xy a = place.ToScreen(across[0]), b = place.ToScreen(across[1]);
        read.pluses.push_back({(a.x + b.x) / 2, (a.y + b.y) / 2});
      }
    }
  }
  return read;
}

// An 80-byte report record of 05/20/90 1500 in Oklahoma (state 40), no one killed or hurt
// unless said.
std::string ReportLine(char kind, std::string_view start, std::string_view end, std::string_view magnitude,
                       char fScale = '2', std::string_view fatalities = "  0", std::string_view injuries = "  0") {
  return test::RunDayRecord({.kind = kind, .start = start, .end = end, .magnitude = magnitude, .fScale = fScale,
                             .fatalities = fatalities, .injuries = injuries});
}

/// A watch of 05/20/90 1400-2000 CST: type 1 tornado, 2 severe thunderstorm; number in
/// columns 3-6; the axis end points; orientation and half-width in columns 57-60.
std::string WatchLine(char type, std::string_view number, std::string_view lat1, std::string_view lon1,
                      std::string_view lat2, std::string_view lon2, std::string_view orientationAndHalfWidth) {
  const char typeText[] = {' ', type};
  return test::WatchLine({.type = std::string_view(typeText, 2), .number = number, .year = "90", .month = "05",
                          .day = "20", .recordTime = "1400", .start = "1400", .end = "2000", .forecaster = "",
                          .mark = "", .lat1 = lat1, .lon1 = lon1, .lat2 = lat2, .lon2 = lon2,
                          .orientation = orientationAndHalfWidth.substr(0, 1),
                          .halfWidth = orientationAndHalfWidth.substr(1), .earlyEnd = "", .tail = ""}) +
         "\n";
}

/// A report of the fixture, with where it starts and ends in degrees (the end 0, 0 for none).
struct FixtureReport {
  char kind;
  const char* start;
  const char* end;
  const char* magnitude;
  char fScale;
};

// Reports well apart from each other and from the outlines, around Oklahoma City: a track, a
// tornado without an end point, an unrated one, two hail reports, wind with and without a
// speed, and a hail report far outside the map.
constexpr FixtureReport kReports[] = {
    {'1', "350009730", "351009720", "   ", '2'}, {'1', "343009630", "", "   ", '3'},
    {'1', "352009600", "", "   ", '9'},         {'6', "344509700", "", "175", ' '},
    {'6', "360009830", "", "100", ' '},         {'7', "343009800", "", " 65", ' '},
    {'7', "354509650", "", "  0", ' '},         {'6', "450007000", "", "100", ' '},
};

class FigureRun : public ::testing::Test {
 protected:
  void SetUp() override {
    test::WriteRunInstallation(m_dir.Path());
    fs::create_directories(m_dir / "images");
    // Outlines along the edges of the reports' region, none through it.
    test::WriteFile(m_dir / "PCMAP.DAT", "NORTH\n2\n36.30,100.00\n36.30,94.00\nSOUTH\n2\n33.80,100.00\n33.80,94.00\nEND\n");
    std::string records;
    for (const FixtureReport& r : kReports) records += ReportLine(r.kind, r.start, r.end, r.magnitude, r.fScale);
    test::WriteFile(m_dir / "data" / "SVR1990", records);
  }

  /// A run with its figure in the dark theme: the screen drawn large, which these tests
  /// compare with the screen's geometry and colours.
  test::RunResult Run(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"--no-window", "--keys", "x", "--printer", "print.txt"};
    if (std::find(args.begin(), args.end(), "--figure") != args.end()) all.insert(all.end(), {"--figure-theme", "dark"});
    all.insert(all.end(), args.begin(), args.end());
    return test::RunProgram(SM_STORMAP_EXE, all, m_dir.Path());
  }

  /// The screen position the projection gives a point of the fixture (ddmm, dddmm).
  [[nodiscard]] Xy Projected(std::string_view latLon) const {
    const float lat = common::DdmmToDegrees(common::ParseNumber(latLon.substr(0, 4)));
    const float lon = common::DdmmToDegrees(common::ParseNumber(latLon.substr(4, 5)));
    const map::Projection p = test::RunProjection(m_dir.Path());
    float x = 0, y = 0, sx = 0, sy = 0;
    p.LatLonToMap(lat, lon, x, y);
    p.MapToScreen(x, y, sx, sy);
    return {sx, sy};
  }

  /// The projected starts of the fixture's reports of one kind inside the map.
  [[nodiscard]] std::vector<Xy> Starts(char kind, bool withEnd) const {
    std::vector<Xy> starts;
    for (const FixtureReport& r : kReports) {
      const Xy s = Projected(r.start);
      const bool inside = s.x >= 1 && s.x <= 639 && s.y >= 1 && s.y <= 465;
      if (r.kind != kind || (std::string_view(r.end).empty() == withEnd) || !inside) continue;
      starts.push_back(s);
    }
    return starts;
  }

  test::TempDir m_dir;
};

constexpr const char* kPeriod = "052090 1200 052190 1200 OKC 1";

/// Each expected point has exactly one mark within a tenth of a pixel of it, and there are
/// no other marks.
void ExpectOneMarkEach(const std::vector<Xy>& marks, const std::vector<Xy>& expected, const char* what) {
  SCOPED_TRACE(what);
  EXPECT_EQ(marks.size(), expected.size());
  for (const Xy& e : expected) {
    const auto found = std::count_if(marks.begin(), marks.end(), [&](const Xy& m) {
      return std::abs(m.x - e.x) <= kTenthOfAPixel && std::abs(m.y - e.y) <= kTenthOfAPixel;
    });
    EXPECT_EQ(found, 1) << "expected at " << e.x << "," << e.y;
  }
}

void ExpectReportMarks(const MarksRead& read, const std::vector<Xy>& tracksFrom, const std::vector<Xy>& tracksTo,
                       const std::vector<Xy>& points, const std::vector<Xy>& hail, const std::vector<Xy>& wind) {
  std::vector<Xy> from, to;
  for (const auto& [a, b] : read.tracks) from.push_back(a), to.push_back(b);
  ExpectOneMarkEach(from, tracksFrom, "track starts");
  ExpectOneMarkEach(to, tracksTo, "track ends");
  // A triangle: its lowest corner 3 pixels below the report, its upper edge 2 pixels above it
  // (grown by half a pixel, as the screen's outline pixels reach).
  std::vector<Xy> triangles;
  for (std::size_t i = 0; i < read.triangleApexes.size(); ++i) {
    EXPECT_NEAR(read.triangleApexes[i].x, read.triangleMiddles[i], kTenthOfAPixel);
    EXPECT_NEAR(read.triangleApexes[i].y - read.triangleTops[i], 6.47, kTenthOfAPixel);
    triangles.push_back({read.triangleMiddles[i], read.triangleTops[i] + 2.5});
  }
  ExpectOneMarkEach(triangles, points, "tornado points");
  ExpectOneMarkEach(read.dots, hail, "hail dots");
  ExpectOneMarkEach(read.pluses, wind, "wind pluses");
}

TEST_F(FigureRun, EachReportIsOneMarkWhereTheProjectionPutsItInSvgAndPdf) {
  if (!test::HavePoppler()) GTEST_SKIP() << "poppler-utils (pdftocairo) is not installed";
  const std::vector<Xy> tracksFrom = Starts('1', true);
  const std::vector<Xy> tracksTo = {Projected("351009720")};
  const std::vector<Xy> points = Starts('1', false), hail = Starts('6', false), wind = Starts('7', false);
  ASSERT_EQ(points.size(), 2u);
  ASSERT_EQ(hail.size(), 2u);  // the third hail report lies outside the map

  for (const char* name : {"fig.svg", "fig.pdf"}) {
    SCOPED_TRACE(name);
    const auto result = Run({"--png", "screen.png", "--figure", name, "--figure-legend=off", kPeriod});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_THAT(result.err, HasSubstr(std::string("figure written to ") + (m_dir / name).string()));
    fs::path svg = m_dir / name;
    if (std::string_view(name).ends_with(".pdf")) {
      // The PDF as poppler draws it, through the same kind of SVG.
      svg = m_dir / "from-pdf.svg";
      ASSERT_EQ(std::system(("pdftocairo -svg " + (m_dir / name).string() + " " + svg.string()).c_str()), 0);
    }
    double width = 0, height = 0;
    const std::vector<Shape> shapes = ReadSvgShapes(svg, width, height);
    ASSERT_FALSE(shapes.empty());
    EXPECT_DOUBLE_EQ(width, 792);
    EXPECT_DOUBLE_EQ(height, 594);
    ExpectReportMarks(ReadMarks(shapes, Placement(width, height)), tracksFrom, tracksTo, points, hail, wind);
  }
}

/// A PNG's marks of one colour: the coverage-weighted middle of each patch of pixels that
/// shows the colour over the black ground, in screen pixels.
std::vector<Xy> PatchMiddles(const std::vector<unsigned char>& rgb, int width, int height, const Placement& place,
                             int channel) {
  // Tornadoes are red, hail green, wind blue: each stands out from the grey outlines by how
  // far its own channel exceeds the others.
  auto weight = [&](std::size_t i) {
    const int own = rgb[i * 3 + static_cast<std::size_t>(channel)];
    const int other = std::min({rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2]});
    return std::max(0, own - other);
  };
  std::vector<char> seen(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
  std::vector<Xy> middles;
  for (int y0 = 0; y0 < height; ++y0) {
    for (int x0 = 0; x0 < width; ++x0) {
      const std::size_t start = static_cast<std::size_t>(y0) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x0);
      if (seen[start] || weight(start) == 0) continue;
      double sum = 0, sx = 0, sy = 0;
      std::vector<std::pair<int, int>> stack = {{x0, y0}};
      seen[start] = 1;
      while (!stack.empty()) {
        const auto [x, y] = stack.back();
        stack.pop_back();
        const std::size_t i = static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
        const double w = weight(i);
        sum += w, sx += w * (x + 0.5), sy += w * (y + 0.5);
        for (int dy = -1; dy <= 1; ++dy) {
          for (int dx = -1; dx <= 1; ++dx) {
            const int nx = x + dx, ny = y + dy;
            if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
            const std::size_t j = static_cast<std::size_t>(ny) * static_cast<std::size_t>(width) + static_cast<std::size_t>(nx);
            if (seen[j] || weight(j) == 0) continue;
            seen[j] = 1;
            stack.emplace_back(nx, ny);
          }
        }
      }
      middles.push_back(place.ToScreen({sx / sum, sy / sum}));
    }
  }
  return middles;
}

TEST_F(FigureRun, EachReportIsOneMarkWhereTheProjectionPutsItInPng) {
  const auto result = Run({"--png", "screen.png", "--figure", "fig.png", "--figure-legend=off", kPeriod});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
  ASSERT_TRUE(test::ReadPngRgb(m_dir / "fig.png", width, height, rgb));
  ASSERT_EQ(width, 2560);
  ASSERT_EQ(height, 1920);
  const Placement place(width, height);
  ExpectOneMarkEach(PatchMiddles(rgb, width, height, place, 1), Starts('6', false), "hail dots");
  ExpectOneMarkEach(PatchMiddles(rgb, width, height, place, 2), Starts('7', false), "wind pluses");
  // The tornado patches: the track is symmetric about the middle of its ends; a triangle
  // about the vertical through its report, so only its x is checked.
  const std::vector<Xy> red = PatchMiddles(rgb, width, height, place, 0);
  ASSERT_EQ(red.size(), 3u);
  const Xy s = Projected("350009730"), e = Projected("351009720");
  std::vector<Xy> expected = {{(s.x + e.x) / 2, (s.y + e.y) / 2}};
  for (const Xy& p : Starts('1', false)) {
    const auto match = std::find_if(red.begin(), red.end(), [&](const Xy& m) { return std::abs(m.y - p.y) < 2; });
    ASSERT_NE(match, red.end());
    expected.push_back({p.x, match->y});
  }
  ExpectOneMarkEach(red, expected, "tornadoes");
}

/// The words of a PDF page with their boxes and the boxes' middles, in points from the top
/// left.
struct Word {
  std::string text;
  Xy middle;
  double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
};

std::vector<Word> PdfWords(const fs::path& pdf) {
  const std::string html = test::CommandOutput("pdftotext -bbox " + pdf.string() + " -");
  static const std::regex kWord(
      R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
  std::vector<Word> words;
  for (auto it = std::sregex_iterator(html.begin(), html.end(), kWord); it != std::sregex_iterator(); ++it) {
    const std::smatch& m = *it;
    const double x1 = std::stod(m[1].str()), y1 = std::stod(m[2].str()), x2 = std::stod(m[3].str()),
                 y2 = std::stod(m[4].str());
    words.push_back({m[5].str(), {(x1 + x2) / 2, (y1 + y2) / 2}, x1, y1, x2, y2});
  }
  return words;
}

TEST_F(FigureRun, PlottedValuesAreTextWhereTheScreenWritesThem) {
  if (!test::HavePoppler()) GTEST_SKIP() << "poppler-utils (pdftotext) is not installed";
  const auto result =
      Run({"--png", "screen.png", "--figure", "fig.pdf", "--figure-legend=off", std::string(kPeriod) + " FSCALE HAIL WIND"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  const Placement place(792, 594);
  const std::vector<Word> words = PdfWords(m_dir / "fig.pdf");
  // The last glyph of a value is anchored 6 pixels left of the value's anchor, and its middle
  // lies half a pixel right of that: a value of L characters centres 3 L + 2.5 pixels left
  // of its anchor. The value's text and the screen position it centres on:
  struct Expected {
    std::string text;
    double x;
    double y;
  };
  const Xy track = Projected("350009730"), point = Projected("343009630"), unrated = Projected("352009600");
  const Xy hail1 = Projected("344509700"), hail2 = Projected("360009830"), wind = Projected("343009800");
  const Expected kExpected[] = {
      {"2", track.x + 2 - 5.5, track.y - 2},  // a track's F-scale, up and left of its start
      {"3", point.x + 4 - 5.5, point.y},      // a point's, just left of it
      {"U", unrated.x + 4 - 5.5, unrated.y},  // no rating
      {"175", hail1.x - 2.5, hail1.y},        // hail and wind centred, 2.5 pixels to the left
      {"100", hail2.x - 2.5, hail2.y},
      {"65", wind.x - 2.5, wind.y},
  };
  for (const Expected& e : kExpected) {
    SCOPED_TRACE(e.text);
    const auto found = std::find_if(words.begin(), words.end(), [&](const Word& w) {
      const Xy s = place.ToScreen(w.middle);
      return w.text == e.text && std::abs(s.x - e.x) <= kTenthOfAPixel && std::abs(s.y - e.y) < 2;
    });
    EXPECT_NE(found, words.end());
  }
  // The wind report without a speed keeps its plus sign: no other words on the map.
  const auto onMap = std::count_if(words.begin(), words.end(), [&](const Word& w) { return place.ToScreen(w.middle).y < 466; });
  EXPECT_EQ(onMap, static_cast<long>(std::size(kExpected)));
}

/// The numbers after the labels of the printed totals ("TOT=    12").
std::map<std::string, long> PrintedTotals(const std::string& print) {
  std::map<std::string, long> totals;
  static const std::regex kTotal(R"(([A-Z]+)= *(\d+))");
  for (auto it = std::sregex_iterator(print.begin(), print.end(), kTotal); it != std::sregex_iterator(); ++it) {
    totals.emplace((*it)[1].str(), std::stol((*it)[2].str()));
  }
  return totals;
}

/// The count of a legend row: the number after its label on the figure's text; with second,
/// the number in brackets after it ("147 (156)": the segments of the whole tornadoes).
long LegendCount(const std::string& text, const std::string& label, bool second = false) {
  const std::regex row(std::regex_replace(label, std::regex(R"([()])"), R"(\$&)") + R"( +([\d,]+)(?: \(([\d,]+)\))?)");
  std::smatch m;
  if (!std::regex_search(text, m, row)) return -1;
  std::string digits = m[second ? 2 : 1].str();
  if (digits.empty()) return -1;
  std::erase(digits, ',');
  return std::stol(digits);
}

TEST_F(FigureRun, TheLegendCountsWhatThePrintedTotalsCount) {
  if (!test::HavePoppler()) GTEST_SKIP() << "poppler-utils (pdftotext) is not installed";
  // Casualties on two reports, so that those rows count something.
  std::string records;
  for (const FixtureReport& r : kReports) records += ReportLine(r.kind, r.start, r.end, r.magnitude, r.fScale);
  records += ReportLine('1', "350509700", "", "   ", '4', " 12", "250");
  records += ReportLine('7', "344009740", "", " 55", ' ', "  1", "  3");
  test::WriteFile(m_dir / "data" / "SVR1990", records);
  const auto result = Run({"--png", "screen.png", "--figure", "fig.pdf", std::string(kPeriod) + " PRINT"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  const std::string print = test::ReadFile(m_dir / "print.txt");
  const std::map<std::string, long> totals = PrintedTotals(print.substr(0, print.find("Regional")));
  ASSERT_EQ(totals.at("TORN"), 4);
  const std::string legend = test::CommandOutput("pdftotext -layout " + (m_dir / "fig.pdf").string() + " -");
  EXPECT_THAT(legend, HasSubstr("1200 CST 20 May 1990 \u2013 1200 CST 21 May 1990"));
  EXPECT_THAT(legend, HasSubstr("PRINT"));
  // Bytes of the command line that are no text show as '?', and the figure is still made.
  const auto odd = Run({"--figure", "odd.pdf", std::string(kPeriod) + " PRINT caf\xe9 \x01x"});
  ASSERT_EQ(odd.exitCode, 0) << odd.err;
  EXPECT_THAT(test::CommandOutput("pdftotext -layout " + (m_dir / "odd.pdf").string() + " -"), HasSubstr("PRINT CAF? ?X"));
  // The tornado segments, as TORN= counts them, beside the whole tornadoes they belong to: these
  // records have no database number, so that each segment is a tornado of its own.
  EXPECT_EQ(LegendCount(legend, "Tornadoes (segments)", true), totals.at("TORN"));
  EXPECT_EQ(LegendCount(legend, "Tornadoes (segments)"), totals.at("TORN"));
  EXPECT_EQ(LegendCount(legend, "Hail"), totals.at("HAIL"));
  EXPECT_EQ(LegendCount(legend, "Wind"), totals.at("WIND"));
  EXPECT_EQ(LegendCount(legend, "Fatalities"), totals.at("FATALITIES"));
  EXPECT_EQ(LegendCount(legend, "Injuries"), totals.at("INJURIES"));
  // By F-scale, as the statistics report's tornado table counts them; the unrated apart.
  std::smatch row;
  ASSERT_TRUE(std::regex_search(print, row, std::regex(R"(\|Segments +\|((?:[^|]*\|){7}))")));
  std::istringstream cells(row[1].str());
  for (int f = 0; f <= 5; ++f) {
    std::string cell;
    std::getline(cells, cell, '|');
    EXPECT_EQ(LegendCount(legend, "F" + std::to_string(f), true), std::stol(cell)) << "F" << f;
    EXPECT_EQ(LegendCount(legend, "F" + std::to_string(f)), std::stol(cell)) << "F" << f;
  }
  ASSERT_TRUE(std::regex_search(print, row, std::regex(R"(Unrated, not in the table: +(\d+) segments)")));
  EXPECT_EQ(LegendCount(legend, "Unrated", true), std::stol(row[1].str()));
}

TEST_F(FigureRun, ThePdfHoldsNoPictureButALoadedBackground) {
  if (!test::HavePoppler()) GTEST_SKIP() << "poppler-utils (pdfimages) is not installed";
  auto images = [&](const char* pdf) {
    const std::string list = test::CommandOutput("pdfimages -list " + (m_dir / pdf).string());
    return std::count(list.begin(), list.end(), '\n') - 2;  // two heading lines
  };
  test::WriteFile(m_dir / "data" / "ACS1990", " 7  AC 90 05 20      1300  MDT \n3530  098003530  097003430  097003430  098009999\n"
                                              " 0  AC 90 05 21      0600\n");
  auto result = Run({"--figure", "plain.pdf", std::string(kPeriod) + " FSCALE OTLK=1300 RAD=100 MAPSAVE=SAVED"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(images("plain.pdf"), 0);
  result = Run({"--figure", "loaded.pdf", std::string(kPeriod) + " MAPLOAD=SAVED"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(images("loaded.pdf"), 1);
  EXPECT_THAT(test::CommandOutput("pdfimages -list " + (m_dir / "loaded.pdf").string()), HasSubstr("  640   480"));
}

TEST_F(FigureRun, TheLoadedImageLiesUnderTheMarksScaledToTheFigure) {
  auto result = Run({"--png", "saved.png", std::string(kPeriod) + " MAPSAVE=SAVED"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  result = Run({"--figure", "fig.png", "--figure-size", "1280x960", "--figure-legend=off",
                std::string(kPeriod) + " TL=999 AL=999 WL=999 MAPLOAD=SAVED"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  int sw = 0, sh = 0, fw = 0, fh = 0;
  std::vector<unsigned char> screen, figure;
  ASSERT_TRUE(test::ReadPngRgb(m_dir / "saved.png", sw, sh, screen));
  ASSERT_TRUE(test::ReadPngRgb(m_dir / "fig.png", fw, fh, figure));
  ASSERT_EQ(fw, 1280);
  // Nothing is drawn over it: above the status row every screen pixel is a sharp 2 x 2
  // block of the figure, the reports and outlines of the saved map included.
  int differing = 0;
  for (int y = 0; y < 470; ++y) {
    for (int x = 0; x < 640; ++x) {
      const unsigned char* s = &screen[(static_cast<std::size_t>(y) * 640 + static_cast<std::size_t>(x)) * 3];
      for (int dy = 0; dy < 2; ++dy) {
        for (int dx = 0; dx < 2; ++dx) {
          const unsigned char* f =
              &figure[(static_cast<std::size_t>(2 * y + dy) * 1280 + static_cast<std::size_t>(2 * x + dx)) * 3];
          differing += f[0] != s[0] || f[1] != s[1] || f[2] != s[2];
        }
      }
    }
  }
  EXPECT_EQ(differing, 0);
}

TEST_F(FigureRun, OutlookAreasAreFilledInTheirCategoryColours) {
  // Nested areas, as an outlook nests them, and one whose category column is blank: its
  // risk code 8 makes it a high risk. North of them an open moderate-risk line running east
  // along 36.1 N: its risk lies to its right, the south.
  auto point = [](int lat, int lon) {
    std::string p = std::to_string(lat);
    p.resize(5, ' ');
    std::string l = std::to_string(lon);
    l.insert(0, 6 - l.size(), '0');
    return p + l;
  };
  auto area = [&](const char* risk, const char* category, int south, int north, int east, int west) {
    return std::string(risk) + "  AC 90 05 20      1300 " + category + "\n" + point(north, west) + point(north, east) +
           point(south, east) + point(south, west) + "9999       \n";
  };
  const std::string openLine =
      " 7  AC 90 05 20      1300  MDT\n" + point(3606, 9900) + point(3606, 9730) + point(3606, 9600) + "\n";
  test::WriteFile(m_dir / "data" / "ACS1990", area(" 0", "TSTM", 3400, 3600, 9600, 9900) +
                                                  area(" 6", "SLGT", 3412, 3548, 9618, 9842) +
                                                  area(" 6", " ENH", 3424, 3536, 9636, 9824) +
                                                  area(" 8", "    ", 3436, 3524, 9654, 9806) + openLine +
                                                  " 0  AC 90 05 21      0600\n");
  const auto result = Run({"--png", "screen.png", "--figure", "fig.png", "--figure-legend=off",
                           std::string(kPeriod) + " TL=999 AL=999 WL=999 OTLK=1300"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
  ASSERT_TRUE(test::ReadPngRgb(m_dir / "fig.png", width, height, rgb));
  const Placement place(width, height);
  struct Probe {
    const char* inside;  // a point of the ring, away from the inner ones and the outlines
    Category category;
  };
  const Probe kProbes[] = {{"355409730", Category::GeneralThunder},
                           {"354209730", Category::Slight},
                           {"353009730", Category::Enhanced},
                           {"350009730", Category::High}};
  for (const Probe& p : kProbes) {
    SCOPED_TRACE(p.inside);
    const Xy d = place.ToDevice(Projected(p.inside));
    ASSERT_TRUE(d.x >= 0 && d.y >= 0 && d.x < width && d.y < height) << d.x << "," << d.y;
    const unsigned char* px =
        &rgb[(static_cast<std::size_t>(d.y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(d.x)) * 3];
    // The category's own colour, see-through over the black ground: the higher categories
    // stand as they are, not mixed with the lower ones under them.
    const detail::Rgb c = detail::CategoryColour(p.category);
    const double a = detail::kCategoryFillOpacity;
    EXPECT_NEAR(px[0], c.red * 255 * a, 2);
    EXPECT_NEAR(px[1], c.green * 255 * a, 2);
    EXPECT_NEAR(px[2], c.blue * 255 * a, 2);
  }
  // The open line: a band of its colour on its right (south), nothing on its left.
  const Xy onLine = Projected("360609730");
  ASSERT_TRUE(onLine.y > 10 && onLine.y < 455) << onLine.y;
  auto pixel = [&](double screenDy) {
    const Xy d = place.ToDevice({onLine.x, onLine.y + screenDy});
    const std::size_t at = (static_cast<std::size_t>(d.y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(d.x)) * 3;
    return Rgb255{rgb[at], rgb[at + 1], rgb[at + 2]};
  };
  const detail::Rgb moderate = detail::CategoryColour(Category::Moderate);
  const Rgb255 south = pixel(4), north = pixel(-4);
  EXPECT_NEAR(south.r, moderate.red * 255 * detail::kCategoryFillOpacity, 2);
  EXPECT_NEAR(south.g, moderate.green * 255 * detail::kCategoryFillOpacity, 2);
  EXPECT_NEAR(south.b, moderate.blue * 255 * detail::kCategoryFillOpacity, 2);
  EXPECT_EQ(north.r + north.g + north.b, 0);
}

TEST_F(FigureRun, APngDrawnInBandsOfRowsIsTheSamePicture) {
  test::WriteFile(m_dir / "data" / "ACS1990", " 7  AC 90 05 20      1300  MDT \n3530  098003530  097003430  097003430  098009999\n"
                                              " 0  AC 90 05 21      0600\n");
  test::WriteFile(m_dir / "data" / "WW1990", WatchLine('1', "0123", "3550", "09900", "3610", "09830", "0010"));
  for (const char* keywords : {" FSCALE HAIL OTLK=1300 WT RAD=100", " GRID=G"}) {
    SCOPED_TRACE(keywords);
    // The run heard in this process, so that its marks can be drawn again and again.
    Recorder recorder;
    const test::RunResult heard = test::RunStormapHeard(m_dir.Path(), {std::string(kPeriod) + keywords}, &recorder);
    ASSERT_EQ(heard.exitCode, 0) << heard.err;
    platform::Pool pool(4);
    for (Theme theme : {Theme::Light, Theme::Dark}) {
      FigureOptions options;
      options.format = Format::Png;
      options.size = {1200, 900};
      options.bands = 1;
      options.theme = theme;
      std::string whole, banded, error;
      ASSERT_TRUE(RenderFigure(recorder.Recorded(), options, whole, error)) << error;
      // Bands meeting in the legend, the title line, the marks and the grid's cells, drawn one
      // after the other and side by side on a pool.
      for (int bands : {2, 3, 7, 900, -3, -4}) {
        SCOPED_TRACE(bands);
        options.bands = std::abs(bands);
        options.runner = bands < 0 ? pool.Runner() : platform::TaskRunner{};
        ASSERT_TRUE(RenderFigure(recorder.Recorded(), options, banded, error)) << error;
        EXPECT_TRUE(banded == whole) << "the picture drawn in bands differs";
      }
    }
  }
}

TEST_F(FigureRun, TheScreenIsTheSameWithAndWithoutAFigure) {
  test::WriteFile(m_dir / "data" / "ACS1990", " 7  AC 90 05 20      1300  MDT \n3530  098003530  097003430  097003430  098009999\n"
                                              " 0  AC 90 05 21      0600\n");
  test::WriteFile(m_dir / "data" / "WW1990", WatchLine('1', "0123", "3550", "09900", "3610", "09830", "0010"));
  for (const char* keywords : {" FSCALE OTLK=1300 WT RAD=100 MAPSAVE=KEEP", " GRID=G", " MAPLOAD=KEEP HAIL WIND"}) {
    SCOPED_TRACE(keywords);
    const auto plain = Run({"--png", "plain.png", std::string(kPeriod) + keywords});
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    for (const char* figure : {"fig.svg", "fig.pdf", "fig.png"}) {
      SCOPED_TRACE(figure);
      const auto with = Run({"--png", "with.png", "--figure", figure, std::string(kPeriod) + keywords});
      ASSERT_EQ(with.exitCode, 0) << with.err;
      EXPECT_TRUE(fs::exists(m_dir / figure));
      EXPECT_EQ(test::ReadFile(m_dir / "with.png"), test::ReadFile(m_dir / "plain.png"));
      EXPECT_EQ(with.out, plain.out);
    }
  }
}

TEST_F(FigureRun, GridCountsAreWrittenInTheirShadedCells) {
  if (!test::HavePoppler()) GTEST_SKIP() << "poppler-utils (pdftotext) is not installed";
  // Three reports in one cell, one in another.
  std::string records;
  for (const char* at : {"350009740", "350509745", "345509735", "360009900"}) records += ReportLine('6', at, "", "100");
  test::WriteFile(m_dir / "data" / "SVR1990", records);
  const auto result = Run({"--figure", "fig.pdf", "--figure-legend=off", std::string(kPeriod) + " GRID=G"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  const std::vector<Word> words = PdfWords(m_dir / "fig.pdf");
  const Placement place(792, 594);
  std::vector<std::string> counts;
  for (const Word& w : words) {
    if (place.ToScreen(w.middle).y < 466) counts.push_back(w.text);
  }
  // Only the cells that hold reports: no zeros written.
  std::sort(counts.begin(), counts.end());
  EXPECT_EQ(counts, (std::vector<std::string>{"1", "3"}));
  // Each count in the middle of its cell, the cell of the reports' map-plane position.
  const test::ScopedWorkingDirectory here(m_dir.Path());
  map::Projection p;
  std::string error;
  ASSERT_TRUE(p.InitProjection(35.0f, 97.5f, 1.0f, error)) << error;
  p.SetMapScale(1.0f);
  for (const auto& [at, count] : {std::pair{"350009740", "3"}, std::pair{"360009900", "1"}}) {
    float x = 0, y = 0, sx = 0, sy = 0;
    p.LatLonToMap(common::DdmmToDegrees(common::ParseNumber(std::string_view(at).substr(0, 4))),
                  common::DdmmToDegrees(common::ParseNumber(std::string_view(at).substr(4, 5))), x, y);
    p.MapToScreen(std::floor(x + 0.5f), std::floor(y + 0.5f), sx, sy);
    const auto found = std::find_if(words.begin(), words.end(), [&](const Word& w) {
      const Xy s = place.ToScreen(w.middle);
      return w.text == count && std::abs(s.x - sx) <= kTenthOfAPixel && std::abs(s.y - sy) < 2;
    });
    EXPECT_NE(found, words.end()) << count << " at " << sx << "," << sy;
  }
}

// The legend of a grid says what a cell is: one map unit square, as many kilometres on the
// map plane as on the ground at the projection's reference latitude (45 N here, where the map
// is true to scale), and fewer on the ground at the map's centre (35 N). Both are measured
// here along the meridian: the map distance of two points a degree apart, against their
// distance on the sphere of 6371 km.
TEST_F(FigureRun, TheGridLegendStatesTheTrueSizeOfACell) {
  if (!test::HavePoppler()) GTEST_SKIP() << "poppler-utils (pdftotext) is not installed";
  test::WriteFile(m_dir / "PCCARTO.DAT", "45,97.5\n100\n0,0\n0,0\n");
  const test::ScopedWorkingDirectory here(m_dir.Path());
  map::Projection p;
  std::string error;
  ASSERT_TRUE(p.InitProjection(35.0f, 97.5f, 1.0f, error)) << error;  // a grid keeps the file's reference
  auto kmPerMapUnit = [&p](double lat) {
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    p.LatLonToMap(static_cast<float>(lat - 0.5), 97.5f, x1, y1);
    p.LatLonToMap(static_cast<float>(lat + 0.5), 97.5f, x2, y2);
    const double ground = 6371.0 * std::numbers::pi / 180.0;  // one degree of the meridian
    return ground / std::hypot(static_cast<double>(x2 - x1), static_cast<double>(y2 - y1));
  };
  EXPECT_NEAR(kmPerMapUnit(45), 92.8, 0.05);  // not the 100 km of the projection's file
  // The dark legend has a line for it; the light figure says it in the notes under the map,
  // at a page's size and at a journal column's.
  struct Case {
    const char* theme;
    const char* size;
  };
  for (const Case& c : {Case{"dark", "792x594"}, Case{"light", "792x594"}, Case{"light", "252x189"}}) {
    SCOPED_TRACE(std::string(c.theme) + " " + c.size);
    const auto result = test::RunProgram(SM_STORMAP_EXE,
                                         {"--no-window", "--keys", "x", "--printer", "print.txt", "--figure", "fig.pdf",
                                          "--figure-theme", c.theme, "--figure-size", c.size, std::string(kPeriod) + " GRID=G"},
                                         m_dir.Path());
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // pdftotext breaks the notes where the figure wraps them
    std::string text = test::CommandOutput("pdftotext " + (m_dir / "fig.pdf").string() + " -");
    std::replace(text.begin(), text.end(), '\n', ' ');
    std::smatch m;
    ASSERT_TRUE(std::regex_search(
        text, m, std::regex(R"(cell: (?:1 map unit square, )?([\d.]+) km on the map plane, ([\d.]+) km on the ground at ([\d.]+))" "\u00b0N")))
        << text;
    EXPECT_NEAR(std::stod(m[1].str()), kmPerMapUnit(45), 0.051);
    EXPECT_NEAR(std::stod(m[2].str()), kmPerMapUnit(35), 0.051);
    EXPECT_EQ(m[3].str(), "35.0");
  }
}

TEST_F(FigureRun, WatchBoxesCarryTheirNumbers) {
  if (!test::HavePoppler()) GTEST_SKIP() << "poppler-utils (pdftotext) is not installed";
  test::WriteFile(m_dir / "data" / "WW1990", WatchLine('1', " 123", "3550", "09900", "3610", "09830", "0030") +
                                                 WatchLine('2', " 456", "3420", "09700", "3440", "09600", "0025"));
  const auto result = Run({"--figure", "fig.pdf", std::string(kPeriod) + " WT WS FSCALE"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  const std::string text = test::CommandOutput("pdftotext -layout " + (m_dir / "fig.pdf").string() + " -");
  EXPECT_THAT(text, HasSubstr("123"));
  EXPECT_THAT(text, HasSubstr("456"));
  EXPECT_EQ(LegendCount(text, "Tornado watches"), 1);
  EXPECT_EQ(LegendCount(text, "Severe thunderstorm watches"), 1);
}

TEST_F(FigureRun, BadFigureOptionsAreUsageErrorsAndAnUnwritableFigureIsReported) {
  struct Case {
    std::vector<std::string> options;
    const char* message;
  };
  const Case kCases[] = {
      {{"--figure", "map.gif"}, "stormap: --figure"},
      {{"--figure", "map.png", "--figure-size", "big"}, "stormap: --figure-size big: give the size as WIDTHxHEIGHT"},
      {{"--figure", "map.png", "--figure-legend", "maybe"}, "stormap: --figure-legend maybe: give on, outside or off"},
      {{"--figure-size", "800x600"}, "stormap: --figure-size, --figure-legend, --figure-theme and --figure-palette need --figure FILE"},
      {{"--png", "same.png", "--figure", "./same.png"}, "same.png: the same file as --png"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.message);
    std::vector<std::string> args = c.options;
    args.push_back(kPeriod);
    const auto result = Run(args);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_THAT(result.err, HasSubstr(c.message));
    EXPECT_FALSE(fs::exists(m_dir / "STORMAP.PNG")) << "the run did not start";
  }
  // A figure that cannot be written: the run goes on to its end, says why, and its status
  // says that an output is missing.
  const auto result = Run({"--png", "screen.png", "--figure", (m_dir / "no-such-dir" / "fig.png").string(), kPeriod});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_THAT(result.err, HasSubstr("fig.png: figure not written"));
  EXPECT_TRUE(fs::exists(m_dir / "screen.png"));
  // A run that ends before its map (an unknown station, the usage text) says it made none.
  for (const char* line : {"052090 1200 052190 1200 XYZ 1", "HELP"}) {
    SCOPED_TRACE(line);
    const auto ended = Run({"--figure", "early.svg", line});
    EXPECT_THAT(ended.err, HasSubstr("early.svg: figure not written: the run ended before it drew its map"));
    EXPECT_FALSE(fs::exists(m_dir / "early.svg"));
  }
}

TEST_F(FigureRun, AFigureOfAnotherShapeKeepsTheScreensShapeCentred) {
  const auto result = Run({"--figure", "wide.png", "--figure-size", "4000x1000", "--figure-legend=off", kPeriod});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
  ASSERT_TRUE(test::ReadPngRgb(m_dir / "wide.png", width, height, rgb));
  ASSERT_EQ(width, 4000);
  ASSERT_EQ(height, 1000);
  const Placement place(width, height);
  EXPECT_NEAR(place.left, (4000 - 640 * 1000.0 / 480) / 2, 1e-9);
  ExpectOneMarkEach(PatchMiddles(rgb, width, height, place, 1), Starts('6', false), "hail dots");
}

}  // namespace
}  // namespace sm::figure

namespace sm::figure {
namespace {

/// Figures in the light theme, read back: the base map's areas and the marks in the colours
/// of the theme and palette, text of one size in points at any figure size, the files'
/// metadata.
class LightFigureRun : public FigureRun {
 protected:
  void SetUp() override {
    FigureRun::SetUp();
    // A made-up base map around the fixture: "USA" from 33 to 35.95 N and 96 to 99 W with a
    // lake, another country north of it, water elsewhere.
    auto ring = [](double south, double north, double east, double west) {
      char text[200];
      std::snprintf(text, sizeof text, "%.2f,%.2f\r\n%.2f,%.2f\r\n%.2f,%.2f\r\n%.2f,%.2f\r\n", north, west, north, east, south,
                    east, south, west);
      return std::string(text);
    };
    test::WriteFile(m_dir / "FIGMAP.DAT", "FIGMAP 1\r\nCOUNTRY USA 4\r\n" + ring(33, 35.95, 96, 99) + "COUNTRY CAN 4\r\n" +
                                              ring(36.05, 45, 96, 99) + "LAKE - 4\r\n" + ring(34.0, 34.2, 98.4, 98.8) +
                                              "BORDER - 2\r\n36.0,99\r\n36.0,96\r\n");
  }

  test::RunResult RunLight(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"--no-window", "--keys", "x", "--printer", "print.txt"};
    all.insert(all.end(), args.begin(), args.end());
    return test::RunProgram(SM_STORMAP_EXE, all, m_dir.Path());
  }
};

/// Where a light PNG figure put its map: the frame's black line found from the middle row and
/// column, the screen's map area spanning it.
struct LightPlacement {
  double left = 0, top = 0, scale = 1;
  LightPlacement(const std::vector<unsigned char>& rgb, int width, int height) {
    auto black = [&](int x, int y) {
      const unsigned char* p = &rgb[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3];
      return p[0] == 0 && p[1] == 0 && p[2] == 0;
    };
    int l = 0, r = width - 1, t = 0;
    while (l < width - 1 && !black(l, height / 2)) ++l;
    while (r > 0 && !black(r, height / 2)) --r;
    while (t < height - 1 && !black(width / 2, t)) ++t;
    // The line is a few pixels wide: its middle.
    int lw = 0, rw = 0, tw = 0;
    while (l + lw < width && black(l + lw, height / 2)) ++lw;
    while (r - rw > 0 && black(r - rw, height / 2)) ++rw;
    while (t + tw < height && black(width / 2, t + tw)) ++tw;
    const double frameLeft = l + lw / 2.0, frameRight = r + 1 - rw / 2.0;
    left = frameLeft;
    top = t + tw / 2.0;
    scale = (frameRight - frameLeft) / 639;
  }
  [[nodiscard]] Xy ToDevice(Xy screen) const { return {left + (screen.x - 0.5) * scale, top + (screen.y - 0.5) * scale}; }
};

Rgb255 To255(const Rgb& c) {
  return {static_cast<int>(std::lround(c.red * 255)), static_cast<int>(std::lround(c.green * 255)),
          static_cast<int>(std::lround(c.blue * 255))};
}

TEST_F(LightFigureRun, LandWaterNeighboursMarksAndPageHaveTheirThemesColours) {
  for (figure::Palette palette : {figure::Palette::Inferno, figure::Palette::Greys}) {
    SCOPED_TRACE(std::string(PaletteName(palette)));
    const auto result = RunLight({"--png", "screen.png", "--figure", "fig.png", "--figure-legend=off", "--figure-palette",
                                  std::string(PaletteName(palette)), kPeriod});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    ASSERT_TRUE(test::ReadPngRgb(m_dir / "fig.png", width, height, rgb));
    const LightPlacement place(rgb, width, height);
    ASSERT_GT(place.scale, 1) << place.left << "," << place.top;
    auto pixelAt = [&](Xy device) {
      if (!(device.x >= 0 && device.y >= 0 && device.x < width && device.y < height)) {
        ADD_FAILURE() << "off the figure: " << device.x << "," << device.y;
        return Rgb255{-1, -1, -1};
      }
      const std::size_t at =
          (static_cast<std::size_t>(device.y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(device.x)) * 3;
      return Rgb255{rgb[at], rgb[at + 1], rgb[at + 2]};
    };
    auto pixel = [&](std::string_view latLon) { return pixelAt(place.ToDevice(Projected(latLon))); };
    const ThemeStyle& s = StyleOf(Theme::Light);
    struct Probe {
      const char* where;
      const char* latLon;
      Rgb colour;
    };
    const Probe kProbes[] = {{"land", "345009830", s.land},
                             {"the lake", "340609836", s.water},
                             {"the country to the north", "361209800", s.neighbours},
                             {"water beyond the land", "351209918", s.water}};
    for (const Probe& p : kProbes) {
      const Rgb255 seen = pixel(p.latLon);
      EXPECT_TRUE(Near(seen, To255(p.colour))) << p.where << ": " << seen.r << "," << seen.g << "," << seen.b << " at "
                                               << place.ToDevice(Projected(p.latLon)).x << ","
                                               << place.ToDevice(Projected(p.latLon)).y;
    }
    EXPECT_TRUE(Near(pixelAt({2, 2}), To255(s.page))) << "the page";
    // The F2 track in the palette's F2 colour at its middle; the F3 tornado without an end
    // point a triangle in F3's, the unrated in grey.
    const Xy a = Projected("350009730"), b = Projected("351009720");
    const Rgb255 middle = pixelAt(place.ToDevice({(a.x + b.x) / 2, (a.y + b.y) / 2}));
    EXPECT_TRUE(Near(middle, To255(RatingColours(palette)[2]), 3)) << middle.r << "," << middle.g << "," << middle.b;
    EXPECT_TRUE(Near(pixel("343009630"), To255(RatingColours(palette)[3]), 3));
    EXPECT_TRUE(Near(pixel("352009600"), To255(UnratedColour()), 3));
    // Hail of 1.75 in (the middle class) and wind of 65 knots (the highest).
    EXPECT_TRUE(Near(pixel("344509700"), To255(HailColours(palette)[1]), 3));
    EXPECT_TRUE(Near(pixel("343009800"), To255(WindColours(palette)[2]), 3));
  }
}

/// The size in points of the font of a word of a PDF: poppler's box of a word is the font's
/// ascent and descent, 1.164 times its size in DejaVu Sans.
double FontSizeOf(const Word& w) { return (w.yMax - w.yMin) / 1.164; }

TEST_F(LightFigureRun, TextIsTheSameSizeInPointsAtEveryFigureSize) {
  if (!test::HavePoppler()) GTEST_SKIP() << "poppler-utils (pdftotext) is not installed";
  // The title, the selection under it, a graticule's label and the notes under the map, each
  // in its size at a full page and at a journal's column; FSCALE. stands in the selection of
  // both ("Selection: FSCALE." on a page, "FSCALE." in a column).
  struct Case {
    const char* word;
    double sizePt;
  };
  const Case kCases[] = {{"Severe", 10}, {"FSCALE.", 8}, {"35\u00b0N", 8}, {"Polar", 6.5}};
  std::map<std::string, std::map<std::string, double>> sizes;  // by word, by figure size
  for (const char* size : {"792x594", "252x189"}) {
    SCOPED_TRACE(size);
    const auto result = RunLight({"--figure", "fig.pdf", "--figure-size", size, std::string(kPeriod) + " FSCALE"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    for (const Word& w : PdfWords(m_dir / "fig.pdf")) {
      if (!sizes[w.text].contains(size)) sizes[w.text][size] = FontSizeOf(w);
    }
  }
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.word);
    ASSERT_TRUE(sizes[c.word].contains("792x594") && sizes[c.word].contains("252x189"));
    EXPECT_NEAR(sizes[c.word]["792x594"], sizes[c.word]["252x189"], 0.01);
    EXPECT_NEAR(sizes[c.word]["252x189"], c.sizePt, 0.05);
  }
}

TEST_F(LightFigureRun, ThePdfCarriesItsTitleSubjectAndCreator) {
  if (!test::HavePoppler()) GTEST_SKIP() << "poppler-utils (pdfinfo) is not installed";
  const auto result = RunLight({"--figure", "fig.pdf", std::string(kPeriod) + " FSCALE"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  const std::string info = test::CommandOutput("pdfinfo " + (m_dir / "fig.pdf").string());
  EXPECT_THAT(info, ::testing::ContainsRegex("Title: +Severe weather 1200 CST 20 May 1990"));
  EXPECT_THAT(info, ::testing::ContainsRegex("Subject: +052090 1200 052190 1200 OKC 1 FSCALE"));
  EXPECT_THAT(info, ::testing::ContainsRegex("Creator: +stormap [0-9]"));
}

TEST_F(LightFigureRun, TheScreenIsTheSameWithAndWithoutALightFigure) {
  const std::string line = std::string(kPeriod) + " FSCALE HAIL WIND";
  const auto plain = RunLight({"--png", "plain.png", line});
  ASSERT_EQ(plain.exitCode, 0) << plain.err;
  for (const char* figure : {"fig.svg", "fig.pdf", "fig.png"}) {
    SCOPED_TRACE(figure);
    const auto with = RunLight({"--png", "with.png", "--figure", figure, line});
    ASSERT_EQ(with.exitCode, 0) << with.err;
    EXPECT_TRUE(fs::exists(m_dir / figure));
    EXPECT_EQ(test::ReadFile(m_dir / "with.png"), test::ReadFile(m_dir / "plain.png"));
    EXPECT_EQ(with.out, plain.out);
  }
}

TEST_F(LightFigureRun, AMissingBaseMapIsSaidAndTheFigureIsDrawnWithoutIt) {
  fs::remove(m_dir / "FIGMAP.DAT");
  auto result = RunLight({"--figure", "fig.png", kPeriod});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_THAT(result.err, HasSubstr("FIGMAP.DAT: the figure is drawn without water and neighbouring countries"));
  EXPECT_TRUE(fs::exists(m_dir / "fig.png"));
  test::WriteFile(m_dir / "FIGMAP.DAT", "FIGMAP 1\r\nCOUNTRY USA 3\r\n35,97\r\nnot a point\r\n");
  result = RunLight({"--figure", "fig.png", kPeriod});
  EXPECT_THAT(result.err, HasSubstr("FIGMAP.DAT: the figure is drawn without water and neighbouring countries: line 4:"));
}

void CollectIds(xmlNode* node, std::map<std::string, int>& ids) {
  for (xmlNode* n = node; n != nullptr; n = n->next) {
    if (n->type != XML_ELEMENT_NODE) continue;
    const std::string id = Attribute(n, "id");
    if (!id.empty()) ++ids[id];
    CollectIds(n->children, ids);
  }
}

bool DrawsSomething(xmlNode* node) {
  for (xmlNode* n = node; n != nullptr; n = n->next) {
    if (n->type != XML_ELEMENT_NODE) continue;
    const std::string name(reinterpret_cast<const char*>(n->name));
    if (name == "path" || name == "use" || name == "rect" || name == "image" || name == "text") return true;
    if (DrawsSomething(n->children)) return true;
  }
  return false;
}

TEST_F(LightFigureRun, TheSvgHasAGroupForEveryLayer) {
  test::WriteFile(m_dir / "data" / "ACS1990", " 7  AC 90 05 20      1300  MDT \n3530  098003530  097003430  097003430  098009999\n"
                                              " 0  AC 90 05 21      0600\n");
  test::WriteFile(m_dir / "data" / "WW1990", WatchLine('1', "0123", "3550", "09900", "3610", "09830", "0010"));
  const std::vector<std::string> kLayers = {"base-map", "grid", "boundaries", "outlooks", "watches", "tracks",
                                            "hail",     "wind", "values",     "frame",    "title",   "legend"};
  for (const char* theme : {"light", "dark"}) {
    SCOPED_TRACE(theme);
    const auto result = RunLight({"--figure", "fig.svg", "--figure-theme", theme, std::string(kPeriod) + " FSCALE WT OTLK=1300"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    xmlDoc* doc = xmlReadFile((m_dir / "fig.svg").c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_HUGE);
    ASSERT_NE(doc, nullptr) << "not XML";
    xmlNode* root = xmlDocGetRootElement(doc);
    std::vector<std::string> groups;
    std::map<std::string, bool> drawn;
    std::string title;
    for (xmlNode* n = root->children; n != nullptr; n = n->next) {
      if (n->type != XML_ELEMENT_NODE) continue;
      const std::string name(reinterpret_cast<const char*>(n->name));
      if (name == "g") {
        groups.push_back(Attribute(n, "id"));
        drawn[groups.back()] = DrawsSomething(n->children);
      }
      if (name == "title" && n->children != nullptr) title = reinterpret_cast<const char*>(n->children->content);
    }
    // One group a layer, in painting order, each id once in the whole file.
    EXPECT_EQ(groups, kLayers);
    std::map<std::string, int> ids;
    CollectIds(root, ids);
    for (const auto& [id, count] : ids) EXPECT_EQ(count, 1) << id;
    for (const char* layer : {"base-map", "boundaries", "outlooks", "watches", "tracks", "hail", "wind", "values", "legend"}) {
      EXPECT_TRUE(drawn[layer]) << layer << " is empty";
    }
    EXPECT_THAT(title, HasSubstr("Severe weather 1200 CST 20 May 1990"));
    xmlFreeDoc(doc);
  }
}

/// The text of the elements named (text, tspan) under node, each element's own text once.
void CollectTexts(xmlNode* node, std::vector<std::string>& texts) {
  for (xmlNode* n = node; n != nullptr; n = n->next) {
    if (n->type != XML_ELEMENT_NODE) continue;
    if (std::string_view(reinterpret_cast<const char*>(n->name)) == "text") {
      xmlChar* content = xmlNodeGetContent(n);
      texts.emplace_back(reinterpret_cast<const char*>(content));
      xmlFree(content);
      continue;
    }
    CollectTexts(n->children, texts);
  }
}

bool HaveRsvg() { return std::system("rsvg-convert --version >/dev/null 2>&1") == 0; }

TEST_F(LightFigureRun, TheSvgKeepsItsTextAsTextWhereThePdfWritesIt) {
  if (!test::HavePoppler()) GTEST_SKIP() << "poppler-utils (pdftotext) is not installed";
  test::WriteFile(m_dir / "data" / "WW1990", WatchLine('1', " 123", "3550", "09900", "3610", "09830", "0030"));
  const std::string line = std::string(kPeriod) + " WT FSCALE HAIL";
  struct Case {
    const char* theme;
    std::vector<std::pair<std::string, std::string>> expected;  // a layer and a line of its text
  };
  const Case kCases[] = {
      {"light", {{"legend", "Tornado watches"}, {"title", "Severe weather reports, 20 May 12:00 \u2013 21 May 1990 12:00 CST"},
                 {"values", "123"}, {"values", "175"}, {"frame", "35\u00b0N"}}},
      {"dark", {{"legend", "Tornado watches"}, {"title", "SEVERE WEATHER REPORTS"}, {"values", "123"}, {"values", "175"}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.theme);
    for (const char* figure : {"fig.svg", "fig.pdf"}) {
      const auto result = RunLight({"--figure", figure, "--figure-theme", c.theme, line});
      ASSERT_EQ(result.exitCode, 0) << result.err;
    }
    xmlDoc* doc = xmlReadFile((m_dir / "fig.svg").c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_HUGE);
    ASSERT_NE(doc, nullptr) << "not XML";
    std::map<std::string, std::vector<std::string>> texts;  // by layer
    for (xmlNode* n = xmlDocGetRootElement(doc)->children; n != nullptr; n = n->next) {
      if (n->type == XML_ELEMENT_NODE && std::string_view(reinterpret_cast<const char*>(n->name)) == "g") {
        CollectTexts(n->children, texts[Attribute(n, "id")]);
      }
    }
    xmlFreeDoc(doc);
    for (const auto& [layer, text] : c.expected) {
      const auto& lines = texts[layer];
      EXPECT_THAT(lines, ::testing::Contains(::testing::HasSubstr(text))) << layer;
    }
    // No glyph is drawn as an outline: the file defines none.
    EXPECT_THAT(test::ReadFile(m_dir / "fig.svg"), ::testing::Not(HasSubstr("<symbol")));
    if (std::string_view(c.theme) != "light") continue;
    if (!HaveRsvg()) {
      std::cout << "rsvg-convert (librsvg2-bin) is not installed: the SVG's text is not drawn and compared\n";
      continue;
    }
    // Drawn by another library, the SVG shows every word of the PDF where the PDF has it: on
    // the same baseline, along it within the difference of the two libraries' spacing of
    // letters (well under a percent of a line).
    ASSERT_EQ(std::system(("rsvg-convert -f pdf -o " + (m_dir / "svg.pdf").string() + " " + (m_dir / "fig.svg").string()).c_str()), 0);
    const std::vector<Word> pdf = PdfWords(m_dir / "fig.pdf"), svg = PdfWords(m_dir / "svg.pdf");
    ASSERT_GT(pdf.size(), 20U);
    EXPECT_EQ(svg.size(), pdf.size());
    for (const Word& w : pdf) {
      const bool found = std::any_of(svg.begin(), svg.end(), [&](const Word& v) {
        return v.text == w.text && std::abs(v.yMin - w.yMin) < 0.1 && std::abs(v.yMax - w.yMax) < 0.1 &&
               std::abs(v.middle.x - w.middle.x) < 2;
      });
      EXPECT_TRUE(found) << w.text << " at " << w.xMin << "," << w.yMin;
    }
  }
}

/// A rectangle in points of a figure's page, y down.
struct Rect {
  double left = 0, top = 0, right = 0, bottom = 0;
  [[nodiscard]] double Area() const { return std::max(0.0, right - left) * std::max(0.0, bottom - top); }
  /// They share area more than a hundredth of a point across.
  [[nodiscard]] bool Overlaps(const Rect& o) const {
    constexpr double kTouch = 0.01;
    return left < o.right - kTouch && o.left < right - kTouch && top < o.bottom - kTouch && o.top < bottom - kTouch;
  }
};

Rect BoundsOf(const std::vector<Xy>& points) {
  Rect r{1e300, 1e300, -1e300, -1e300};
  for (const Xy& p : points) r = {std::min(r.left, p.x), std::min(r.top, p.y), std::max(r.right, p.x), std::max(r.bottom, p.y)};
  return r;
}

/// The shapes of one layer's group of an SVG figure, in the page's points.
std::vector<Shape> LayerShapes(const fs::path& svg, const std::string& layer) {
  std::vector<Shape> shapes;
  xmlDoc* doc = xmlReadFile(svg.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_HUGE);
  if (doc == nullptr) return shapes;
  for (xmlNode* n = xmlDocGetRootElement(doc)->children; n != nullptr; n = n->next) {
    if (n->type == XML_ELEMENT_NODE && Attribute(n, "id") == layer) CollectShapes(n->children, {1, 0, 0, 1, 0, 0}, shapes);
  }
  xmlFreeDoc(doc);
  return shapes;
}

/// The box of a layer's first shape (the frame's rectangle, the legend's ground), if any.
std::optional<Rect> FirstBox(const fs::path& svg, const std::string& layer) {
  const std::vector<Shape> shapes = LayerShapes(svg, layer);
  if (shapes.empty() || shapes.front().subpaths.empty()) return std::nullopt;
  return BoundsOf(shapes.front().subpaths.front());
}

/// Where a word of a PDF has ink: from the height of capitals above its baseline down to it,
/// and below it where a letter reaches down.
Rect InkBox(const Word& w) {
  const double size = FontSizeOf(w);
  const double baseline = w.yMax - 0.236 * size;  // DejaVu Sans: the descent below the baseline
  const bool descends = w.text.find_first_of("gjpqy(),;") != std::string::npos;
  return {w.xMin, baseline - 0.72 * size, w.xMax, baseline + (descends ? 0.2 * size : 0)};
}

/// The segment a-b, drawn as a line of width 2 x half, shares area with r.
bool LineMeetsRect(Xy a, Xy b, double half, const Rect& r) {
  auto distanceToSegment = [&](Xy p) {
    const double dx = b.x - a.x, dy = b.y - a.y, length2 = dx * dx + dy * dy;
    const double t = length2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / length2, 0.0, 1.0) : 0;
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
  };
  auto distanceToRect = [&](Xy p) {
    return std::hypot(std::max({r.left - p.x, 0.0, p.x - r.right}), std::max({r.top - p.y, 0.0, p.y - r.bottom}));
  };
  // Crossing the rectangle: some point of the segment inside it (sampled finely enough for
  // marks a few points long), else the nearest of the ends and corners.
  for (int k = 0; k <= 64; ++k) {
    const double t = k / 64.0;
    if (distanceToRect({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}) == 0) return true;
  }
  double nearest = std::min(distanceToRect(a), distanceToRect(b));
  for (const Xy& corner : {Xy{r.left, r.top}, Xy{r.right, r.top}, Xy{r.left, r.bottom}, Xy{r.right, r.bottom}}) {
    nearest = std::min(nearest, distanceToSegment(corner));
  }
  return nearest < half - 0.01;
}

/// The marks of an SVG figure's reports: each stroked line's segments with its half width,
/// each filled marker's box.
struct ReportMarksRead {
  std::vector<std::tuple<Xy, Xy, double>> lines;
  std::vector<Rect> markers;
  [[nodiscard]] bool Meet(const Rect& r) const {
    for (const auto& [a, b, half] : lines) {
      if (LineMeetsRect(a, b, half, r)) return true;
    }
    return std::any_of(markers.begin(), markers.end(), [&](const Rect& m) { return m.Overlaps(r); });
  }
};

ReportMarksRead ReadReportMarks(const fs::path& svg) {
  ReportMarksRead marks;
  for (const char* layer : {"tracks", "hail", "wind"}) {
    for (const Shape& shape : LayerShapes(svg, layer)) {
      for (const auto& sub : shape.subpaths) {
        if (shape.filled) {
          marks.markers.push_back(BoundsOf(sub));
          continue;
        }
        for (std::size_t i = 1; i < sub.size(); ++i) marks.lines.emplace_back(sub[i - 1], sub[i], shape.widthDevice / 2);
      }
    }
  }
  return marks;
}

TEST_F(LightFigureRun, PlottedValuesCoverNoMarkAndNoOtherValue) {
  if (!test::HavePoppler()) GTEST_SKIP() << "poppler-utils (pdftotext) is not installed";
  // Eight tracks side by side a few kilometres apart, hail between them, a point tornado and
  // wind among them: the value right of each mark would lie on the next one.
  std::string records;
  for (int i = 0; i < 8; ++i) {
    char start[16], end[16], hail[16];
    std::snprintf(start, sizeof start, "35%02d09740", 2 * i);
    std::snprintf(end, sizeof end, "35%02d09732", 2 * i + 3);
    std::snprintf(hail, sizeof hail, "35%02d09736", 2 * i + 1);
    records += ReportLine('1', start, end, "   ", static_cast<char>('0' + i % 6));
    records += ReportLine('6', hail, "", i % 2 == 0 ? "175" : "250");
  }
  records += ReportLine('1', "350709735", "", "   ", '4');
  records += ReportLine('7', "351109737", "", " 70");
  test::WriteFile(m_dir / "data" / "SVR1990", records);
  for (const char* size : {"792x594", "252x189"}) {
    SCOPED_TRACE(size);
    for (const char* figure : {"fig.svg", "fig.pdf"}) {
      const auto result = RunLight({"--figure", figure, "--figure-size", size, std::string(kPeriod) + " FSCALE HAIL WIND"});
      ASSERT_EQ(result.exitCode, 0) << result.err;
    }
    const ReportMarksRead marks = ReadReportMarks(m_dir / "fig.svg");
    ASSERT_GE(marks.lines.size(), 8U);
    ASSERT_GE(marks.markers.size(), 9U);
    const std::optional<Rect> frame = FirstBox(m_dir / "fig.svg", "frame");
    ASSERT_TRUE(frame);
    const std::optional<Rect> legend = FirstBox(m_dir / "fig.svg", "legend");
    // The values: the words of digits inside the frame and outside the legend.
    std::vector<Rect> values;
    for (const Word& w : PdfWords(m_dir / "fig.pdf")) {
      const bool digits = w.text.find_first_not_of("0123456789") == std::string::npos;
      const Rect box = InkBox(w);
      if (!digits || !frame->Overlaps(box) || (legend && legend->Overlaps(box))) continue;
      values.push_back(box);
      EXPECT_FALSE(marks.Meet(box)) << w.text << " at " << w.xMin << "," << w.yMin << " covers a mark";
    }
    EXPECT_GE(values.size(), 4U) << "values are left out only where no place is free";
    for (std::size_t i = 0; i < values.size(); ++i) {
      for (std::size_t j = i + 1; j < values.size(); ++j) EXPECT_FALSE(values[i].Overlaps(values[j])) << i << " and " << j;
    }
  }
}

/// An installation of the default one's map files with the SPC's tornado record imported, or
/// empty with why not.
fs::path RecordInstallation(const test::TempDir& dir, std::string& why) {
#ifndef SM_IMPORT_EXE
  why = "stormap-import is not built";
  return {};
#else
  const fs::path installation = fs::path(SM_BUILD_DIR) / "installation";
  const fs::path shared = test::SharedDataDir();
  if (shared.empty()) {
    why = test::SharedDataAbsent();
    return {};
  }
  if (!fs::exists(installation / "FIGMAP.DAT")) {
    why = "the default installation is not built (cmake --build build --target installation)";
    return {};
  }
  const fs::path inst = dir / "inst";
  fs::copy(installation, inst, fs::copy_options::recursive);
  fs::remove_all(inst / "data");
  fs::create_directories(inst / "data");
  const auto imported = test::RunProgram(
      SM_IMPORT_EXE, {"--quiet", "reports", "--data", (inst / "data").string(), (shared / "spc/database/1950-2022_torn.csv.zip").string()},
      dir.Path());
  if (imported.exitCode != 0) {
    why = "the import failed: " + imported.err;
    return {};
  }
  return inst;
#endif
}

test::RunResult RunRecord(const fs::path& inst, const fs::path& out, const std::vector<std::string>& args) {
  std::vector<std::string> all = {"--dir", inst.string(), "--output", out.string(), "--no-window", "--keys", "x",
                                  "--printer", (out / "print.txt").string()};
  all.insert(all.end(), args.begin(), args.end());
  return test::RunProgram(SM_STORMAP_EXE, all, out);
}

TEST(LightFigureRecord, TheMapFillsAColumnsFigureAndNoTextCoversOther) {
  if (!test::HavePoppler()) GTEST_SKIP() << "poppler-utils (pdftotext) is not installed";
  test::TempDir dir;
  std::string why;
  const fs::path inst = RecordInstallation(dir, why);
  if (inst.empty()) GTEST_SKIP() << why;
  // The outbreak of 3-4 April 1974 at a journal's column (3.5 inches wide), square, at two
  // columns' width and on a whole page: the map frame takes the share of the page given, the
  // legend covers no track, and every word stands on the page clear of every other.
  struct Case {
    const char* size;
    double leastShare;
  };
  const Case kCases[] = {{"252x189", 0.5}, {"252x252", 0.5}, {"504x378", 0.6}, {"792x594", 0.7}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.size);
    for (const char* figure : {"fig.svg", "fig.pdf"}) {
      const auto result = RunRecord(inst, dir.Path(), {"--figure", (dir / figure).string(), "--figure-size", c.size,
                                                       "040374 0000 040474 2359 BNA 5 FSCALE"});
      ASSERT_EQ(result.exitCode, 0) << result.err;
    }
    const std::string size = c.size;
    const double width = std::stod(size.substr(0, size.find('x'))), height = std::stod(size.substr(size.find('x') + 1));
    const std::optional<Rect> frame = FirstBox(dir / "fig.svg", "frame");
    ASSERT_TRUE(frame);
    EXPECT_GE(frame->Area(), c.leastShare * width * height) << "frame " << frame->right - frame->left << " x " << frame->bottom - frame->top;
    const ReportMarksRead marks = ReadReportMarks(dir / "fig.svg");
    ASSERT_GE(marks.lines.size(), 100U);
    const std::optional<Rect> legend = FirstBox(dir / "fig.svg", "legend");
    ASSERT_TRUE(legend);
    EXPECT_FALSE(marks.Meet(*legend)) << "the legend covers a track";
    const std::vector<Word> words = PdfWords(dir / "fig.pdf");
    ASSERT_GT(words.size(), 20U);
    for (std::size_t i = 0; i < words.size(); ++i) {
      const Rect a = InkBox(words[i]);
      EXPECT_TRUE(a.left >= 0 && a.top >= 0 && a.right <= width && a.bottom <= height) << words[i].text << " off the page";
      EXPECT_GE(FontSizeOf(words[i]), 6.45) << words[i].text;
      for (std::size_t j = i + 1; j < words.size(); ++j) {
        EXPECT_FALSE(a.Overlaps(InkBox(words[j]))) << words[i].text << " at " << a.left << "," << a.top << " and " << words[j].text;
      }
    }
  }
}

TEST(LightFigureRecord, TheLegendOfTheRecordsGridCoversNoCell) {
  test::TempDir dir;
  std::string why;
  const fs::path inst = RecordInstallation(dir, why);
  if (inst.empty()) GTEST_SKIP() << why;
  for (const char* size : {"792x594", "252x189"}) {
    SCOPED_TRACE(size);
    const auto result = RunRecord(inst, dir.Path(), {"--figure", (dir / "grid.svg").string(), "--figure-size", size,
                                                     "010150 0000 123122 2359 ICT 10 GRID=G"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::optional<Rect> legend = FirstBox(dir / "grid.svg", "legend");
    ASSERT_TRUE(legend);
    std::size_t cells = 0;
    for (const Shape& shape : LayerShapes(dir / "grid.svg", "grid")) {
      for (const auto& cell : shape.subpaths) {
        ++cells;
        EXPECT_FALSE(legend->Overlaps(BoundsOf(cell))) << "a cell at " << BoundsOf(cell).left << "," << BoundsOf(cell).top;
      }
    }
    EXPECT_GT(cells, 500U);
  }
}

/// The projection of a run of an installation's PCCARTO.DAT: centred where the run printed
/// its map's centre (its first line), at the line's scale. False with error set otherwise.
bool RunsProjection(const std::string& output, const fs::path& pccarto, int scale, map::Projection& p, std::string& error) {
  std::istringstream centre(output);
  float lat = 0, lon = 0;
  if (!(centre >> lat >> lon)) {
    error = "no centre in the output: " + output;
    return false;
  }
  if (!p.InitProjectionFromText(test::ReadFile(pccarto), lat, lon, 0, error)) return false;
  p.SetMapScale(static_cast<float>(scale));
  return true;
}

/// Where the projection puts a position on the screen.
Xy ScreenOf(const map::Projection& p, float lat, float lonWest) {
  float x = 0, y = 0, sx = 0, sy = 0;
  p.LatLonToMap(lat, lonWest, x, y);
  p.MapToScreen(x, y, sx, sy);
  return {sx, sy};
}

TEST(LightFigureRealBaseMap, AFigureOfTheDefaultInstallationShowsLakeMichiganAsWaterAndCanadaGrey) {
  const fs::path installation = fs::path(SM_BUILD_DIR) / "installation";
  if (!fs::exists(installation / "FIGMAP.DAT")) {
    GTEST_SKIP() << "the default installation is not built (cmake --build build --target installation)";
  }
  test::TempDir out;
  const auto result = test::RunProgram(SM_STORMAP_EXE,
                                       {"--dir", installation.string(), "--output", out.Path().string(), "--no-window", "--keys",
                                        "x", "--printer", (out / "print.txt").string(), "--figure", (out / "fig.png").string(),
                                        "--figure-legend", "off", "052049 0000 052149 2359 ORD 3 TL=999 AL=999 WL=999"},
                                       out.Path());
  ASSERT_EQ(result.exitCode, 0) << result.err;
  map::Projection p;
  std::string error;
  ASSERT_TRUE(RunsProjection(result.out, installation / "PCCARTO.DAT", 3, p, error)) << error;
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
  ASSERT_TRUE(test::ReadPngRgb(out / "fig.png", width, height, rgb));
  const LightPlacement place(rgb, width, height);
  auto pixel = [&](float plat, float plon) {
    const Xy d = place.ToDevice(ScreenOf(p, plat, plon));
    EXPECT_TRUE(d.x >= 0 && d.y >= 0 && d.x < width && d.y < height) << plat << "," << plon;
    const std::size_t at = (static_cast<std::size_t>(std::clamp(d.y, 0.0, height - 1.0)) * static_cast<std::size_t>(width) +
                            static_cast<std::size_t>(std::clamp(d.x, 0.0, width - 1.0))) * 3;
    return Rgb255{rgb[at], rgb[at + 1], rgb[at + 2]};
  };
  const ThemeStyle& s = StyleOf(Theme::Light);
  struct Probe {
    const char* where;
    float lat, lon;
    Rgb colour;
  };
  const Probe kProbes[] = {{"Lake Michigan", 43.5f, 87.0f, s.water},
                           {"Lake Erie", 42.2f, 81.5f, s.water},
                           {"Illinois", 40.6f, 89.0f, s.land},
                           {"Ontario", 44.0f, 79.0f, s.neighbours}};
  for (const Probe& probe : kProbes) {
    const Rgb255 seen = pixel(probe.lat, probe.lon);
    EXPECT_TRUE(Near(seen, To255(probe.colour))) << probe.where << ": " << seen.r << "," << seen.g << "," << seen.b;
  }
}

TEST(LightFigureRealBaseMap, LakeMichiganIsWaterAndCanadaANeighbour) {
  const fs::path installation = fs::path(SM_BUILD_DIR) / "installation";
  if (!fs::exists(installation / "FIGMAP.DAT")) {
    GTEST_SKIP() << "the default installation is not built (cmake --build build --target installation)";
  }
  std::string text = test::ReadFile(installation / "FIGMAP.DAT"), error;
  const std::optional<GeoBaseLayers> layers = ParseBaseLayers(text, error);
  ASSERT_TRUE(layers) << error;
  // Even-odd point in ring, in degrees: enough for these probes far from any shore.
  auto inside = [](const std::vector<std::vector<GeoPoint>>& rings, float lat, float lonWest) {
    bool in = false;
    for (const auto& r : rings) {
      for (std::size_t i = 0, j = r.size() - 1; i < r.size(); j = i++) {
        if ((r[i].latitude > lat) != (r[j].latitude > lat) &&
            lonWest < (r[j].longitude - r[i].longitude) * (lat - r[i].latitude) / (r[j].latitude - r[i].latitude) + r[i].longitude) {
          in = !in;
        }
      }
    }
    return in;
  };
  auto country = [&](float lat, float lon) -> std::string {
    for (const auto& c : layers->countries) {
      if (inside(c.rings, lat, lon)) return c.id;
    }
    return "";
  };
  // The middle of Lake Michigan and of Lake Superior's Canadian half lie in a lake; Chicago,
  // Toronto and Monterrey on land of their countries; the Gulf of Mexico in no country.
  EXPECT_TRUE(inside(layers->lakes, 44.0f, 87.0f));
  EXPECT_TRUE(inside(layers->lakes, 48.0f, 87.0f));
  EXPECT_FALSE(inside(layers->lakes, 41.9f, 87.7f));
  EXPECT_EQ(country(41.9f, 87.7f), "USA");
  EXPECT_EQ(country(43.7f, 79.4f), "CAN");
  EXPECT_EQ(country(25.7f, 100.3f), "MEX");
  EXPECT_EQ(country(26.0f, 90.0f), "");
}


/// How a window of a figure is hatched: the share of its pixels in the ink, and of those the
/// share whose pixel `along` up to the right (on a line rising to the right) and down to the
/// right (on a line falling) is in the ink too. along is about a quarter of the lines' spacing
/// across them: from a line it lands on the same line or between two lines of the other way.
struct Hatching {
  double ink = 0, rising = 0, falling = 0;
};

Hatching HatchingAround(const std::vector<unsigned char>& rgb, int width, int height, Xy centre, int radius, Rgb255 ink,
                        int along) {
  auto inked = [&](int x, int y) {
    if (x < 0 || y < 0 || x >= width || y >= height) return false;
    const unsigned char* p = &rgb[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3];
    return Near({p[0], p[1], p[2]}, ink, 60);
  };
  int all = 0, inkedCount = 0, rising = 0, falling = 0;
  for (int y = static_cast<int>(centre.y) - radius; y <= static_cast<int>(centre.y) + radius; ++y) {
    for (int x = static_cast<int>(centre.x) - radius; x <= static_cast<int>(centre.x) + radius; ++x) {
      ++all;
      if (!inked(x, y)) continue;
      ++inkedCount;
      rising += inked(x + along, y - along) ? 1 : 0;
      falling += inked(x + along, y + along) ? 1 : 0;
    }
  }
  if (inkedCount == 0) return {};
  return {static_cast<double>(inkedCount) / all, static_cast<double>(rising) / inkedCount,
          static_cast<double>(falling) / inkedCount};
}

TEST(ProbabilityFigure, ARealDaysIntensityGroupsAreHatchedEachInItsPatternInBothThemes) {
  const fs::path installation = fs::path(SM_BUILD_DIR) / "installation";
  if (!fs::exists(installation / "FIGMAP.DAT")) {
    GTEST_SKIP() << "the default installation is not built (cmake --build build --target installation)";
  }
  if (test::SharedDataDir().empty()) GTEST_SKIP() << test::SharedDataAbsent();
  test::TempDir dir;
  for (const fs::directory_entry& entry : fs::directory_iterator(installation)) {
    if (entry.is_regular_file()) fs::copy_file(entry.path(), dir.Path() / entry.path().filename());
  }
  for (const char* sub : {"data", "grids", "images"}) fs::create_directories(dir.Path() / sub);
  const auto imported = test::RunProgram(
      SM_IMPORT_EXE,
      {"--quiet", "outlooks", "--data", "data", (test::SharedDataDir() / "spc/products/outlooks/PTSDY1_gh1156.txt").string()},
      dir.Path());
  ASSERT_EQ(imported.exitCode, 0) << imported.err;
  // The tornado outlook of 14 March 2025 from 1630 UTC: 2 to 30 % and the intensity groups
  // CIG1 to CIG3 nested in one another.
  const std::string line = "031425 0600 031525 0600 MEM 7 OTLK=1030";
  const ThemeStyle& light = StyleOf(Theme::Light);
  for (const Theme theme : {Theme::Light, Theme::Dark}) {
    SCOPED_TRACE(theme == Theme::Light ? "light" : "dark");
    const auto result = test::RunProgram(SM_STORMAP_EXE,
                                         {"--dir", dir.Path().string(), "--no-window", "--figure", (dir / "fig.png").string(),
                                          "--figure-theme", theme == Theme::Light ? "light" : "dark", "--figure-legend",
                                          "off", "--probabilities", "tornado", "--", line},
                                         dir.Path());
    ASSERT_EQ(result.exitCode, 0) << result.err;
    map::Projection p;
    std::string error;
    ASSERT_TRUE(RunsProjection(result.out, dir / "PCCARTO.DAT", 7, p, error)) << error;
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    ASSERT_TRUE(test::ReadPngRgb(dir / "fig.png", width, height, rgb));
    const LightPlacement lightPlace(rgb, width, height);
    const Placement darkPlace(width, height);
    auto device = [&](float plat, float plon) {
      const Xy screen = ScreenOf(p, plat, plon);
      return theme == Theme::Light ? lightPlace.ToDevice(screen) : darkPlace.ToDevice(screen);
    };
    const Rgb255 ink = To255(StyleOf(theme).text);
    const int radius = width / 100;
    // The hatching's lines 3 points apart on the light page of 11 inches, 5 screen pixels on
    // the dark one.
    const double spacing = theme == Theme::Light ? 3 * width / 792.0 : 5 * width / 640.0;
    const int along = static_cast<int>(std::lround(spacing / (2 * std::numbers::sqrt2)));
    struct Probe {
      const char* where;
      float lat, lon;
    };
    // Away from the state lines, the coast and the areas' outlines.
    const Probe cig3{"CIG3", 32.7f, 89.1f}, cig2{"CIG2 alone", 34.5f, 87.0f}, cig1{"CIG1 alone", 30.3f, 91.9f},
        five{"5 % alone", 37.3f, 86.5f}, none{"no area", 38.5f, 99.5f};
    std::map<std::string, Hatching> seen;
    for (const Probe& at : {cig3, cig2, cig1, five, none}) {
      seen[at.where] = HatchingAround(rgb, width, height, device(at.lat, at.lon), radius, ink, along);
    }
    // No hatching outside the groups; each group in its pattern: CIG1 falling lines, CIG2
    // crossed, CIG3 crossed closer, each darker than the one below.
    EXPECT_LT(seen["5 % alone"].ink, 0.005);
    EXPECT_LT(seen["no area"].ink, 0.005);
    EXPECT_GT(seen["CIG1 alone"].ink, 0.05);
    EXPECT_GT(seen["CIG1 alone"].falling, 0.6);
    EXPECT_LT(seen["CIG1 alone"].rising, 0.2);
    EXPECT_GT(seen["CIG2 alone"].falling, 0.4);
    EXPECT_GT(seen["CIG2 alone"].rising, 0.4);
    EXPECT_GT(seen["CIG2 alone"].ink, 1.3 * seen["CIG1 alone"].ink);
    EXPECT_GT(seen["CIG3"].ink, 1.2 * seen["CIG2 alone"].ink);
    // The 5 % fill: its colour on viridis, see-through over the land (light) or the black ground.
    const Xy at = device(five.lat, five.lon);
    const unsigned char* px = &rgb[(static_cast<std::size_t>(at.y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(at.x)) * 3];
    const Rgb fill = ProbabilityColour(5, true, Palette::Inferno);
    const Rgb under = theme == Theme::Light ? light.land : Rgb{0, 0, 0};
    const double a = detail::kCategoryFillOpacity;
    EXPECT_TRUE(Near({px[0], px[1], px[2]}, To255({fill.red * a + under.red * (1 - a), fill.green * a + under.green * (1 - a),
                                                   fill.blue * a + under.blue * (1 - a)}),
                     3))
        << static_cast<int>(px[0]) << "," << static_cast<int>(px[1]) << "," << static_cast<int>(px[2]);
  }
  // The legend names each level and group.
  const auto svg = test::RunProgram(SM_STORMAP_EXE,
                                    {"--dir", dir.Path().string(), "--no-window", "--figure", (dir / "fig.svg").string(),
                                     "--probabilities", "tornado", "--", line},
                                    dir.Path());
  ASSERT_EQ(svg.exitCode, 0) << svg.err;
  const std::string text = test::ReadFile(dir / "fig.svg");
  for (const char* row : {"Tornado probabilities of 1030 CST", "2%", "5%", "10%", "15%", "30%", "Intensity group 1 (CIG1)",
                          "Intensity group 2 (CIG2)", "Intensity group 3 (CIG3)"}) {
    EXPECT_THAT(text, HasSubstr(row)) << row;
  }
  EXPECT_THAT(text, ::testing::Not(HasSubstr("Slight risk"))) << "the categories give way to the probabilities";
}

TEST_F(LightFigureRun, TheSignificantAreaIsHatchedRisingAndNamedInTheLegend) {
  // A hail outlook of 22 May 1990 at 1300 CST: 15 % over the made-up country, the significant
  // area inside it.
  test::WriteFile(m_dir / "data" / "PRB1990",
                  "     1 90 05 22 1250 1300 HAIL 0.15\r\n3400 09650 3400 09850 3550 09850 3550 09650 3400 09650\r\n"
                  "     1 90 05 22 1250 1300 HAIL SIGN\r\n3430 09700 3430 09800 3510 09800 3510 09700 3430 09700\r\n");
  const auto result = RunLight({"--figure", "fig.png", "--figure-legend=off", "--probabilities", "hail",
                                "052290 1200 052390 1200 OKC 1 OTLK=1300"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
  ASSERT_TRUE(test::ReadPngRgb(m_dir / "fig.png", width, height, rgb));
  const LightPlacement place(rgb, width, height);
  const Rgb255 ink = To255(StyleOf(Theme::Light).text);
  const int along = static_cast<int>(std::lround(3 * width / 792.0 / (2 * std::numbers::sqrt2)));
  const Hatching inside = HatchingAround(rgb, width, height, place.ToDevice(Projected("344009730")), width / 100, ink, along);
  const Hatching beside = HatchingAround(rgb, width, height, place.ToDevice(Projected("352009800")), width / 100, ink, along);
  EXPECT_GT(inside.ink, 0.05);
  EXPECT_GT(inside.rising, 0.6);
  EXPECT_LT(inside.falling, 0.2);
  EXPECT_LT(beside.ink, 0.005);
  const auto svg = RunLight({"--figure", "fig.svg", "--probabilities", "hail", "052290 1200 052390 1200 OKC 1 OTLK=1300"});
  ASSERT_EQ(svg.exitCode, 0) << svg.err;
  const std::string text = test::ReadFile(m_dir / "fig.svg");
  EXPECT_THAT(text, HasSubstr("Hail probabilities of 1300 CST"));
  EXPECT_THAT(text, HasSubstr("SIGN: 10% or more of hail 2 in or larger"));
  // No file of the year: the legend says so, the figure is drawn.
  fs::remove(m_dir / "data" / "PRB1990");
  const auto missing = RunLight({"--figure", "fig.svg", "--probabilities", "hail", "052290 1200 052390 1200 OKC 1 OTLK=1300"});
  EXPECT_EQ(missing.exitCode, 0) << missing.err;
  EXPECT_THAT(missing.err, HasSubstr("PRB1990: no hail probabilities read"));
  EXPECT_THAT(test::ReadFile(m_dir / "fig.svg"), HasSubstr("no probabilities for this outlook"));
}

}  // namespace
}  // namespace sm::figure
