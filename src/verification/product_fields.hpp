// SPDX-License-Identifier: MIT
// The fields of a watch line and an outlook area header, decoded: moments in CST, numbers
// and names.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "verification/cst_time.hpp"

namespace sm::verification {

/// One watch of a yearly watch file, decoded.
struct WatchFields {
  int typeCode = 0;
  std::string typeName;       ///< "TORNADO", "SEVERE TSTM", or "TYPE n" for another code
  std::optional<int> number;  ///< columns 3-6; nullopt when blank
  std::optional<int> forecaster;  ///< columns 32-33; nullopt when blank
  std::optional<common::CstMoment> issue;  ///< the record's date at its record time
  /// The start, the scheduled end and the early end: each on the record's date, or on the
  /// next day when its time of day is earlier than the record time (the watch runs past
  /// midnight), as the watch selection reads them. nullopt when a field is no valid time; the
  /// early end is nullopt when the field is 0 or blank (the watch ran to its scheduled end).
  std::optional<common::CstMoment> start, end, earlyEnd;
  /// The axis end points (degrees north, degrees west positive, from ddmm / dddmm), the side
  /// words' code (0 either side, 1 north and south, 2 east and west) and the half-width in
  /// statute miles: the box the record describes.
  double lat1 = 0, lonWest1 = 0, lat2 = 0, lonWest2 = 0;
  int orientation = 0;
  double halfWidthMiles = 0;

  /// The end of the time in force: the early end when there is one, else the scheduled end.
  [[nodiscard]] std::optional<common::CstMoment> InForceUntil() const noexcept { return earlyEnd ? earlyEnd : end; }
  /// True when the moment lies in the time in force, both ends included.
  [[nodiscard]] bool InForceAt(common::CstMoment moment) const noexcept;
};

[[nodiscard]] WatchFields DecodeWatch(std::string_view line);

/// One outlook area header, decoded.
struct OutlookFields {
  int riskCode = 0;      ///< columns 1-2
  std::string category;  ///< columns 27-30 trimmed; when blank, the usual name of the risk code
  /// Where the category stands among the others, higher for a higher risk: TSTM 0, MRGL 1,
  /// SLGT 2, ENH 3, MDT 4, HIGH 5; -1 for a risk code without a category.
  int rank = -1;
  int day = 1;                      ///< columns 5-6: the outlook's day (1 today, 2 tomorrow, ...)
  std::optional<common::CstMoment> valid;   ///< the outlook time on the header's date
  std::optional<common::CstMoment> issue;   ///< columns 17-20, on the date it was issued: day - 1 days before, and
                                    ///< a day earlier still when that would be over 6 hours after the valid time
};

[[nodiscard]] OutlookFields DecodeOutlookHeader(std::string_view headerLine);

}  // namespace sm::verification
