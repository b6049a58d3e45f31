// SPDX-License-Identifier: MIT
// A run without OTLK= and without WT or WS still leaves both current files, empty, in place
// of the files of an earlier run.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.hpp"

namespace sm::watches {
namespace {

namespace fs = std::filesystem;

TEST(CurrentFilesOfARun, WithoutOutlookAndWatchesBothAreLeftEmpty) {
  sm::test::TempDir dir;
  sm::test::WriteFile(dir / "stormap.cfg", "data\\\ngrids\\\nimages\\\n");
  sm::test::WriteFile(dir / "STANDARD.STN", sm::test::StationRecord("OKC", 723, 3500, 9750));
  sm::test::WriteFile(dir / "PCCARTO.DAT", "35,97.5\n100\n0,0\n0,0\n");
  // A watch and an outlook file that the run must not read, and the current files of an
  // earlier run.
  sm::test::WriteFile(dir / "data" / "WW1990", " 1     90 05 20 1400 1400 2000 07 3550 09900 3610 09830 0 10\n");
  sm::test::WriteFile(dir / "data" / "ACS1990", " 7  AC 90 05 20      1300\n3530  09800\n 0\n");
  sm::test::WriteFile(dir / "CUROTLK.TXT", " 6  AC 90 05 19      1300\r\n");
  sm::test::WriteFile(dir / "CURWATCH.TXT", " 2     90 05 19 1500 1500 2100 07\r\n");

  // WT as the very last word of the line asks for no watches.
  const sm::test::RunResult result = sm::test::RunProgram(
      SM_STORMAP_EXE, {"--no-window", "--png", "map.png", "--keys", "x", "052090 1200 052190 1200 723 1 WT"},
      dir.Path());
  ASSERT_EQ(result.exitCode, 0) << result.err;

  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.Path())) {
    const std::string name = entry.path().filename().string();
    if (name.find(".TXT") != std::string::npos || name.find(".txt") != std::string::npos) names.push_back(name);
  }
  ASSERT_EQ(names.size(), 2u) << "one current-watch and one current-outlook file";
  EXPECT_TRUE(fs::exists(dir / "CUROTLK.TXT"));
  EXPECT_EQ(fs::file_size(dir / "CUROTLK.TXT"), 0u);
  const fs::path watches = fs::exists(dir / "curwatch.txt") ? dir / "curwatch.txt" : dir / "CURWATCH.TXT";
  ASSERT_TRUE(fs::exists(watches));
  EXPECT_EQ(fs::file_size(watches), 0u);
}

}  // namespace
}  // namespace sm::watches
