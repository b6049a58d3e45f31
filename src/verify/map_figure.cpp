// SPDX-License-Identifier: MIT
// Map figures on the plane of the grid: a point of the figure is a point of EPSG:5070.
#include "verify/map_figure.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "figure/render_plugin/hatching.hpp"
#include "platform/files.hpp"
#include "verify/boundaries.hpp"
#include "verify/installation.hpp"

namespace sm::verify {

namespace {

// The page: US letter across, in points.
constexpr double kWidth = 792, kHeight = 612;
constexpr double kMargin = 20;
// These sizes also fix the layout. The map starts at 20 + 15 + 10 + 16 = 61 points from the top
// and is 752 wide, which makes it about 483.4 high.
constexpr double kTitleSize = 15, kSubtitleSize = 10, kLegendSize = 8.5, kNoteSize = 7.5;
// The plane shown: the conterminous states with a little room, in metres.
constexpr double kWest = -2420000, kEast = 2340000, kSouth = 190000, kNorth = 3250000;

// Converts between metres of the plane and points of the page. One scale, set by the width, serves
// both axes, so the map keeps its proportions and its height follows. PlaneX and PlaneY undo X and
// Y; the rasters use them to ask which place a pixel shows.
class Placement {
 public:
  Placement(double left, double top, double width) : m_left(left), m_top(top), m_scale(width / (kEast - kWest)) {}
  [[nodiscard]] double Height() const noexcept { return (kNorth - kSouth) * m_scale; }
  [[nodiscard]] double Width() const noexcept { return (kEast - kWest) * m_scale; }
  [[nodiscard]] double X(double planeX) const noexcept { return m_left + (planeX - kWest) * m_scale; }
  // Page y grows downwards and plane y northwards, so the distance is taken from the north edge:
  // kNorth lands on m_top.
  [[nodiscard]] double Y(double planeY) const noexcept { return m_top + (kNorth - planeY) * m_scale; }
  [[nodiscard]] double PlaneX(double x) const noexcept { return kWest + (x - m_left) / m_scale; }
  [[nodiscard]] double PlaneY(double y) const noexcept { return kNorth - (y - m_top) / m_scale; }
  [[nodiscard]] double Left() const noexcept { return m_left; }
  [[nodiscard]] double Top() const noexcept { return m_top; }

 private:
  double m_left, m_top, m_scale;
};

// The last class whose lower bound is reached wins, so the classes must be in ascending order.
// With bounds 2, 5 and 10, a value of 7 gives index 1, as does exactly 5. A value below the first
// bound, or a NaN, gives -1.
int ClassOf(const std::vector<ColourClass>& classes, double value) noexcept {
  int found = -1;
  for (std::size_t i = 0; i < classes.size(); ++i) {
    if (value >= classes[i].lower) found = static_cast<int>(i);
  }
  return found;
}

// The field at a plane position: bilinear between the four cell centres around it (the edge
// cells held beyond the outermost centres).
double FieldAt(const std::vector<double>& values, double x, double y, bool smooth) noexcept {
  // The half cell puts whole numbers on cell centres for interpolation; without it they fall on
  // cell edges. A place 2.25 cells from the west edge lies in column 2 unsmoothed. Smoothed, u is
  // 1.75, so column 1 counts a quarter and column 2 three quarters.
  const double u = x / ConusGrid::kCellMetres - ConusGrid::kWestCell - (smooth ? 0.5 : 0.0);
  // Rows count southwards from the north edge, hence the subtraction.
  const double v = ConusGrid::kNorthCell - y / ConusGrid::kCellMetres - (smooth ? 0.5 : 0.0);
  const auto value = [&](int column, int row) {
    // Clamping keeps the index inside the vector for places off the grid. At column -1 and its
    // neighbour 0 both reads give column 0, so the edge value is blended with itself.
    column = std::clamp(column, 0, ConusGrid::kColumns - 1);
    row = std::clamp(row, 0, ConusGrid::kRows - 1);
    return values[static_cast<std::size_t>(row * ConusGrid::kColumns + column)];
  };
  // floor, not a plain cast, which would round -0.3 up to 0 and leave a negative weight.
  const int c0 = static_cast<int>(std::floor(u)), r0 = static_cast<int>(std::floor(v));
  if (!smooth) return value(c0, r0);
  const double fu = u - c0, fv = v - r0;
  return (value(c0, r0) * (1 - fu) + value(c0 + 1, r0) * fu) * (1 - fv) +
         (value(c0, r0 + 1) * (1 - fu) + value(c0 + 1, r0 + 1) * fu) * fv;
}

// Samples the field at the centre of each pixel, turns the value into its class colour and lays
// the finished image over the map. The field is a raster in the vector formats too, at the
// canvas's raster scale.
void DrawField(FigureCanvas& canvas, const Placement& place, const MapFigure& figure) {
  // FieldAt indexes without a check of its own, so a vector of another size must stop here. An
  // empty one simply gives a map without a field.
  if (figure.values.size() != static_cast<std::size_t>(ConusGrid::kCells) || figure.classes.empty()) return;
  const double scale = canvas.RasterScale();
  const int width = static_cast<int>(std::ceil(place.Width() * scale));
  // Rounded up so that the image covers the whole map: 483.4 points at 2.5 make 1208.6, thus 1209
  // rows. The caller's clip cuts off the surplus.
  const int height = static_cast<int>(std::ceil(place.Height() * scale));
  cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  // cairo asks for a flush before its pixels are touched directly and for mark_dirty afterwards;
  // otherwise it may draw from stale content.
  cairo_surface_flush(image);
  unsigned char* data = cairo_image_surface_get_data(image);
  const int stride = cairo_image_surface_get_stride(image);
  for (int py = 0; py < height; ++py) {
    // The stride is in bytes and may exceed four times the width, so the row is found before the
    // cast to 32-bit pixels.
    auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(py) * stride);
    const double y = place.PlaneY(place.Top() + (py + 0.5) / scale);
    for (int px = 0; px < width; ++px) {
      const double x = place.PlaneX(place.Left() + (px + 0.5) / scale);
      const int k = ClassOf(figure.classes, FieldAt(figure.values, x, y, figure.smooth));
      if (k < 0) {
        // Fully transparent, so the base map shows where no class applies.
        row[px] = 0;
        continue;
      }
      const Colour& c = figure.classes[static_cast<std::size_t>(k)].colour;
      const auto byte = [](double v) { return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
      // One word with alpha in the top byte. Red 1, green 0.5 and blue 0 give 0xffff8000. At full
      // alpha the premultiplied colour equals the plain one.
      row[px] = 0xff000000u | byte(c.red) << 16 | byte(c.green) << 8 | byte(c.blue);
    }
  }
  cairo_surface_mark_dirty(image);
  cairo_t* cr = canvas.Cairo();
  cairo_save(cr);
  cairo_translate(cr, place.Left(), place.Top());
  // Shrinks image pixels back to points. It must come before the source is set, because cairo
  // fixes a source to the transformation in force at that moment.
  cairo_scale(cr, 1 / scale, 1 / scale);
  cairo_set_source_surface(cr, image, 0, 0);
  // No blending between neighbouring pixels, which would make colours that belong to no class.
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
  cairo_paint(cr);
  cairo_restore(cr);
  cairo_surface_destroy(image);
}

// The regions are judged on a raster of at most this many pixels to the point: the judging
// costs far more than a field's interpolation.
constexpr double kRegionRasterScale = 1.25;
// The hatching: lines this far apart and this wide, in points.
constexpr double kHatchSpacing = 4.5;
constexpr double kHatchWidth = 0.7;

// Asks the layer for a class and a hatch at each pixel and keeps the answers in two rasters:
// colours in fill, hatch numbers in mask. The fill is drawn first. Hatch lines then go over it at
// a finer scale, with the coarse mask as their stencil.
void DrawRegions(FigureCanvas& canvas, const Placement& place, const RegionLayer& layer) {
  // The canvas's usual scales, 2.5 and 3.0, both come down to 1.25 here.
  const double scale = std::min(canvas.RasterScale(), kRegionRasterScale);
  const int width = static_cast<int>(std::ceil(place.Width() * scale));
  const int height = static_cast<int>(std::ceil(place.Height() * scale));
  cairo_surface_t* fill = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, width, height);
  cairo_surface_flush(fill);
  cairo_surface_flush(mask);
  unsigned char* fillData = cairo_image_surface_get_data(fill);
  unsigned char* maskData = cairo_image_surface_get_data(mask);
  const int fillStride = cairo_image_surface_get_stride(fill), maskStride = cairo_image_surface_get_stride(mask);
  const auto byte = [](double v) { return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
  const std::uint32_t alpha = byte(layer.opacity);
  bool hatched = false;
  for (int py = 0; py < height; ++py) {
    auto* row = reinterpret_cast<std::uint32_t*>(fillData + static_cast<std::ptrdiff_t>(py) * fillStride);
    unsigned char* maskRow = maskData + static_cast<std::ptrdiff_t>(py) * maskStride;
    const double y = place.PlaneY(place.Top() + (py + 0.5) / scale);
    for (int px = 0; px < width; ++px) {
      const double x = place.PlaneX(place.Left() + (px + 0.5) / scale);
      // A layer may leave classAt or hatchAt unset; that counts as -1, meaning nothing at any
      // place.
      const int k = layer.classAt ? layer.classAt(x, y) : -1;
      row[px] = 0;
      if (k >= 0 && k < static_cast<int>(layer.classes.size())) {
        // Premultiplied, as cairo holds its pixels.
        const Colour& c = layer.classes[static_cast<std::size_t>(k)].colour;
        // With an opacity of 0.6 alpha is 153; a red of 1 is stored as 153 and a green of 0.5 as
        // 128 * 153 / 255 = 76. A component above its alpha would not be a valid cairo pixel.
        row[px] = alpha << 24 | (byte(c.red) * alpha / 255) << 16 | (byte(c.green) * alpha / 255) << 8 | byte(c.blue) * alpha / 255;
      }
      const int hatch = layer.hatchAt ? layer.hatchAt(x, y) : -1;
      const bool known = hatch >= 0 && hatch < static_cast<int>(layer.hatches.size());
      // Zero is kept for no hatch, so hatch k is stored as k + 1. One byte holds it for up to 255
      // hatches.
      maskRow[px] = known ? static_cast<unsigned char>(hatch + 1) : 0;
      hatched = hatched || known;
    }
  }
  cairo_surface_mark_dirty(fill);
  cairo_surface_mark_dirty(mask);
  cairo_t* cr = canvas.Cairo();
  cairo_save(cr);
  cairo_translate(cr, place.Left(), place.Top());
  cairo_scale(cr, 1 / scale, 1 / scale);
  cairo_set_source_surface(cr, fill, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
  cairo_paint(cr);
  cairo_restore(cr);
  if (hatched) {
    // Diagonal lines where the mask is set, drawn into a picture at the figure's own raster
    // scale (cairo's SVG surface keeps memory of masks and groups it never gives back).
    const double fine = canvas.RasterScale();
    const int fineWidth = static_cast<int>(std::ceil(place.Width() * fine));
    const int fineHeight = static_cast<int>(std::ceil(place.Height() * fine));
    cairo_surface_t* lines = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, fineWidth, fineHeight);
    cairo_surface_flush(lines);
    unsigned char* lineData = cairo_image_surface_get_data(lines);
    const int lineStride = cairo_image_surface_get_stride(lines);
    // Each class's pattern drawn whole, kept where the mask holds that class.
    const Colour& ink = style::kInk;
    cairo_surface_t* pattern = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, fineWidth, fineHeight);
    const int patternStride = cairo_image_surface_get_stride(pattern);
    // One pattern surface serves all hatches in turn: it is wiped, stroked and then copied through
    // the mask into lines.
    for (std::size_t k = 0; k < layer.hatches.size(); ++k) {
      cairo_t* pen = cairo_create(pattern);
      // CLEAR wipes the previous hatch. The operator has to go back to OVER, or the strokes would
      // erase instead of draw.
      cairo_set_operator(pen, CAIRO_OPERATOR_CLEAR);
      cairo_paint(pen);
      cairo_set_operator(pen, CAIRO_OPERATOR_OVER);
      cairo_set_source_rgb(pen, ink.red, ink.green, ink.blue);
      // Spacing and width are given in points and scaled to this raster: at 3 pixels to the point,
      // 13.5 and 2.1 pixels. Lines never get thinner than one pixel.
      figure::drawing::StrokeHatch(pen, 0, 0, fineWidth, fineHeight, kHatchSpacing * fine, std::max(1.0, kHatchWidth * fine),
                                   layer.hatches[k]);
      cairo_destroy(pen);
      cairo_surface_flush(pattern);
      const unsigned char* patternData = cairo_image_surface_get_data(pattern);
      for (int py = 0; py < fineHeight; ++py) {
        auto* row = reinterpret_cast<std::uint32_t*>(lineData + static_cast<std::ptrdiff_t>(py) * lineStride);
        const auto* from = reinterpret_cast<const std::uint32_t*>(patternData + static_cast<std::ptrdiff_t>(py) * patternStride);
        // Finds the mask row under a fine row. At scales 1.25 and 2.5 the fine rows 10 and 11 both
        // read mask row 5. The minimum guards the last rows, where both heights were rounded up
        // separately.
        const int my = std::min(height - 1, static_cast<int>(py * scale / fine));
        const unsigned char* maskRow = maskData + static_cast<std::ptrdiff_t>(my) * maskStride;
        for (int px = 0; px < fineWidth; ++px) {
          // Only the first pass clears; a later one would wipe out the hatches already copied.
          if (k == 0) row[px] = 0;
          const int mx = std::min(width - 1, static_cast<int>(px * scale / fine));
          if (static_cast<std::size_t>(maskRow[mx]) == k + 1) row[px] = from[px];
        }
      }
    }
    cairo_surface_destroy(pattern);
    cairo_surface_mark_dirty(lines);
    cairo_save(cr);
    cairo_translate(cr, place.Left(), place.Top());
    cairo_scale(cr, 1 / fine, 1 / fine);
    cairo_set_source_surface(cr, lines, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_destroy(lines);
  }
  // Released last, because the hatching above still reads the mask's pixels through maskData.
  cairo_surface_destroy(fill);
  cairo_surface_destroy(mask);
}

// Adds the points to the current path without drawing, so several rings can be gathered for one
// fill. A point that ToPlane refuses breaks the line, and the next good point starts a new run.
// Only the last run is closed here; a fill or a clip closes the others by itself.
void PathOf(cairo_t* cr, const Placement& place, const ConusGrid& grid, const std::vector<LatLon>& points, bool close) {
  bool started = false;
  for (const LatLon& p : points) {
    double x = 0, y = 0;
    if (!grid.ToPlane(p, x, y)) {
      started = false;
      continue;
    }
    if (started) {
      cairo_line_to(cr, place.X(x), place.Y(y));
    } else {
      cairo_move_to(cr, place.X(x), place.Y(y));
      started = true;
    }
  }
  if (close && started) cairo_close_path(cr);
}

// Degrees west of the figures' base map, as this program's points.
std::vector<LatLon> FromWest(const std::vector<figure::GeoPoint>& points) {
  // The base map counts longitude positive to the west, LatLon positive to the east: 97.5 becomes
  // -97.5.
  std::vector<LatLon> out;
  out.reserve(points.size());
  for (const figure::GeoPoint& p : points) out.push_back({p.latitude, -static_cast<double>(p.longitude)});
  return out;
}

// Paints from the bottom up: water over the whole map, the countries on it, then the lakes on the
// land. Each layer covers the one before, so the order can't be changed.
void DrawBaseLayers(FigureCanvas& canvas, const Placement& place, const ConusGrid& grid, const figure::GeoBaseLayers& layers) {
  cairo_t* cr = canvas.Cairo();
  const figure::ThemeStyle& theme = style::Light();
  canvas.SetColour(Of(theme.water));
  cairo_rectangle(cr, place.Left(), place.Top(), place.Width(), place.Height());
  cairo_fill(cr);
  // With this rule a ring inside another is a hole, whichever way its points run.
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
  for (const figure::GeoBaseLayers::Country& country : layers.countries) {
    // The rings of a country go into one path before the fill; filled singly, its holes would be
    // painted over.
    for (const auto& ring : country.rings) PathOf(cr, place, grid, FromWest(ring), true);
    canvas.SetColour(Of(country.id == "USA" ? theme.land : theme.neighbours));
    cairo_fill(cr);
  }
  for (const auto& ring : layers.lakes) PathOf(cr, place, grid, FromWest(ring), true);
  canvas.SetColour(Of(theme.water));
  cairo_fill(cr);
  // The fill rule is state of the shared context, so it is set back to cairo's default for later
  // drawing.
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
}

// Kept apart from DrawBaseLayers so that shores and borders can be drawn after the field, which
// would otherwise cover them.
void DrawBaseLines(FigureCanvas& canvas, const Placement& place, const ConusGrid& grid, const figure::GeoBaseLayers& layers) {
  cairo_t* cr = canvas.Cairo();
  const figure::ThemeStyle& theme = style::Light();
  canvas.SetColour(Of(theme.shore));
  cairo_set_line_width(cr, theme.shoreWidthPt);
  for (const auto& line : layers.shores) {
    PathOf(cr, place, grid, FromWest(line), false);
    cairo_stroke(cr);
  }
  canvas.SetColour(Of(theme.countryBorder));
  cairo_set_line_width(cr, theme.borderWidthPt);
  for (const auto& line : layers.borders) {
    PathOf(cr, place, grid, FromWest(line), false);
    cairo_stroke(cr);
  }
}

// Strokes the pattern over a whole box and leaves the shape to the caller, who sets a clip around
// the call. StrokeHatch takes the right and bottom edges, not a width and height.
void Hatch(FigureCanvas& canvas, const Colour& colour, double left, double top, double width, double height,
           const figure::HatchPattern& pattern = figure::HatchOf(true, 0)) {
  canvas.SetColour(colour);
  figure::drawing::StrokeHatch(canvas.Cairo(), left, top, left + width, top + height, kHatchSpacing, kHatchWidth, pattern);
}

}  // namespace

// A problem with either file is only reported to err, and the figure is drawn with what could be
// read. When layers stays empty, DrawMapFigure leaves out the base map and the clip to the land.
MapBackground LoadMapBackground(const Installation& installation, std::ostream& err) {
  MapBackground background;
  std::string problem;
  background.stateBorders = ReadStateBorders(installation, problem);
  if (!problem.empty()) err << "stormap-verify: " << problem << '\n';
  std::string error;
  const std::string path = installation.File(figure::kBaseLayersFile).string();
  platform::FilePtr file = platform::OpenForReading(path, error);
  if (!file) {
    err << "stormap-verify: " << path << ": " << error << "; the figure has no water and neighbouring countries\n";
    return background;
  }
  std::string text;
  // Read in pieces of 65536 bytes and gathered, since the parser wants the whole text at once.
  char buffer[1 << 16];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) text.append(buffer, n);
  background.layers = figure::ParseBaseLayers(text, error);
  if (!background.layers) err << "stormap-verify: " << path << ": " << error << "; the figure has no water and neighbouring countries\n";
  return background;
}

// Draws in layers, later ones on top: base map, field, regions, areas, state borders, shores and
// country borders, report points, then frame and legend. The canvas is a local object, so an
// exception on the way releases its surface; failures to write come out as VerifyError.
void DrawMapFigure(const std::filesystem::path& path, Format format, const MapFigure& figure, const ConusGrid& grid,
                   const MapBackground& background, const std::string& shownName) {
  FigureCanvas canvas(path, format, kWidth, kHeight, shownName);
  cairo_t* cr = canvas.Cairo();
  canvas.Text(kMargin, kMargin + kTitleSize, figure.title, kTitleSize, Align::Left, true);
  // A long subtitle is set smaller, down to the size of the notes, to stay on the page.
  double subtitleSize = kSubtitleSize;
  while (subtitleSize > kNoteSize && canvas.TextWidth(figure.subtitle, subtitleSize) > kWidth - 2 * kMargin) subtitleSize -= 0.25;
  // The baseline uses the full subtitle size even when the text was set smaller, so the map below
  // stays in its place.
  canvas.Text(kMargin, kMargin + kTitleSize + 6 + kSubtitleSize, figure.subtitle, subtitleSize, Align::Left, false,
              style::kMutedInk);
  const Placement place(kMargin, kMargin + kTitleSize + kSubtitleSize + 16, kWidth - 2 * kMargin);

  // This save belongs to the restore before the frame: everything between is cut off at the edge
  // of the map.
  cairo_save(cr);
  cairo_rectangle(cr, place.Left(), place.Top(), place.Width(), place.Height());
  cairo_clip(cr);
  if (background.layers) DrawBaseLayers(canvas, place, grid, *background.layers);
  // A second, inner save, so the clip to the land can be lifted again while the map's own clip
  // stays.
  cairo_save(cr);
  // Without base layers there is no outline to clip to, and the field is drawn in full.
  if (figure.clipToLand && background.layers) {
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    for (const figure::GeoBaseLayers::Country& country : background.layers->countries) {
      if (country.id != "USA") continue;
      for (const auto& ring : country.rings) PathOf(cr, place, grid, FromWest(ring), true);
    }
    // A clip narrows the one in force and uses the current fill rule, so the rule is set before
    // and put back after.
    cairo_clip(cr);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
  }
  DrawField(canvas, place, figure);
  // From here on the land no longer clips: regions and areas may reach over the water.
  cairo_restore(cr);
  if (figure.regions) DrawRegions(canvas, place, *figure.regions);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  for (const MapArea& area : figure.areas) {
    if (area.filled) {
      // Fill, clip and stroke each use up the path, so it is built anew for each of them.
      PathOf(cr, place, grid, area.points, true);
      // Partly transparent, so the field and the base map stay visible beneath the area.
      canvas.SetColour(area.colour, 0.55);
      cairo_fill(cr);
    }
    if (area.hatched) {
      cairo_save(cr);
      PathOf(cr, place, grid, area.points, true);
      cairo_clip(cr);
      // The lines are asked for over the whole map; the clip to the area keeps those inside it.
      Hatch(canvas, style::kInk, place.Left(), place.Top(), place.Width(), place.Height());
      cairo_restore(cr);
    }
    PathOf(cr, place, grid, area.points, true);
    canvas.SetColour(area.hatched ? style::kInk : area.colour);
    cairo_set_line_width(cr, area.hatched ? 1.0 : 1.2);
    cairo_stroke(cr);
  }
  canvas.SetColour(style::kBorder);
  cairo_set_line_width(cr, style::Light().stateWidthPt);
  for (const std::vector<LatLon>& border : background.stateBorders) {
    PathOf(cr, place, grid, border, false);
    cairo_stroke(cr);
  }
  if (background.layers) DrawBaseLines(canvas, place, grid, *background.layers);
  canvas.SetColour(style::kInk);
  for (const LatLon& p : figure.points) {
    double x = 0, y = 0;
    if (!grid.ToPlane(p, x, y)) continue;
    // A dot of radius 1.1 points. The path is empty here, after a stroke or fill, so no line leads
    // into the arc.
    cairo_arc(cr, place.X(x), place.Y(y), 1.1, 0, 2 * 3.14159265358979);
    cairo_fill(cr);
  }
  // Ends the map's clip before the frame is stroked; half of the frame's width lies outside the
  // map and would be cut away.
  cairo_restore(cr);
  canvas.SetColour(Of(style::Light().frame));
  cairo_set_line_width(cr, style::Light().frameWidthPt);
  cairo_rectangle(cr, place.Left(), place.Top(), place.Width(), place.Height());
  cairo_stroke(cr);

  // The legend: the classes in a row under the map, then the areas; the notes at the right.
  double x = kMargin;
  // About 556.4 points down the page: 61 + 483.4 + 12.
  const double boxTop = place.Top() + place.Height() + 12;
  if (!figure.legendCaption.empty()) {
    canvas.Text(x, boxTop + 8, figure.legendCaption, kLegendSize, Align::Left, true);
    x += canvas.TextWidth(figure.legendCaption, kLegendSize, true) + 10;
  }
  for (const ColourClass& c : figure.classes) {
    canvas.SetColour(c.colour);
    cairo_rectangle(cr, x, boxTop, 14, 10);
    cairo_fill(cr);
    canvas.Text(x + 18, boxTop + 8, c.label, kLegendSize);
    // Each entry moves x on by 18 for the box, the label's width and a gap of 10, so a label 30
    // wide takes 58. The row does not wrap.
    x += 18 + canvas.TextWidth(c.label, kLegendSize) + 10;
  }
  if (figure.regions) {
    for (const ColourClass& c : figure.regions->classes) {
      // The same opacity as on the map, so a box matches its region as seen over plain paper.
      canvas.SetColour(c.colour, figure.regions->opacity);
      cairo_rectangle(cr, x, boxTop, 14, 10);
      cairo_fill(cr);
      canvas.Text(x + 18, boxTop + 8, c.label, kLegendSize);
      x += 18 + canvas.TextWidth(c.label, kLegendSize) + 10;
    }
  }
  for (std::size_t i = 0; i < figure.areaLegend.size(); ++i) {
    // The lists of hatches and colours may be shorter than the labels, and a hatch may be unset.
    // Such an entry gets an empty box, outlined in its colour or, lacking one, in ink.
    const bool hatched = i < figure.areaLegendHatches.size() && figure.areaLegendHatches[i];
    if (hatched) {
      cairo_save(cr);
      cairo_rectangle(cr, x, boxTop, 14, 10);
      cairo_clip(cr);
      Hatch(canvas, style::kInk, x, boxTop, 14, 10, *figure.areaLegendHatches[i]);
      cairo_restore(cr);
      canvas.SetColour(style::kInk);
    } else {
      canvas.SetColour(i < figure.areaLegendColours.size() ? figure.areaLegendColours[i] : style::kInk);
    }
    cairo_set_line_width(cr, 1.2);
    cairo_rectangle(cr, x, boxTop, 14, 10);
    cairo_stroke(cr);
    canvas.Text(x + 18, boxTop + 8, figure.areaLegend[i], kLegendSize);
    x += 18 + canvas.TextWidth(figure.areaLegend[i], kLegendSize) + 10;
  }
  // The first note's baseline is near 582.4 and each further one 10.5 lower. The third, at 603.4,
  // is the last to fit on the 612-point page.
  double noteY = boxTop + 26;
  for (const std::string& note : figure.notes) {
    canvas.Text(kWidth - kMargin, noteY, note, kNoteSize, Align::Right, false, style::kMutedInk);
    noteY += kNoteSize + 3;
  }
  // Must come last and must be called: this writes a PNG and reports errors, which the canvas's
  // destructor does not.
  canvas.Finish();
}

}  // namespace sm::verify
