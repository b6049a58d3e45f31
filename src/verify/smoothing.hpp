// SPDX-License-Identifier: MIT
// Gaussian smoothing of fields of the grid, in space and over the days of the year.
#pragma once

#include <vector>

#include "verify/conus_grid.hpp"

namespace sm::verify {

/// The days of the year's circle: 1 January to 31 December with 29 February among them.
constexpr int kCalendarDays = 366;

/// Smooths a field of the grid (ConusGrid::kCells values) by the Gaussian of sigma cells:
/// each value becomes the sum over every cell of the grid of its value times
/// exp(-d^2 / (2 sigma^2)) / (2 pi sigma^2), d the distance between the cells in cells (the
/// weights of a hindcast; they sum to 1 but for what falls beyond the grid's edges). Done
/// along rows, then along columns: the same sum. sigmaCells 0 leaves the field as it is.
void SmoothInSpace(std::vector<double>& field, double sigmaCells);

/// Smooths values of the 366 calendar days (circular: 31 December is next to 1 January) by the
/// Gaussian of sigma days: each becomes the sum over the circle's 366 offsets k (-183 to 182)
/// of exp(-k^2 / (2 sigma^2)) times the value k days away, the weights divided by their sum.
/// values holds kCalendarDays values per series, series after series; sigmaDays 0 leaves them.
void SmoothInTime(std::vector<double>& values, double sigmaDays);

}  // namespace sm::verify
