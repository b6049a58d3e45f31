// SPDX-License-Identifier: MIT
// The diagrams of forecast verification: the reliability diagram of probability forecasts and
// the performance diagram of yes/no forecasts, side by side on one page.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "verify/outputs.hpp"

namespace sm::verify {

/// One point of a reliability diagram: a forecast probability, how often the event came, and
/// how many points had that forecast.
struct ReliabilityPoint {
  double forecast = 0;
  double observed = 0;
  long points = 0;
};

/// One series of a reliability diagram.
struct ReliabilitySeries {
  std::string name;
  std::vector<ReliabilityPoint> points;
  double climatology = 0;  ///< the sample's mean observation
  bool dashed = false;
};

/// One point of a performance diagram.
struct PerformancePoint {
  std::string label;
  double successRatio = 0;  ///< 1 - FAR
  double pod = 0;
  bool probabilistic = false;  ///< drawn as a circle (a category as a square)
};

struct Diagrams {
  std::string title;
  std::string subtitle;
  std::vector<ReliabilitySeries> reliability;
  std::vector<PerformancePoint> performance;
  std::vector<std::string> notes;
};

/// Draws both diagrams to path (a staged file) in the format. Throws VerifyError naming
/// shownName on failure.
void DrawDiagrams(const std::filesystem::path& path, Format format, const Diagrams& diagrams, const std::string& shownName);

}  // namespace sm::verify
