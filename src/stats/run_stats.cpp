// SPDX-License-Identifier: MIT
// --stats: the counts of a run as JSON.
#include "stats/run_stats.hpp"

#include <nlohmann/json.hpp>

#include <cmath>

#include "common/numbers.hpp"
#include "common/run_settings.hpp"
#include "common/years.hpp"
#include "platform/files.hpp"
#include "reports/tornado_counts.hpp"
#include "verification/cst_time.hpp"
#include "verification/earth.hpp"
#include "verification/product_fields.hpp"
#include "verification/report_fields.hpp"

namespace sm::stats {

namespace {

using json = nlohmann::ordered_json;

// Entries of the statistics table, as the print-out reads them.
constexpr std::size_t kAllReports = 1, kTornadoSegments = 2, kHailReports = 3, kWindReports = 4;
constexpr std::size_t kFatalities = 5, kInjuries = 6;
// Each table starts seven entries after the one before (7, 14, 21), but only its first six entries
// are read as columns. Ratings thus use 7 to 12, and entry 13 is not read here.
constexpr std::size_t kSegmentsByRating = 7, kSegmentFatalities = 14, kSegmentInjuries = 21;
constexpr std::size_t kHailByClass = 28, kHailFatalities = 35, kHailInjuries = 42;
constexpr std::size_t kWindByClass = 49, kWindFatalities = 56, kWindInjuries = 63;
constexpr std::size_t kUnratedSegments = 70, kUnratedFatalities = 71, kUnratedInjuries = 72;
constexpr std::size_t kColumns = 6;

// Counts are whole numbers: written as such (a count beyond a float's whole numbers would be
// written as it stands).
json Count(float value) {
  // The finite and size tests come before the cast, because converting a NaN, an infinity or a
  // value too large for long long is undefined. 12.0 becomes 12, while 12.5 goes out as a double.
  // A value that is not finite is written as null by the JSON library.
  if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e15f) {
    return static_cast<long long>(value);
  }
  return static_cast<double>(value);
}

// Reads kColumns consecutive entries from first on: with first = 28 these are table[28] to
// table[33]. The caller must pass a start that leaves six entries.
json Row(const reports::StatisticsTable& table, std::size_t first) {
  json row = json::array();
  for (std::size_t k = 0; k < kColumns; ++k) row.push_back(Count(table[first + k]));
  return row;
}

// Adds the same six entries that Row lists, so a sum always matches the array beside it. An empty
// table part gives 0.
float Sum(const reports::StatisticsTable& table, std::size_t first) {
  float sum = 0;
  for (std::size_t k = 0; k < kColumns; ++k) sum += table[first + k];
  return sum;
}

// One class table: the counts, fatalities and injuries by column, and their sums.
json ClassTable(const reports::StatisticsTable& table, std::size_t reports, std::size_t counts, std::size_t fatalities,
                std::size_t injuries, json columns) {
  // "reports" is the table's own total, while "inColumns" is added up from the six columns, so a
  // difference between them shows reports that no column holds. The braces make an object because
  // each inner list is a pair that begins with a string; a list of plain numbers becomes an array.
  return {{"reports", Count(table[reports])},
          {"columns", std::move(columns)},
          {"byColumn", Row(table, counts)},
          {"inColumns", Count(Sum(table, counts))},
          {"fatalitiesByColumn", Row(table, fatalities)},
          {"fatalities", Count(Sum(table, fatalities))},
          {"injuriesByColumn", Row(table, injuries)},
          {"injuries", Count(Sum(table, injuries))}};
}

json Moment(const std::optional<common::CstMoment>& moment) {
  // A missing moment is written as null, so the key it is assigned to stays in the output.
  if (!moment) return nullptr;
  return {{"cst", verification::IsoCst(*moment)}, {"utc", verification::IsoUtc(*moment)}};
}

// A date/time group of the line as a moment; nothing when it is no date and time.
std::optional<common::CstMoment> GroupMoment(std::string_view month, std::string_view day, std::string_view year,
                                                   float hhmm) {
  // Accepts exactly two ASCII digits. A blank, a one-digit text or a sign fails, and so never
  // reaches ParseNumber.
  const auto digits = [](std::string_view text) {
    return text.size() == 2 && text[0] >= '0' && text[0] <= '9' && text[1] >= '0' && text[1] <= '9';
  };
  // One malformed part voids the whole group. Only the form is tested here: a month of "13" passes
  // and is handed on to CstMinuteOf.
  if (!digits(month) || !digits(day) || !digits(year)) return std::nullopt;
  return verification::CstMinuteOf(common::FullYear(common::ParseNumber(year)), static_cast<int>(common::ParseNumber(month)),
                                   static_cast<int>(common::ParseNumber(day)), hhmm);
}

json Classes(const verification::ClassCounts& c) {
  return {{"tornadoes", c.tornadoes}, {"hail", c.hail}, {"wind", c.wind}, {"total", c.Total()}};
}

}  // namespace

void RunStats::Begin(const scene::RunInfo& run) {
  // Pointers are kept, not copies. Json reads both after the drawing, so the settings and the
  // tornado tally must still exist when it is called.
  m_settings = &run.settings;
  m_tornadoes = run.tornadoes;
  const bool watches = run.settings.watchKinds != common::WatchKinds::None;
  const bool outlook = run.settings.outlookTime.has_value();
  // Without watches or an outlook in the settings no verifier is made; the later calls then only
  // count, and Json writes "verification" as null. The national outline is loaded only for an
  // outlook, and a watch-only run takes the frame border instead.
  if (watches || outlook) {
    // Judged as the export judges: on the earth, the open outlook lines closed along the
    // installation's national outline.
    m_verifier.emplace(watches, outlook,
                       outlook ? verification::LoadNationalBorder(std::string(verification::kNationalOutlineFile))
                               : verification::FrameBorder());
  }
}

void RunStats::OutlookArea(const scene::OutlookAreaMark& area) {
  // The category is kept whether or not there is a verifier, one entry for each area in drawing
  // order. Json tallies the entries later.
  m_areaCategories.push_back(verification::DecodeOutlookHeader(area.headerLine).category);
  if (m_verifier) m_verifier->AddOutlookArea(area);
}

void RunStats::WatchBox(const scene::WatchMark& watch) {
  // The code is a float, but 1 and 2 are exact in it, so comparing with == is sound. Any other
  // value goes to a third counter instead of being taken for a severe thunderstorm watch.
  if (watch.typeCode == 1) ++m_tornadoWatches;
  else if (watch.typeCode == 2) ++m_severeWatches;
  else ++m_otherWatches;
  if (m_verifier) m_verifier->AddWatch(watch);
}

void RunStats::Report(const scene::ReportMark& report) {
  // Reports are not counted here, since the totals come from the statistics table given to Json.
  // Without a verifier or a record there is nothing to judge.
  if (!m_verifier || report.record == nullptr) return;
  verification::Verdict verdict;
  verification::ReportFields fields = verification::DecodeReport(*report.record, report.values);
  // The tornado id from the run's own count only fills a gap; an id that DecodeReport has found is
  // kept.
  if (fields.tornado.empty() && report.tornado != nullptr) fields.tornado = report.tornado->id;
  // The single verdict is dropped. What Json uses are the sums the verifier holds, such as Judged
  // and InAnyWatch.
  m_verifier->Verify(fields, verdict);
}

// Call this once the run is finished, when the table and the tally are complete. The table must
// reach at least entry 72, the highest index read. Keys appear in the order they are assigned,
// because the JSON type is the ordered one.
std::string RunStats::Json(const reports::StatisticsTable& table, const RunText& text) const {
  json out;
  out["program"] = text.program;
  out["commandLine"] = text.commandLine;
  out["arguments"] = text.arguments;
  json period = {{"text", text.periodText}};
  // If Begin was never called, the period holds only its text, without begin, end or grid flag.
  if (m_settings != nullptr) {
    const common::RunSettings& s = *m_settings;
    period["begin"] = Moment(GroupMoment(s.beginMonthText, s.beginDayText, s.beginYearText, s.beginTime));
    period["end"] = Moment(GroupMoment(s.endMonthText, s.endDayText, s.endYearText, s.endTime));
    period["countedIntoGrid"] = s.countGrid;
  }
  // Assignment copies the object, so it comes after the last key is added; a key put into period
  // later would not reach the output.
  out["period"] = period;
  out["furtherSelection"] = text.furtherSelection.empty() ? json(nullptr) : json(text.furtherSelection);
  out["reportFileKind"] = text.reportFileKind == reports::ReportFileKind::Severe    ? "severe weather reports"
                          : text.reportFileKind == reports::ReportFileKind::Tornado ? "tornado reports"
                                                                                    : "no data found";
  // The totals of the print-out (TOT=, TORN=, HAIL=, WIND=, FATALITIES=, INJURIES=).
  out["totals"] = {{"reports", Count(table[kAllReports])},
                   {"tornadoSegments", Count(table[kTornadoSegments])},
                   {"hail", Count(table[kHailReports])},
                   {"wind", Count(table[kWindReports])},
                   {"otherTornadoClass", Count(table[kAllReports] - table[kTornadoSegments] - table[kHailReports] -
                                               table[kWindReports])},
                   {"fatalities", Count(table[kFatalities])},
                   {"injuries", Count(table[kInjuries])}};
  json segments = ClassTable(table, kTornadoSegments, kSegmentsByRating, kSegmentFatalities, kSegmentInjuries,
                             {0, 1, 2, 3, 4, 5});
  // Unrated segments lie outside the six rating columns. Their casualties are therefore not in the
  // "fatalities" and "injuries" sums that ClassTable made, and get an object of their own.
  segments["unrated"] = {{"segments", Count(table[kUnratedSegments])},
                         {"fatalities", Count(table[kUnratedFatalities])},
                         {"injuries", Count(table[kUnratedInjuries])}};
  out["tornadoSegments"] = segments;
  // Whole tornadoes: one for each tornado with a plotted segment, by its whole track.
  if (m_tornadoes != nullptr) {
    const reports::TornadoCounts t = m_tornadoes->Counts();
    json byRating = json::array();
    for (float n : t.byRating) byRating.push_back(Count(n));
    std::string scale;
    // Stays an empty text when there are no settings to take the period from.
    if (m_settings != nullptr) {
      const auto date = [](std::string_view year, std::string_view month, std::string_view day) {
        // Packs the date into one number that sorts by time: full year 1990, month 4 and day 27
        // give 19900000 + 400 + 27 = 19900427.
        return common::FullYear(common::ParseNumber(year)) * 10000 + common::RoundToWhole(common::ParseNumber(month)) * 100 +
               common::RoundToWhole(common::ParseNumber(day));
      };
      scale = reports::ScaleOfPeriod(date(m_settings->beginYearText, m_settings->beginMonthText, m_settings->beginDayText),
                                     date(m_settings->endYearText, m_settings->endMonthText, m_settings->endDayText));
    }
    out["tornadoes"] = {{"tornadoes", Count(t.tornadoes)},
                        {"scale", scale},
                        {"ratings", {0, 1, 2, 3, 4, 5}},
                        {"byRating", byRating},
                        {"unrated", Count(t.unrated)},
                        {"fatalities", Count(t.fatalities)},
                        {"injuries", Count(t.injuries)},
                        {"onFujitaScale", Count(t.fujitaScale)},
                        {"onEnhancedScale", Count(t.enhancedScale)},
                        {"ratedBySegments", Count(t.fromSegments)},
                        {"withoutDatabaseNumber", Count(t.withoutNumber)}};
  } else {
    // The key is written as null when the run counts no whole tornadoes, which keeps that case
    // apart from a count of 0.
    out["tornadoes"] = nullptr;
  }
  // Hail by its lower size in inches, wind by its lower speed in knots (0: no measured speed).
  out["hail"] = ClassTable(table, kHailReports, kHailByClass, kHailFatalities, kHailInjuries,
                           {0.75, 1.0, 1.5, 2.0, 3.0, 4.0});
  out["wind"] = ClassTable(table, kWindReports, kWindByClass, kWindFatalities, kWindInjuries, {0, 50, 60, 70, 80, 90});
  // Started as an object so that a run without areas writes {} and not null.
  json categories = json::object();
  for (const std::string& category : m_areaCategories) {
    // The right side is evaluated first, so value still finds no key for a new category and yields
    // 0. SLGT, MDT, SLGT ends as SLGT 2 and MDT 1, in order of first appearance.
    categories[category] = categories.value(category, 0) + 1;
  }
  out["watches"] = {{"drawn", Watches()}, {"tornado", m_tornadoWatches}, {"severeThunderstorm", m_severeWatches}};
  out["outlookAreas"] = {{"drawn", OutlookAreas()}, {"byCategory", categories}};
  if (m_verifier) {
    json verification = {{"reportsJudged", Classes(m_verifier->Judged())}};
    // The watch keys exist only if watches were judged, so a missing key differs from an empty
    // list, which means that none were drawn.
    if (m_verifier->VerifiesWatches()) {
      verification["inAnyWatch"] = Classes(m_verifier->InAnyWatch());
      json watches = json::array();
      for (const verification::VerifiedWatch& w : m_verifier->Watches()) {
        // A watch without a lead time gets null, since 0 would read as a real lead of no minutes.
        const std::optional<std::int64_t> lead = w.LeadMinutes();
        watches.push_back({{"number", w.fields.number ? json(*w.fields.number) : json(nullptr)},
                           {"type", w.fields.typeName},
                           {"start", Moment(w.fields.start)},
                           {"inForceUntil", Moment(w.fields.InForceUntil())},
                           {"reportsInside", Classes(w.inside)},
                           {"leadMinutes", lead ? json(*lead) : json(nullptr)}});
      }
      verification["watches"] = watches;
    }
    // Independent of the watch part: a run with both has both sets of keys.
    if (m_verifier->VerifiesOutlook()) {
      json rows = json::array();
      for (const verification::CategoryRow& row : m_verifier->CategoryTable()) {
        rows.push_back({{"category", row.category}, {"reports", Classes(row.reports)}});
      }
      verification["outlookCategories"] = rows;
    }
    out["verification"] = verification;
  } else {
    out["verification"] = nullptr;
  }
  // Indents by two spaces and leaves non-ASCII characters unescaped. Texts such as the command
  // line may hold bytes that are not valid UTF-8; the replace handler puts U+FFFD in their place,
  // where the default handler would throw and lose the whole output.
  return out.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

// The result and the error text are those of ReplaceFileContents, passed back unchanged for the
// caller to report.
bool WriteStatsFile(const std::string& path, const std::string& text, std::string& error) {
  return platform::ReplaceFileContents(path, text, error, platform::NameLookup::Exact);
}

}  // namespace sm::stats
