// SPDX-License-Identifier: MIT
// Reading and telling the probabilistic outlook of a run.
#include "stormap/probability_outlook.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "common/calendar.hpp"
#include "common/years.hpp"
#include "common/numbers.hpp"
#include "common/run_settings.hpp"
#include "figure/theme.hpp"
#include "platform/diagnostics.hpp"
#include "scene/scene.hpp"
#include "verification/earth.hpp"
#include "verification/probability_areas.hpp"

namespace sm::stormap {

namespace {

// Turns the probabilistic outlook of one hazard into a single mark for the listener. The hazard
// name, the outlook time and the file read are checked in turn, and the first failure leaves a
// problem text that goes to both the diagnostics and the mark. Otherwise each polygon is converted
// from plane to earth coordinates and given a percentage and fill colour. Either way the listener
// is called once, while the local rings and marks still exist.
constexpr const char* kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};

// A missing moment stays missing, so it can't be mistaken for minute 0.
std::optional<std::int64_t> Minutes(const std::optional<common::CstMoment>& moment) {
  return moment ? std::optional<std::int64_t>(moment->minutes) : std::nullopt;
}

/// "14 March 2025 at 1030 CST" of the run's begin date and outlook time.
std::string OutlookWords(const common::RunSettings& settings) {
  const int month = common::RoundToWhole(common::ParseNumber(settings.beginMonthText));
  const int day = common::RoundToWhole(common::ParseNumber(settings.beginDayText));
  // Four digits keep the leading zero: 930 becomes "0930".
  char time[8];
  std::snprintf(time, sizeof time, "%04d", common::RoundToWhole(settings.outlookTime.value_or(0)));
  // Month 3 takes kMonths[2], "March"; a number outside 1-12, such as 13, is written "month 13"
  // instead of indexing past the table.
  return std::to_string(day) + " " + (month >= 1 && month <= 12 ? kMonths[month - 1] : "month " + std::to_string(month)) +
         " " + std::to_string(common::FullYear(common::ParseNumber(settings.beginYearText))) + " at " + time + " CST";
}

}  // namespace

// Uses the same lookup as TellProbabilityOutlook, so both accept the same names.
bool IsProbabilityHazard(std::string_view name) noexcept { return verification::ProbabilityHazardOfName(name).has_value(); }

void TellProbabilityOutlook(const common::RunSettings& settings, std::string_view hazardName, platform::Diagnostics& diag,
                            scene::Listener& listener) {
  scene::ProbabilityOutlookMark mark;
  const std::optional<verification::ProbabilityHazard> hazard = verification::ProbabilityHazardOfName(hazardName);
  mark.hazard = hazard ? hazard->name : hazardName;
  std::string problem, subject = "--probabilities " + std::string(mark.hazard);
  verification::ProbabilityAreas areas;
  // Tested first because the later branches dereference hazard.
  if (!hazard) {
    problem = "no probabilistic outlooks of " + std::string(hazardName);
  } else if (!settings.outlookTime) {
    problem = "the command line asks for no outlook (OTLK=)";
  } else {
    verification::NationalBorder border = verification::LoadNationalBorder(std::string(verification::kNationalOutlineFile));
    // Not a problem that ends the telling: the areas are still read, with this border passed on.
    if (!border.national) {
      diag.Skip(border.note, "open probability lines are closed along a fixed frame instead of the national border");
    }
    std::string error;
    if (!verification::ReadRunProbabilities(settings, *hazard, border, areas, error)) {
      // A failed read is reported against the file; the other problems keep the option as their
      // subject.
      subject = verification::RunProbabilityFile(settings);
      problem = "no " + std::string(hazard->name) + " probabilities read: " + error;
    } else if (!areas.forecast) {
      problem = "the installation has no " + std::string(hazard->name) + " probabilities of the outlook of " +
                OutlookWords(settings);
    }
  }
  // An empty problem is the sign of success, so past this block hazard is set and areas holds a
  // forecast.
  if (!problem.empty()) {
    diag.Skip(subject, problem);
    mark.problem = problem;
    listener.ProbabilityOutlook(mark);
    return;
  }
  mark.day = areas.day;
  mark.issueMinute = Minutes(areas.issue);
  mark.validMinute = Minutes(areas.valid);
  mark.validEndMinute = Minutes(areas.validEnd);
  mark.nationalBorder = areas.nationalBorder;
  // The rings in degrees, kept while the marks point into them.
  std::vector<std::vector<scene::EarthPoint>> rings;
  rings.reserve(areas.polygons.size());
  std::vector<scene::ProbabilityAreaMark> marks;
  for (const verification::ProbabilityPolygon& p : areas.polygons) {
    std::vector<scene::EarthPoint>& ring = rings.emplace_back();
    ring.reserve(p.ring.size());
    for (const geometry::PlanePoint& q : p.ring) {
      scene::EarthPoint e;
      verification::PlaneToEarth(q, e.latitude, e.longitude);
      ring.push_back(e);
    }
    scene::ProbabilityAreaMark a;
    a.level = p.level;
    // Rounded, not cut off, so a product of 28.9999 gives 29. A polygon without a probability gets
    // 0, and therefore fill 0 below.
    a.percent = p.probability ? static_cast<int>(std::lround(*p.probability * 100)) : 0;
    a.significant = p.significant;
    a.intensityGroup = p.intensityGroup;
    a.fromLines = p.fromLines;
    const figure::Rgb fill = figure::ProbabilityColour(a.percent, hazard->name == "tornado", figure::Palette::Inferno);
    // Clamped before scaling, so that 1.2 gives 255 and can't spill into the neighbouring colour's
    // bits.
    const auto byte = [](double v) { return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    // Packed as 0xRRGGBB: red 1, green 0.5, blue 0 gives 0xFF8000.
    a.fill = a.percent > 0 ? byte(fill.red) << 16 | byte(fill.green) << 8 | byte(fill.blue) : 0;
    // Set only once the ring is full, since later growth could move its points.
    a.ring = ring;
    marks.push_back(a);
  }
  mark.areas = marks;
  listener.ProbabilityOutlook(mark);
}

}  // namespace sm::stormap
