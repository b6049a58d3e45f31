// SPDX-License-Identifier: MIT
// The hindcast as a sum of precomputed weights: every offset between two cells is looked up,
// never cut off, so a field is exact to the last bit of its sum wherever its reports lie.
#include "verify/pph.hpp"

#include <algorithm>
#include <cmath>

namespace sm::verify {

namespace {
constexpr double kPi = 3.14159265358979323846;
}

GaussianWeights::GaussianWeights(double sigmaCells)
    : m_weights(static_cast<std::size_t>(kWidth) * static_cast<std::size_t>(2 * ConusGrid::kRows - 1)) {
  const double s2 = sigmaCells * sigmaCells;
  const double norm = 1.0 / (2.0 * kPi * s2);
  for (int dRow = -(ConusGrid::kRows - 1); dRow < ConusGrid::kRows; ++dRow) {
    for (int dColumn = -(ConusGrid::kColumns - 1); dColumn < ConusGrid::kColumns; ++dColumn) {
      const double d2 = static_cast<double>(dColumn * dColumn + dRow * dRow);
      m_weights[static_cast<std::size_t>((dRow + ConusGrid::kRows - 1) * kWidth + dColumn + ConusGrid::kColumns - 1)] =
          norm * std::exp(-d2 / (2.0 * s2));
    }
  }
}

void GaussianWeights::Spread(const std::vector<int>& cells, double weight, std::vector<double>& field) const {
  for (const int cell : cells) {
    const int column = ConusGrid::Column(cell), row = ConusGrid::Row(cell);
    for (int r = 0; r < ConusGrid::kRows; ++r) {
      // The weights of this row of the field: offsets r - row, from column 0 - column on.
      const double* w = &m_weights[static_cast<std::size_t>((r - row + ConusGrid::kRows - 1) * kWidth +
                                                            ConusGrid::kColumns - 1 - column)];
      double* f = &field[static_cast<std::size_t>(r * ConusGrid::kColumns)];
      for (int c = 0; c < ConusGrid::kColumns; ++c) f[c] += weight * w[c];
    }
  }
}

void PracticallyPerfect(const GaussianWeights& weights, std::vector<int> reportCells, std::vector<double>& field) {
  std::sort(reportCells.begin(), reportCells.end());
  reportCells.erase(std::unique(reportCells.begin(), reportCells.end()), reportCells.end());
  field.assign(ConusGrid::kCells, 0.0);
  weights.Spread(reportCells, 1.0, field);
}

}  // namespace sm::verify
