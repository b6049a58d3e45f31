// SPDX-License-Identifier: MIT
// The outlook pass: look for the matching area headers of the begin date, draw their outlines.
#include "watches/outlook.hpp"

#include <vector>

#include "common/numbers.hpp"
#include "common/run_settings.hpp"
#include "common/text_reader.hpp"
#include "common/years.hpp"
#include "map/carto2/projection.hpp"
#include "platform/machine.hpp"
#include "scene/scene.hpp"
#include "watches/current_file.hpp"
#include "common/degrees.hpp"
#include "watches/watch_pass.hpp"

namespace sm::watches {

using common::Columns;
using common::ParseNumber;

namespace {

constexpr int kOutlineColour = 15;
constexpr int kLabelRow = 2;
constexpr int kLabelColumn = 2;
constexpr int kLabelColour = 15;
constexpr float kNoRisk = -1;
// Area headers and point lines are under 80 columns; a line this long is no outlook line.
constexpr std::size_t kLongestOutlookLine = 1024;

// A point line holds up to six points of 11 characters: a latitude field of 5, a longitude
// field of 6. A latitude reading 9999 closes the outline.
constexpr std::size_t kPointsPerLine = 6;
constexpr std::size_t kPointWidth = 11;
constexpr std::size_t kLatitudeWidth = 5;
constexpr std::size_t kLongitudeWidth = 6;
constexpr float kClosingMark = 9999;

/// The outline of one area as it is being drawn, point by point across its point lines; with
/// a listener, the path drawn is kept to be told when the area ends.
class AreaOutline {
 public:
  AreaOutline(const map::Projection& projection, platform::Screen& screen, bool keepPath)
      : m_projection(projection), m_screen(screen), m_keepPath(keepPath) {}

  void DrawPointLine(std::string_view line) {
    for (std::size_t i = 0; i < kPointsPerLine; ++i) {
      const std::size_t column = 1 + i * kPointWidth;
      const std::string_view latField = Columns(line, column, kLatitudeWidth);
      if (common::TrimBlanks(latField).empty()) return;
      const std::string_view lonField = Columns(line, column + kLatitudeWidth, kLongitudeWidth);
      float x = 0, y = 0, sx = 0, sy = 0;
      const float lat = common::DdmmToDegrees(latField), lon = common::DdmmToDegrees(lonField);
      m_projection.LatLonToMap(lat, lon, x, y);
      m_projection.MapToScreen(x, y, sx, sy);
      if (!m_hasPoint) {
        m_hasPoint = true;
        m_firstX = m_currentX = sx;
        m_firstY = m_currentY = sy;
        m_screen.Line(m_currentX, m_currentY, m_currentX, m_currentY, kOutlineColour);
        Keep({sx, sy}, {lat, lon}, false);
      } else if (ParseNumber(latField) == kClosingMark) {
        m_screen.Line(m_firstX, m_firstY, m_currentX, m_currentY, kOutlineColour);
        m_currentX = m_firstX;
        m_currentY = m_firstY;
        if (m_keepPath) Keep(m_path.front(), m_geoPath.front(), true);
      } else {
        m_screen.Line(sx, sy, m_currentX, m_currentY, kOutlineColour);
        m_currentX = sx;
        m_currentY = sy;
        Keep({sx, sy}, {lat, lon}, false);
      }
    }
  }

  /// Tells the listener of the area drawn, when it has at least one point.
  void Tell(scene::Listener& listener, std::string_view headerLine, const OutlookHeader& header) const {
    if (m_path.empty()) return;
    scene::OutlookAreaMark mark;
    mark.headerLine = headerLine;
    mark.riskCode = header.riskCode;
    mark.category = Columns(headerLine, 27, 4);
    mark.outlookTime = header.outlookTime;
    mark.path = m_path;
    mark.geoPath = m_geoPath;
    mark.closed = m_closed;
    mark.colour = kOutlineColour;
    listener.OutlookArea(mark);
  }

 private:
  void Keep(scene::Point point, scene::GeoPoint geo, bool closing) {
    if (!m_keepPath) return;
    m_path.push_back(point);
    m_geoPath.push_back(geo);
    m_closed = closing;
  }

  const map::Projection& m_projection;
  platform::Screen& m_screen;
  bool m_keepPath;
  bool m_hasPoint = false;
  float m_firstX = 0, m_firstY = 0, m_currentX = 0, m_currentY = 0;
  std::vector<scene::Point> m_path;
  std::vector<scene::GeoPoint> m_geoPath;
  bool m_closed = false;
};

}  // namespace

bool IsAreaHeader(std::string_view line) noexcept { return !line.empty() && line.front() == ' '; }

OutlookHeader ParseOutlookHeader(std::string_view line) {
  OutlookHeader h;
  h.riskCode = ParseNumber(Columns(line, 1, 2));
  h.yearText = std::string(Columns(line, 8, 2));
  h.month = ParseNumber(Columns(line, 11, 2));
  h.day = ParseNumber(Columns(line, 14, 2));
  h.outlookTime = ParseNumber(Columns(line, 22, 4));
  return h;
}

std::string_view OutlookRiskLabel(float highestRiskCode) noexcept {
  if (highestRiskCode == 0) return "NO SVR";
  if (highestRiskCode == 5) return "APCHG RISK";
  if (highestRiskCode == 6) return "SLGT RISK";
  if (highestRiskCode == 7) return "MDT RISK";
  if (highestRiskCode == 8) return "HIGH RISK";
  return "OTLK N/A";
}

void RunOutlookPass(const common::RunSettings& settings, const map::Projection& projection,
                    platform::Machine& machine, CurrentFileSet* currentFiles, scene::Listener* listener) {
  CurrentFile current(kCurrentOutlookFile, machine.diag, currentFiles);
  float highestRisk = kNoRisk;

  const int year = common::FullYear(ParseNumber(settings.beginYearText));
  const std::string name = settings.dataDirectory + "ACS" + common::YearFileText(year);
  const float beginMonth = ParseNumber(settings.beginMonthText);
  const float beginDay = ParseNumber(settings.beginDayText);

  common::TextReader reader;
  std::string error;
  std::string line;
  if (!reader.Open(name, error, kLongestOutlookLine)) {
    machine.diag.Skip(name, "no outlook areas read: " + error);
  } else if (reader.ReadLine(line)) {
    // The line in hand is taken for an area header as long as it is not the last line of the
    // file: a header on the last line has no points and is not examined.
    while (!reader.AtEnd()) {
      const OutlookHeader header = ParseOutlookHeader(line);
      const bool matches = header.yearText == settings.beginYearText && header.month == beginMonth &&
                           header.day == beginDay && settings.outlookTime && header.outlookTime == *settings.outlookTime;
      if (!matches) {
        // Looking: skip point lines up to the next header or the end of the file.
        do {
          if (!reader.ReadLine(line)) break;
        } while (!IsAreaHeader(line) && !reader.AtEnd());
        continue;
      }
      // Drawing: the area's point lines up to the next header; the end of the file ends the pass.
      if (header.riskCode > highestRisk) highestRisk = header.riskCode;
      current.Append(line);
      const std::string headerLine = listener != nullptr ? line : std::string();
      AreaOutline outline(projection, machine.screen, listener != nullptr);
      bool endOfFile = !reader.ReadLine(line);
      while (!endOfFile && !IsAreaHeader(line)) {
        outline.DrawPointLine(line);
        endOfFile = !reader.ReadLine(line);
      }
      if (listener != nullptr) outline.Tell(*listener, headerLine, header);
      if (endOfFile) break;
    }
  }
  if (reader.Failed()) {
    machine.diag.Skip(name, "read failed; the rest of the file skipped");
  } else if (reader.Overlong()) {
    machine.diag.Skip(name, reader.StopReason());
  }

  machine.screen.Text(kLabelRow, kLabelColumn, OutlookRiskLabel(highestRisk), kLabelColour);
  if (listener != nullptr) {
    listener->Text(scene::TextRole::RiskLabel, kLabelRow, kLabelColumn, OutlookRiskLabel(highestRisk), kLabelColour);
  }
  current.Close();
}

}  // namespace sm::watches
