// SPDX-License-Identifier: MIT
// Reading a fifty-year report database: a whole headless stormap run against cat of the same files.
//
// Usage: report_period_bench [years [records-per-year [repeats]]]
// Makes a synthetic database (default 50 years from 1960, 30000 records a year, in date order)
// in a temporary installation, times the real stormap binary over the whole period (best of
// the repeats, after one warm-up read of the files), times cat of the same files to /dev/null,
// and prints both and their ratio; then times a two-day period at the start of the last year.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <vector>
#include "bench_runs.hpp"
#include "common/station_list.hpp"

namespace {

namespace fs = std::filesystem;
using sm::bench::Digits;
using sm::bench::TimeRun;
using sm::bench::Write;

constexpr int kFirstYear = 1960;

}  // namespace

int main(int argc, char** argv) {
  const int years = argc > 1 ? std::atoi(argv[1]) : 50;
  const int perYear = argc > 2 ? std::atoi(argv[2]) : 30000;
  const int repeats = argc > 3 ? std::atoi(argv[3]) : 3;
  if (years < 1 || years > 90 || perYear < 1 || repeats < 1) {
    std::cerr << "usage: report_period_bench [years (1-90) [records-per-year [repeats]]]\n";
    return 2;
  }

  char pattern[] = "/tmp/report_period_bench.XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  const fs::path dir = pattern;
  sm::bench::WriteSyntheticInstallation(dir);

  std::mt19937 rng(19900520);
  std::vector<std::string> catArgs = {"cat"};
  std::uintmax_t bytes = 0;
  for (int y = kFirstYear; y < kFirstYear + years; ++y) {
    const fs::path file = dir / "data" / ("SVR" + std::to_string(y));
    Write(file, sm::bench::SyntheticYear(y, perYear, rng));
    bytes += fs::file_size(file);
    catArgs.push_back(file.string());
  }
  const int lastYear = kFirstYear + years - 1;
  const std::string period = "0101" + Digits(kFirstYear % 100, 2) + " 0000 1231" + Digits(lastYear % 100, 2) + " 2359";
  const std::vector<std::string> stormapArgs = {SM_STORMAP_EXE, "--no-window", "--png",        "map.png",
                                                "--printer",    "print.raw",   "--keys",       "x",
                                                period + " OKC 5"};

  TimeRun(catArgs, dir);  // warm the page cache
  double stormapBest = 1e30, catBest = 1e30;
  for (int i = 0; i < repeats; ++i) {
    const sm::bench::Timed run = TimeRun(stormapArgs, dir);
    if (run.status != 0) {
      std::cerr << "stormap failed (status " << run.status << ")\n";
      return 1;
    }
    stormapBest = std::min(stormapBest, run.seconds);
    catBest = std::min(catBest, TimeRun(catArgs, dir).seconds);
  }
  // Two days at the start of the last year: the reading of that year's file stops at the
  // first record after the end day, so this costs little more than the start-up.
  const std::string shortPeriod = "0101" + Digits(lastYear % 100, 2) + " 0000 0102" + Digits(lastYear % 100, 2) + " 2359";
  std::vector<std::string> shortArgs = stormapArgs;
  shortArgs.back() = shortPeriod + " OKC 5";
  double shortBest = 1e30;
  for (int i = 0; i < repeats; ++i) shortBest = std::min(shortBest, TimeRun(shortArgs, dir).seconds);

  const double records = static_cast<double>(years) * perYear;
  std::printf("database: %d years %d-%d, %d records a year, %.1f MB\n", years, kFirstYear, lastYear, perYear,
              static_cast<double>(bytes) / 1e6);
  std::printf("stormap \"%s OKC 5\": %.3f s (%.0f records/s)\n", period.c_str(), stormapBest, records / stormapBest);
  std::printf("cat of the same files to /dev/null: %.3f s\n", catBest);
  std::printf("ratio stormap / cat: %.1f\n", stormapBest / catBest);
  std::printf("stormap \"%s OKC 5\" (two days, early stop): %.3f s\n", shortPeriod.c_str(), shortBest);
  if (std::getenv("REPORT_PERIOD_BENCH_KEEP") == nullptr) {
    fs::remove_all(dir);
  } else {
    std::printf("installation kept in %s\n", dir.c_str());
  }
  return 0;
}
