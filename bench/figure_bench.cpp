// SPDX-License-Identifier: MIT
// What a figure adds to a run: the tornado record 1950-2022 (ICT, scale 10) drawn without a
// figure, then with a 2560 x 1920 PNG (in the light theme and in the dark), an SVG and a PDF
// figure (792 x 594 points), beside GMT
// drawing the same tracks and points as a PNG of the same width and as a PDF. Each as the
// median of interleaved repetitions, with the figure's file size and the run's peak memory.
//
// Usage: figure_bench [--repeats N] [--data DIR] [--installation DIR] [--build DIR]
// DIR defaults to the team's shared data (spc/database/1950-2022_torn.csv.zip) and the
// build's default installation (cmake --build build --target installation). GMT is skipped
// with a message where it is not installed. FIGURE_BENCH_KEEP=1 keeps the scratch directory
// with the figures for a look.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "bench_runs.hpp"

namespace {

namespace fs = std::filesystem;
using sm::bench::Median;
using sm::bench::Timed;
using sm::bench::TimeRun;

std::string g_stormap = SM_STORMAP_EXE;
std::string g_import = SM_IMPORT_EXE;

constexpr const char* kRecord = "010150 0000 123122 2359 ICT 10";

/// One way of drawing the record, timed.
struct Way {
  std::string name;
  std::vector<std::string> args;
  fs::path output;  ///< the file it makes (the figure, GMT's picture); empty for none
  std::vector<double> seconds;
  long peakKb = 0;
  bool failed = false;
};

std::vector<std::string> StormapArgs(const std::vector<std::string>& figure) {
  std::vector<std::string> args = {g_stormap, "--no-window", "--png", "map.png", "--printer", "print.raw", "--keys", "x"};
  args.insert(args.end(), figure.begin(), figure.end());
  args.push_back(kRecord);
  return args;
}

/// GMT drawing the tracks (three screen pixels thick) and point triangles on a polar
/// stereographic map of the same region, as the floor benchmark draws them, in format
/// (png or pdf), the map width wide, at dpi for a PNG.
std::vector<std::string> GmtArgs(const std::string& format, const std::string& width, const std::string& dpi) {
  return {"sh", "-c",
          "gmt begin gmtmap " + format + (dpi.empty() ? "" : " E" + dpi) +
              " && gmt plot tracks.txt -R-127/-65/22/52 -JS-97.43/90/" + width +
              " -W1.5p,red && gmt plot points.txt -Si0.07i -Gred && gmt end"};
}

}  // namespace

int main(int argc, char** argv) {
  sm::bench::RunOptions run{5, SM_SHARED_DATA_DIR, SM_DEFAULT_INSTALLATION, g_stormap, g_import};
  if (!sm::bench::ParseRunOptions(argc, argv, "figure_bench", run)) return 2;
  const int repeats = run.repeats;
  const fs::path data = run.data, installation = run.installation;
  g_stormap = run.stormap;
  g_import = run.import;
  const fs::path zip = data / "spc/database/1950-2022_torn.csv.zip";
  if (!fs::exists(zip) || !fs::exists(installation / "stormap.cfg")) {
    std::printf("figure_bench skipped: it needs %s (--data DIR) and an installation in %s "
                "(cmake --build build --target installation)\n",
                zip.c_str(), installation.c_str());
    return 0;
  }
  double load[3] = {0, 0, 0};
  getloadavg(load, 3);
  std::printf("figure_bench: %d repetitions each, interleaved, medians; %ld cores, load average %.1f %.1f %.1f\n",
              repeats, sysconf(_SC_NPROCESSORS_ONLN), load[0], load[1], load[2]);
  sm::bench::Scratch scratch("figure_bench", "FIGURE_BENCH_KEEP");
  const fs::path dir = scratch.dir / "record";
  if (!sm::bench::MakeRecordInstallation(installation, zip, g_import, dir)) {
    std::cerr << "figure_bench: the import of " << zip << " failed\n";
    return 1;
  }

  std::vector<Way> ways = {
      {"stormap, no figure", StormapArgs({}), {}, {}, 0, false},
      {"stormap --figure record.png (2560 x 1920)", StormapArgs({"--figure", "record.png"}), dir / "record.png", {}, 0, false},
      {"  the same, --figure-theme dark", StormapArgs({"--figure", "dark.png", "--figure-theme", "dark"}), dir / "dark.png", {}, 0,
       false},
      {"stormap --figure record.svg (792 x 594 pt)", StormapArgs({"--figure", "record.svg"}), dir / "record.svg", {}, 0, false},
      {"stormap --figure record.pdf (792 x 594 pt)", StormapArgs({"--figure", "record.pdf"}), dir / "record.pdf", {}, 0, false},
  };
  if (sm::bench::HaveProgram("gmt")) {
    sm::bench::WriteGmtInput(dir / "data", dir / "tracks.txt", dir / "points.txt");
    // 6.4 inches at 400 dots an inch: 2560 pixels wide; the PDF as wide as the figure's page.
    ways.push_back({"GMT, the same tracks to a PNG 2560 wide", GmtArgs("png", "6.4i", "400"), dir / "gmtmap.png", {}, 0, false});
    ways.push_back({"GMT, the same tracks to a PDF 11 in wide", GmtArgs("pdf", "11i", ""), dir / "gmtmap.pdf", {}, 0, false});
  } else {
    std::printf("GMT is not installed (apt-get install gmt): its runs are skipped\n");
  }

  for (int round = -1; round < repeats; ++round) {  // round -1 warms the caches up
    for (Way& way : ways) {
      if (way.failed) continue;
      const Timed t = TimeRun(way.args, dir);
      if (t.status != 0 && way.args.front() != g_stormap) {
        // GMT makes PNG and PDF through Ghostscript (apt-get install ghostscript).
        std::printf("%s failed (status %d): skipped; GMT needs Ghostscript for PNG and PDF\n", way.name.c_str(),
                    t.status);
        way.failed = true;
        continue;
      }
      if (t.status != 0) {
        std::cerr << "figure_bench: " << way.name << " failed (status " << t.status << ") in " << dir << "\n";
        return 1;
      }
      if (round < 0) continue;
      way.seconds.push_back(t.seconds);
      way.peakKb = std::max(way.peakKb, t.maxRssKb);
    }
  }
  const double base = Median(ways.front().seconds);
  std::printf("the tornado record 1950-2022, \"%s\"\n", kRecord);
  std::printf("  %-44s %9s %12s %12s %13s\n", "", "run (ms)", "figure (ms)", "file (kB)", "peak mem (kB)");
  for (const Way& way : ways) {
    if (way.failed) continue;
    const double ms = Median(way.seconds) * 1e3;
    const bool ours = way.args.front() == g_stormap;
    std::error_code ec;
    const auto size = way.output.empty() ? 0 : fs::file_size(way.output, ec);
    char added[32] = "";
    if (ours && !way.output.empty()) std::snprintf(added, sizeof added, "%.1f", ms - base * 1e3);
    char file[32] = "";
    if (!way.output.empty()) std::snprintf(file, sizeof file, "%.0f", ec ? -1.0 : static_cast<double>(size) / 1e3);
    std::printf("  %-44s %9.1f %12s %12s %13ld\n", way.name.c_str(), ms, added, file, way.peakKb);
  }
  return 0;
}
