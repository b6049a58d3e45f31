// SPDX-License-Identifier: MIT
// Separable Gaussians over the whole grid and the whole year, never cut off.
#include "verify/smoothing.hpp"

#include <cmath>

namespace sm::verify {

namespace {
constexpr double kPi = 3.14159265358979323846;
}

void SmoothInSpace(std::vector<double>& field, double sigmaCells) {
  if (sigmaCells <= 0) return;
  constexpr int columns = ConusGrid::kColumns, rows = ConusGrid::kRows;
  // The two-dimensional weight is the product of one-dimensional ones, each
  // exp(-k^2 / (2 sigma^2)) / sqrt(2 pi sigma^2).
  const int reach = std::max(columns, rows);
  std::vector<double> weight(static_cast<std::size_t>(2 * reach - 1));
  for (int k = -(reach - 1); k < reach; ++k) {
    weight[static_cast<std::size_t>(k + reach - 1)] =
        std::exp(-static_cast<double>(k * k) / (2 * sigmaCells * sigmaCells)) / std::sqrt(2 * kPi * sigmaCells * sigmaCells);
  }
  const auto w = [&](int k) { return weight[static_cast<std::size_t>(k + reach - 1)]; };
  std::vector<double> along(field.size(), 0.0);
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      double sum = 0;
      for (int k = 0; k < columns; ++k) sum += w(c - k) * field[static_cast<std::size_t>(r * columns + k)];
      along[static_cast<std::size_t>(r * columns + c)] = sum;
    }
  }
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      double sum = 0;
      for (int k = 0; k < rows; ++k) sum += w(r - k) * along[static_cast<std::size_t>(k * columns + c)];
      field[static_cast<std::size_t>(r * columns + c)] = sum;
    }
  }
}

void SmoothInTime(std::vector<double>& values, double sigmaDays) {
  if (sigmaDays <= 0) return;
  constexpr int n = kCalendarDays;
  // The weight of each offset from -183 to 182, and each offset taken round the circle.
  std::vector<double> weight(n);
  double total = 0;
  for (int k = -n / 2; k < n - n / 2; ++k) total += std::exp(-static_cast<double>(k * k) / (2 * sigmaDays * sigmaDays));
  for (int k = -n / 2; k < n - n / 2; ++k) {
    weight[static_cast<std::size_t>((k + n) % n)] = std::exp(-static_cast<double>(k * k) / (2 * sigmaDays * sigmaDays)) / total;
  }
  std::vector<double> series(2 * n);
  for (std::size_t first = 0; first + n <= values.size(); first += n) {
    // The series twice over, so that every window of the circle is one run of it.
    for (int d = 0; d < 2 * n; ++d) series[static_cast<std::size_t>(d)] = values[first + static_cast<std::size_t>(d % n)];
    for (int d = 0; d < n; ++d) {
      double sum = 0;
      for (int k = 0; k < n; ++k) {
        sum += weight[static_cast<std::size_t>(k)] * series[static_cast<std::size_t>(d + k)];
      }
      values[first + static_cast<std::size_t>(d)] = sum;
    }
  }
}

}  // namespace sm::verify
