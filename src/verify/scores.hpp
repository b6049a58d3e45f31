// SPDX-License-Identifier: MIT
// The scores of forecasts on the grid: contingency tables of yes/no forecasts and the Brier
// score with its reliability table.
#pragma once

#include <map>
#include <optional>

namespace sm::verify {

/// Hits, misses, false alarms and correct negatives of a yes/no forecast.
struct Contingency {
  long hits = 0;
  long misses = 0;
  long falseAlarms = 0;
  long correctNegatives = 0;

  void Add(bool forecast, bool observed) noexcept {
    if (forecast) {
      ++(observed ? hits : falseAlarms);
    } else {
      ++(observed ? misses : correctNegatives);
    }
  }
  void Add(const Contingency& other) noexcept {
    hits += other.hits;
    misses += other.misses;
    falseAlarms += other.falseAlarms;
    correctNegatives += other.correctNegatives;
  }
  /// Probability of detection H / (H + M); nullopt when nothing was observed.
  [[nodiscard]] std::optional<double> Pod() const noexcept { return Ratio(hits, hits + misses); }
  /// False alarm ratio F / (H + F); nullopt when nothing was forecast.
  [[nodiscard]] std::optional<double> Far() const noexcept { return Ratio(falseAlarms, hits + falseAlarms); }
  /// Critical success index H / (H + M + F).
  [[nodiscard]] std::optional<double> Csi() const noexcept { return Ratio(hits, hits + misses + falseAlarms); }
  /// Frequency bias (H + F) / (H + M).
  [[nodiscard]] std::optional<double> Bias() const noexcept { return Ratio(hits + falseAlarms, hits + misses); }

 private:
  static std::optional<double> Ratio(long a, long b) noexcept {
    if (b == 0) return std::nullopt;
    return static_cast<double>(a) / static_cast<double>(b);
  }
};

/// The Brier score of probability forecasts against observations (0 or 1, or the probability
/// of a hindcast), with the reliability table: for each forecast value, how many points had
/// it and the sum of their observations.
class BrierScore {
 public:
  void Add(double forecast, double observed) noexcept {
    const double d = forecast - observed;
    m_squares += d * d;
    m_observed += observed;
    m_observedSquares += observed * observed;
    ++m_points;
    Bin& bin = m_table[forecast];
    ++bin.points;
    bin.observed += observed;
  }
  [[nodiscard]] long Points() const noexcept { return m_points; }
  /// The mean squared difference; nullopt without points.
  [[nodiscard]] std::optional<double> Score() const noexcept {
    if (m_points == 0) return std::nullopt;
    return m_squares / static_cast<double>(m_points);
  }
  /// The score of the sample's climatology: every point forecast the mean observation o,
  /// mean((o - observed)^2), which for observations of 0 and 1 is o (1 - o).
  [[nodiscard]] std::optional<double> ClimatologyScore() const noexcept {
    if (m_points == 0) return std::nullopt;
    const double n = static_cast<double>(m_points);
    const double mean = m_observed / n;
    return m_observedSquares / n - mean * mean;
  }
  /// 1 - score / climatology score; nullopt when the climatology scores 0 (never observed).
  [[nodiscard]] std::optional<double> SkillScore() const noexcept {
    const std::optional<double> score = Score(), climate = ClimatologyScore();
    if (!score || !climate || *climate <= 0) return std::nullopt;
    return 1 - *score / *climate;
  }

  struct Bin {
    long points = 0;
    double observed = 0;
  };
  /// The reliability table, by forecast value.
  [[nodiscard]] const std::map<double, Bin>& Table() const noexcept { return m_table; }

 private:
  double m_squares = 0, m_observed = 0, m_observedSquares = 0;
  long m_points = 0;
  std::map<double, Bin> m_table;
};

}  // namespace sm::verify
