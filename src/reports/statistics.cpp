// SPDX-License-Identifier: MIT
// Counting plotted reports into the statistics table.
#include "reports/statistics.hpp"

#include "common/numbers.hpp"

namespace sm::reports {

namespace {

// First entries of the count, fatality and injury rows of each table.
constexpr int kTornadoCounts = 7;
constexpr int kTornadoFatalities = 14;
constexpr int kTornadoInjuries = 21;
constexpr int kHailCounts = 28;
constexpr int kHailFatalities = 35;
constexpr int kHailInjuries = 42;
constexpr int kWindCounts = 49;
constexpr int kWindFatalities = 56;
constexpr int kWindInjuries = 63;

float Field(std::string_view record, std::size_t first, std::size_t width) {
  return common::ParseNumber(common::Columns(record, first, width));
}

// Adds one report to the count, fatality and injury rows at class offset cls (0 to 5).
void AddToClass(StatisticsTable& table, int counts, int fatalities, int injuries, int cls, float fat, float inj) {
  table[counts + cls] += 1.0f;
  table[fatalities + cls] += fat;
  table[injuries + cls] += inj;
}

}  // namespace

void AccumulateStatistics(StatisticsTable& table, std::string_view recordText) {
  const float fat = Field(recordText, 52, 3);
  const float inj = Field(recordText, 56, 3);
  const float kind = Field(recordText, 18, 1);

  table[1] += 1.0f;
  table[5] += fat;
  table[6] += inj;

  if (kind == 1.0f) {
    table[2] += 1.0f;
    // Only F0 to F5 have a column; any other F-scale counts in the totals above only.
    const float fScale = Field(recordText, 75, 1);
    if (fScale >= 0.0f && fScale <= 5.0f) {
      const int f = common::RoundToWhole(fScale);
      AddToClass(table, kTornadoCounts, kTornadoFatalities, kTornadoInjuries, f, fat, inj);
    }
  } else if (kind == 6.0f) {
    table[3] += 1.0f;
    const float inches = Field(recordText, 77, 3) / 100.0f;
    int cls = -1;
    if (inches >= 4.0f) {
      cls = 5;
    } else if (inches >= 3.0f) {
      cls = 4;
    } else if (inches >= 2.0f) {
      cls = 3;
    } else if (inches >= 1.5f) {
      cls = 2;
    } else if (inches >= 1.0f) {
      cls = 1;
    } else if (inches >= 0.75f) {
      cls = 0;
    }
    if (cls >= 0) AddToClass(table, kHailCounts, kHailFatalities, kHailInjuries, cls, fat, inj);
  } else if (kind == 7.0f) {
    table[4] += 1.0f;
    const float knots = Field(recordText, 77, 3);
    int cls = -1;
    if (knots >= 90.0f) {
      cls = 5;
    } else if (knots >= 80.0f) {
      cls = 4;
    } else if (knots >= 70.0f) {
      cls = 3;
    } else if (knots >= 60.0f) {
      cls = 2;
    } else if (knots >= 50.0f) {
      cls = 1;
    } else if (knots == 0.0f) {
      cls = 0;  // damage without a measured speed
    }
    if (cls >= 0) AddToClass(table, kWindCounts, kWindFatalities, kWindInjuries, cls, fat, inj);
  }
  // Kinds 4 and 5 count in entries 1, 5 and 6 only.
}

}  // namespace sm::reports
