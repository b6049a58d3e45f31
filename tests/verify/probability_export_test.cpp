// SPDX-License-Identifier: MIT
// The export's probabilistic outlook of real products (their open lines closed along the
// national outline) covers what an independent closure of the product text covers: the peer
// reads the product itself and closes its lines with shapely. stormap-verify's map of the same
// day hatches as stormap's figures hatch.
#include <gtest/gtest.h>

#include <sstream>

#include "export/export_fixture.hpp"
#include "figure/theme.hpp"
#include "verify/conus_grid.hpp"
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

/// The default installation with the outlooks of PTSDY1_gh1156.txt and PTSDY3_CIG1.txt; false
/// when it is not built.
bool RealOutlookInstallation(const fs::path& dir) {
  if (!exports::test::CopyDefaultInstallation(dir)) return false;
  const fs::path outlooks = SharedDataDir() / "spc/products/outlooks";
  const RunResult imported =
      RunProgram(SM_IMPORT_EXE,
                 {"--quiet", "outlooks", "--all-days", "--data", "data", (outlooks / "PTSDY1_gh1156.txt").string(),
                  (outlooks / "PTSDY3_CIG1.txt").string()},
                 dir);
  EXPECT_EQ(imported.exitCode, 0) << imported.err;
  return true;
}

TEST(ProbabilityExport, TheAreasOfEachLevelAreThoseOfAnIndependentClosureOfTheProduct) {
  if (SharedDataDir().empty()) GTEST_SKIP() << SharedDataAbsent();
  if (!PeerHasShapely()) GTEST_SKIP() << "no python3 with numpy and shapely (Debian python3-shapely): the peer cannot run";
  TempDir dir;
  if (!RealOutlookInstallation(dir.Path())) GTEST_SKIP() << "the default installation is not built";
  const fs::path outlooks = SharedDataDir() / "spc/products/outlooks";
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

TEST(ProbabilityMap, TheMapHatchesEachGroupInItsPatternAndPaintsNoSeaForAnOpenLine) {
  if (SharedDataDir().empty()) GTEST_SKIP() << SharedDataAbsent();
  TempDir dir;
  if (!RealOutlookInstallation(dir.Path())) GTEST_SKIP() << "the default installation is not built";
  // A year of no reports: its files empty.
  WriteFile(dir / "data/SVR2025", "");
  WriteFile(dir / "data/TORN2025", "");
  const RunResult r = RunVerify({"outlooks", "--dir", dir.Path().string(), "--date", "2025-03-14", "--kind", "tornado",
                                 "--issuance", "1630", "--output", "o.json", "--map", "map.png"},
                                dir.Path());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
  ASSERT_TRUE(ReadPngRgb(dir / "map.png", width, height, rgb));
  // The map's frame: 20 points from the left, 61 from the top, 752 points across 4,760 km of
  // the grid's plane from x -2,420 km and y 3,250 km, 2.5 pixels to the point.
  const verify::ConusGrid grid;
  const auto at = [&](double lat, double lonWest) {
    double x = 0, y = 0;
    EXPECT_TRUE(grid.ToPlane({lat, -lonWest}, x, y));
    const double scale = 752.0 / 4760000.0;
    return std::pair<int, int>{static_cast<int>((20 + (x + 2420000) * scale) * 2.5),
                               static_cast<int>((61 + (3250000 - y) * scale) * 2.5)};
  };
  const figure::Rgb inkColour = figure::StyleOf(figure::Theme::Light).text;
  const int ink[3] = {static_cast<int>(inkColour.red * 255), static_cast<int>(inkColour.green * 255),
                      static_cast<int>(inkColour.blue * 255)};
  const auto inked = [&](int x, int y) {
    if (x < 0 || y < 0 || x >= width || y >= height) return false;
    const unsigned char* p = &rgb[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3];
    return std::abs(p[0] - ink[0]) + std::abs(p[1] - ink[1]) + std::abs(p[2] - ink[2]) < 90;
  };
  // Lines 4.5 points apart: a step of 4 pixels along a line stays on it and leaves one of the
  // other way.
  struct Pattern {
    double ink = 0, rising = 0, falling = 0;
  };
  const auto pattern = [&](double lat, double lonWest) {
    const auto [cx, cy] = at(lat, lonWest);
    int all = 0, on = 0, rising = 0, falling = 0;
    for (int y = cy - 15; y <= cy + 15; ++y) {
      for (int x = cx - 15; x <= cx + 15; ++x) {
        ++all;
        if (!inked(x, y)) continue;
        ++on;
        rising += inked(x + 4, y - 4) ? 1 : 0;
        falling += inked(x + 4, y + 4) ? 1 : 0;
      }
    }
    return on == 0 ? Pattern{} : Pattern{static_cast<double>(on) / all, static_cast<double>(rising) / on,
                                          static_cast<double>(falling) / on};
  };
  // As stormap's figures hatch them: CIG1 falling, CIG2 crossed, CIG3 crossed closer; the 5 %
  // area beyond the groups not at all.
  const Pattern cig1 = pattern(30.3, 91.9), cig2 = pattern(34.5, 87.0), cig3 = pattern(32.7, 89.1), five = pattern(37.3, 86.5);
  EXPECT_GT(cig1.falling, 0.6);
  EXPECT_LT(cig1.rising, 0.2);
  EXPECT_GT(cig2.rising, 0.4);
  EXPECT_GT(cig2.falling, 0.4);
  EXPECT_GT(cig3.ink, 1.2 * cig2.ink);
  EXPECT_GT(cig2.ink, 1.3 * cig1.ink);
  EXPECT_LT(five.ink, 0.005);
  // The 10 % line runs along the coast from Louisiana to the Florida panhandle: south of it the
  // sea stays water, as the area closed along the border has it.
  const figure::Rgb water = figure::StyleOf(figure::Theme::Light).water;
  const auto [sx, sy] = at(27.0, 89.0);
  const unsigned char* sea = &rgb[(static_cast<std::size_t>(sy) * static_cast<std::size_t>(width) + static_cast<std::size_t>(sx)) * 3];
  EXPECT_NEAR(sea[0], water.red * 255, 2);
  EXPECT_NEAR(sea[1], water.green * 255, 2);
  EXPECT_NEAR(sea[2], water.blue * 255, 2);
}

}  // namespace
}  // namespace sm::test
