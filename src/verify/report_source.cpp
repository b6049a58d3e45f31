// SPDX-License-Identifier: MIT
// Reading the yearly report files of a period.
#include "verify/report_source.hpp"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/calendar.hpp"
#include "common/numbers.hpp"
#include "common/years.hpp"
#include "platform/files.hpp"
#include "reports/database_values.hpp"
#include "reports/report_record.hpp"
#include "verification/cst_time.hpp"
#include "verify/installation.hpp"

namespace sm::verify {

namespace {

using verification::ReportClass;

// The Enhanced Fujita scale replaced the Fujita scale on 1 February 2007.
const std::int64_t kEnhancedScaleFromMinute = std::int64_t{common::DaysFromCivil(2007, 2, 1)} * 1440;
// A year's severe-report file of the whole database is some ten megabytes.
constexpr std::size_t kBlockBytes = std::size_t{1} << 20;

// The tornado test comes first and decides alone; kind is looked at only for the rest. Whatever
// matches nothing becomes Other, which no hazard accepts.
ReportClass ClassOf(const reports::ReportRecord& r) noexcept {
  if (r.IsTornadoClass()) return ReportClass::Tornado;
  if (r.kind == 6) return ReportClass::Hail;
  if (r.kind == 7) return ReportClass::Wind;
  return ReportClass::Other;
}

bool Wanted(ReportClass reportClass, Hazard hazard) noexcept {
  switch (hazard) {
    case Hazard::Tornado: return reportClass == ReportClass::Tornado;
    case Hazard::Hail: return reportClass == ReportClass::Hail;
    case Hazard::Wind: return reportClass == ReportClass::Wind;
    case Hazard::Severe: return reportClass != ReportClass::Other;
  }
  // Reached only by a value outside the enumeration, as the switch returns for each hazard it
  // names.
  return false;
}

// The record stores packed, west-positive coordinates. They are unpacked to degrees first and then
// turned to the west-negative form used by the rest of the program.
LatLon Position(float packedLatitude, float packedLongitude) noexcept {
  const common::LatLon p = verification::FromWestPositive(verification::PackedToDegrees(packedLatitude),
                                                                verification::PackedToDegrees(packedLongitude));
  return {p.latitude, p.longitude};
}

// Decodes one record into report; false when it is to be left out (and unusable counts the
// records that are of the hazard but unusable).
bool Decode(const reports::ReportRecord& r, Hazard hazard, bool significantOnly, Report& report, long& unusable) {
  // The class is settled first, so a record of another hazard is dropped without adding to
  // unusable.
  report.reportClass = ClassOf(r);
  if (!Wanted(report.reportClass, hazard)) return false;
  const std::optional<common::CstMoment> moment = verification::CstMinuteOf(
      common::FullYear(r.yearNumber), common::RoundToWhole(r.monthNumber), common::RoundToWhole(r.dayNumber), r.timeHhmm);
  // Checked on the packed values: a start of 0 or less in either coordinate counts as no position.
  // The longitude is still west-positive here, so a western one is above 0.
  if (!moment || r.startLatitude <= 0 || r.startLongitude <= 0) {
    ++unusable;
    return false;
  }
  report.minute = moment->minutes;
  report.track.start = Position(r.startLatitude, r.startLongitude);
  // Only a tornado with both end coordinates has an end. For the others the end is set to the
  // start, so track can be read without testing hasEnd first.
  report.hasEnd = report.reportClass == ReportClass::Tornado && r.endLatitude != 0 && r.endLongitude != 0;
  report.track.end = report.hasEnd ? Position(r.endLatitude, r.endLongitude) : report.track.start;
  // The caller reuses one Report for all records, so the values of the other classes must be reset
  // or they would carry over from the record before.
  report.rating = -1;
  report.hailInches = 0;
  report.windKnots = 0;
  const std::string_view text = r.Text();
  // An unrated tornado keeps the rating -1, which MagnitudeText shows as U.
  if (report.reportClass == ReportClass::Tornado) {
    if (!reports::IsUnratedTornado(text)) report.rating = common::RoundToWhole(r.fScale);
    report.significant = report.rating >= kSignificantRating;
  } else if (report.reportClass == ReportClass::Hail) {
    // Hail sizes are stored in hundredths of an inch: 175 becomes 1.75. A size of 0 or less is
    // kept as 0, meaning none recorded.
    report.hailInches = r.sizeOrSpeed > 0 ? static_cast<double>(r.sizeOrSpeed) / 100.0 : 0;
    report.significant = report.hailInches >= kSignificantHailInches;
  } else {
    // This branch is wind alone, since Wanted has already refused Other for every hazard.
    report.windKnots = r.sizeOrSpeed > 0 ? common::RoundToWhole(r.sizeOrSpeed) : 0;
    report.significant = report.windKnots >= kSignificantWindKnots;
  }
  // Must follow the class branches, which set significant. A report dropped here is usable and so
  // is not counted in unusable.
  if (significantOnly && !report.significant) return false;
  const std::string_view number = common::TrimBlanks(common::Columns(text, 42, 6));
  // Blank columns give -1, which the commands treat as no number.
  report.databaseNumber = number.empty() ? -1 : static_cast<std::int64_t>(common::ParseNumber(number));
  report.stateFips = common::RoundToWhole(r.stateNumber);
  report.state = std::string(common::TrimBlanks(common::Columns(text, 3, 2)));
  for (std::size_t i = 0; i < report.counties.size(); ++i) {
    const int county = common::RoundToWhole(r.countyNumbers[i]);
    // Joins state and county into a five-digit code: state 40 and county 109 give 40 * 1000 + 109
    // = 40109. An unused slot becomes 0.
    report.counties[i] = county > 0 ? report.stateFips % 100 * 1000 + county % 1000 : 0;
  }
  return true;
}

}  // namespace

std::string_view HazardName(Hazard hazard) noexcept {
  switch (hazard) {
    case Hazard::Tornado: return "tornado";
    case Hazard::Hail: return "hail";
    case Hazard::Wind: return "wind";
    case Hazard::Severe: return "severe";
  }
  return "severe";
}

bool OfHazard(const Report& report, Hazard hazard) noexcept { return Wanted(report.reportClass, hazard); }

// Returns the reports year by year in the order of their files, without sorting by time. unusable
// is added to and never reset, so the caller must start it at 0.
std::vector<Report> ReadReports(const Installation& installation, int firstYear, int lastYear, Hazard hazard,
                                bool significantOnly, long& unusable, std::string* lastYearMissing, std::ostream* notes) {
  std::vector<Report> out;
  std::string block(kBlockBytes, '\0');
  reports::ReportRecord record;
  Report report;
  // The database's own positions, kept beside the yearly files by the import, replace the
  // records' whole minutes where they are.
  reports::ValuesReader values;
  for (int year = firstYear; year <= lastYear; ++year) {
    // Has to come before the year's records are read, as Find below looks them up in the values of
    // the year started here.
    values.Start(installation.DataPrefix(), year);
    std::filesystem::path path = installation.YearFile("SVR", year);
    // Prefers the year's tornado file when it can be opened; otherwise the severe file is read and
    // Decode picks the tornadoes out of it.
    if (hazard == Hazard::Tornado) {
      const std::filesystem::path tornadoes = installation.YearFile("TORN", year);
      if (platform::CanOpenForReading(tornadoes.string())) path = tornadoes;
    }
    std::string error;
    platform::FilePtr file = platform::OpenForReading(path.string(), error);
    // A gap is forgiven only for the last year, only if the caller asked to be told, and only when
    // the file does not exist. One that exists but cannot be opened still throws. The reports of
    // earlier years are returned.
    if (!file && year == lastYear && lastYearMissing != nullptr && !std::filesystem::exists(path)) {
      *lastYearMissing = path.string();
      break;
    }
    if (!file) {
      throw VerifyError(path.string() + ": cannot be read (" + error + "); every year of the period needs its file, " +
                        "or the year would count as one without reports");
    }
    // Whole records only: a fragment at the end is no record.
    std::size_t kept = 0;
    while (true) {
      // Reads in behind the bytes kept from the last pass, so a record split between two reads is
      // put together again.
      const std::size_t got = std::fread(block.data() + kept, 1, block.size() - kept, file.get());
      const std::size_t have = kept + got;
      // Integer division rounds down to whole records: with records of 300 bytes, 1000 bytes would
      // give 900 to parse and 100 to carry over.
      const std::size_t whole = have / reports::kReportRecordSize * reports::kReportRecordSize;
      for (std::size_t at = 0; at < whole; at += reports::kReportRecordSize) {
        reports::ParseReportRecord(std::string_view(block.data() + at, reports::kReportRecordSize), record);
        if (!Decode(record, hazard, significantOnly, report, unusable)) continue;
        // Decode leaves these two fields alone, so they are cleared here, or a record without
        // database values would inherit those of an earlier one.
        report.tornado.clear();
        report.trackRating = -1;
        if (const reports::DatabaseValues* v = values.Find(record); v != nullptr) {
          // Both start coordinates are needed to replace the track. The end is then moved to the
          // new start, and gets its own database position only if the report has an end and both
          // end values exist.
          if (v->startLatitude && v->startLongitude) {
            report.track.start = {*v->startLatitude, *v->startLongitude};
            report.track.end = report.track.start;
            if (report.hasEnd && v->endLatitude && v->endLongitude) report.track.end = {*v->endLatitude, *v->endLongitude};
          }
          report.tornado = v->tornado;
          if (v->track.rating) report.trackRating = *v->track.rating;
        }
        out.push_back(report);
      }
      kept = have - whole;
      // Moves the unfinished record to the front of the block; memmove because the two ranges may
      // overlap.
      if (kept > 0) std::memmove(block.data(), block.data() + whole, kept);
      // Tested after the parsing, so the last full records are handled before the loop ends. Bytes
      // still kept at this point are dropped.
      if (got == 0) break;
    }
    // fread returns 0 both at the end of a file and on an error, so ferror must tell them apart,
    // or a failed read would pass for a short year.
    if (std::ferror(file.get()) != 0) throw VerifyError(path.string() + ": read failed: " + std::strerror(errno));
    if (notes != nullptr && !values.Problem().empty()) *notes << "stormap-verify: " << values.Path() << ": " << values.Problem() << '\n';
  }
  return out;
}

std::string MagnitudeText(const Report& report) {
  char text[32];
  switch (report.reportClass) {
    case ReportClass::Tornado: {
      // The scale goes by the report's own time: a rating of 3 reads F3 on 31 January 2007 and EF3
      // from the next day on.
      const char* scale = report.minute >= kEnhancedScaleFromMinute ? "EF" : "F";
      if (report.rating < 0) return std::string(scale) + "U";
      std::snprintf(text, sizeof text, "%s%d", scale, report.rating);
      return text;
    }
    case ReportClass::Hail:
      // Decode uses 0 for a missing size, so it is put in words here and not printed as 0.00 in.
      if (report.hailInches <= 0) return "no size recorded";
      std::snprintf(text, sizeof text, "%.2f in", report.hailInches);
      return text;
    case ReportClass::Wind:
      if (report.windKnots <= 0) return "no speed measured";
      std::snprintf(text, sizeof text, "%d kt", report.windKnots);
      return text;
    case ReportClass::Other: break;
  }
  return "";
}

}  // namespace sm::verify
