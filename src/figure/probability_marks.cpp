// SPDX-License-Identifier: MIT
// A figure's probabilistic outlook.
#include "figure/probability_marks.hpp"

#include <cmath>

#include "figure/base_layers.hpp"
#include "verification/probability_areas.hpp"

namespace sm::figure {

void RecordProbabilities(const scene::RunInfo& run, std::string_view hazardName, Marks& marks) {
  marks.probabilityHazard = std::string(hazardName);
  marks.probabilities.clear();
  const std::optional<verification::ProbabilityHazard> hazard = verification::ProbabilityHazardOfName(hazardName);
  if (!hazard) {
    marks.probabilityNote = "no probabilistic outlook of " + std::string(hazardName);
    return;
  }
  const verification::NationalBorder border =
      verification::LoadNationalBorder(std::string(verification::kNationalOutlineFile));
  verification::ProbabilityAreas areas;
  std::string error;
  if (!verification::ReadRunProbabilities(run.settings, *hazard, border, areas, error)) {
    marks.probabilityNote = "no " + std::string(hazard->name) + " probabilities: " + error;
    return;
  }
  if (!areas.forecast) {
    marks.probabilityNote = "no " + std::string(hazard->name) + " probabilities for this outlook in the installation";
    return;
  }
  if (areas.polygons.empty()) {
    marks.probabilityNote = std::string(hazard->name) + " probability below the lowest level everywhere";
    return;
  }
  for (const verification::ProbabilityPolygon& p : areas.polygons) {
    std::vector<GeoPoint> ring;
    ring.reserve(p.ring.size());
    for (const verification::PlanePoint& q : p.ring) {
      double lat = 0, lonWest = 0;
      verification::PlaneToEarth(q, lat, lonWest);
      ring.push_back({static_cast<float>(lat), static_cast<float>(lonWest)});
    }
    std::vector<std::vector<Point>> projected = ProjectRings(run.projection, {ring});
    if (projected.empty()) continue;
    ProbabilityMark mark;
    mark.label = verification::LevelLabel(p);
    mark.percent = p.probability ? static_cast<int>(std::lround(*p.probability * 100)) : 0;
    mark.significant = p.significant;
    mark.intensityGroup = p.intensityGroup;
    mark.ring = std::move(projected.front());
    marks.probabilities.push_back(std::move(mark));
  }
}

}  // namespace sm::figure
