// SPDX-License-Identifier: MIT
// The reports of an installation's yearly files over a period, in the units the verification
// uses: moments in CST, tracks in degrees, ratings, sizes and speeds.
#pragma once

#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "verification/report_fields.hpp"
#include "verify/conus_grid.hpp"

namespace sm::verify {

class Installation;

/// What is verified: one class of reports, or all three.
enum class Hazard : std::uint8_t { Tornado, Hail, Wind, Severe };

/// "tornado", "hail", "wind", "severe".
[[nodiscard]] std::string_view HazardName(Hazard hazard) noexcept;

/// Significant severe weather: tornadoes rated EF2 (F2) or more, hail of 2 inches or more, wind
/// of 65 knots or more.
constexpr int kSignificantRating = 2;
constexpr double kSignificantHailInches = 2.0;
constexpr int kSignificantWindKnots = 65;

/// One report (one tornado segment, one hail or wind report).
struct Report {
  verification::ReportClass reportClass = verification::ReportClass::Other;
  std::int64_t minute = 0;  ///< CST minutes since 1970-01-01 00:00 CST
  /// Start and end (the end is the start for a single point): the database's own positions
  /// where the installation keeps them beside the yearly files, else the record's whole minutes.
  Track track;
  bool hasEnd = false;      ///< the record has an end point
  int rating = -1;          ///< tornadoes: F/EF 0-5; -1 unrated (and for hail and wind)
  double hailInches = 0;    ///< hail: diameter; 0 when none was recorded
  int windKnots = 0;        ///< wind: speed; 0 when none was measured
  std::int64_t databaseNumber = -1;  ///< the database's om; -1 for daily reports
  int stateFips = 0;
  std::string state;                 ///< postal abbreviation
  std::array<int, 4> counties{};     ///< five-digit FIPS codes of the counties named, 0 for none
  bool significant = false;
  /// The whole tornado a tornado segment belongs to ("2011-307189", from the values beside the
  /// yearly files); empty where none is known.
  std::string tornado;
  int trackRating = -1;  ///< the whole track's rating where the values give it, else -1
};

/// True when the report is of the hazard (Severe: every class of the three).
[[nodiscard]] bool OfHazard(const Report& report, Hazard hazard) noexcept;

/// The reports of the hazard in the whole CST years first to last, in the order of the files
/// (by date and time within each year): tornadoes from the tornado files TORN<year> (or the
/// severe-report files when a year has none), the other hazards from SVR<year>. With
/// significantOnly only significant reports. Records whose date and time are no moment, or
/// that have no position, are left out and counted in unusable. Throws VerifyError naming the
/// file when a year has no file or its file cannot be read: a missing year would read as one
/// without reports. The last year may be missing when lastYearMissing is given (a convective
/// day of 31 December reaches into the next year): it is then set to the file's name. A values
/// file beside a yearly file that cannot be used is said on notes (the year's positions are
/// then the records' whole minutes).
std::vector<Report> ReadReports(const Installation& installation, int firstYear, int lastYear, Hazard hazard,
                                bool significantOnly, long& unusable, std::string* lastYearMissing = nullptr,
                                std::ostream* notes = nullptr);

/// "EF3", "F2", "EFU": the rating of a tornado with the scale of its date (the Enhanced Fujita
/// scale from 1 February 2007); "2.75 in" for hail, "65 kt" (or "measured no speed") for wind.
[[nodiscard]] std::string MagnitudeText(const Report& report);

}  // namespace sm::verify
