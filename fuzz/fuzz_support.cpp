// SPDX-License-Identifier: MIT
// A private working directory per fuzz process, input files and the standard projection.
#include "fuzz_support.hpp"

#include "common/numbers.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <streambuf>
#include <system_error>

#include "stormap/run_stormap.hpp"

namespace sm::fuzz {

namespace fs = std::filesystem;

// The work is done in the initialiser of a local static, so the first call makes and enters the
// directory and later calls change nothing.
void EnterWorkDirectory() {
  static const bool entered = [] {
    // Memory-backed when the system has it: every input is written as a file, and the
    // programs sync what they replace.
    std::string root = fs::is_directory("/dev/shm") ? "/dev/shm/sm-fuzz-XXXXXX" : "/tmp/sm-fuzz-XXXXXX";
    // mkdtemp fills in the X's in place, so root holds the real name from here on.
    if (::mkdtemp(root.data()) == nullptr) {
      std::perror("mkdtemp");
      std::abort();
    }
    // Six levels deep: "../../.." is 8 characters and climbs three, from work to c, still below
    // root.
    const fs::path work = fs::path(root) / "a" / "b" / "c" / "d" / "e" / "work";
    fs::create_directories(work);
    fs::current_path(work);
    return true;
  }();
  (void)entered;
}

void WriteInput(const std::string& name, std::string_view bytes) {
  const fs::path path(name);
  std::error_code ec;
  // The error code is not looked at: if the directory is missing, the open fails and the stream
  // check below aborts.
  if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "cannot write the fuzz input %s\n", name.c_str());
    std::abort();
  }
}

void RemoveFile(const std::string& name) {
  // With an error code, remove does not throw, and a missing file is no error.
  std::error_code ec;
  fs::remove(name, ec);
}

platform::Machine& QuietMachine() {
  // Declared before the machine, which is given its address, so it is also destroyed after it.
  static std::ostringstream errors;
  static platform::Machine machine("stormap", [] {
    platform::PlatformOptions options;
    options.window = platform::WindowMode::Never;
    return options;
  }(), &errors);
  errors.str(std::string());
  return machine;
}

namespace {

// A stream buffer that takes every character and keeps none.
class NullBuffer : public std::streambuf {
 protected:
  // Without a buffer of its own, every character comes here; a result other than end-of-file keeps
  // the stream from failing.
  int overflow(int c) override { return traits_type::not_eof(c); }
};

}  // namespace

void RunStormapQuietly(const std::vector<std::string>& args) {
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  // The closing null, as main's argv has, is not counted in args.size(); the pointers borrow from
  // args.
  argv.push_back(nullptr);
  // Static because std::cout and std::cerr still point to it after the return.
  static NullBuffer nothing;
  std::cout.rdbuf(&nothing);
  std::cerr.rdbuf(&nothing);
  (void)stormap::RunStormap(static_cast<int>(args.size()), argv.data());
}

// "052090 1200" gives month 05, day 20, year 90 and, past the space at index 6, time 1200. A text
// shorter than 7 characters makes substr throw.
common::RunSettings PeriodSettings(std::string_view begin, std::string_view end) {
  common::RunSettings s;
  s.dataDirectory = "DATA/";
  s.beginMonthText = std::string(begin.substr(0, 2));
  s.beginDayText = std::string(begin.substr(2, 2));
  s.beginYearText = std::string(begin.substr(4, 2));
  s.beginTime = common::ParseNumber(begin.substr(7, 4));
  s.endMonthText = std::string(end.substr(0, 2));
  s.endDayText = std::string(end.substr(2, 2));
  s.endYearText = std::string(end.substr(4, 2));
  s.endTime = common::ParseNumber(end.substr(7, 4));
  s.endMonth = common::ParseNumber(s.endMonthText);
  s.endDay = common::ParseNumber(s.endDayText);
  s.endYear = common::ParseNumber(s.endYearText);
  s.currentYearText = s.beginYearText;
  return s;
}

const map::Projection& OklahomaProjection() {
  static const map::Projection projection = [] {
    map::Projection p;
    std::string error;
    // A failure here concerns the fixed text, not the fuzz input, so it ends the process.
    if (!p.InitProjectionFromText("35,97.5\n100\n0,0\n0,0\n", 35.39f, 97.6f, 0, error)) {
      std::fprintf(stderr, "projection: %s\n", error.c_str());
      std::abort();
    }
    p.SetMapScale(1);
    return p;
  }();
  return projection;
}

}  // namespace sm::fuzz
