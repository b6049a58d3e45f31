// SPDX-License-Identifier: MIT
// The painting of report symbols: nanoseconds a symbol, painted at once on the caller and
// through the symbol painter on a pool of one thread beside the caller (with the caller's time
// to hand them over).
//
//   symbol_bench [--symbols N] [--repeats R]
//
// The symbols are a mix like that of a long period of severe reports: hail dots and wind
// plus signs in equal numbers, a tenth tornado tracks and points, crowded over a part of the
// map. Each figure is the median of the repeats.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/run_settings.hpp"
#include "platform/pool.hpp"
#include "platform/screen.hpp"
#include "reports/report_plotting.hpp"
#include "reports/symbol_painter.hpp"

namespace {

using sm::scene::Point;
using sm::reports::PlotValues;

std::vector<PlotValues> Symbols(std::size_t count) {
  std::uint64_t state = 7;
  auto pick = [&](int n) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<int>((state >> 33) % static_cast<std::uint64_t>(n));
  };
  std::vector<PlotValues> symbols(count);
  for (PlotValues& v : symbols) {
    const int kind = pick(20);
    v.plotKind = kind < 2 ? 1 : kind < 11 ? 6 : 7;
    v.colour = v.plotKind == 1 ? 12 : v.plotKind == 6 ? 2 : 9;
    v.magnitude = static_cast<float>(pick(5));
    v.start = {static_cast<float>(100 + pick(400)) + static_cast<float>(pick(100)) / 100,
               static_cast<float>(80 + pick(300)) + static_cast<float>(pick(100)) / 100};
    v.end = kind == 0 ? Point{v.start.x + static_cast<float>(pick(30) - 15), v.start.y + static_cast<float>(pick(30) - 15)}
                      : v.start;
  }
  return symbols;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t count = 1000000;
  int repeats = 9;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--symbols") == 0) count = std::strtoul(argv[i + 1], nullptr, 10);
    if (std::strcmp(argv[i], "--repeats") == 0) repeats = std::max(1, std::atoi(argv[i + 1]));
  }
  sm::common::RunSettings settings;
  settings.plotFScale = settings.plotHailSize = settings.plotWindSpeed = false;
  const std::vector<PlotValues> symbols = Symbols(count);
  using Clock = std::chrono::steady_clock;
  auto ns = [&](Clock::duration d) { return std::chrono::duration<double, std::nano>(d).count() / static_cast<double>(count); };

  std::vector<double> atOnce, handed, threaded;
  sm::platform::Pool pool(2);
  for (int r = 0; r < repeats; ++r) {
    sm::platform::Screen screen;
    screen.SetClip(1, 9, 638, 463);
    const auto start = Clock::now();
    for (const PlotValues& v : symbols) sm::reports::DrawReportSymbol(screen, v, settings);
    atOnce.push_back(ns(Clock::now() - start));

    sm::platform::Screen other;
    other.SetClip(1, 9, 638, 463);
    sm::reports::SymbolPainter painter(other, settings, &pool, 0);
    const auto begin = Clock::now();
    for (const PlotValues& v : symbols) painter.Paint(v);
    const auto givenAll = Clock::now();
    painter.Finish();
    handed.push_back(ns(givenAll - begin));
    threaded.push_back(ns(Clock::now() - begin));
    if (screen.Pixels() != other.Pixels()) {
      std::fprintf(stderr, "symbol_bench: the painter's screen differs from the screen painted at once\n");
      return 1;
    }
  }
  std::printf("symbol_bench: %zu symbols, %d repetitions, medians\n", count, repeats);
  std::printf("  painted at once on the caller:        %6.1f ns a symbol\n", Median(atOnce));
  std::printf("  through the painter, all painted:     %6.1f ns a symbol\n", Median(threaded));
  std::printf("  through the painter, caller's share:  %6.1f ns a symbol\n", Median(handed));
  return 0;
}
