// SPDX-License-Identifier: MIT
// What the whole-program benchmarks share: a synthetic report database and timed runs.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/degrees.hpp"
#include "common/numbers.hpp"
#include "common/station_list.hpp"

namespace sm::bench {

namespace fs = std::filesystem;

inline std::string Digits(int value, int width) {
  std::string text = std::to_string(value);
  if (static_cast<int>(text.size()) < width) text.insert(0, static_cast<std::size_t>(width) - text.size(), '0');
  return text;
}

inline std::string Blanked(int value, int width) {
  std::string text = std::to_string(value);
  if (static_cast<int>(text.size()) < width) text.insert(0, static_cast<std::size_t>(width) - text.size(), ' ');
  return text;
}

/// Packed ddmm (or dddmm) of decimal degrees.
inline std::string Packed(double degrees, int width) {
  const int whole = static_cast<int>(degrees);
  const int minutes = std::min(59, static_cast<int>((degrees - whole) * 60));
  return Digits(whole * 100 + minutes, width);
}

/// One year of reports in date order: about a tenth tornadoes (most with tracks), the rest
/// hail and wind, spread over the central and eastern states.
inline std::string SyntheticYear(int fullYear, int records, std::mt19937& rng) {
  constexpr std::array<int, 12> kMonthDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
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

inline void Write(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

/// What one run of a program took.
struct Timed {
  double seconds = 0;
  long maxRssKb = 0;
  int status = -1;  ///< exit status, -1 when the program did not exit normally
};

/// The installation the synthetic database is read from: station OKC at the centre, a
/// projection, the configuration and one small outline; its data directory made, empty.
inline void WriteSyntheticInstallation(const fs::path& dir) {
  fs::create_directories(dir / "data");
  Write(dir / "STANDARD.STN", sm::common::StationFileWithOne("OKC", 72353, 3539, 9760));
  Write(dir / "PCCARTO.DAT", "35,97.5\r\n100\r\n0,0\r\n0,0\r\n");
  Write(dir / "stormap.cfg", "data/\ngrids/\nimages/\n");
  Write(dir / "PCMAP.DAT", "BOX\n5\n36.5,99.0\n36.5,96.0\n34.5,96.0\n34.5,99.0\n36.5,99.0\n");
}

/// Runs a program with arguments in a directory, without a display, output discarded.
inline Timed TimeRun(const std::vector<std::string>& args, const fs::path& cwd) {
  // What the parent printed must not be printed again by the child's streams.
  std::fflush(nullptr);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(127);
    if (std::freopen("/dev/null", "w", stdout) == nullptr || std::freopen("/dev/null", "w", stderr) == nullptr) _exit(127);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  Timed t;
  t.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  t.maxRssKb = usage.ru_maxrss;
  t.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return t;
}

/// The median of some values (the mean of the middle two for an even count).
inline double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

/// A temporary directory /tmp/NAME.XXXXXX, removed at the end unless the environment
/// variable keepVariable is set (then its place is printed).
class Scratch {
 public:
  Scratch(const std::string& name, const char* keepVariable) : m_keep(keepVariable) {
    std::string pattern = "/tmp/" + name + ".XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) std::exit(1);
    dir = pattern;
  }
  ~Scratch() {
    if (std::getenv(m_keep) == nullptr) {
      std::error_code ec;
      fs::remove_all(dir, ec);
    } else {
      std::printf("scratch directory kept in %s\n", dir.c_str());
    }
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  fs::path dir;

 private:
  const char* m_keep;
};

/// What the benchmarks that run the programs on the team's data are told.
struct RunOptions {
  int repeats = 7;
  fs::path data;          ///< the shared data (--data DIR)
  fs::path installation;  ///< the installation whose map files are used (--installation DIR)
  std::string stormap;    ///< the programs timed: this build's, or those of --build DIR
  std::string import;
};

/// Reads [--repeats N] [--data DIR] [--installation DIR] [--build DIR] into options (which
/// hold the defaults). Returns false, having printed the usage, for anything else.
inline bool ParseRunOptions(int argc, char** argv, const char* program, RunOptions& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--repeats" && i + 1 < argc) {
      options.repeats = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--data" && i + 1 < argc) {
      options.data = argv[++i];
    } else if (arg == "--installation" && i + 1 < argc) {
      options.installation = argv[++i];
    } else if (arg == "--build" && i + 1 < argc) {
      const fs::path build = argv[++i];
      options.stormap = (build / "src/stormap/stormap").string();
      options.import = (build / "tools/import/stormap-import").string();
    } else {
      std::fprintf(stderr, "usage: %s [--repeats N] [--data DIR] [--installation DIR] [--build DIR]\n", program);
      return false;
    }
  }
  return true;
}

/// An installation in dir for the tornado record: the map files of installation and the
/// reports of the SPC's tornado zip, imported by the importer import. False when the import fails.
inline bool MakeRecordInstallation(const fs::path& installation, const fs::path& zip, const std::string& import,
                                   const fs::path& dir) {
  fs::create_directories(dir / "data");
  for (const char* name : {"stormap.cfg", "PCCARTO.DAT", "PCMAP.DAT", "STANDARD.MAP", "STANDARD.STN", "FIGMAP.DAT"}) {
    // The figures' base map comes with newer installations only.
    if (std::string_view(name) == "FIGMAP.DAT" && !fs::exists(installation / name)) continue;
    fs::copy_file(installation / name, dir / name, fs::copy_options::overwrite_existing);
  }
  return TimeRun({import, "reports", "--data", (dir / "data").string(), zip.string()}, dir).status == 0;
}

/// Whether a program of that name is on the PATH.
inline bool HaveProgram(const std::string& name) {
  return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

/// The tracks (start and end both given) and points of every tornado record of the files
/// TORN1950 to TORN2022 in data, in degrees with west longitudes negative, as GMT reads them.
inline void WriteGmtInput(const fs::path& data, const fs::path& tracks, const fs::path& points) {
  std::ostringstream t, p;
  for (int year = 1950; year <= 2022; ++year) {
    std::ifstream in(data / ("TORN" + std::to_string(year)), std::ios::binary);
    std::string record(80, ' ');
    while (in.read(record.data(), 80)) {
      auto degrees = [&](std::size_t first, std::size_t width) {
        return sm::common::DdmmToDegrees(sm::common::Columns(record, first, width));
      };
      const float slat = degrees(23, 4), slon = degrees(27, 5), elat = degrees(32, 4), elon = degrees(36, 5);
      if (elat != 0 && elon != 0) {
        t << ">\n" << -slon << ' ' << slat << '\n' << -elon << ' ' << elat << '\n';
      } else {
        p << -slon << ' ' << slat << '\n';
      }
    }
  }
  Write(tracks, t.str());
  Write(points, p.str());
}

}  // namespace sm::bench
