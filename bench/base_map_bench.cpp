// SPDX-License-Identifier: MIT
// Drawing the base-map layers from large synthetic map files: time per point, and the
// memory the process holds while it reads them (the readers stream, so it must not grow).
//
// Usage: base_map_bench [SECTION_RECORDS] [--window]   (default 200000 records in each of
// the 30 section files). Prints the time and points per second of each layer and the peak
// resident memory before and after the drawing. With --window the screen is shown in a
// window (a display is needed, e.g. xvfb-run), so the key poll before every section record
// goes through the window's event queue.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>

#include "map/carto2/projection.hpp"
#include "map/outline_layers.hpp"
#include "platform/diagnostics.hpp"
#include "platform/machine.hpp"
#include "platform/options.hpp"
#include "platform/screen.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

long PeakResidentKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Points of outline-like lines over the conterminous United States: a random walk of
// steps of up to 0.02 degrees (a few pixels at scale 10), kept inside 25-49 N, 67-124 W.
struct PointSource {
  std::mt19937 random{1990};
  std::uniform_real_distribution<float> step{-0.02f, 0.02f};
  float lat = 37.0f, lon = 95.0f;
  void Next() {
    lat = std::clamp(lat + step(random), 25.0f, 49.0f);
    lon = std::clamp(lon + step(random), 67.0f, 124.0f);
  }
};

void WritePcMap(const fs::path& path, long points, PointSource& source) {
  std::ofstream out(path);
  constexpr long kBlock = 500;
  for (long done = 0; done < points; done += kBlock) {
    out << "BLOCK " << done / kBlock << "\n" << kBlock << "\n";
    for (long i = 0; i < kBlock; ++i) {
      source.Next();
      out << source.lat << "," << source.lon << "\n";
    }
  }
  out << "END\n";
}

void WriteCountyMap(const fs::path& path, long lines, PointSource& source) {
  std::ofstream out(path);
  const std::string lead(57, ' ');
  char group[16];
  for (long line = 0; line < lines; ++line) {
    out << lead;
    for (int i = 0; i < 40; ++i) {
      source.Next();
      const float lat = source.lat, lon = source.lon;
      std::snprintf(group, sizeof group, "%02d%02d%03d%02d", static_cast<int>(lat), static_cast<int>(lat * 60) % 60,
                    static_cast<int>(lon), static_cast<int>(lon * 60) % 60);
      out << group;
    }
    out << "\n";
  }
}

void WriteSection(const fs::path& path, long records, PointSource& source) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  char record[32];
  long written = 0;
  int type = 9;
  while (written < records) {
    const long count = std::min<long>(99, records - written - 1);
    std::snprintf(record, sizeof record, "       %2d%6ld   \r\n", type, count);
    out.write(record, 20);
    type = type == 9 ? 10 : (type == 10 ? 3 : 9);  // a third of the boundary segments are not drawn
    ++written;
    for (long i = 0; i < count; ++i, ++written) {
      source.Next();
      const float lat = source.lat, lon = source.lon;
      const int latS = static_cast<int>(lat * 3600), lonS = static_cast<int>(lon * 3600);
      std::snprintf(record, sizeof record, "%3d%02d%02d%4d%02d%02d   \r\n", latS / 3600, latS / 60 % 60, latS % 60,
                    lonS / 3600, lonS / 60 % 60, lonS % 60);
      out.write(record, 20);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  long sectionRecords = 200000;
  bool window = false;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--window") {
      window = true;
    } else {
      sectionRecords = std::atol(argv[i]);
    }
  }
  const fs::path dir = fs::temp_directory_path() / ("base-map-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  PointSource source;
  const long pcmapPoints = 500000, countyLines = 20000;
  WritePcMap(dir / "PCMAP.DAT", pcmapPoints, source);
  WriteCountyMap(dir / "CNTYMAP.DAT", countyLines, source);
  for (int n = 1; n <= 15; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "SECT%02d/S%02d", n, n);
    WriteSection(dir / (std::string(name) + "_PB.GRF"), sectionRecords, source);
    WriteSection(dir / (std::string(name) + "_RD.GRF"), sectionRecords, source);
  }
  fs::current_path(dir);
  const long peakBefore = PeakResidentKb();

  sm::map::Projection projection;
  std::string error;
  if (!projection.InitProjectionFromText("35,97.5\n100\n", 35.4f, 97.6f, 0.0f, error)) {
    std::cerr << error << '\n';
    return 1;
  }
  projection.SetMapScale(10.0f);
  sm::platform::PlatformOptions options;
  options.window = window ? sm::platform::WindowMode::Always : sm::platform::WindowMode::Never;
  options.sections = dir.string();
  sm::platform::Machine machine("stormap", options);
  if (window) machine.EnterGraphics();
  machine.screen.SetClip(1, 1, 639, 465);
  const sm::map::LayerTarget target{projection, machine.screen, machine.diag};

  auto report = [](const char* layer, double seconds, double points) {
    std::printf("%-28s %8.3f s  %12.0f points  %8.2f M points/s\n", layer, seconds, points, points / seconds / 1e6);
  };
  auto start = Clock::now();
  sm::map::DrawPcMap(target, {8, 0xFFFF, 1});
  report("PCMAP.DAT, width 1", Seconds(start), static_cast<double>(pcmapPoints));
  start = Clock::now();
  sm::map::DrawPcMap(target, {8, 0xFFFF, 4});
  report("PCMAP.DAT, width 4", Seconds(start), static_cast<double>(pcmapPoints));
  start = Clock::now();
  sm::map::DrawCountyOutlines(target, {8, 0xFFFF, 1});
  report("CNTYMAP.DAT, width 1", Seconds(start), static_cast<double>(countyLines) * 40);
  start = Clock::now();
  sm::map::DrawSectionLayer(target, machine.Keys(), dir.string(), sm::map::kBoundarySuffix, {8, 0xFFFF, 1});
  report("15 _PB.GRF (key poll/record)", Seconds(start), 15.0 * static_cast<double>(sectionRecords));
  start = Clock::now();
  sm::map::DrawSectionLayer(target, machine.Keys(), dir.string(), sm::map::kRoadSuffix, {13, 0xFFFF, 1});
  report("15 _RD.GRF (key poll/record)", Seconds(start), 15.0 * static_cast<double>(sectionRecords));

  const long peakAfter = PeakResidentKb();
  std::uintmax_t bytes = 0;
  for (const auto& entry : fs::recursive_directory_iterator(dir))
    if (entry.is_regular_file()) bytes += entry.file_size();
  std::printf("map files %.1f MB; peak resident memory %ld kB before drawing, %ld kB after\n",
              static_cast<double>(bytes) / 1e6, peakBefore, peakAfter);
  fs::current_path(fs::temp_directory_path());
  fs::remove_all(dir);
  return 0;
}
