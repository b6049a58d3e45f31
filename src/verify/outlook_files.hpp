// SPDX-License-Identifier: MIT
// The outlooks of an installation: the categorical areas of the yearly ACS files and the
// probabilistic areas of the yearly PRB files, in degrees, one outlook per issuance.
#pragma once

#include <string>
#include <vector>

#include "verify/conus_grid.hpp"

namespace sm::verify {

class Installation;

/// One area of an outlook: its level and its outline. A closed area is a ring; an open one a
/// line with its area to the right as it is followed, closed by the national border.
struct OutlookArea {
  std::string level;  ///< categorical: TSTM, MRGL, SLGT, ENH, MDT, HIGH; probabilistic: 0.02 ... 0.90, SIGN, CIG1-CIG3
  int rank = -1;      ///< categorical: TSTM 0, MRGL 1, SLGT 2, ENH 3, MDT 4, HIGH 5; probabilistic: the percent (2-90), SIGN and CIG1-CIG3 100-103
  std::vector<LatLon> points;
  bool closed = false;
};

/// One outlook: one issuance of one day's outlook (all its areas, or all areas of one hazard).
struct Outlook {
  long date = 0;         ///< day number of the CST date of the valid start (the convective day for day 1)
  int outlookTime = 0;   ///< hhmm CST of the valid start (0700 for the 13Z outlook)
  int issueTime = 0;     ///< hhmm CST of the issue
  int dayNumber = 1;
  std::string hazard;    ///< probabilistic: TORN, HAIL, WIND, SVR; categorical: empty
  std::vector<OutlookArea> areas;  ///< a probabilistic section without areas has none
};

/// The categorical outlooks of the CST years first to last, in the order of the files; the
/// years without a file are added to missingYears. Throws VerifyError when a file that is
/// there cannot be read.
[[nodiscard]] std::vector<Outlook> ReadCategoricalOutlooks(const Installation& installation, int firstYear, int lastYear,
                                                           std::vector<int>& missingYears);

/// The probabilistic outlooks (one per issuance and hazard) of those years, from the PRB files.
[[nodiscard]] std::vector<Outlook> ReadProbabilisticOutlooks(const Installation& installation, int firstYear, int lastYear,
                                                             std::vector<int>& missingYears);

/// The rank of a probabilistic level: its percent, or 100-103 for SIGN and CIG1-CIG3; -1 for another word.
[[nodiscard]] int ProbabilityRank(const std::string& level) noexcept;

/// "TSTM" ... "HIGH" of a categorical rank 0-5.
[[nodiscard]] const char* CategoryOfRank(int rank) noexcept;

/// The UTC time hhmm of an outlook time hhmm CST (0700 gives 1300).
[[nodiscard]] int UtcOfCst(int hhmm) noexcept;

}  // namespace sm::verify
