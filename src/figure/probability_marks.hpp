// SPDX-License-Identifier: MIT
// The probabilistic outlook a figure shows beside a run, projected as the run's map projects.
#pragma once

#include "figure/marks.hpp"

namespace sm::figure {

/// Keeps the outlook's areas in marks (probabilityHazard, probabilities, projected and cut well
/// around the screen), or why it has none to show (probabilityNote).
void RecordProbabilities(const map::Projection& projection, const scene::ProbabilityOutlookMark& outlook, Marks& marks);

}  // namespace sm::figure
