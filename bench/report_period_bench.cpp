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
#include "stormap/station_list.hpp"

namespace {

namespace fs = std::filesystem;

constexpr int kFirstYear = 1960;
constexpr std::array<int, 12> kMonthDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

std::string Digits(int value, int width) {
  std::string text = std::to_string(value);
  if (static_cast<int>(text.size()) < width) text.insert(0, static_cast<std::size_t>(width) - text.size(), '0');
  return text;
}

std::string Blanked(int value, int width) {
  std::string text = std::to_string(value);
  if (static_cast<int>(text.size()) < width) text.insert(0, static_cast<std::size_t>(width) - text.size(), ' ');
  return text;
}

/// Packed ddmm (or dddmm) of decimal degrees.
std::string Packed(double degrees, int width) {
  const int whole = static_cast<int>(degrees);
  const int minutes = std::min(59, static_cast<int>((degrees - whole) * 60));
  return Digits(whole * 100 + minutes, width);
}

/// One year of reports in date order: about a tenth tornadoes (most with tracks), the rest
/// hail and wind, spread over the central and eastern states.
std::string YearFile(int fullYear, int records, std::mt19937& rng) {
  std::uniform_real_distribution<double> lat(29.0, 44.0), lon(82.0, 104.0), step(-0.3, 0.3);
  std::uniform_int_distribution<int> kindPick(0, 99), hhmm(0, 23), minute(0, 59), size(75, 275), speed(0, 90);
  std::uniform_int_distribution<int> county(1, 199), fscale(0, 4);
  std::string out;
  out.reserve(static_cast<std::size_t>(records) * 80);
  for (int i = 0; i < records; ++i) {
    int dayOfYear = static_cast<int>(static_cast<long long>(i) * 365 / records);
    int month = 0;
    while (dayOfYear >= kMonthDays[static_cast<std::size_t>(month)]) dayOfYear -= kMonthDays[static_cast<std::size_t>(month++)];
    std::string r(80, ' ');
    auto put = [&r](std::size_t column, const std::string& text) {
      std::copy(text.begin(), text.end(), r.begin() + static_cast<std::ptrdiff_t>(column - 1));
    };
    const int k = kindPick(rng);
    const int kind = k < 10 ? 1 : k < 55 ? 6 : 7;
    const double la = lat(rng), lo = lon(rng);
    put(1, Digits(fullYear % 100, 2));
    put(6, Blanked(40, 2));
    put(8, Digits(month + 1, 2));
    put(10, Digits(dayOfYear + 1, 2));
    put(12, Digits(hhmm(rng) * 100 + minute(rng), 4));
    put(18, std::to_string(kind));
    put(23, Packed(la, 4));
    put(27, Packed(lo, 5));
    if (kind == 1) {
      if (k < 8) {
        put(32, Packed(la + step(rng), 4));
        put(36, Packed(lo + step(rng), 5));
      } else {
        put(32, "0000");
        put(36, "00000");
      }
      put(75, std::to_string(fscale(rng)));
    } else {
      put(77, Blanked(kind == 6 ? size(rng) : speed(rng), 3));
    }
    put(52, "  0");
    put(56, "  0");
    put(59, "0");
    put(63, Digits(county(rng), 3));
    r[79] = '\n';
    out += r;
  }
  return out;
}

void Write(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

/// Runs a program with arguments in a directory, output discarded; returns seconds taken.
double TimeRun(const std::vector<std::string>& args, const fs::path& cwd, int& status) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(127);
    std::freopen("/dev/null", "w", stdout);
    std::freopen("/dev/null", "w", stderr);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  status = -1;
  waitpid(pid, &status, 0);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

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
  fs::create_directories(dir / "data");
  Write(dir / "STANDARD.STN", sm::stormap::StationFileWithOne("OKC", 72353, 3539, 9760));
  Write(dir / "PCCARTO.DAT", "35,97.5\r\n100\r\n0,0\r\n0,0\r\n");
  Write(dir / "stormap.cfg", "data/\ngrids/\nimages/\n");
  Write(dir / "PCMAP.DAT", "BOX\n5\n36.5,99.0\n36.5,96.0\n34.5,96.0\n34.5,99.0\n36.5,99.0\n");

  std::mt19937 rng(19900520);
  std::vector<std::string> catArgs = {"cat"};
  std::uintmax_t bytes = 0;
  for (int y = kFirstYear; y < kFirstYear + years; ++y) {
    const fs::path file = dir / "data" / ("SVR" + std::to_string(y));
    Write(file, YearFile(y, perYear, rng));
    bytes += fs::file_size(file);
    catArgs.push_back(file.string());
  }
  const int lastYear = kFirstYear + years - 1;
  const std::string period = "0101" + Digits(kFirstYear % 100, 2) + " 0000 1231" + Digits(lastYear % 100, 2) + " 2359";
  const std::vector<std::string> stormapArgs = {SM_STORMAP_EXE, "--no-window", "--png",        "map.png",
                                                "--printer",    "print.raw",   "--keys",       "x",
                                                period + " OKC 5"};

  int status = 0;
  TimeRun(catArgs, dir, status);  // warm the page cache
  double stormapBest = 1e30, catBest = 1e30;
  for (int i = 0; i < repeats; ++i) {
    stormapBest = std::min(stormapBest, TimeRun(stormapArgs, dir, status));
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::cerr << "stormap failed (status " << status << ")\n";
      return 1;
    }
    catBest = std::min(catBest, TimeRun(catArgs, dir, status));
  }
  // Two days at the start of the last year: the reading of that year's file stops at the
  // first record after the end day, so this costs little more than the start-up.
  const std::string shortPeriod = "0101" + Digits(lastYear % 100, 2) + " 0000 0102" + Digits(lastYear % 100, 2) + " 2359";
  std::vector<std::string> shortArgs = stormapArgs;
  shortArgs.back() = shortPeriod + " OKC 5";
  double shortBest = 1e30;
  for (int i = 0; i < repeats; ++i) shortBest = std::min(shortBest, TimeRun(shortArgs, dir, status));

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
