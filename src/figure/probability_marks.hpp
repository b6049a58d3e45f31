// SPDX-License-Identifier: MIT
// The probabilistic outlook a figure shows beside a run (--probabilities): read and closed as
// the export closes it, projected as the run's map projects.
#pragma once

#include <string_view>

#include "figure/marks.hpp"

namespace sm::figure {

/// Reads the probabilistic outlook of a hazard ("tornado", "hail", "wind", "severe") of the
/// run's begin date and OTLK= time from the installation's PRB file, closes its open lines
/// along the national border (FIGMAP.DAT) and keeps its areas in marks (probabilityHazard,
/// probabilities), or why it shows none (probabilityNote).
void RecordProbabilities(const scene::RunInfo& run, std::string_view hazard, Marks& marks);

}  // namespace sm::figure
