// SPDX-License-Identifier: MIT
// Counting reports into the grid file: opened per report (as built) against a file kept open
// (every count still written through) and against counts kept in memory.
//
// Usage: grid_bench [COUNTS]   (default 100000). Prints the time of each way and checks that
// all three leave the same bytes on disk.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "map/grid.hpp"
#include "platform/diagnostics.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kCells = 53 * 38;

struct Position {
  float x, y;
};

std::vector<Position> Positions(long count) {
  std::mt19937 random(1990);
  std::uniform_real_distribution<float> xs(-27.0f, 27.0f), ys(37.0f, 76.0f);  // some fall outside
  std::vector<Position> positions(static_cast<std::size_t>(count));
  for (Position& p : positions) p = {xs(random), ys(random)};
  return positions;
}

long RecordOffset(Position p, bool& inside) {
  const float x = std::floor(p.x + 0.5f), y = std::floor(p.y + 0.5f);
  inside = x >= -26 && x <= 26 && y >= 38 && y <= 75;
  return inside ? (static_cast<long>(y - 38) * 53 + static_cast<long>(x + 26)) * 4 : 0;
}

std::string Contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

double Seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

}  // namespace

int main(int argc, char** argv) {
  const long counts = argc > 1 ? std::atol(argv[1]) : 100000;
  const std::vector<Position> positions = Positions(counts);
  const fs::path dir = fs::temp_directory_path() / ("grid-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  sm::platform::Diagnostics diag("grid_bench", &std::cerr);

  // 1. As built: CountReport opens, updates and closes the file for every report.
  const std::string perReport = (dir / "PER").string();
  sm::map::CreateGrid(perReport, diag);
  auto start = Clock::now();
  for (const Position& p : positions) sm::map::CountReport(perReport, p.x, p.y, diag);
  const double perReportSeconds = Seconds(start);

  // 2. The file kept open, every count read and written through at once (the same bytes on
  //    disk at every moment as way 1).
  const std::string kept = (dir / "KEPT").string();
  sm::map::CreateGrid(kept, diag);
  start = Clock::now();
  const int fd = ::open((kept + ".GRD").c_str(), O_RDWR);
  for (const Position& p : positions) {
    bool inside = false;
    const long offset = RecordOffset(p, inside);
    if (!inside) continue;
    float value = 0;
    if (::pread(fd, &value, 4, offset) != 4) return 1;
    value += 1.0f;
    if (::pwrite(fd, &value, 4, offset) != 4) return 1;
  }
  ::close(fd);
  const double keptSeconds = Seconds(start);

  // 3. Counts in memory, the file written once at the end.
  const std::string memory = (dir / "MEMORY").string();
  sm::map::CreateGrid(memory, diag);
  start = Clock::now();
  std::vector<float> cells(kCells, 0.0f);
  for (const Position& p : positions) {
    bool inside = false;
    const long offset = RecordOffset(p, inside);
    if (inside) cells[static_cast<std::size_t>(offset / 4)] += 1.0f;
  }
  if (std::FILE* out = std::fopen((memory + ".GRD").c_str(), "r+b")) {
    std::fwrite(cells.data(), 4, cells.size(), out);
    std::fclose(out);
  }
  const double memorySeconds = Seconds(start);

  const std::string reference = Contents(perReport + ".GRD");
  const bool same = reference == Contents(kept + ".GRD") && reference == Contents(memory + ".GRD");
  std::printf("%ld CountReport calls\n", counts);
  std::printf("  opened per report (built):  %8.3f s  %7.2f us per report\n", perReportSeconds,
              1e6 * perReportSeconds / static_cast<double>(counts));
  std::printf("  kept open, written through: %8.3f s  %7.2f us per report\n", keptSeconds,
              1e6 * keptSeconds / static_cast<double>(counts));
  std::printf("  counts kept in memory:      %8.3f s  %7.2f us per report\n", memorySeconds,
              1e6 * memorySeconds / static_cast<double>(counts));
  std::printf("  same grid file from all three: %s\n", same ? "yes" : "NO");
  fs::remove_all(dir);
  return same ? 0 : 1;
}
