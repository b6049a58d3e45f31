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

LonLat FromWestPositive(double latitude, double longitudeWest) noexcept {
  double east = -longitudeWest;
  if (east < -180) east += 360;
  if (east > 180) east -= 360;
  return {RoundDegrees(east) + 0.0, RoundDegrees(latitude)};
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

ReportFields DecodeReport(std::string_view text) {
  // A record is 80 bytes; anything shorter reads as if padded with blanks.
  std::string padded;
  if (text.size() != reports::kReportRecordSize) {
    padded.assign(text.substr(0, std::min(text.size(), reports::kReportRecordSize)));
    padded.resize(reports::kReportRecordSize, ' ');
    text = padded;
  }
  const reports::ReportRecord r = reports::ParseReportRecord(text);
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
    if (!reports::IsUnratedTornado(text)) f.fScale = common::RoundToWhole(r.fScale);
    f.scaleName = year * 10000 + month * 100 + day >= kEnhancedScaleFrom ? "EF" : "F";
  } else if (f.reportClass == ReportClass::Hail && r.sizeOrSpeed > 0) {
    f.hailInches = static_cast<double>(r.sizeOrSpeed) / 100.0;
  } else if (f.reportClass == ReportClass::Wind && r.sizeOrSpeed > 0) {
    f.windKnots = common::RoundToWhole(r.sizeOrSpeed);
  }
  f.fatalities = common::RoundToWhole(r.fatalities);
  f.injuries = common::RoundToWhole(reports::TrueInjuries(text));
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
  return f;
}

}  // namespace sm::verification
