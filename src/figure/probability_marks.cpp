// SPDX-License-Identifier: MIT
// A figure's probabilistic outlook.
#include "figure/probability_marks.hpp"

#include "figure/base_layers.hpp"

namespace sm::figure {

// Replaces whatever outlook the marks held. Areas keep the order they arrive in, which matters
// because later ones are painted over earlier ones.
void RecordProbabilities(const map::Projection& projection, const scene::ProbabilityOutlookMark& outlook, Marks& marks) {
  marks.probabilityHazard = std::string(outlook.hazard);
  marks.probabilityNote = std::string(outlook.problem);
  marks.probabilities.clear();
  // Counted before the loop drops areas, so a reader can tell an empty outlook from one lying off
  // the map.
  marks.probabilityAreasRead = outlook.areas.size();
  for (const scene::ProbabilityAreaMark& a : outlook.areas) {
    std::vector<GeoPoint> ring;
    ring.reserve(a.ring.size());
    for (const scene::EarthPoint& p : a.ring) ring.push_back({static_cast<float>(p.latitude), static_cast<float>(p.longitude)});
    std::vector<std::vector<Point>> projected = ProjectRings(projection, {ring});
    // Nothing of this ring is left after projecting, so it gets no mark.
    if (projected.empty()) continue;
    ProbabilityMark mark;
    // 5 gives "5%"; at 0 the level's own name is the label.
    mark.label = a.percent > 0 ? std::to_string(a.percent) + "%" : std::string(a.level);
    mark.percent = a.percent;
    mark.significant = a.significant;
    mark.intensityGroup = a.intensityGroup;
    mark.ring = std::move(projected.front());
    marks.probabilities.push_back(std::move(mark));
  }
}

}  // namespace sm::figure
