// SPDX-License-Identifier: MIT
// What a run draws and selects, told as it happens to the outputs made beside the screen
// (figures, exports, run summaries): every mark with its position before it is rounded to a
// pixel, and what it stands for.
//
// The screen stays the one picture of a run; a listener only hears of each mark as it is
// drawn, in the order of the layers: background or base map, radius ring, outlook areas,
// watch boxes, reports (drawn or counted into the grid), grid counts, title line. A run
// without a figure, an export or a summary has no listener and makes no calls at all.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace sm::common {
struct RunSettings;
}
namespace sm::map {
class Projection;
}
namespace sm::platform {
class Screen;
}
namespace sm::reports {
struct ReportRecord;
struct DatabaseValues;
struct TornadoEntry;
class TornadoTally;
}  // namespace sm::reports

namespace sm::scene {

/// A position of the drawing plane in single precision: absolute screen pixels, fractions kept
/// (MapToScreen's result), or map-plane units where its holder says so.
struct Point {
  float x = 0;
  float y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

/// A geographic position: degrees north, degrees west positive (97.5 is 97.5 degrees west).
struct GeoPoint {
  float latitude = 0;
  float longitude = 0;
  friend bool operator==(const GeoPoint&, const GeoPoint&) = default;
};

/// What the run is: told once, after the projection is set up and before anything is drawn.
/// The references stay valid until Finish.
struct RunInfo {
  const common::RunSettings& settings;
  const map::Projection& projection;
  /// The map area, in which every mark but text is clipped: (left, top)-(right, bottom), both included.
  int clipLeft = 1, clipTop = 1, clipRight = 639, clipBottom = 465;
  /// What the run's named options selected beyond the command line, in words ("states TN,
  /// KY"); empty when the line says all of the selection. Outputs that describe the
  /// selection name it.
  std::string_view furtherSelection = {};
  /// The run's own counts of the reports it plots, complete at Finish: the statistics table
  /// that the print-out prints (201 entries; empty when the run keeps none) and its whole
  /// tornadoes (null when it counts none).
  std::span<const float> statistics;
  const reports::TornadoTally* tornadoes = nullptr;
};

/// The base-map layers, in the order they are drawn.
enum class OutlineLayer : std::uint8_t {
  States,    ///< PCMAP.DAT or STANDARD.MAP
  Counties,  ///< CNTYMAP.DAT
  Sections,  ///< the political-boundary section files (RES=VHI CNTY)
  Roads,     ///< the road section files (HIWAY)
};

/// The pen of an outline: colour 0-15, 16-bit line style, width in whole screen pixels.
struct OutlinePen {
  int colour = 8;
  std::uint16_t style = 0xFFFF;
  int width = 1;
};

/// One outlook area as the outlook pass drew it.
struct OutlookAreaMark {
  std::string_view headerLine;  ///< the area header line of the outlook file, as read
  float riskCode = 0;           ///< columns 1-2: 0 none, 5 approaching, 6 slight, 7 moderate, 8 high
  std::string_view category;    ///< columns 27-30 as they stand ("TSTM", "MRGL", "SLGT", "ENH", "MDT", "HIGH"; may be blank)
  float outlookTime = 0;        ///< columns 22-25, hhmm CST
  /// The drawn path, point by point in drawing order: where a closing mark sends the pen back
  /// to the first point, that first point appears again.
  std::span<const Point> path;
  std::span<const GeoPoint> geoPath;  ///< the same points in degrees, as read from the point lines
  bool closed = false;                ///< the path ended at a closing mark (the area is a ring)
  int colour = 15;
};

/// A geographic position in double precision: degrees north, degrees west positive.
struct EarthPoint {
  double latitude = 0;
  double longitude = 0;
};

/// One area of a probabilistic outlook: a ring of the product, or a piece of the country that
/// its level's open lines hold, closed along the national border.
struct ProbabilityAreaMark {
  std::string_view level;   ///< as the file gives it: "0.05", "SIGN", "CIG2"
  int percent = 0;          ///< the probability in percent (2-90); 0 for SIGN and CIG1-CIG3
  bool significant = false; ///< SIGN: significant severe weather
  int intensityGroup = 0;   ///< CIG1-CIG3: 1-3; 0 for the others
  bool fromLines = false;   ///< closed along the border from open lines (false: the product's ring)
  std::uint32_t fill = 0;   ///< 0xRRGGBB: the colour the figures fill it with, for outputs that style it
  std::span<const EarthPoint> ring;  ///< closed from the last point back to the first
};

/// The probabilistic outlook of one hazard asked for beside the run (the OTLK= time of its
/// begin date), told once after the outlook areas, its levels from the lowest probability up
/// and then the hatched ones.
struct ProbabilityOutlookMark {
  std::string_view hazard;  ///< "tornado", "hail", "wind" or "severe"
  /// Why there is no outlook to show (the file cannot be read, no section of the hazard for
  /// that outlook); empty when one was read, also when it forecasts below the lowest level.
  std::string_view problem;
  int day = 1;  ///< the outlook's day (1, 2, 3)
  /// Minutes since 1 January 1970, 00:00 CST: its issue, its valid start and end (12 UTC).
  std::optional<std::int64_t> issueMinute, validMinute, validEndMinute;
  bool nationalBorder = true;  ///< open lines closed along the national outline (false: a fixed frame)
  std::span<const ProbabilityAreaMark> areas;
};

/// One watch box as the watch pass drew it.
struct WatchMark {
  std::string_view line;  ///< the line of the yearly watch file, as read
  float typeCode = 0;     ///< 1 tornado watch, 2 severe thunderstorm watch
  std::array<Point, 4> corners{};  ///< P1-P4 on the screen, in drawing order
  int colour = 9;
  /// The watch area as its product gives it (the LAT...LON corners kept beside the watch
  /// file, WATCHES<year>.csv), in degrees, in the product's order; empty where there is none.
  std::span<const GeoPoint> productPolygon;
  std::string_view forecaster;  ///< as the watch product signs it; empty where none is known
};

/// One report that passed selection.
struct ReportMark {
  const reports::ReportRecord* record = nullptr;  ///< the record as read and parsed; never null from a run
  /// The database's own values of the record (exact positions, lengths, losses, its tornado),
  /// from the values file beside its yearly file; null where there is none, and in a run whose
  /// listeners do not ask for them (WantsDatabaseValues), in which only its tornado is read.
  const reports::DatabaseValues* values = nullptr;
  /// The whole tornado of a tornado segment as counted so far (segments is 1 for its first
  /// segment); null for any other report and for a tornado without a number that is only
  /// counted, and it may be null in a run whose listeners do not ask for it (WantsTornadoes).
  const reports::TornadoEntry* tornado = nullptr;
  std::string_view recordText;  ///< the 80 bytes of the record, as read
  float kind = 0;               ///< column 18 read as a number: 1 tornado, 4 and 5 tornado-class, 6 hail, 7 wind
  int plotKind = 0;             ///< 1 tornado-class, 6 hail, 7 wind
  int colour = 0;
  float magnitude = 0;  ///< F-scale, hail size (hundredths of an inch) or wind speed (knots)
  Point start;          ///< screen
  Point end;            ///< screen; equal to start for a report without an end point
  Point mapStart;       ///< map plane
  GeoPoint geoStart;    ///< the start in degrees, as the reader converted it
  GeoPoint geoEnd;      ///< the end of a track in degrees; 0, 0 when the report has none
  bool countedInGrid = false;  ///< GRID=: counted into the grid instead of drawn
};

/// The counts of a GRID= run as they were drawn.
struct GridMark {
  std::span<const float> counts;  ///< row by row from the first map-plane y, columns from the first x
  int columns = 0;
  int rows = 0;
  int firstX = 0;  ///< map-plane x of the first column's cell centres
  int firstY = 0;  ///< map-plane y of the first row's cell centres
  int colour = 14;
};

/// Texts that belong to the map (progress lines do not).
enum class TextRole : std::uint8_t {
  Title,      ///< a piece of the title line on the status row
  RiskLabel,  ///< the outlook's risk label
};

/// Hears of every mark of a run. Every call has an empty default; a listener overrides what
/// it needs. Spans and views are valid only during the call.
class Listener {
 public:
  virtual ~Listener() = default;

  /// Whether the listener needs the database's own values of each report (ReportMark::values):
  /// they are then read from the values files beside the yearly files.
  [[nodiscard]] virtual bool WantsDatabaseValues() const { return false; }
  /// Whether it needs those of the tornado segments, so that each whole tornado is rated and
  /// its casualties counted by its whole track (the RunInfo's tornadoes).
  [[nodiscard]] virtual bool WantsTornadoTracks() const { return WantsDatabaseValues(); }
  /// Whether it needs the whole tornado of each tornado segment as it is heard
  /// (ReportMark::tornado); without it the whole tornadoes are counted beside the plotting and
  /// are complete when the reports have been read.
  [[nodiscard]] virtual bool WantsTornadoes() const { return WantsTornadoTracks(); }
  virtual void Begin(const RunInfo& run) { (void)run; }
  /// MAPLOAD=: the loaded image, under everything drawn after it.
  virtual void Background(const platform::Screen& screen) { (void)screen; }
  /// One polyline of a base-map layer: the points given to the pen between two lifts. A single
  /// point is a dot.
  virtual void Outline(OutlineLayer layer, const OutlinePen& pen, std::span<const Point> points) {
    (void)layer, (void)pen, (void)points;
  }
  /// RAD=: the ring of horizontal half-axis radiusX and vertical radiusY around centre, with
  /// the small circle of dotRadius at the centre.
  virtual void RadiusRing(Point centre, float dotRadius, float radiusX, float radiusY, int colour) {
    (void)centre, (void)dotRadius, (void)radiusX, (void)radiusY, (void)colour;
  }
  virtual void OutlookArea(const OutlookAreaMark& area) { (void)area; }
  /// The probabilistic outlook asked for beside the run (stormap --probabilities), after the
  /// outlook areas; never called in a run that asks for none.
  virtual void ProbabilityOutlook(const ProbabilityOutlookMark& outlook) { (void)outlook; }
  virtual void WatchBox(const WatchMark& watch) { (void)watch; }
  virtual void Report(const ReportMark& report) { (void)report; }
  virtual void GridCounts(const GridMark& grid) { (void)grid; }
  /// Text written on the text grid: 1-based row and column, as the screen writes it.
  virtual void Text(TextRole role, int row, int column, std::string_view text, int colour) {
    (void)role, (void)row, (void)column, (void)text, (void)colour;
  }
  /// The run has drawn everything (the title line included). The screen as it stands.
  virtual void Finish(const platform::Screen& screen) { (void)screen; }
};

/// Passes every call on to each of several listeners, in the order they were added.
class ListenerFanout final : public Listener {
 public:
  void Add(Listener& listener) { m_listeners.push_back(&listener); }
  [[nodiscard]] bool Empty() const noexcept { return m_listeners.empty(); }

  [[nodiscard]] bool WantsDatabaseValues() const override;
  [[nodiscard]] bool WantsTornadoTracks() const override;
  [[nodiscard]] bool WantsTornadoes() const override;
  void Begin(const RunInfo& run) override;
  void Background(const platform::Screen& screen) override;
  void Outline(OutlineLayer layer, const OutlinePen& pen, std::span<const Point> points) override;
  void RadiusRing(Point centre, float dotRadius, float radiusX, float radiusY, int colour) override;
  void OutlookArea(const OutlookAreaMark& area) override;
  void ProbabilityOutlook(const ProbabilityOutlookMark& outlook) override;
  void WatchBox(const WatchMark& watch) override;
  void Report(const ReportMark& report) override;
  void GridCounts(const GridMark& grid) override;
  void Text(TextRole role, int row, int column, std::string_view text, int colour) override;
  void Finish(const platform::Screen& screen) override;

 private:
  std::vector<Listener*> m_listeners;
};

}  // namespace sm::scene
