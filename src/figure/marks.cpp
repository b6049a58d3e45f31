// SPDX-License-Identifier: MIT
// Keeping the marks of a run for its figure.
#include "figure/marks.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "common/numbers.hpp"
#include "common/run_settings.hpp"
#include "common/years.hpp"
#include "figure/probability_marks.hpp"
#include "map/carto2/projection.hpp"
#include "platform/files.hpp"
#include "platform/screen.hpp"
#include "reports/report_record.hpp"
#include "reports/tornado_counts.hpp"

namespace sm::figure {

namespace {

// The command line's fixed columns end with the scale, from column 29; the keywords follow
// it after a blank.
constexpr std::size_t kScaleColumn = 29;
// The watch type code of a tornado watch.
constexpr float kTornadoWatchType = 1;

// Indexed by month minus one, so a lookup is valid only for months 1 to 12.
constexpr std::array<std::string_view, 12> kMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

/// "3 Apr 1974" from the month, day and two-digit year texts of the command line; the texts
/// as they stand when the month is no month.
std::string DateText(const std::string& month, const std::string& day, const std::string& year) {
  // The three texts come straight from the command line and are parsed here. The range test has to
  // stay ahead of the table lookup, since month 0 or 13 would index outside the table; month 13,
  // day 3, year 74 gives "13/3/1974".
  const int m = common::RoundToWhole(common::ParseNumber(month));
  const std::string fullYear = std::to_string(common::FullYear(common::ParseNumber(year)));
  if (m < 1 || m > 12) return month + "/" + day + "/" + fullYear;
  return common::NumberText(common::ParseNumber(day)) + " " + std::string(kMonthNames[static_cast<std::size_t>(m - 1)]) +
         " " + fullYear;
}

/// An hhmm time as four digits.
std::string TimeText(float hhmm) {
  // A time held as a number has lost its leading zeros, so they are put back: 30 becomes "0030"
  // and 0 becomes "0000".
  std::string t = common::NumberText(hhmm);
  while (t.size() < 4) t.insert(t.begin(), '0');
  return t;
}

// Gives the number without its leading zeros, "0097" as "97". The loop stops at the last
// character, so "0000" still yields "0" rather than nothing.
std::string WatchNumber(std::string_view line) {
  // Columns 3-6 hold the watch number; stormap itself does not read it.
  std::string_view digits = common::TrimBlanks(common::Columns(line, 3, 4));
  while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
  // One character that is no digit, a blank inside the field included, rejects the whole field, so
  // the result is either purely digits or empty.
  for (char c : digits) {
    if (c < '0' || c > '9') return {};
  }
  return std::string(digits);
}

/// The text of a report's plotted value, or empty when the screen draws it as a symbol.
std::string ValueText(int plotKind, float magnitude, bool unrated, const RunFacts& run) {
  // Each kind has its own switch in the run's facts, so Begin must have filled them before a
  // report is heard. An unknown plot kind gives no text.
  switch (plotKind) {
    case 1:
      if (!run.plotFScale) return {};
      return unrated ? "U" : common::NumberText(magnitude);
    case 6:
      return run.plotHailSize ? common::NumberText(magnitude) : std::string();
    case 7:
      // A wind of 0 is left without a value, whereas a hail size of 0 is still written when sizes
      // are plotted.
      return run.plotWindSpeed && magnitude != 0 ? common::NumberText(magnitude) : std::string();
    default:
      return {};
  }
}

/// The installation's base map of figures, projected; an empty map and a note saying why
/// when it cannot be had.
BaseMap LoadBaseMap(const map::Projection& projection, std::string& note) {
  // A failure here never stops the run: each way out returns an empty map and leaves its reason in
  // note, while success leaves note untouched.
  std::string error;
  platform::FilePtr file = platform::OpenForReading(kBaseLayersFile, error);
  if (!file) {
    note = "the figure is drawn without water and neighbouring countries: " + error;
    return {};
  }
  std::string text;
  char buffer[1 << 16];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) text.append(buffer, n);
  // fread returns 0 at the end of the file and on an error alike. Without this test a half-read
  // text would go on to the parser as if it were complete.
  if (std::ferror(file.get()) != 0) {
    note = "the figure is drawn without water and neighbouring countries: cannot be read";
    return {};
  }
  const std::optional<GeoBaseLayers> layers = ParseBaseLayers(text, error);
  if (!layers) {
    note = "the figure is drawn without water and neighbouring countries: " + error;
    return {};
  }
  return ProjectBaseLayers(*layers, projection);
}

}  // namespace

// The text decides when it is known, and the code only stands in for it. Enhanced has no code of
// its own here, so it can come from the text alone.
Category CategoryOf(std::string_view categoryText, float riskCode) noexcept {
  const std::string_view text = common::TrimBlanks(categoryText);
  struct Name {
    std::string_view text;
    Category category;
  };
  // Names are compared whole and in capitals after trimming. "SEE" is what remains of SEE TEXT in
  // a field four columns wide.
  static constexpr Name kNames[] = {{"TSTM", Category::GeneralThunder}, {"MRGL", Category::Marginal},
                                    {"SEE", Category::Marginal},        {"SLGT", Category::Slight},
                                    {"ENH", Category::Enhanced},        {"MDT", Category::Moderate},
                                    {"HIGH", Category::High}};
  for (const Name& name : kNames) {
    if (text == name.text) return name.category;
  }
  if (riskCode == 0) return Category::GeneralThunder;
  if (riskCode == 5) return Category::Marginal;
  if (riskCode == 6) return Category::Slight;
  if (riskCode == 7) return Category::Moderate;
  if (riskCode == 8) return Category::High;
  return Category::None;
}

// Must come before the other calls, because it clears the marks and sets the projection and facts
// they use. The projection, statistics and tornado tally are kept by reference, so the caller has
// to keep them alive until Finish.
void Recorder::Begin(const scene::RunInfo& run) {
  m_marks = Marks{};
  m_marks.begun = true;
  m_marks.palette = platform::DefaultPalette();
  m_projection = &run.projection;
  const common::RunSettings& s = run.settings;
  RunFacts& f = m_marks.run;
  f.plotFScale = s.plotFScale;
  f.plotHailSize = s.plotHailSize;
  f.plotWindSpeed = s.plotWindSpeed;
  f.countGrid = s.countGrid;
  f.outlookAsked = s.outlookTime.has_value();
  // The optional time is read only after the test that it is there; without one the text stays
  // empty.
  if (f.outlookAsked) f.outlookTime = TimeText(*s.outlookTime);
  f.watchKinds = s.watchKinds;
  f.reportsAsked = s.AnyReportsWanted();
  f.beginDate = DateText(s.beginMonthText, s.beginDayText, s.beginYearText);
  f.endDate = DateText(s.endMonthText, s.endDayText, s.endYearText);
  f.beginTime = TimeText(s.beginTime);
  f.endTime = TimeText(s.endTime);
  // Column 29 is index 28, and the length test keeps substr within the line. The first blank from
  // there on ends the scale, and what follows it is the keywords; a line without such a blank has
  // none.
  if (s.commandLine.size() >= kScaleColumn) {
    const std::string_view afterCentre = std::string_view(s.commandLine).substr(kScaleColumn - 1);
    const std::size_t blank = afterCentre.find(' ');
    if (blank != std::string_view::npos) f.keywords = std::string(common::TrimBlanks(afterCentre.substr(blank)));
  }
  f.commandLine = s.commandLine;
  // Where char is signed, bytes above 127 are negative and fall under the first test; where it is
  // unsigned, the second catches them.
  for (char& c : f.commandLine) {
    if (c < ' ' || c > '~') c = '?';
  }
  f.furtherSelection = std::string(run.furtherSelection);
  // Packs a date as yyyymmdd so that plain integer comparison follows the calendar: 3 Apr 1974 is
  // 1974 * 10000 + 4 * 100 + 3 = 19740403.
  const int beginDate = common::FullYear(common::ParseNumber(s.beginYearText)) * 10000 +
                        common::RoundToWhole(common::ParseNumber(s.beginMonthText)) * 100 +
                        common::RoundToWhole(common::ParseNumber(s.beginDayText));
  const int endDate = common::FullYear(common::ParseNumber(s.endYearText)) * 10000 +
                      common::RoundToWhole(common::ParseNumber(s.endMonthText)) * 100 +
                      common::RoundToWhole(common::ParseNumber(s.endDayText));
  f.ratingScale = std::string(reports::ScaleOfPeriod(beginDate, endDate));
  const map::ProjectionState& state = run.projection.state;
  float centreLat = 0, centreLon = 0;
  // The centre's latitude is worked out first because the ground size of a cell below depends on
  // it.
  run.projection.MapToLatLon(state.CentreX, state.CentreY, centreLat, centreLon);
  f.centreLatitude = centreLat;
  f.cellPlaneKm = map::PlaneMetresPerMapUnit(state) / 1000.0;
  f.cellGroundKm = map::GroundKmPerMapUnit(state, centreLat);
  // Only a view and a pointer are stored; the counts are still growing at this point and are
  // copied in Finish.
  m_statistics = run.statistics;
  m_tornadoes = run.tornadoes;
  f.clipLeft = run.clipLeft;
  f.clipTop = run.clipTop;
  f.clipRight = run.clipRight;
  f.clipBottom = run.clipBottom;
  f.refLat = run.projection.state.RefLat;
  f.refLon = run.projection.state.RefLon;
  f.kmPerPixel = KmPerPixelAtCentre(run.projection);
  // The step between lines follows from the kilometres across the map's width, so kmPerPixel has
  // to be set before this.
  m_marks.graticule = Graticule(run.projection, GraticuleStep(f.kmPerPixel * run.projection.state.MapWidth));
  if (m_baseLayers) m_marks.baseMap = LoadBaseMap(run.projection, m_marks.baseMapNote);
}

void Recorder::Background(const platform::Screen& screen) {
  // The buffer gets its full size first, 640 * 480 * 3 = 921600 bytes, because the screen writes
  // through a bare pointer.
  m_marks.background.resize(static_cast<std::size_t>(platform::Screen::kWidth) * platform::Screen::kHeight * 3);
  screen.DisplayedRgb(m_marks.background.data());
}

void Recorder::Outline(scene::OutlineLayer layer, const scene::OutlinePen& pen, std::span<const Point> points) {
  if (points.empty()) return;
  // The span only views the caller's points, so they are copied to outlast the call.
  m_marks.outlines.push_back({layer, pen, std::vector<Point>(points.begin(), points.end())});
}

void Recorder::RadiusRing(Point centre, float dotRadius, float radiusX, float radiusY, int colour) {
  m_marks.rings.push_back({centre, dotRadius, radiusX, radiusY, colour});
}

void Recorder::ProbabilityOutlook(const scene::ProbabilityOutlookMark& outlook) {
  // Without a projection, that is before Begin, the outlook is dropped because its areas could not
  // be placed.
  if (m_projection != nullptr) RecordProbabilities(*m_projection, outlook, m_marks);
}

void Recorder::OutlookArea(const scene::OutlookAreaMark& area) {
  m_marks.areas.push_back({CategoryOf(area.category, area.riskCode), std::vector<Point>(area.path.begin(), area.path.end()),
                           area.closed, area.colour});
}

void Recorder::WatchBox(const scene::WatchMark& watch) {
  m_marks.watches.push_back({watch.corners, watch.typeCode == kTornadoWatchType, WatchNumber(watch.line), watch.colour});
}

void Recorder::Report(const scene::ReportMark& report) {
  // A database record carries its number in columns 42-47; the made-up demonstration DEMO in
  // columns 19-22; any other is a daily report.
  RunFacts& f = m_marks.run;
  // The source is noted ahead of the early return below, so reports that are only counted still
  // show where the data came from. The flags add up: a run with mixed records sets several.
  if (!common::TrimBlanks(common::Columns(report.recordText, 42, 6)).empty()) {
    f.fromDatabase = true;
  } else if (common::Columns(report.recordText, 19, 4) == "DEMO") {
    f.fromDemonstration = true;
  } else {
    f.fromDailyReports = true;
  }
  // A report counted in the grid gets no symbol; its cell arrives through GridCounts.
  if (report.countedInGrid) return;
  // Only tornado-class reports can be unrated, and one without a record counts as rated.
  const bool unrated = report.plotKind == 1 && report.record != nullptr && report.record->IsUnrated();
  m_marks.reports.push_back({report.plotKind, report.colour, report.magnitude, unrated, report.start, report.end,
                             ValueText(report.plotKind, report.magnitude, unrated, m_marks.run)});
}

void Recorder::GridCounts(const scene::GridMark& grid) {
  if (m_projection == nullptr) return;
  // Each call replaces the earlier grid instead of adding to it.
  m_marks.grid.clear();
  m_marks.grid.reserve(grid.counts.size());
  for (int row = 0; row < grid.rows; ++row) {
    for (int column = 0; column < grid.columns; ++column) {
      // Counts lie row by row: with 10 columns, row 2 and column 3 are at 2 * 10 + 3 = 23.
      const std::size_t k = static_cast<std::size_t>(row) * static_cast<std::size_t>(grid.columns) +
                            static_cast<std::size_t>(column);
      // A table shorter than rows times columns ends the grid here, keeping the cells already
      // made.
      if (k >= grid.counts.size()) return;
      const float x = static_cast<float>(grid.firstX + column), y = static_cast<float>(grid.firstY + row);
      GridCell cell;
      cell.count = grid.counts[k];
      // A count below 1 or not finite leaves the text empty, but the cell itself is still kept.
      if (std::isfinite(cell.count) && cell.count >= 1) cell.text = common::NumberText(cell.count);
      m_projection->MapToScreen(x, y, cell.centre.x, cell.centre.y);
      // Cells are centred on whole map units, so column 7 reaches from 6.5 to 7.5 and neighbours
      // share their edges.
      m_projection->MapToScreen(x - 0.5f, y - 0.5f, cell.topLeft.x, cell.topLeft.y);
      m_projection->MapToScreen(x + 0.5f, y + 0.5f, cell.bottomRight.x, cell.bottomRight.y);
      m_marks.grid.push_back(cell);
    }
  }
}

void Recorder::Text(scene::TextRole role, int row, int column, std::string_view text, int colour) {
  m_marks.texts.push_back({role, row, column, std::string(text), colour});
}

void Recorder::Finish(const platform::Screen& screen) {
  (void)screen;
  // Copies no more than the shorter of the two tables holds; entries without a source keep their
  // initial values.
  std::copy_n(m_statistics.begin(), std::min(m_statistics.size(), m_marks.statistics.size()), m_marks.statistics.begin());
  if (m_tornadoes != nullptr) m_marks.tornadoes = m_tornadoes->Counts();
}

}  // namespace sm::figure
