// SPDX-License-Identifier: MIT
// Decoding a report record into the units a user expects.
#include "verification/report_fields.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/numbers.hpp"
#include "common/years.hpp"
#include "reports/report_record.hpp"

namespace sm::verification {

namespace {

// Positions are written to a millionth of a degree (about 0.1 m): far finer than the
// records' whole minutes, and a text of that many decimals reads back as the same number.
constexpr double kDegreeSteps = 1e6;
// The Enhanced Fujita scale replaced the Fujita scale on 1 February 2007.
constexpr int kEnhancedScaleFrom = 20070201;
constexpr std::string_view kDemonstrationNote = "DEMO";

double RoundDegrees(double degrees) noexcept { return std::round(degrees * kDegreeSteps) / kDegreeSteps; }

}  // namespace

double PackedToDegrees(float packedValue) noexcept {
  // The programs' DdmmToDegrees: value / 100, whole degrees plus the remainder / 0.6.
  const double v = static_cast<double>(packedValue) / 100.0;
  const double d = std::floor(v);
  return RoundDegrees(d + (v - d) / 0.6);
}

double DegreesFromSingle(float degrees) noexcept {
  constexpr double kMinuteSteps = 100;
  const double v = degrees;
  const double d = std::floor(v);
  const double minutes = std::round((v - d) * 60.0 * kMinuteSteps) / kMinuteSteps;
  return RoundDegrees(d + minutes / 60.0);
}

common::LatLon FromWestPositive(double latitude, double longitudeWest) noexcept {
  double east = -longitudeWest;
  if (east < -180) east += 360;
  if (east > 180) east -= 360;
  return {.latitude = RoundDegrees(latitude), .longitude = RoundDegrees(east) + 0.0};
}

std::string_view ReportClassName(ReportClass reportClass) noexcept {
  switch (reportClass) {
    case ReportClass::Tornado: return "tornado";
    case ReportClass::Hail: return "hail";
    case ReportClass::Wind: return "wind";
    case ReportClass::Other: break;
  }
  return "other";
}

std::string_view ReportSourceName(ReportSource source) noexcept {
  switch (source) {
    case ReportSource::Database: return "database";
    case ReportSource::DailyReport: return "daily report";
    case ReportSource::Demonstration: return "demonstration";
  }
  return "database";
}

ReportFields DecodeReport(const reports::ReportRecord& r, const reports::DatabaseValues* values) {
  const std::string_view text = r.Text();
  ReportFields f;
  f.kindCode = common::RoundToWhole(r.kind);
  f.reportClass = r.IsTornadoClass() ? ReportClass::Tornado
                  : r.kind == 6      ? ReportClass::Hail
                  : r.kind == 7      ? ReportClass::Wind
                                     : ReportClass::Other;
  const int year = common::FullYear(r.yearNumber);
  const int month = common::RoundToWhole(r.monthNumber), day = common::RoundToWhole(r.dayNumber);
  f.time = CstMinuteOf(year, month, day, r.timeHhmm);
  f.state = std::string(common::TrimBlanks(common::Columns(text, 3, 2)));
  f.stateFips = common::RoundToWhole(r.stateNumber);
  for (float county : r.countyNumbers) {
    if (county <= 0) continue;
    char code[16];
    std::snprintf(code, sizeof code, "%02d%03d", f.stateFips % 100, common::RoundToWhole(county) % 1000);
    if (!f.counties.empty()) f.counties += ',';
    f.counties += code;
  }
  if (f.reportClass == ReportClass::Tornado) {
    if (!r.IsUnrated()) f.fScale = common::RoundToWhole(r.fScale);
    f.scaleName = year * 10000 + month * 100 + day >= kEnhancedScaleFrom ? "EF" : "F";
  } else if (f.reportClass == ReportClass::Hail && r.sizeOrSpeed > 0) {
    f.hailInches = static_cast<double>(r.sizeOrSpeed) / 100.0;
  } else if (f.reportClass == ReportClass::Wind && r.sizeOrSpeed > 0) {
    f.windKnots = common::RoundToWhole(r.sizeOrSpeed);
  }
  f.fatalities = common::RoundToWhole(r.fatalities);
  f.injuries = common::RoundToWhole(r.injuryCount);
  f.damageClass = common::RoundToWhole(r.damageClass);
  const std::string_view number = common::TrimBlanks(common::Columns(text, 42, 6));
  if (!number.empty()) {
    f.databaseNumber = static_cast<std::int64_t>(common::ParseNumber(number));
    f.source = ReportSource::Database;
  } else {
    f.source = common::Columns(text, 19, 4) == kDemonstrationNote ? ReportSource::Demonstration : ReportSource::DailyReport;
  }
  f.start = FromWestPositive(PackedToDegrees(r.startLatitude), PackedToDegrees(r.startLongitude));
  // As the selection reads it: a track has an end point only when both of its fields are set.
  if (r.IsTornadoClass() && r.endLatitude != 0 && r.endLongitude != 0) {
    f.end = FromWestPositive(PackedToDegrees(r.endLatitude), PackedToDegrees(r.endLongitude));
  }
  if (values == nullptr || !values->FromDatabase()) return f;

  // The database's own values: its exact positions (the end where the record has one, so that
  // a track stays a track and a point a point), lengths, losses and kinds of row.
  if (values->startLatitude && values->startLongitude) {
    f.start = {.latitude = RoundDegrees(*values->startLatitude), .longitude = RoundDegrees(*values->startLongitude) + 0.0};
    f.exactPosition = true;
    if (f.end && values->endLatitude && values->endLongitude) {
      f.end = common::LatLon{.latitude = RoundDegrees(*values->endLatitude),
                             .longitude = RoundDegrees(*values->endLongitude) + 0.0};
    }
  }
  f.tornado = values->tornado;
  f.lengthMiles = values->lengthMiles;
  f.widthYards = values->widthYards;
  if (values->lossUnit == reports::MoneyUnit::DamageClass) {
    if (values->loss) f.lossClass = common::RoundToWhole(*values->loss);
  } else {
    f.lossDollars = reports::Dollars(values->loss, values->lossUnit);
  }
  f.cropLossDollars = reports::Dollars(values->cropLoss, values->cropLossUnit);
  f.magnitudeText = values->magnitude;
  f.magnitudeType = values->magnitudeType;
  f.databaseTime = values->date + (values->time.empty() ? "" : " " + values->time);
  f.timeZone = values->tz;
  f.fc = values->fc;
  f.ns = values->ns;
  f.sn = values->sn;
  f.sg = values->sg;
  f.track = values->track;
  f.hasTrack = f.reportClass == ReportClass::Tornado &&
               (values->track.lengthMiles || values->track.startLatitude || values->track.rating);
  return f;
}

}  // namespace sm::verification
