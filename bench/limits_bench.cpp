// SPDX-License-Identifier: MIT
// Hostile sizes: a 10 MB line in each text file, an outline file of 50 million points, a
// watch file of a million lines, a report file of a million records. Each case runs the real
// stormap on generated files and prints its time and peak memory; the growing cases run at a
// tenth of the size too, so the ratio shows whether time grows faster than the input.
//
// Usage: limits_bench [SCALE]   SCALE divides every size (default 1; 10 for a quick look).
// Needs about 1 GB of free disk in the temporary directory.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <vector>
#include "common/station_list.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Sizes at SCALE 1. Every one is divided by SCALE, and the three counts below by a further 10 in
// the reduced run of a growing case.
constexpr long kLongLineBytes = 10L * 1000 * 1000;
constexpr long kOutlinePoints = 50L * 1000 * 1000;
constexpr long kWatchLines = 1000L * 1000;
constexpr long kReportRecords = 1000L * 1000;
// The generated watch lines are dated 90 05 20 at 1500, inside this period. Cases append their own
// options to it, so it carries no trailing blank.
constexpr const char* kPeriod = "052090 1200 052190 1200 OKC 1";

// What one run gave. RunIn fills it once the child has ended; until then status stays -1.
struct Measure {
  double seconds = 0;
  long peakKb = 0;
  int status = -1;
  std::string errorHead;
};

// Writes a file piece by piece (nothing of the size of the file is held here).
class Writer {
 public:
  explicit Writer(const fs::path& path) : m_out(path, std::ios::binary | std::ios::trunc) {}
  void Put(const std::string& text) { m_out.write(text.data(), static_cast<std::streamsize>(text.size())); }
  // Gathers copies of text into a block of up to 64 KB, so that small pieces don't cost one write
  // each, then puts the remainder singly. For "x" 10,000,000 times: 65536 / 2 = 32768 copies a
  // block, 305 blocks, then 5,760 single puts. The + 1 keeps an empty text from dividing by zero,
  // and a text longer than a block still gets one copy.
  void Repeat(const std::string& text, long times) {
    std::string block;
    const long perBlock = std::max(1L, 65536L / static_cast<long>(text.size() + 1));
    for (long i = 0; i < perBlock; ++i) block += text;
    long done = 0;
    for (; done + perBlock <= times; done += perBlock) Put(block);
    for (; done < times; ++done) Put(text);
  }

 private:
  std::ofstream m_out;
};

// Columns count from 1, so column must be at least 1. A line too short is padded with blanks
// first, a longer one keeps its tail: " 1" with "123" at column 4 becomes " 1 123".
std::string PutColumns(std::string line, std::size_t column, const std::string& text) {
  if (line.size() < column - 1 + text.size()) line.resize(column - 1 + text.size(), ' ');
  line.replace(column - 1, text.size(), text);
  return line;
}

// Gives 65 characters without a line end: callers add "\r\n" themselves, and one case lengthens
// the line before ending it.
std::string WatchLine() {
  std::string w;
  for (auto [column, text] : std::vector<std::pair<std::size_t, std::string>>{
           {1, " 1"}, {4, "123"}, {8, "90"}, {11, "05"}, {14, "20"}, {17, "1500"}, {22, "1500"}, {27, "2100"},
           {32, "12"}, {36, "3530"}, {41, "09730"}, {47, "3630"}, {52, "09630"}, {57, "0"}, {58, " 60"},
           {62, "0000"}}) {
    w = PutColumns(w, column, text);
  }
  return w;
}

// Gives 80 bytes, 79 columns and the newline, so a million records make 80 MB.
std::string ReportRecord() {
  std::string r;
  for (auto [column, text] : std::vector<std::pair<std::size_t, std::string>>{
           {1, "90"}, {6, "40"}, {8, "0520"}, {12, "1530"}, {18, "6"}, {23, "3530"}, {27, "09730"},
           {52, "  0"}, {56, "  0"}, {59, "1"}, {63, "109"}, {77, "175"}}) {
    r = PutColumns(r, column, text);
  }
  r.resize(79, ' ');
  return r + '\n';
}

// A fresh installation: configuration, stations, projection, small outline files.
void WriteInstallation(const fs::path& dir) {
  // Removing the old tree first keeps one case's oversized file out of the next case's run.
  fs::remove_all(dir);
  fs::create_directories(dir / "data");
  fs::create_directories(dir / "images");
  // Each temporary Writer is destroyed at the end of its statement, which flushes and closes the
  // file before anything reads it.
  Writer(dir / "stormap.cfg").Put("data/\ngrids/\nimages/\n");
  Writer(dir / "STANDARD.STN").Put(sm::common::StationFileWithOne("OKC", 72353, 3539, 9760));
  Writer(dir / "PCCARTO.DAT").Put("35,97.5\n100\n0,0\n0,0\n");
  Writer(dir / "PCMAP.DAT").Put("OK\n3\n35,97\n36,97\n36,96\nEND\n");
}

// Forks, runs exe inside dir and waits for it. The time taken includes the fork and the child's
// setup, not the preparation of the files.
Measure RunIn(const fs::path& dir, const std::string& exe, const std::vector<std::string>& args) {
  Measure m;
  std::fflush(stdout);  // the child must not print what is still buffered here
  const auto start = Clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Exit status 126 means the directory could not be entered, 127 that the program could not be
    // started. _exit leaves the parent's buffers and exit handlers, copied by the fork, alone.
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    // These relative names need the chdir above: run.err must land in dir, where the parent reads
    // it afterwards.
    std::freopen("/dev/null", "r", stdin);
    std::freopen("run.out", "w", stdout);
    std::freopen("run.err", "w", stderr);
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    // execv wants the program's name first and a null pointer last; the pointers stay valid
    // because exe and args outlive the call.
    std::vector<char*> argv{const_cast<char*>(exe.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(exe.c_str(), argv.data());
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);  // the child's own figures, as RUSAGE_CHILDREN gives them
  m.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  m.peakKb = usage.ru_maxrss;
  // A child killed by a signal reports 128 plus its number, as shells do: SIGKILL (9) gives 137.
  m.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::ifstream err(dir / "run.err");
  std::getline(err, m.errorHead);
  // An error message may quote the huge line, so the table gets its first 100 characters at most.
  if (m.errorHead.size() > 100) m.errorHead = m.errorHead.substr(0, 100) + "...";
  return m;
}

struct Case {
  std::string name;
  // Overwrites or adds files in a fresh installation. Growing cases divide their counts by scale;
  // the long-line cases ignore it and use main's line.
  std::function<void(const fs::path&, long scale)> prepare;
  std::string exe;
  std::vector<std::string> args;
  bool growing;  // also run at a tenth of the size
};

}  // namespace

int main(int argc, char** argv) {
  // Text that is no number reads as 0 and, like a negative value, becomes 1, so the divisions by
  // scale are always defined.
  const long scale = argc > 1 ? std::max(1L, std::atol(argv[1])) : 1;
  const std::string stormap = SM_STORMAP_EXE;
  // mapshow is looked for beside stormap's directory: x/app/stormap gives x/mapshow/mapshow.
  const std::string mapshow = fs::path(stormap).parent_path().parent_path() / "mapshow" / "mapshow";
  const fs::path root = fs::temp_directory_path() / ("sm-limits-" + std::to_string(::getpid()));
  const fs::path dir = root / "install";
  const std::vector<std::string> headless = {"--no-window", "--png", "out.png"};
  auto with = [&](std::vector<std::string> extra) {
    std::vector<std::string> all = headless;
    all.insert(all.end(), extra.begin(), extra.end());
    return all;
  };
  const long line = kLongLineBytes / scale;

  const std::vector<Case> cases = {
      {"stormap.cfg: 10 MB first line",
       [&](const fs::path& d, long) {
         Writer w(d / "stormap.cfg");
         w.Repeat("x", line);
         w.Put("\ngrids/\nimages/\n");
       },
       stormap, with({kPeriod}), false},
      {"PCMAP.DAT: 10 MB name line",
       [&](const fs::path& d, long) {
         Writer w(d / "PCMAP.DAT");
         w.Repeat("N", line);
         w.Put("\n2\n35,97\n36,96\nEND\n");
       },
       stormap, with({kPeriod}), false},
      {"STANDARD.MAP: 10 MB line of pairs",
       [&](const fs::path& d, long) {
         Writer w(d / "STANDARD.MAP");
         w.Put("0,0,");
         // The repeated pair is 10 characters long, hence line / 10; the cases below divide by the
         // length of their own piece likewise.
         w.Repeat("3500,9700,", line / 10);
         w.Put("\n");
       },
       stormap, with({std::string(kPeriod) + " RES=HI"}), false},
      {"CNTYMAP.DAT: 10 MB line of points",
       [&](const fs::path& d, long) {
         Writer w(d / "CNTYMAP.DAT");
         w.Repeat(" ", 57);
         w.Repeat("353009730", line / 9);
         w.Put("\n");
       },
       stormap, with({std::string(kPeriod) + " CNTY"}), false},
      {"WW1990: 10 MB line among watches",
       [&](const fs::path& d, long) {
         Writer w(d / "data" / "WW1990");
         w.Put(WatchLine() + "\r\n");
         // The overlong line starts as a valid watch and stands between two ordinary ones.
         w.Put(WatchLine());
         w.Repeat("9", line);
         w.Put("\r\n" + WatchLine() + "\r\n");
       },
       stormap, with({std::string(kPeriod) + " WT WS X"}), false},
      {"ACS1990: 10 MB point line",
       [&](const fs::path& d, long) {
         Writer w(d / "data" / "ACS1990");
         w.Put(" 6  AB 90 05 20      0700\n");
         w.Repeat("3500 09700 ", line / 11);
         w.Put("\n 0  AB 90 05 21      0700\n");
       },
       stormap, with({std::string(kPeriod) + " OTLK=0700"}), false},
      {"OLD.ATT: 10 MB command line",
       [&](const fs::path& d, long) {
         Writer w(d / "images" / "OLD.ATT");
         w.Repeat("C", line);
         w.Put("\r\nOKC\r\n 1 \r\n");
       },
       stormap, with({std::string(kPeriod) + " MAPLOAD=OLD"}), false},
      {"SHOW.ITI: 10 MB line of names",
       [&](const fs::path& d, long) {
         Writer w(d / "SHOW.ITI");
         w.Repeat("IMAGE,", line / 6);
         w.Put("\n");
       },
       mapshow, with({"SHOW"}), false},
      {"STANDARD.MAP: 50 million points",
       [&](const fs::path& d, long s) {
         Writer w(d / "STANDARD.MAP");
         w.Put("0,0\n");
         // Each repetition holds two points, so the count is halved: 25 million repetitions of 20
         // bytes, about 500 MB at full size.
         w.Repeat("3500,9700\n3510,9690\n", kOutlinePoints / 2 / s);
       },
       stormap, with({std::string(kPeriod) + " RES=HI"}), true},
      {"WW1990: a million watch lines",
       [&](const fs::path& d, long s) {
         Writer w(d / "data" / "WW1990");
         w.Repeat(WatchLine() + "\r\n", kWatchLines / s);
       },
       stormap, with({std::string(kPeriod) + " WT WS X"}), true},
      {"SVR1990: a million report records",
       [&](const fs::path& d, long s) {
         Writer w(d / "data" / "SVR1990");
         w.Repeat(ReportRecord(), kReportRecords / s);
       },
       stormap, with({"010190 0000 123190 2400 OKC 1"}), true},
  };

  std::printf("%-38s %8s %10s %12s  %s\n", "case", "size", "seconds", "peak RSS kB", "exit / first line of stderr");
  for (const Case& c : cases) {
    // The tenth runs first, as factor 10 multiplies the divisor: with SCALE 10, the million watch
    // lines become 10,000, then 100,000.
    for (long factor : c.growing ? std::vector<long>{10, 1} : std::vector<long>{1}) {
      WriteInstallation(dir);
      c.prepare(dir, scale * factor);
      const Measure m = RunIn(dir, c.exe, c.args);
      std::printf("%-38s %8s %10.2f %12ld  %d %s\n", c.name.c_str(), factor == 1 ? "full" : "1/10", m.seconds,
                  m.peakKb, m.status, m.errorHead.c_str());
      std::fflush(stdout);
    }
  }
  fs::remove_all(root);
  // The exit status of the runs appears in the table only and doesn't change this one.
  return 0;
}
