// SPDX-License-Identifier: MIT
// The outlook areas of real products, their open lines closed along the national outline, judge
// every position of the database as an independent closure does (the peer splits the territory
// by the lines with shapely): both the run's verification and stormap-verify's areas.
#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <map>
#include <sstream>

#include "common/calendar.hpp"
#include "scene/scene.hpp"
#include "verification/earth.hpp"
#include "verification/verifier.hpp"
#include "verify/conus_grid.hpp"
#include "verify/installation.hpp"
#include "verify/outlook_files.hpp"
#include "verify/outlook_regions.hpp"
#include "verify/verify_fixtures.hpp"

namespace sm::test {
namespace {

namespace fs = std::filesystem;

// A position this near (km) a line of the outlook or the national outline may be judged either
// way by the two closures: their points differ by the rounding of the minutes to degrees (under
// a metre), and the peer's lines carried on end a metre beyond the outline.
constexpr double kNearKm = 0.01;

struct Day {
  const char* product;    // of ../shared/data/spc/products/outlooks
  int year, month, day;   // the CST date of its valid start
  int outlookTime;        // hhmm CST
};

bool PeerHasShapely() {
  if (PeerPython().empty()) return false;
  return RunProgram(PeerPython(), {"-c", "import shapely"}, fs::path(SM_PEERS_DIR)).exitCode == 0;
}

TEST(RealOutlookAreas, EveryDatabasePositionIsJudgedAsAnIndependentClosureJudgesIt) {
  if (SharedDataDir().empty()) GTEST_SKIP() << SharedDataAbsent();
  if (!PeerHasShapely()) GTEST_SKIP() << "no python3 with numpy and shapely (Debian python3-shapely): the closure peer cannot run";
  if (!fs::exists(fs::path(SM_BUILD_DIR) / "installation/FIGMAP.DAT")) {
    GTEST_SKIP() << "the default installation is not built (its national outline closes the lines)";
  }
  // The four days of the research notes: 21 May 2017 (the Florida line's end points back up the
  // coast across the Carolinas), 9 May 2019, 8 May 2014 (the lines about Lake Huron and
  // Michigan), 19 May 2014.
  const Day kDays[] = {{"PTSDY1_nogeom2.txt", 2017, 5, 21, 1900},
                       {"PTSDY1_marine.txt", 2019, 5, 9, 1030},
                       {"PTSDY1_topoexp.txt", 2014, 5, 8, 1030},
                       {"PTSDY1_interior.txt", 2014, 5, 19, 700}};
  std::vector<long> dates;
  for (const Day& d : kDays) dates.push_back(common::DaysFromCivil(d.year, d.month, d.day));
  TempDir dir;
  WriteVerifyInstallation(dir.Path());
  std::vector<std::string> products;
  for (const Day& d : kDays) products.push_back((SharedDataDir() / "spc/products/outlooks" / d.product).string());
  std::vector<std::string> args = {"--quiet", "outlooks", "--data", (dir / "data").string()};
  args.insert(args.end(), products.begin(), products.end());
  const RunResult imported = RunProgram(SM_IMPORT_EXE, args, dir.Path());
  ASSERT_EQ(imported.exitCode, 0) << imported.err;

  // The outlooks as stormap-verify reads them, and each area's header line as the run reads it.
  const verify::Installation installation = verify::Installation::Find(dir.Path().string());
  std::vector<int> missing;
  const std::vector<verify::Outlook> outlooks = verify::ReadCategoricalOutlooks(installation, 2014, 2019, missing);
  std::vector<std::string> headers;
  for (int year = 2014; year <= 2019; ++year) {
    std::ifstream file(installation.YearFile("ACS", year));
    for (std::string line; std::getline(file, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty() && line.front() == ' ') headers.push_back(line);
    }
  }
  const verification::NationalBorder border = verification::LoadNationalBorder((dir / "FIGMAP.DAT").string());
  ASSERT_TRUE(border.national) << border.note;
  const verify::ConusGrid grid;
  std::vector<std::unique_ptr<verification::Verifier>> verifiers;
  std::vector<std::unique_ptr<verify::OutlookRegions>> regions;
  std::size_t header = 0;
  std::map<long, std::size_t> byDate;
  for (const verify::Outlook& o : outlooks) {
    auto verifier = std::make_unique<verification::Verifier>(false, true, border);
    for (const verify::OutlookArea& a : o.areas) {
      ASSERT_LT(header, headers.size());
      std::vector<scene::GeoPoint> geo;
      for (const verify::LatLon& p : a.points) geo.push_back({static_cast<float>(p.latitude), static_cast<float>(-p.longitude)});
      if (a.closed && !geo.empty()) geo.push_back(geo.front());
      scene::OutlookAreaMark mark;
      mark.headerLine = headers[header++];
      mark.geoPath = geo;
      mark.closed = a.closed;
      verifier->AddOutlookArea(mark);
    }
    byDate[o.date] = verifiers.size();
    verifiers.push_back(std::move(verifier));
    regions.push_back(std::make_unique<verify::OutlookRegions>(o, grid, border));
  }
  ASSERT_EQ(header, headers.size());
  for (std::size_t k = 0; k < std::size(kDays); ++k) {
    ASSERT_EQ(byDate.count(dates[k]), 1U) << kDays[k].product;
    EXPECT_EQ(outlooks[byDate[dates[k]]].outlookTime, kDays[k].outlookTime) << kDays[k].product;
  }

  std::vector<std::string> peerArgs = {(dir / "FIGMAP.DAT").string(),
                                       (SharedDataDir() / "spc/database/1950-2022_torn.csv.zip").string()};
  peerArgs.insert(peerArgs.end(), products.begin(), products.end());
  std::istringstream peer(RunPeer("closure_peer.py", peerArgs));
  std::size_t positions = 0, judged = 0, near = 0, nearDiffering = 0, differing = 0, unknown = 0;
  std::map<std::string, std::size_t> categories;
  for (std::string line; std::getline(peer, line);) {
    std::istringstream fields(line);
    double lat = 0, lonWest = 0;
    fields >> lat >> lonWest;
    ++positions;
    verification::ReportFields report;
    report.reportClass = verification::ReportClass::Tornado;
    report.start = verification::FromWestPositive(lat, lonWest);
    for (std::size_t k = 0; k < std::size(kDays); ++k) {
      std::string expected;
      double distance = 0;
      ASSERT_TRUE(fields >> expected >> distance) << line;
      const std::size_t o = byDate[dates[k]];
      verification::Verdict verdict;
      verifiers[o]->Verify(report, verdict);
      const int rank = regions[o]->HighestRank({lat, -lonWest});
      const std::string area = rank < 0 ? "NONE" : verify::CategoryOfRank(rank);
      ++judged;
      ++categories[expected];
      if (expected == "UNKNOWN") ++unknown;
      const bool agrees = verdict.category == expected && (expected == "UNKNOWN" || area == expected);
      if (distance < kNearKm) {
        ++near;
        if (!agrees) ++nearDiffering;
        continue;
      }
      if (!agrees) {
        ++differing;
        ADD_FAILURE() << kDays[k].product << " at " << lat << " N " << lonWest << " W: the peer " << expected << ", the run "
                      << verdict.category << ", stormap-verify " << area;
      }
      if (differing > 20) return;
    }
  }
  std::cout << "closure: " << judged << " judgements of " << positions << " positions on " << std::size(kDays) << " days: "
            << differing << " differ; " << near << " lie within " << kNearKm * 1000 << " m of a line or the outline, "
            << nearDiffering << " of them judged otherwise; the peer's answers:";
  for (const auto& [name, count] : categories) std::cout << " " << name << " " << count;
  std::cout << "\n";
  EXPECT_GT(positions, 100000U);
  EXPECT_EQ(differing, 0U);
  EXPECT_EQ(unknown, 0U);
}

}  // namespace
}  // namespace sm::test
