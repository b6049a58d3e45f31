// SPDX-License-Identifier: MIT
// The subcommands of stormap-verify: each reads its options, computes and writes its outputs,
// and returns the exit status (0 done, 1 a failure, 2 a usage error). What was written and
// what the run found go to err, one line each.
#pragma once

#include <ostream>
#include <string>

#include "verify/run_common.hpp"

namespace sm::verify {

struct PphCommand {
  CommonOptions common;
};
int RunPph(const PphCommand& command, std::ostream& err);

struct PointCommand {
  CommonOptions common;
  std::string at;               ///< --at STATION or LAT,LON
  std::string county;           ///< --county FIPS, instead of --at
  std::string within;           ///< --within (25 miles of a point, 0 of a county when not given)
};
int RunPoint(const PointCommand& command, std::ostream& err);

struct ClimatologyCommand {
  CommonOptions common;
  std::string within = "25mi";       ///< --within
  bool daily = false;                ///< --daily: the probability of each day of the year
  bool smooth = false;               ///< --smooth: Gaussian in space (and in time with --daily)
  std::string spaceSigma = "120km";  ///< --space-sigma
  double timeSigmaDays = 15;         ///< --time-sigma
  std::vector<std::string> counts;   ///< --counts: the table per state and county
};
int RunClimatology(const ClimatologyCommand& command, std::ostream& err);

struct OutlooksCommand {
  CommonOptions common;
  std::string issuance = "1300";  ///< --issuance: the day-1 outlook of this valid start, hhmm UTC
  std::string within = "25mi";    ///< --within
  std::vector<std::string> maps;  ///< --map: a figure of the day's outlook (one day)
  std::vector<std::string> areas; ///< --areas: the day's outlook areas for GIS (one day)
};
int RunOutlooks(const OutlooksCommand& command, std::ostream& err);

struct WatchesCommand {
  CommonOptions common;
};
int RunWatches(const WatchesCommand& command, std::ostream& err);

}  // namespace sm::verify
