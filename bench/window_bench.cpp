// SPDX-License-Identifier: MIT
// The cost of showing the screen in a window: drawing with the window refreshed from the
// draw observer against drawing without a window, the time of one full frame, and the
// slide show's images per second (plane files loaded and shown).
//
// Usage: window_bench [LINES]   (default 200000 lines). Needs a display; without one, run it
// as  xvfb-run -s "-screen 0 1280x1024x24" window_bench
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>
#include <string>
#include <thread>

#include "common/plane_files.hpp"
#include "platform/diagnostics.hpp"
#include "platform/screen.hpp"
#include "platform/window.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Short random lines like those of an outline layer, a few pixels each.
double DrawLines(sm::platform::Screen& screen, long lines) {
  std::mt19937 random{1990};
  std::uniform_real_distribution<float> x{0, 639}, y{0, 479}, step{-6, 6};
  const auto start = Clock::now();
  for (long i = 0; i < lines; ++i) {
    const float x1 = x(random), y1 = y(random);
    screen.Line(x1, y1, x1 + step(random), y1 + step(random), static_cast<int>(i % 15) + 1);
  }
  return Seconds(start);
}

}  // namespace

int main(int argc, char** argv) {
  const long lines = argc > 1 ? std::atol(argv[1]) : 200000;
  if (!sm::platform::DisplayAvailable()) {
    std::cerr << "window_bench needs a display; run it as: xvfb-run -s \"-screen 0 1280x1024x24\" " << argv[0]
              << '\n';
    return 0;
  }
  std::string error;
  auto window = sm::platform::OpenWindow("window_bench", error);
  if (!window) {
    std::cerr << "window_bench: " << error << '\n';
    return 1;
  }

  // Each drawing runs three times; the best time counts (the others met a busy machine).
  constexpr int kRuns = 3;
  sm::platform::Screen plain;
  double plainSeconds = 1e30;
  for (int run = 0; run < kRuns; ++run) plainSeconds = std::min(plainSeconds, DrawLines(plain, lines));

  sm::platform::Screen shown;
  shown.SetDrawObserver([&] { window->Present(shown); });
  double shownSeconds = 1e30;
  for (int run = 0; run < kRuns; ++run) shownSeconds = std::min(shownSeconds, DrawLines(shown, lines));
  shown.SetDrawObserver(nullptr);

  // A full frame: one pixel changes between frames, so each is converted, uploaded and shown.
  constexpr int kFrames = 200;
  auto start = Clock::now();
  for (int i = 0; i < kFrames; ++i) {
    shown.SetPixel(0, 0, i % 16);
    window->Present(shown, true);
  }
  const double frameSeconds = Seconds(start) / kFrames;
  // A key poll that finds the screen unchanged shows nothing new.
  constexpr int kPolls = 30;
  double pollSeconds = 0;
  for (int i = 0; i < kPolls; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(40));  // past the frame interval
    const auto poll = Clock::now();
    window->Present(shown);
    (void)window->PollKey();
    pollSeconds += Seconds(poll);
  }

  // The slide show: every image loaded from its plane files and shown at once.
  const fs::path dir = fs::temp_directory_path() / ("window_bench_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  sm::platform::Diagnostics diag("window_bench");
  sm::common::SaveImage(shown, (dir / "A").string(), diag);
  sm::common::SaveImage(plain, (dir / "B").string(), diag);
  constexpr int kImages = 200;
  start = Clock::now();
  for (int i = 0; i < kImages; ++i) {
    (void)sm::common::LoadPlanes(shown, (dir / (i % 2 == 0 ? "A" : "B")).string());
    window->Present(shown, true);
    (void)window->PollKey();
  }
  const double imageSeconds = Seconds(start) / kImages;
  fs::remove_all(dir);

  std::printf("lines drawn:                  %ld\n", lines);
  std::printf("drawing without a window:     %.3f s (%.0f ns a line)\n", plainSeconds, plainSeconds / lines * 1e9);
  std::printf("drawing shown in the window:  %.3f s (%.0f ns a line, %.1f %% more)\n", shownSeconds,
              shownSeconds / lines * 1e9, (shownSeconds / plainSeconds - 1) * 100);
  std::printf("one full frame:               %.2f ms\n", frameSeconds * 1e3);
  std::printf("idle key poll:                %.3f ms\n", pollSeconds / kPolls * 1e3);
  std::printf("slide show:                   %.1f images a second (%.2f ms each)\n", 1 / imageSeconds,
              imageSeconds * 1e3);
  return 0;
}
