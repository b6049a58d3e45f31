// SPDX-License-Identifier: MIT
// Practically perfect hindcasts: the reports of a day spread over the grid by a Gaussian.
#pragma once

#include <vector>

#include "verify/conus_grid.hpp"

namespace sm::verify {

/// The spread of a hindcast, in cells: 1.5 cells of 80 km, 120 km.
constexpr double kPphSigmaCells = 1.5;

/// The two-dimensional Gaussian of the hindcasts, 1/(2 pi sigma^2) exp(-d^2 / (2 sigma^2)) with
/// d in cells, for every offset between two cells of the grid.
class GaussianWeights {
 public:
  explicit GaussianWeights(double sigmaCells = kPphSigmaCells);
  /// The weight of the offset (dColumn, dRow), each within the grid's size.
  [[nodiscard]] double At(int dColumn, int dRow) const noexcept {
    return m_weights[static_cast<std::size_t>((dRow + ConusGrid::kRows - 1) * kWidth + dColumn + ConusGrid::kColumns - 1)];
  }

  /// Adds weight times the Gaussian around each cell of cells to field (ConusGrid::kCells values).
  void Spread(const std::vector<int>& cells, double weight, std::vector<double>& field) const;

 private:
  static constexpr int kWidth = 2 * ConusGrid::kColumns - 1;
  std::vector<double> m_weights;
};

/// The hindcast f = sum over the cells that hold a report of the Gaussian of the distance to
/// them; reportCells may repeat a cell (it counts once). field receives ConusGrid::kCells values.
void PracticallyPerfect(const GaussianWeights& weights, std::vector<int> reportCells, std::vector<double>& field);

}  // namespace sm::verify
