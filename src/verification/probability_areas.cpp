// SPDX-License-Identifier: MIT
// A run's probabilistic outlook as areas on the earth.
#include "verification/probability_areas.hpp"

#include <algorithm>
#include <cmath>

#include "common/numbers.hpp"
#include "common/run_settings.hpp"
#include "common/years.hpp"
#include "verification/open_lines.hpp"
#include "verification/product_fields.hpp"
#include "verification/verifier.hpp"
#include "watches/probability_file.hpp"

namespace sm::verification {

namespace {

// The names stand in lower case because ProbabilityHazardOfName lowers its input before comparing;
// a name added here with a capital would never be found.
constexpr ProbabilityHazard kHazards[] = {{"tornado", "TORN"}, {"hail", "HAIL"}, {"wind", "WIND"}, {"severe", "SVR"}};
// The hour (CST) at which every outlook's day ends: 12 UTC.
constexpr int kDayEndsMinutes = 6 * 60;
constexpr int kMinutesPerDay = 24 * 60;

/// Where a level stands: the probabilities by their percent, then SIGN and the intensity groups.
int RankOf(const std::string& level) {
  // Ranks from 100 up lie beyond any two-digit percent, so SIGN (100) and CIG1 to CIG3 (101 to
  // 103) sort after the probabilities.
  if (level == "SIGN") return 100;
  if (level.size() == 4 && level.rfind("CIG", 0) == 0 && level[3] >= '1' && level[3] <= '3') return 100 + (level[3] - '0');
  // "0.05" gives 0 * 10 + 5 = 5 and "0.30" gives 30. The text must have four characters: "0.5"
  // falls through to -1, and its areas are left out.
  if (level.size() == 4 && level[0] == '0' && level[1] == '.') return (level[2] - '0') * 10 + (level[3] - '0');
  return -1;
}

}  // namespace

std::optional<ProbabilityHazard> ProbabilityHazardOfName(std::string_view name) noexcept {
  std::string lower(name);
  // Only A to Z are changed, whatever the locale.
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  for (const ProbabilityHazard& h : kHazards) {
    if (h.name == lower) return h;
  }
  return std::nullopt;
}

std::string LevelLabel(const ProbabilityPolygon& polygon) {
  if (!polygon.probability) return polygon.level;
  // Rounded, not cut: 0.29 * 100 comes out just under 29 in floating point, and a plain cast would
  // label it 28%.
  return std::to_string(static_cast<int>(std::lround(*polygon.probability * 100))) + "%";
}

// Takes the times from the header line, then works level by level: closed areas become polygons as
// they are, while open lines are gathered and cut the territory together through OpenLineArea.
// Without a header line the day keeps its default and the times stay empty.
ProbabilityAreas CloseProbabilityAreas(const watches::ProbabilityOutlook& outlook, const ProbabilityHazard& hazard,
                                       const NationalBorder& border) {
  ProbabilityAreas result;
  result.hazard = std::string(hazard.name);
  result.forecast = outlook.forecast;
  result.nationalBorder = border.national;
  if (!outlook.headerLine.empty()) {
    // The times are those of the categorical header, whose columns the probabilities share.
    const OutlookFields fields = DecodeOutlookHeader(outlook.headerLine);
    result.day = fields.day;
    result.issue = fields.issue;
    result.valid = fields.valid;
    if (fields.valid) {
      // The second remainder keeps the result within 0 to 1439 for a negative minute count too:
      // -60 gives 1380.
      const std::int64_t intoDay = ((fields.valid->minutes % kMinutesPerDay) + kMinutesPerDay) % kMinutesPerDay;
      std::int64_t toEnd = kDayEndsMinutes - intoDay;
      // A start at 12:00 gives 360 - 720 = -360, so 1080 minutes to the next 06:00. A start at
      // 06:00 itself gives 0 and becomes a full day.
      if (toEnd <= 0) toEnd += kMinutesPerDay;
      result.validEnd = common::CstMoment{fields.valid->minutes + toEnd};
    }
  }
  // The levels in order, each with its rings and its open lines.
  std::vector<std::string> levels;
  for (const watches::ProbabilityArea& a : outlook.areas) {
    // Several areas may share a level; it is listed once, so that its open lines are later closed
    // in one go.
    if (RankOf(a.header.level) >= 0 && std::find(levels.begin(), levels.end(), a.header.level) == levels.end()) {
      levels.push_back(a.header.level);
    }
  }
  std::sort(levels.begin(), levels.end(), [](const std::string& a, const std::string& b) { return RankOf(a) < RankOf(b); });
  for (const std::string& level : levels) {
    ProbabilityPolygon shape;
    shape.level = level;
    const int rank = RankOf(level);
    if (rank < 100) shape.probability = rank / 100.0;
    shape.significant = rank == 100;
    shape.intensityGroup = rank > 100 ? rank - 100 : 0;
    std::vector<std::vector<geometry::PlanePoint>> lines;
    for (const watches::ProbabilityArea& a : outlook.areas) {
      // A single point makes neither a ring nor a line.
      if (a.header.level != level || a.points.size() < 2) continue;
      std::vector<geometry::PlanePoint> points;
      for (const watches::ProbabilityPoint& p : a.points) points.push_back(EarthToPlane(p.latitude, p.longitudeWest));
      if (a.closed) {
        ProbabilityPolygon ring = shape;
        ring.ring = std::move(points);
        result.polygons.push_back(std::move(ring));
      } else {
        // Held back until the level's areas are all read, since a piece's verdict depends on every
        // line that bounds it.
        lines.push_back(std::move(points));
      }
    }
    if (lines.empty()) continue;
    const OpenLineArea area(lines, border.ring, kOnOutlineKm);
    for (std::vector<geometry::PlanePoint>& piece : area.InsidePieces()) {
      ProbabilityPolygon closed = shape;
      closed.ring = std::move(piece);
      closed.fromLines = true;
      result.polygons.push_back(std::move(closed));
    }
  }
  return result;
}

// No separator is put in, so dataDirectory has to end with its own.
std::string RunProbabilityFile(const common::RunSettings& settings) {
  return settings.dataDirectory + "PRB" + common::YearFileText(common::FullYear(common::ParseNumber(settings.beginYearText)));
}

bool ReadRunProbabilities(const common::RunSettings& settings, const ProbabilityHazard& hazard, const NationalBorder& border,
                          ProbabilityAreas& areas, std::string& error) {
  // Cleared first, so that a failed call leaves the hazard's name and nothing of an earlier
  // result.
  areas = {};
  areas.hazard = std::string(hazard.name);
  // This test must precede the read below, which dereferences outlookTime.
  if (!settings.outlookTime) {
    error = "the command line asks for no outlook (OTLK=)";
    return false;
  }
  watches::ProbabilityOutlook outlook;
  if (!watches::ReadProbabilityOutlook(RunProbabilityFile(settings), settings.beginYearText,
                                       common::ParseNumber(settings.beginMonthText), common::ParseNumber(settings.beginDayText),
                                       *settings.outlookTime, hazard.fileCode, outlook, error)) {
    return false;
  }
  areas = CloseProbabilityAreas(outlook, hazard, border);
  return true;
}

}  // namespace sm::verification
