// SPDX-License-Identifier: MIT
// The probabilistic outlook of a run (one hazard's, of the outlook time the run asks for) as
// areas on the earth: the products' rings, and the pieces of the country that each level's
// open lines hold, closed along the national border as the categorical areas are.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "verification/cst_time.hpp"
#include "verification/earth.hpp"
#include "geometry/containment.hpp"

namespace sm::common {
struct RunSettings;
}
namespace sm::watches {
struct ProbabilityOutlook;
}

namespace sm::verification {

/// A hazard of the probabilistic outlooks: the name users give it and the code of its files.
struct ProbabilityHazard {
  std::string_view name;      ///< "tornado", "hail", "wind", "severe" (any severe, days 2 and 3)
  std::string_view fileCode;  ///< TORN, HAIL, WIND, SVR
};

/// The hazard of a name (any letter case); nullopt for another.
[[nodiscard]] std::optional<ProbabilityHazard> ProbabilityHazardOfName(std::string_view name) noexcept;

/// One area of a probabilistic outlook, ready to draw or export.
struct ProbabilityPolygon {
  std::string level;                  ///< as the file gives it: "0.05", "SIGN", "CIG2"
  std::optional<double> probability;  ///< 0.02 ... 0.90; none for SIGN and CIG1-CIG3
  bool significant = false;           ///< SIGN: the hatched area of significant severe weather
  int intensityGroup = 0;             ///< CIG1-CIG3 (conditional intensity, from March 2026): 1-3; else 0
  std::vector<geometry::PlanePoint> ring;  ///< in the judging plane (EarthToPlane), closed from the last point to the first
  bool fromLines = false;             ///< a piece its level's open lines hold, closed along the border
};

/// A probabilistic outlook: its times and its areas, probabilities from the lowest up, then the
/// hatched ones (SIGN, CIG1-CIG3).
struct ProbabilityAreas {
  std::string hazard;  ///< the hazard's name ("tornado")
  int day = 1;
  std::optional<common::CstMoment> issue;     ///< as the categorical outlook's (DecodeOutlookHeader)
  std::optional<common::CstMoment> valid;     ///< the valid start
  std::optional<common::CstMoment> validEnd;  ///< the 06:00 CST (12 UTC) that ends it
  bool forecast = false;  ///< the outlook has a section of the hazard (one without areas forecasts less than the lowest level)
  bool nationalBorder = true;  ///< the open lines were closed along the national outline (false: the fixed frame)
  std::vector<ProbabilityPolygon> polygons;
};

/// The areas of a probabilistic outlook read from its file, the open lines of each level
/// closed together along the border (OpenLineArea).
[[nodiscard]] ProbabilityAreas CloseProbabilityAreas(const watches::ProbabilityOutlook& outlook, const ProbabilityHazard& hazard,
                                                     const NationalBorder& border);

/// The file of a run's probabilistic outlooks: dataDirectory + "PRB" + the begin date's full year.
[[nodiscard]] std::string RunProbabilityFile(const common::RunSettings& settings);

/// The probabilistic outlook of a run: the hazard's section of the outlook of the begin date at
/// the OTLK= time, from RunProbabilityFile. Returns false and sets error when the line has no
/// OTLK= or the file cannot be read; a file without that outlook gives areas whose forecast is
/// false.
[[nodiscard]] bool ReadRunProbabilities(const common::RunSettings& settings, const ProbabilityHazard& hazard,
                                        const NationalBorder& border, ProbabilityAreas& areas, std::string& error);

/// The probability as the outlooks write it, in percent ("5%"), or the level as it stands
/// (SIGN, CIG1) for the hatched ones.
[[nodiscard]] std::string LevelLabel(const ProbabilityPolygon& polygon);

}  // namespace sm::verification
