// SPDX-License-Identifier: MIT
// The marks of one run as a figure needs them, kept while the run hears them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "common/run_settings.hpp"
#include "figure/base_layers.hpp"
#include "platform/screen.hpp"
#include "reports/statistics.hpp"
#include "reports/tornado_counts.hpp"
#include "scene/scene.hpp"

namespace sm::map {
class Projection;
}

namespace sm::figure {

using scene::Point;

/// One polyline of a base-map layer, in screen pixels with fractions kept.
struct OutlineMark {
  scene::OutlineLayer layer = scene::OutlineLayer::States;
  scene::OutlinePen pen;
  std::vector<Point> points;
};

/// The RAD= ring: an ellipse and a small circle at its centre, in screen pixels.
struct RingMark {
  Point centre;
  float dotRadius = 0;
  float radiusX = 0;
  float radiusY = 0;
  int colour = 15;
};

/// The outlook categories, from the lowest risk up.
enum class Category : std::uint8_t { None, GeneralThunder, Marginal, Slight, Enhanced, Moderate, High };

/// One outlook area: its drawn path and what it stands for.
struct AreaMark {
  Category category = Category::None;
  std::vector<Point> path;
  bool closed = false;
  int colour = 15;
};

/// One area of the probabilistic outlook a figure shows: a ring of the product, or a piece of
/// the country its level's open lines hold, closed along the border.
struct ProbabilityMark {
  std::string label;         ///< "5%", or SIGN, CIG1-CIG3
  int percent = 0;           ///< the probability; 0 for the hatched ones
  bool significant = false;  ///< SIGN: hatched
  int intensityGroup = 0;    ///< CIG1-CIG3: 1-3, each hatched in a pattern of its own; 0 for the others
  std::vector<Point> ring;   ///< in screen pixels with fractions kept, cut well around the screen
};

/// One watch box.
struct WatchBoxMark {
  std::array<Point, 4> corners{};
  bool tornado = false;  ///< a tornado watch (type code 1); any other type is a severe thunderstorm watch
  std::string number;    ///< the watch number of the record, without blanks and leading zeros; may be empty
  int colour = 9;
};

/// One plotted report, as the screen draws it.
struct ReportPlot {
  int plotKind = 0;  ///< 1 tornado-class, 6 hail, 7 wind
  int colour = 0;
  float magnitude = 0;
  bool unrated = false;  ///< a tornado-class report without a rating
  Point start;
  Point end;
  std::string value;  ///< the value the screen writes beside it (FSCALE, HAIL, WIND), or empty
};

/// One cell of a GRID= run: its count and its square on the screen.
struct GridCell {
  float count = 0;
  Point centre;    ///< where the screen writes the count: the cell's map-plane position
  Point topLeft;   ///< the corners of the cell, half a map unit either side of its centre
  Point bottomRight;
  std::string text;  ///< the count as the screen writes it
};

/// A piece of text on the 80 x 60 text grid.
struct TextMark {
  scene::TextRole role = scene::TextRole::Title;
  int row = 1;     ///< 1-based
  int column = 1;  ///< 1-based
  std::string text;
  int colour = 15;
};

/// What the run asked for that the figure's legend and symbols need.
struct RunFacts {
  bool plotFScale = false;
  bool plotHailSize = false;
  bool plotWindSpeed = false;
  bool countGrid = false;
  bool outlookAsked = false;
  std::string outlookTime;  ///< OTLK= as four digits hhmm
  common::WatchKinds watchKinds = common::WatchKinds::None;  ///< the watches of WT and WS
  bool reportsAsked = false;  ///< some lower limit differs from 999: reports were wanted
  std::string beginDate, endDate;  ///< "3 Apr 1974"
  std::string beginTime, endTime;  ///< "0000"
  std::string keywords;            ///< the command line after the scale, blanks trimmed
  std::string commandLine;         ///< the whole command line, bytes outside printable ASCII as '?'
  std::string furtherSelection;    ///< what the named options selected beyond the line, in words; empty for none
  /// The scale the period's tornadoes are rated on: "F" before 1 February 2007, "EF" from then,
  /// "F/EF" for a period across that date.
  std::string ratingScale = "F";
  /// A grid cell, one map unit square: kilometres on the map plane, and on the ground at the
  /// latitude of the map's centre (centreLatitude, degrees N).
  double cellPlaneKm = 0;
  double cellGroundKm = 0;
  double centreLatitude = 0;
  int clipLeft = 1, clipTop = 1, clipRight = 639, clipBottom = 465;
  float refLat = 0;      ///< the projection's reference latitude (true scale), degrees north
  float refLon = 0;      ///< its central meridian, degrees west
  float kmPerPixel = 0;  ///< kilometres across a screen pixel at the map's centre, east-west
  /// Where the plotted reports come from (the database numbers, daily reports, the made-up
  /// demonstration), as the records tell it.
  bool fromDatabase = false, fromDailyReports = false, fromDemonstration = false;
};

/// Everything a figure is drawn from, in the order the run drew it.
struct Marks {
  bool begun = false;
  RunFacts run;
  /// The screen's colours, 0-63 a component.
  platform::Palette palette{};
  /// MAPLOAD=: the loaded screen as displayed, 640 x 480 x RGB; empty without a loaded image.
  std::vector<std::uint8_t> background;
  std::vector<OutlineMark> outlines;
  std::vector<RingMark> rings;
  std::vector<AreaMark> areas;
  std::vector<WatchBoxMark> watches;
  std::vector<ReportPlot> reports;
  std::vector<GridCell> grid;
  std::vector<TextMark> texts;
  /// The run's statistics table, the one its print-out prints (complete once the run is done).
  reports::StatisticsTable statistics{};
  /// The whole tornadoes of its tornado segments.
  reports::TornadoCounts tornadoes{};
  /// The light theme's land, water and neighbouring countries (empty when not asked for or
  /// when the installation has no FIGMAP.DAT), and why it is missing when it was asked for.
  BaseMap baseMap;
  std::string baseMapNote;
  /// Parallels and meridians.
  std::vector<GraticuleLine> graticule;
  /// The probabilistic outlook asked for beside the run: its hazard ("tornado"; empty when
  /// none was asked for), its areas, probabilities from the lowest up and then the hatched
  /// ones, and why there is none to show (empty when one was read).
  std::string probabilityHazard;
  std::vector<ProbabilityMark> probabilities;
  std::string probabilityNote;
  std::size_t probabilityAreasRead = 0;  ///< the outlook's areas, on the map or not
};

/// The category of an outlook area: its category text (columns 27-30 of the header line;
/// TSTM, MRGL, SLGT, ENH, MDT, HIGH, and the older SEE TEXT as marginal), or, where that is
/// blank or unknown, its risk code (0 general thunder, 5 marginal, 6 slight, 7 moderate,
/// 8 high). None for anything else.
[[nodiscard]] Category CategoryOf(std::string_view categoryText, float riskCode) noexcept;

/// Hears a run and keeps its marks. One recorder serves one run; it holds no state shared
/// with any other, so runs may record side by side.
class Recorder : public scene::Listener {
 public:
  /// baseLayers: also read the installation's FIGMAP.DAT when the run begins and keep it
  /// projected (the light theme's base map).
  explicit Recorder(bool baseLayers = false) : m_baseLayers(baseLayers) {}
  [[nodiscard]] const Marks& Recorded() const noexcept { return m_marks; }
  /// The legend rates each whole tornado by its whole track.
  [[nodiscard]] bool WantsTornadoTracks() const override { return true; }

  void Begin(const scene::RunInfo& run) override;
  void Background(const platform::Screen& screen) override;
  void Outline(scene::OutlineLayer layer, const scene::OutlinePen& pen, std::span<const Point> points) override;
  void RadiusRing(Point centre, float dotRadius, float radiusX, float radiusY, int colour) override;
  void OutlookArea(const scene::OutlookAreaMark& area) override;
  void ProbabilityOutlook(const scene::ProbabilityOutlookMark& outlook) override;
  void WatchBox(const scene::WatchMark& watch) override;
  void Report(const scene::ReportMark& report) override;
  void GridCounts(const scene::GridMark& grid) override;
  void Text(scene::TextRole role, int row, int column, std::string_view text, int colour) override;
  /// Takes the run's counts, complete now, into the marks.
  void Finish(const platform::Screen& screen) override;

 private:
  Marks m_marks;
  bool m_baseLayers = false;
  const map::Projection* m_projection = nullptr;  // from Begin to Finish: places the grid cells
  std::span<const float> m_statistics;            // the run's counts, from Begin to Finish
  const reports::TornadoTally* m_tornadoes = nullptr;
};

}  // namespace sm::figure
