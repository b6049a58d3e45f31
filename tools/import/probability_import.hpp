// SPDX-License-Identifier: MIT
// The probabilistic sections of convective outlook point products (PTS) into the yearly
// probability files, kept beside the categorical outlook files.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "import/import_common.hpp"

namespace sm::importer {

/// One probability area: its level and its points (degrees north, degrees west, to the
/// hundredth of a degree the products give). A ring repeats its first point as its last; any
/// other area is an open line with its area to the right.
struct ProbabilityArea {
  std::string level;  ///< "0.02" ... "0.90", "SIGN", "CIG1", "CIG2" or "CIG3"
  std::vector<std::pair<double, double>> points;
};

/// One hazard section of a product. A section without areas forecasts less than the lowest
/// level everywhere.
struct ProbabilitySection {
  std::string hazard;  ///< "TORN", "HAIL", "WIND" or "SVR" (any severe)
  std::vector<ProbabilityArea> areas;
};

/// The probabilistic part of one outlook product.
struct ProbabilityProduct {
  int dayNumber = 1;
  DateTime validStartUtc;
  DateTime issuedCst;
  std::vector<ProbabilitySection> sections;
};

/// The level word of a probability area ("0.05", "SIGN", "CIG2"), or nullopt for any other
/// word. Probabilities have two decimals, 0.01 to 0.99 (the products have used 0.02 to 0.60,
/// 0.25 and 0.35 before 2006, and 0.75 and 0.90 for wind from 2026).
[[nodiscard]] std::optional<std::string> ProbabilityLevelOf(const std::string& word);

/// Reads the probabilistic sections of one product (the text between "PROBABILISTIC OUTLOOK
/// POINTS" and "CATEGORICAL OUTLOOK POINTS"). A damaged area (a point that is not eight
/// digits, fewer than two points, an unknown level) is reported and left out; an unknown
/// hazard's section is reported and skipped. nullopt for a product without a usable heading
/// (the categorical import reports those) or without probabilistic outlook points; a product
/// whose sections are all unusable has no sections. The empty
/// sections of a synthetic product (made afterwards from a text outlook) are left out: they
/// say nothing of the probabilities. linesBefore is the number of lines of the file ahead of
/// this product (for messages).
[[nodiscard]] std::optional<ProbabilityProduct> ParseProbabilityProduct(const std::string& text, const std::string& file,
                                                                        Reporter& reporter, long linesBefore = 0);

/// The lines of one product in its yearly probability file: per area a header line (columns
/// 5-6 day number, 8-9 year, 11-12 month, 14-15 day of the valid start in CST, 17-20 issue time
/// CST, 22-25 outlook time CST, 27-30 hazard, 32-35 level, or NONE for a section without
/// areas), then point lines of up to six points "LLLL OOOOO" (hundredths of a degree north and
/// west) separated by one blank.
[[nodiscard]] std::vector<std::string> ProbabilityLines(const ProbabilityProduct& product);

/// Writes products into the yearly probability files PRB<year> of dataDir: an outlook of the
/// same date, outlook time and day number replaces the one the file held; outlooks are
/// ordered by date, time and day.
void MergeProbabilities(const std::string& dataDir, const std::vector<ProbabilityProduct>& products);

/// What an import of probabilistic sections did.
struct ProbabilityImportSummary {
  long outlooks = 0;  ///< products with probabilistic sections written
  long sections = 0;
  long areas = 0;
};

/// Imports the probabilistic sections of the products into PRB<year> of dataDir, under the
/// same rules as the categorical import (day 1 only unless allDays, years 1950-2049).
ProbabilityImportSummary ImportProbabilities(const std::string& dataDir, const std::vector<std::string>& inputs,
                                             bool allDays, Reporter& reporter);

}  // namespace sm::importer
