// SPDX-License-Identifier: MIT
// The installation of the whole-run tests and stormap run inside the test process.
#include "support/stormap_runs.hpp"

#include <gtest/gtest.h>

#include "stormap/run_stormap.hpp"

namespace sm::test {

namespace fs = std::filesystem;

// Lays out a small one-station installation on disk, then works on it without starting a program:
// the projection is set up from inside that directory, and stormap is called as a function with
// its output captured. Both change or protect the process-wide working directory.
void WriteRunInstallation(const fs::path& dir) {
  WriteFile(dir / "stormap.cfg", "data/\ngrids/\nimages/\n");
  WriteFile(dir / "STANDARD.STN", StationFileWith("OKC", 723, 3500, 9750));
  fs::create_directories(dir / "grids");
  fs::create_directories(dir / "data");
  WriteFile(dir / "PCCARTO.DAT", "35,97.5\n100\n0,0\n0,0\n");
}

map::Projection RunProjection(const fs::path& dir) {
  const ScopedWorkingDirectory here(dir);
  map::Projection p;
  std::string error;
  EXPECT_TRUE(p.InitProjection(35.0f, 97.5f, 0.0f, error)) << error;
  p.SetMapScale(1.0f);
  return p;
}

RunResult RunStormapHeard(const fs::path& dir, const std::vector<std::string>& words, scene::Listener* listener) {
  std::vector<std::string> args = {"stormap", "--no-window", "--dir", dir.string(), "--keys", "x",
                                   "--printer", (dir / "print.txt").string()};
  args.insert(args.end(), words.begin(), words.end());
  std::vector<const char*> argv;
  // These pointers borrow from args, so args must be complete before this loop and outlive the
  // call.
  for (const std::string& a : args) argv.push_back(a.c_str());
  // stormap runs in this process, so a directory change it makes would carry over into later
  // tests; the starting place is noted here and restored afterwards.
  const fs::path here = fs::current_path();
  RunResult result;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  result.exitCode = stormap::RunStormap(static_cast<int>(argv.size()), argv.data(), listener);
  result.out = testing::internal::GetCapturedStdout();
  result.err = testing::internal::GetCapturedStderr();
  fs::current_path(here);
  return result;
}

}  // namespace sm::test
