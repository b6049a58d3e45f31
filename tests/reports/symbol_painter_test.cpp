// SPDX-License-Identifier: MIT
// Symbols painted on the pool leave the screen as painting each at once does.
#include "reports/symbol_painter.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "common/run_settings.hpp"
#include "platform/pool.hpp"
#include "platform/screen.hpp"
#include "reports/report_fixtures.hpp"
#include "reports/report_plotting.hpp"

namespace sm::reports {
namespace {

// Symbols of every kind, ratings and values among them, crowded over a screen that holds
// their own colours and across the clip's edges, at places with fractions (halves among them).
std::vector<PlotValues> Symbols(std::size_t count, std::uint64_t seed) {
  std::uint64_t state = seed;
  auto pick = [&](int n) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<int>((state >> 33) % static_cast<std::uint64_t>(n));
  };
  auto place = [&](int whole) { return static_cast<float>(whole) + static_cast<float>(pick(4)) / 4; };
  std::vector<PlotValues> symbols(count);
  for (PlotValues& v : symbols) {
    const int kind = pick(4);
    v.plotKind = kind == 0 || kind == 3 ? 1 : kind == 1 ? 6 : 7;
    v.colour = pick(5) == 0 ? pick(16) : v.plotKind == 1 ? 12 : v.plotKind == 6 ? 2 : 9;
    v.magnitude = static_cast<float>(pick(v.plotKind == 1 ? 6 : 300));
    v.unrated = v.plotKind == 1 && pick(6) == 0;
    // Most within a small part of the map, so that they overlap; some on and past its edges.
    v.start = {pick(8) == 0 ? place(pick(660) - 10) : place(200 + pick(60)),
               pick(8) == 0 ? place(pick(500) - 10) : place(150 + pick(50))};
    v.end = kind == 3 ? scene::Point{v.start.x + place(pick(60) - 30), v.start.y + place(pick(60) - 30)} : v.start;
  }
  return symbols;
}

platform::Screen CrowdedScreen() {
  platform::Screen screen;
  std::uint64_t state = 5;
  for (int i = 0; i < 60000; ++i) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    const auto r = static_cast<int>(state >> 33);
    screen.SetPixel(r % 640, (r / 640) % 480, (r / 307200) % 16);
  }
  screen.SetClip(1, 1, 638, 465);
  return screen;
}

TEST(SymbolPainter, PaintsEverySymbolInOrderAsPaintingEachAtOnceDoes) {
  // Counts below, at and past the symbols painted on the caller, and past several rounds of the
  // painter's ring (16,384 symbols), ending inside a chunk; with each plotted-value switch.
  struct Case {
    std::size_t count;
    std::size_t onCaller;
    int threads;  // of the pool, the caller counted
    int values;   // 0 symbols, 1 FSCALE, 2 HAIL and WIND
  };
  const Case cases[] = {{0, 3, 2, 0},     {2, 3, 2, 0},     {3, 3, 2, 0},      {4, 3, 2, 0},
                        {515, 3, 2, 0},   {40000, 3, 2, 0}, {40000, 0, 2, 1},  {20000, 100, 2, 2},
                        {5000, 3, 1, 0},  {16384 + 3, 3, 2, 0}, {40000, 3, 5, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << " symbols, " << c.onCaller << " on the caller, values " << c.values
                                    << ", " << c.threads << " threads");
    common::RunSettings settings = test::Period("052090 1200", "052190 1200");
    settings.plotFScale = c.values == 1;
    settings.plotHailSize = c.values == 2;
    settings.plotWindSpeed = c.values == 2;
    const std::vector<PlotValues> symbols = Symbols(c.count, 17 + c.count);
    platform::Screen expected = CrowdedScreen();
    for (const PlotValues& v : symbols) DrawReportSymbol(expected, v, settings);

    platform::Screen painted = CrowdedScreen();
    platform::Pool pool(c.threads);
    SymbolPainter painter(painted, settings, &pool, c.onCaller);
    for (const PlotValues& v : symbols) painter.Paint(v);
    painter.Finish();
    EXPECT_EQ(painter.OnPool(), c.threads > 1 && c.count > c.onCaller);
    EXPECT_TRUE(painted.Pixels() == expected.Pixels());
  }
}

TEST(SymbolPainter, GoesOnAfterFinishAndPaintsTheRestAsItEnds) {
  const common::RunSettings settings = test::Period("052090 1200", "052190 1200");
  const std::vector<PlotValues> symbols = Symbols(30000, 99);
  platform::Screen expected = CrowdedScreen();
  for (const PlotValues& v : symbols) DrawReportSymbol(expected, v, settings);

  // Finished twice on the way, then ended with symbols still waiting, never finished.
  platform::Screen painted = CrowdedScreen();
  platform::Pool pool(2);
  {
    SymbolPainter painter(painted, settings, &pool, 10);
    for (std::size_t i = 0; i < symbols.size(); ++i) {
      painter.Paint(symbols[i]);
      if (i == 9000 || i == 9001) {
        painter.Finish();
        platform::Screen sofar = CrowdedScreen();
        for (std::size_t k = 0; k <= i; ++k) DrawReportSymbol(sofar, symbols[k], settings);
        ASSERT_TRUE(painted.Pixels() == sofar.Pixels()) << i;
      }
    }
  }
  EXPECT_TRUE(painted.Pixels() == expected.Pixels());
}

// Painting that fails at one symbol: the symbols before it are painted as DrawReportSymbol
// paints them, the failing one not at all.
std::atomic<int> g_painted{0};
int g_failAt = -1;
void FailingDraw(platform::Screen& screen, const PlotValues& v, const common::RunSettings& settings) {
  if (g_painted.fetch_add(1) == g_failAt) throw std::runtime_error("painting failed");
  DrawReportSymbol(screen, v, settings);
}

TEST(SymbolPainter, AFailureOfThePaintingIsThrownOnTheCallerAndNothingAfterItIsPainted) {
  const common::RunSettings settings = test::Period("052090 1200", "052190 1200");
  const std::vector<PlotValues> symbols = Symbols(20000, 5);
  // Failing on the caller (before the pool takes over) and on the pool; the caller goes on to
  // the end of the symbols, or stops where the failure reaches it; the painter is then
  // finished, or only destroyed with symbols waiting, at once or once the painting has met the
  // failure.
  struct Case {
    std::size_t onCaller;
    int failAt;
    std::size_t count;
    bool finish;
    bool pause;
  };
  const Case cases[] = {{5000, 1000, 20000, true, false},  {100, 3000, 20000, true, false},
                        {100, 3000, 20000, false, false}, {100, 3000, 10000, true, true},
                        {100, 3000, 10000, false, true},  {100, 19990, 20000, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "failing at " << c.failAt << " of " << c.count << ", " << c.onCaller
                                    << " on the caller" << (c.finish ? "" : ", never finished")
                                    << (c.pause ? ", after a pause" : ""));
    g_painted = 0;
    g_failAt = c.failAt;
    platform::Screen painted = CrowdedScreen();
    platform::Pool pool(2);
    bool thrown = false;
    std::size_t given = 0;
    {
      SymbolPainter painter(painted, settings, &pool, c.onCaller, &FailingDraw);
      try {
        for (std::size_t i = 0; i < c.count; ++i) {
          painter.Paint(symbols[i]);
          ++given;
        }
        if (c.pause) {
          // Until the painting has met the failure (or, if it never does here, a long time).
          const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
          while (g_painted.load() <= c.failAt && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
        }
        if (c.finish) painter.Finish();
      } catch (const std::runtime_error& e) {
        thrown = true;
        EXPECT_STREQ(e.what(), "painting failed");
      }
      // Thrown on the caller at once, or within a round of the ring on the pool.
      if (c.finish) {
        EXPECT_TRUE(thrown);
      }
      if (thrown) {
        EXPECT_LE(given, static_cast<std::size_t>(c.failAt) + 16384 + 512);
      }
    }
    platform::Screen expected = CrowdedScreen();
    for (int i = 0; i < c.failAt; ++i) DrawReportSymbol(expected, symbols[static_cast<std::size_t>(i)], settings);
    EXPECT_TRUE(painted.Pixels() == expected.Pixels());
  }
  g_failAt = -1;
}

}  // namespace
}  // namespace sm::reports
