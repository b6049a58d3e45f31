// SPDX-License-Identifier: MIT
// How close whole runs come to the floor: each against a peer that does the least the same
// files need, side by side in one run, as medians of interleaved repetitions.
//
// Usage: floor_bench [--repeats N] [--data DIR] [--installation DIR] [--build DIR]
//   1. 50 synthetic years (1.5 million records): stormap over the whole period, against cat
//      of the same files (goal: at most 7 x).
//   2. The tornado record 1950-2022 to a PNG (ICT, scale 10): stormap, against cat of the
//      yearly files it reads (goal: at most 2.5 x; told both for the report files alone and
//      with the values files beside them, which the run reads too), and against GMT drawing
//      the same tracks and points (goal: at most 20 ms, 25 x faster than GMT); GMT is
//      skipped with a message where it is not installed.
//   3. The base map alone (the default installation, a period without reports): stormap,
//      against /bin/true (goal: at most 8 ms).
//   4. The import of the tornado zip: stormap-import, against Python's csv module reading
//      the same zip (goal: at most 1.5 x).
//   5. Peak memory of stormap over 10 and over 50 synthetic years (goal: the same).
// DIR defaults to the team's shared data (needed by 2 and 4) and the installation to the
// build's default installation (cmake --build build --target installation). --build times
// the programs of another build tree (an older version, say) instead of this one's.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "bench_runs.hpp"
#include "common/station_list.hpp"

namespace {

namespace fs = std::filesystem;
using sm::bench::Median;
using sm::bench::Timed;
using sm::bench::TimeRun;

constexpr int kFirstYear = 1960;

// The programs timed.
std::string g_stormap = SM_STORMAP_EXE;
std::string g_import = SM_IMPORT_EXE;
constexpr int kYears = 50;
constexpr int kRecordsPerYear = 30000;

/// A peer measured against stormap: the median seconds of each.
struct Pair {
  double ours = 0;
  double peer = 0;
  long oursRssKb = 0;
};

/// Runs ours and the peer alternately, repeats times each, after one warm-up of each;
/// prepare (if any) runs before every run of either and is not timed.
Pair Interleaved(const std::vector<std::string>& ours, const std::vector<std::string>& peer, const fs::path& cwd,
                 int repeats, const std::function<void()>& prepare = {}) {
  std::vector<double> a, b;
  Pair pair;
  auto run = [&](const std::vector<std::string>& args) {
    if (prepare) prepare();
    return TimeRun(args, cwd);
  };
  run(ours);
  if (!peer.empty()) run(peer);
  for (int i = 0; i < repeats; ++i) {
    const Timed t = run(ours);
    if (t.status != 0) {
      std::cerr << "floor_bench: " << ours.front() << " failed (status " << t.status << ") in " << cwd << "\n";
      std::exit(1);
    }
    a.push_back(t.seconds);
    pair.oursRssKb = std::max(pair.oursRssKb, t.maxRssKb);
    if (!peer.empty()) b.push_back(run(peer).seconds);
  }
  pair.ours = Median(a);
  pair.peer = Median(b);
  return pair;
}

std::vector<std::string> StormapArgs(const std::string& commandLine) {
  return {g_stormap, "--no-window", "--png", "map.png", "--printer", "print.raw", "--keys", "x", commandLine};
}

void Ratio(const Pair& pair, const char* peerName, const char* ratioName) {
  std::printf("  stormap %.1f ms, %s %.1f ms: %s %.2f\n", pair.ours * 1e3, peerName, pair.peer * 1e3, ratioName,
              pair.ours / pair.peer);
}

}  // namespace

int main(int argc, char** argv) {
  sm::bench::RunOptions run{7, SM_SHARED_DATA_DIR, SM_DEFAULT_INSTALLATION, g_stormap, g_import};
  if (!sm::bench::ParseRunOptions(argc, argv, "floor_bench", run)) return 2;
  const int repeats = run.repeats;
  const fs::path data = run.data, installation = run.installation;
  g_stormap = run.stormap;
  g_import = run.import;
  double load[3] = {0, 0, 0};
  getloadavg(load, 3);
  std::printf("floor_bench: %d repetitions each, medians; %ld cores, load average %.1f %.1f %.1f at the start\n",
              repeats, sysconf(_SC_NPROCESSORS_ONLN), load[0], load[1], load[2]);
  sm::bench::Scratch scratch("floor_bench", "FLOOR_BENCH_KEEP");

  // 1 and 5: the synthetic database.
  {
    const fs::path dir = scratch.dir / "synthetic";
    sm::bench::WriteSyntheticInstallation(dir);
    std::mt19937 rng(19900520);
    std::vector<std::string> cat = {"cat"};
    std::uintmax_t bytes = 0;
    for (int y = kFirstYear; y < kFirstYear + kYears; ++y) {
      const fs::path file = dir / "data" / ("SVR" + std::to_string(y));
      sm::bench::Write(file, sm::bench::SyntheticYear(y, kRecordsPerYear, rng));
      bytes += fs::file_size(file);
      cat.push_back(file.string());
    }
    const std::string last = sm::bench::Digits((kFirstYear + kYears - 1) % 100, 2);
    const std::string tenth = sm::bench::Digits((kFirstYear + 9) % 100, 2);
    const std::string period = "0101" + sm::bench::Digits(kFirstYear % 100, 2) + " 0000 1231" + last + " 2359 OKC 5";
    const Pair fifty = Interleaved(StormapArgs(period), cat, dir, repeats);
    std::printf("1. %d synthetic years, %d records (%.1f MB), \"%s\"; goal at most 7 x cat\n", kYears,
                kYears * kRecordsPerYear, static_cast<double>(bytes) / 1e6, period.c_str());
    Ratio(fifty, "cat of the same files", "stormap / cat");
    const std::string tenYears = "0101" + sm::bench::Digits(kFirstYear % 100, 2) + " 0000 1231" + tenth + " 2359 OKC 5";
    const Pair ten = Interleaved(StormapArgs(tenYears), {}, dir, std::max(1, repeats / 2));
    std::printf("5. peak memory of stormap: %ld kB over 10 years, %ld kB over 50 years (goal: the same)\n",
                ten.oursRssKb, fifty.oursRssKb);
  }

  // 3: the base map alone.
  if (fs::exists(installation / "stormap.cfg")) {
    const Pair base = Interleaved(StormapArgs("010180 0000 123180 2359 OKC 1"), {"/bin/true"}, installation, repeats);
    std::printf("3. the base map alone (%s, a period without reports); goal at most 8 ms\n", installation.c_str());
    Ratio(base, "/bin/true", "stormap / true");
  } else {
    std::printf("3. skipped: no installation in %s (cmake --build build --target installation)\n", installation.c_str());
  }

  const fs::path zip = data / "spc/database/1950-2022_torn.csv.zip";
  if (!fs::exists(zip)) {
    std::printf("2. and 4. skipped: %s is absent (--data DIR)\n", zip.c_str());
    return 0;
  }

  // 4: the import of the tornado zip, into an empty data directory each time.
  {
    const fs::path dir = scratch.dir / "import";
    fs::create_directories(dir);
    const fs::path target = dir / "data";
    const std::vector<std::string> import = {g_import, "reports", "--data", target.string(), zip.string()};
    const std::vector<std::string> python = {
        "python3", "-c",
        "import csv, io, sys, zipfile\n"
        "archive = zipfile.ZipFile(sys.argv[1])\n"
        "rows = sum(1 for name in archive.namelist()\n"
        "           for row in csv.reader(io.TextIOWrapper(archive.open(name), encoding='utf-8', newline='')))\n"
        "print(rows)\n",
        zip.string()};
    const Pair imported = Interleaved(import, sm::bench::HaveProgram("python3") ? python : std::vector<std::string>{}, dir, repeats,
                                      [&] {
                                        std::error_code ec;
                                        fs::remove_all(target, ec);
                                        fs::create_directories(target);
                                      });
    std::printf("4. import of %s; goal at most 1.5 x Python's csv module reading it\n", zip.filename().c_str());
    if (imported.peer > 0) {
      Ratio(imported, "python3 csv", "import / python");
    } else {
      std::printf("  stormap-import %.1f ms; python3 is not installed\n", imported.ours * 1e3);
    }
  }

  // 2: the tornado record to a PNG.
  if (fs::exists(installation / "stormap.cfg")) {
    const fs::path dir = scratch.dir / "record";
    if (!sm::bench::MakeRecordInstallation(installation, zip, g_import, dir)) {
      std::cerr << "floor_bench: the import of " << zip << " failed\n";
      return 1;
    }
    const std::string record = "010150 0000 123122 2359 ICT 10";
    // The yearly files the run reads: the severe-report file of each year, and the values
    // file beside it where the import wrote one.
    std::vector<std::string> reports = {"cat"}, withValues = {"cat"};
    std::uintmax_t reportBytes = 0, valueBytes = 0;
    for (int year = 1950; year <= 2022; ++year) {
      const fs::path file = dir / "data" / ("SVR" + std::to_string(year));
      const fs::path values = dir / "data" / ("VALUES" + std::to_string(year) + ".csv");
      if (fs::exists(file)) {
        reports.push_back(file.string());
        withValues.push_back(file.string());
        reportBytes += fs::file_size(file);
      }
      if (fs::exists(values)) {
        withValues.push_back(values.string());
        valueBytes += fs::file_size(values);
      }
    }
    const Pair againstReports = Interleaved(StormapArgs(record), reports, dir, repeats);
    std::printf("2. the tornado record 1950-2022 to a PNG, \"%s\"; goal at most 2.5 x cat of its yearly files\n",
                record.c_str());
    // What the run makes: the screen as a PNG and the run summary; the summary's count of
    // whole tornadoes is what reads the tornado column of the values files.
    std::printf("  outputs: the screen (PNG) and the run summary, whose whole tornadoes take the values files\n");
    std::printf("  its report files (%.1f MB):\n", static_cast<double>(reportBytes) / 1e6);
    Ratio(againstReports, "cat", "stormap / cat");
    if (valueBytes > 0) {
      const Pair againstAll = Interleaved(StormapArgs(record), withValues, dir, repeats);
      std::printf("  its report files and the values files beside them (%.1f MB):\n",
                  static_cast<double>(reportBytes + valueBytes) / 1e6);
      Ratio(againstAll, "cat", "stormap / cat");
    }
    std::vector<std::string> gmt;
    if (sm::bench::HaveProgram("gmt")) {
      sm::bench::WriteGmtInput(dir / "data", dir / "tracks.txt", dir / "points.txt");
      // The same tracks (three pixels thick) and point triangles on a polar stereographic map
      // of the same region, 640 pixels wide.
      gmt = {"sh", "-c",
             "gmt begin gmtmap png E100 && gmt plot tracks.txt -R-127/-65/22/52 -JS-97.43/90/6.4i -W1.5p,red "
             "&& gmt plot points.txt -Si0.07i -Gred && gmt end"};
    }
    const Pair drawn = Interleaved(StormapArgs(record), gmt, dir, repeats);
    std::printf("  and against GMT: goal at most 20 ms and 25 x faster than GMT\n");
    if (!gmt.empty()) {
      Ratio(drawn, "GMT drawing the same tracks", "stormap / GMT");
      std::printf("  GMT / stormap: %.1f\n", drawn.peer / drawn.ours);
    } else {
      std::printf("  stormap %.1f ms; GMT is not installed (apt-get install gmt): its run is skipped\n",
                  drawn.ours * 1e3);
    }
  }
  return 0;
}
