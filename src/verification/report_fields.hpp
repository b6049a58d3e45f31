// SPDX-License-Identifier: MIT
// A report record's fields in the units a user of a GIS expects: ISO times, FIPS codes,
// inches and knots, decimal degrees with west longitudes negative.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/iso_time.hpp"
#include "reports/database_values.hpp"
#include "verification/cst_time.hpp"

namespace sm::reports {
struct ReportRecord;
}

namespace sm::verification {

/// The three classes of report that are plotted, and everything else.
enum class ReportClass : std::uint8_t { Tornado, Hail, Wind, Other };

/// Where a record came from.
enum class ReportSource : std::uint8_t { Database, DailyReport, Demonstration };

/// The decoded fields of one report record.
struct ReportFields {
  int kindCode = 0;  ///< column 18: 1 tornado, 4 and 5 tornado-class, 6 hail, 7 wind
  ReportClass reportClass = ReportClass::Other;
  std::optional<common::CstMoment> time;  ///< the record's date and time; nullopt when they are no valid moment
  std::string state;              ///< columns 3-4, the state's abbreviation (blank-trimmed)
  int stateFips = 0;              ///< columns 6-7
  std::string counties;           ///< the county numbers as five-digit FIPS codes, comma-separated ("40109,40081")
  std::optional<int> fScale;      ///< tornado-class: the rating 0-5; nullopt when unrated
  std::string scaleName;          ///< tornado-class: "F" before 1 February 2007, "EF" from then; else empty
  std::optional<double> hailInches;  ///< hail: diameter in inches; nullopt when no size was recorded
  std::optional<int> windKnots;      ///< wind: speed in knots; nullopt when no speed was measured
  int fatalities = 0;
  int injuries = 0;                  ///< the true count, also above 999
  int damageClass = 0;
  std::optional<std::int64_t> databaseNumber;  ///< columns 42-47, the database's own number (om)
  ReportSource source = ReportSource::Database;
  common::LatLon start;               ///< to a millionth of a degree
  std::optional<common::LatLon> end;  ///< the end of a tornado track; nullopt for a single point
  /// Whether start and end are the database's own (from the values file beside the yearly
  /// file) or the record's, rounded to the minute (about 1.8 km of latitude).
  bool exactPosition = false;
  /// The database's own values, where the values file gives them (else empty or nullopt).
  std::string tornado;                    ///< the whole tornado a tornado segment belongs to ("2011-307189")
  std::optional<double> lengthMiles;      ///< len: the segment's path length, statute miles
  std::optional<double> widthYards;       ///< wid: its path width, yards
  std::optional<double> lossDollars;      ///< property loss in dollars (1996 on)
  std::optional<int> lossClass;           ///< the database's loss class before 1996 (0-9)
  std::optional<double> cropLossDollars;  ///< crop loss in dollars
  std::string magnitudeText;              ///< mag as the database gives it (-9 unrated; hail inches, wind knots)
  std::string magnitudeType;              ///< mt of a wind report (measured or estimated)
  std::string databaseTime;               ///< the database's own date and time ("2011-04-27 00:12:00")
  std::string timeZone;                   ///< tz as given: 3 CST, 9 GMT
  std::optional<int> fc, ns, sn, sg;      ///< the database's kind of row
  reports::TrackValues track;             ///< tornadoes: the whole track
  bool hasTrack = false;                  ///< the values gave the whole track
};

/// Decodes a record as the reading parsed it, with its database values (null where there are
/// none). Never fails: malformed fields read as the programs read them (ParseNumber), and a
/// date or time that is no valid moment leaves time empty. Positions are the database's own
/// where the values give them, else the record's.
[[nodiscard]] ReportFields DecodeReport(const reports::ReportRecord& record,
                                        const reports::DatabaseValues* values = nullptr);

/// A packed ddmm or dddmm value (as ParseNumber read it) in decimal degrees, rounded to a
/// millionth of a degree: the programs' conversion, in double precision.
[[nodiscard]] double PackedToDegrees(float packedValue) noexcept;

/// The degrees that a single-precision conversion of packed degrees and minutes stands for
/// (28.4999981 for 28 30 gives 28.5): the minutes are recovered to a hundredth of a minute,
/// finer than any position file holds, and the result rounded to a millionth of a degree.
[[nodiscard]] double DegreesFromSingle(float degrees) noexcept;

/// A position as the programs hold it (degrees north, degrees WEST positive) as GIS expects
/// it: longitude east, within -180 to 180; both rounded to a millionth of a degree.
[[nodiscard]] common::LatLon FromWestPositive(double latitude, double longitudeWest) noexcept;

/// "tornado", "hail", "wind" or "other".
[[nodiscard]] std::string_view ReportClassName(ReportClass reportClass) noexcept;
/// "database", "daily report" or "demonstration".
[[nodiscard]] std::string_view ReportSourceName(ReportSource source) noexcept;

}  // namespace sm::verification
