// SPDX-License-Identifier: MIT
// The export's probabilistic outlook of real products (their open lines closed along the
// national outline) covers what an independent closure of the product text covers: the peer
// reads the product itself and closes its lines with shapely.
#include <gtest/gtest.h>

#include <sstream>

#include "export/export_fixture.hpp"
#include "verify/verify_fixtures.hpp"

namespace sm::test {
namespace {

namespace fs = std::filesystem;

// The two closures meet the national outline differently only by under a metre (the peer
// carries a line on a metre beyond it, and our plane positions of the hundredths of a degree
// round below a millimetre), along at most a few thousand km of outline and lines: a sliver
// of at most a few km². Areas of a level reach 10^6 km².
constexpr double kSliverKm2 = 1.0;

bool PeerHasShapely() {
  if (PeerPython().empty()) return false;
  return RunProgram(PeerPython(), {"-c", "import shapely"}, fs::path(SM_PEERS_DIR)).exitCode == 0;
}

TEST(ProbabilityExport, TheAreasOfEachLevelAreThoseOfAnIndependentClosureOfTheProduct) {
  if (SharedDataDir().empty()) GTEST_SKIP() << SharedDataAbsent();
  if (!PeerHasShapely()) GTEST_SKIP() << "no python3 with numpy and shapely (Debian python3-shapely): the peer cannot run";
  TempDir dir;
  if (!exports::test::CopyDefaultInstallation(dir.Path())) GTEST_SKIP() << "the default installation is not built";
  const fs::path outlooks = SharedDataDir() / "spc/products/outlooks";
  const RunResult imported =
      RunProgram(SM_IMPORT_EXE,
                 {"--quiet", "outlooks", "--all-days", "--data", "data", (outlooks / "PTSDY1_gh1156.txt").string(),
                  (outlooks / "PTSDY3_CIG1.txt").string()},
                 dir.Path());
  ASSERT_EQ(imported.exitCode, 0) << imported.err;
  struct Case {
    const char* product;
    const char* hazard;   // --probabilities
    const char* section;  // the product's heading
    const char* line;     // the run: the outlook's CST date and valid time
    std::vector<std::string> levels;
  };
  const Case kCases[] = {
      {"PTSDY1_gh1156.txt", "tornado", "TORNADO", "031425 0600 031525 0600 MEM 7 OTLK=1030",
       {"0.02", "0.05", "0.10", "0.15", "0.30", "CIG1", "CIG2", "CIG3"}},
      {"PTSDY1_gh1156.txt", "hail", "HAIL", "031425 0600 031525 0600 MEM 7 OTLK=1030", {"0.05", "0.15", "0.30", "CIG1"}},
      {"PTSDY1_gh1156.txt", "wind", "WIND", "031425 0600 031525 0600 MEM 7 OTLK=1030",
       {"0.05", "0.15", "0.30", "0.45", "CIG1"}},
      {"PTSDY3_CIG1.txt", "severe", "ANY SEVERE", "030526 0600 030626 0600 OKC 7 OTLK=0600", {"0.05", "0.15", "CIG1"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.hazard);
    const fs::path out = dir / (std::string(c.hazard) + ".geojson");
    const RunResult run = RunProgram(SM_STORMAP_EXE,
                                     {"--dir", dir.Path().string(), "--no-window", "--export", out.string(), "--probabilities",
                                      c.hazard, "--", c.line},
                                     dir.Path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const fs::path layer = dir / (std::string(c.hazard) + "_outlook_probabilities.geojson");
    std::istringstream peer(RunPeer("probability_peer.py", {(dir / "FIGMAP.DAT").string(), (outlooks / c.product).string(),
                                                            c.section, layer.string()}));
    std::vector<std::string> levels;
    for (std::string line; std::getline(peer, line);) {
      std::istringstream fields(line);
      std::string level;
      double peerArea = 0, exportArea = 0, difference = 0;
      int judged = 0, disagree = 0, polygons = 0, pieces = 0;
      ASSERT_TRUE(fields >> level >> peerArea >> exportArea >> difference >> judged >> disagree >> polygons >> pieces) << line;
      SCOPED_TRACE(level);
      levels.push_back(level);
      EXPECT_GT(peerArea, 10000) << "a level of the product covers at least 100 km by 100 km";
      EXPECT_NEAR(exportArea, peerArea, kSliverKm2);
      EXPECT_LT(difference, kSliverKm2);
      EXPECT_GT(judged, 50);
      EXPECT_EQ(disagree, 0);
      EXPECT_EQ(polygons, pieces) << "one polygon per piece of the level";
    }
    EXPECT_EQ(levels, c.levels);
  }
}

}  // namespace
}  // namespace sm::test
