// SPDX-License-Identifier: MIT
// The rows of a figure's legend.
#include "figure/detail/legend.hpp"

#include <array>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "reports/tornado_counts.hpp"

namespace sm::figure::detail {

namespace {

// Entries of the statistics table: totals, and the tornado segments by F-scale.
constexpr std::size_t kAllReports = 1, kTornadoSegments = 2, kHailReports = 3, kWindReports = 4;
constexpr std::size_t kFatalities = 5, kInjuries = 6, kFirstFScale = 7;
// Tornado segments without a rating, counted apart from the F-scale columns, and wind reports
// without a measured speed (the wind table's first column).
constexpr std::size_t kUnratedSegments = 70;
constexpr std::size_t kWindWithoutSpeed = 49;
constexpr int kHighestFScale = 5;

constexpr int kTornadoColour = 12, kHailColour = 2, kWindColour = 9;
constexpr int kTornadoWatchColour = 7, kSevereWatchColour = 9, kOutlookColour = 15, kTextColour = 15;

// What FSCALE writes for an unrated tornado, and typical values of HAIL and WIND.
constexpr const char* kUnratedSample = "U";
constexpr const char* kHailSample = "175";
constexpr const char* kWindSample = "65";

/// Text of the command line as the legend shows it: each byte outside printable ASCII as '?',
/// as the figure's other text shows it (the line may hold any bytes, the font only text).
std::string Printable(std::string_view text) {
  std::string shown(text);
  for (char& c : shown) {
    // Both tests are needed for bytes above 127: where char is signed they are negative and fall
    // below the space, where it is unsigned they lie above '~'. A character of several bytes
    // becomes one '?' per byte.
    if (c < ' ' || c > '~') c = '?';
  }
  return shown;
}

LegendRow Row(std::string label, float count) {
  LegendRow row;
  row.label = std::move(label);
  // GroupedNumber rounds to a whole number and adds commas, so a count of 1234 is shown as
  // "1,234".
  row.count = GroupedNumber(count);
  return row;
}

// The count stays empty, as a heading starts a group and counts nothing itself.
LegendRow Heading(std::string label) {
  LegendRow row;
  row.label = std::move(label);
  row.heading = true;
  row.colour = kTextColour;
  return row;
}

/// The tornado symbols the map shows: tracks and, without FSCALE, triangles for the reports
/// without an end point.
void TornadoSymbols(const Marks& marks, LegendRow& row) {
  bool tracks = false, points = false;
  for (const ReportPlot& r : marks.reports) {
    // Only plotKind 1 takes part; a report whose end equals its start counts as a point, any other
    // as a track.
    if (r.plotKind != 1) continue;
    (r.end == r.start ? points : tracks) = true;
  }
  row.colour = kTornadoColour;
  // With FSCALE the triangle is dropped here; the F-scale rows show the plotted values instead.
  if (marks.run.plotFScale) points = false;
  if (tracks) row.symbol = LegendSymbol::Track;
  // The triangle takes second place only beside a track. With points alone it becomes the first
  // symbol, so the first place is not left empty.
  if (points) (tracks ? row.secondSymbol : row.symbol) = LegendSymbol::Triangle;
}

/// The count of a row of whole tornadoes and their segments: "147 (156)".
std::string TornadoesAndSegments(float tornadoes, float segments) {
  return GroupedNumber(tornadoes) + " (" + GroupedNumber(segments) + ")";
}

void AddReports(const Marks& marks, std::vector<LegendRow>& rows) {
  const reports::StatisticsTable& t = marks.statistics;
  const reports::TornadoCounts& whole = marks.tornadoes;
  const std::string& scale = marks.run.ratingScale;
  const bool drawn = !marks.run.countGrid;
  if (t[kAllReports] == 0) {
    LegendRow none;
    none.label = "No reports plotted";
    rows.push_back(none);
    return;
  }
  if (t[kTornadoSegments] > 0) {
    // Whole tornadoes, by the rating of the whole track, and beside them their segments as the
    // statistics report counts them: a tornado that crossed state lines is one tornado of
    // several segments.
    LegendRow tornado = Row("Tornadoes (segments)", 0);
    tornado.count = TornadoesAndSegments(whole.tornadoes, t[kTornadoSegments]);
    if (drawn) TornadoSymbols(marks, tornado);
    rows.push_back(tornado);
    for (int f = 0; f <= kHighestFScale; ++f) {
      const auto k = static_cast<std::size_t>(f);
      LegendRow row = Row(reports::RatingLabel(scale, f), 0);
      row.count = TornadoesAndSegments(whole.byRating[k], t[kFirstFScale + k]);
      row.indented = true;
      row.rating = f;
      if (drawn && marks.run.plotFScale) {
        row.symbol = LegendSymbol::Value;
        row.sample = std::to_string(f);
        row.colour = kTornadoColour;
      }
      rows.push_back(row);
    }
    const float unrated = t[kUnratedSegments];
    if (unrated > 0 || whole.unrated > 0) {
      LegendRow row = Row(reports::UnratedLabel(scale), 0);
      row.count = TornadoesAndSegments(whole.unrated, unrated);
      row.indented = true;
      row.rating = kUnratedRow;
      if (drawn && marks.run.plotFScale) {
        row.symbol = LegendSymbol::Value;
        row.sample = kUnratedSample;
        row.colour = kTornadoColour;
      }
      rows.push_back(row);
    }
    // Tornadoes of the database whose whole tracks were not read (a yearly file without its
    // values file): rated by their segments on the map.
    const float bySegments = whole.fromSegments - whole.withoutNumber;
    if (bySegments > 0) {
      LegendRow note;
      note.label = GroupedNumber(bySegments) + (bySegments == 1 ? " tornado" : " tornadoes") +
                   " rated by the segments plotted: no values of the database beside the yearly files";
      note.spanning = true;
      rows.push_back(note);
    }
  }
  // Kinds 4 and 5 are counted in the totals only, and drawn as tornadoes.
  const float otherTornadic = t[kAllReports] - t[kTornadoSegments] - t[kHailReports] - t[kWindReports];
  if (otherTornadic > 0) {
    LegendRow row = Row("Other tornado-class reports", otherTornadic);
    if (drawn) TornadoSymbols(marks, row);
    rows.push_back(row);
  }
  if (t[kHailReports] > 0) {
    LegendRow row = Row(marks.run.plotHailSize ? "Hail, size in hundredths of an inch" : "Hail", t[kHailReports]);
    row.colour = kHailColour;
    if (drawn) row.symbol = marks.run.plotHailSize ? LegendSymbol::Value : LegendSymbol::Dot;
    if (marks.run.plotHailSize) row.sample = kHailSample;
    rows.push_back(row);
  }
  if (t[kWindReports] > 0) {
    const bool values = marks.run.plotWindSpeed;
    LegendRow row = Row(values ? "Wind, speed in knots" : "Wind", t[kWindReports]);
    row.colour = kWindColour;
    if (drawn) row.symbol = values ? LegendSymbol::Value : LegendSymbol::Plus;
    if (values) row.sample = kWindSample;
    rows.push_back(row);
    // Damage without a measured speed counts in the wind table's first column.
    if (values && t[kWindWithoutSpeed] > 0) {
      LegendRow plus = Row("without a measured speed", t[kWindWithoutSpeed]);
      plus.colour = kWindColour;
      plus.indented = true;
      if (drawn) plus.symbol = LegendSymbol::Plus;
      rows.push_back(plus);
    }
  }
  rows.push_back(Row("Fatalities", t[kFatalities]));
  rows.push_back(Row("Injuries", t[kInjuries]));
}

void AddWatches(const Marks& marks, std::vector<LegendRow>& rows) {
  float tornado = 0, severe = 0;
  for (const WatchBoxMark& w : marks.watches) (w.tornado ? tornado : severe) += 1;
  const common::WatchKinds kinds = marks.run.watchKinds;
  // WT asks for tornado watches, WS for severe thunderstorm watches, both for either.
  const bool tornadoAsked = kinds == common::WatchKinds::Tornado || kinds == common::WatchKinds::Both;
  const bool severeAsked = kinds == common::WatchKinds::SevereThunderstorm || kinds == common::WatchKinds::Both;
  if (tornadoAsked || tornado > 0) {
    LegendRow row = Row("Tornado watches", tornado);
    row.symbol = LegendSymbol::Box;
    row.colour = kTornadoWatchColour;
    rows.push_back(row);
  }
  if (severeAsked || severe > 0) {
    LegendRow row = Row("Severe thunderstorm watches", severe);
    row.symbol = LegendSymbol::Box;
    row.colour = kSevereWatchColour;
    rows.push_back(row);
  }
}

void AddOutlook(const Marks& marks, std::vector<LegendRow>& rows) {
  // Rows follow this order, from the lowest risk to the highest, whatever the order of the areas.
  // None comes last and gathers the areas without a named category.
  constexpr std::array<Category, 7> kOrder = {Category::GeneralThunder, Category::Marginal, Category::Slight,
                                              Category::Enhanced,       Category::Moderate, Category::High,
                                              Category::None};
  rows.push_back(Heading("Convective outlook of " + marks.run.outlookTime + " CST"));
  bool any = false;
  for (Category category : kOrder) {
    float areas = 0;
    for (const AreaMark& a : marks.areas) areas += a.category == category ? 1 : 0;
    // Categories without an area get no row; if that holds for all seven, the single line after
    // the loop takes their place.
    if (areas == 0) continue;
    any = true;
    LegendRow row = Row(std::string(CategoryName(category)), areas);
    row.count += areas == 1 ? " area" : " areas";
    row.symbol = LegendSymbol::Swatch;
    row.fill = CategoryColour(category);
    row.fillOpacity = kCategoryFillOpacity;
    row.colour = kOutlookColour;
    rows.push_back(row);
  }
  if (!any) {
    LegendRow none;
    none.label = "no outlook areas";
    none.indented = true;
    rows.push_back(none);
  }
}

/// What a hatched level means for a hazard: SIGN the chance of significant events (EF2+
/// tornadoes, hail of 2 inches, wind of 65 knots) of 10 % or more within 25 miles of a point;
/// the intensity groups how strong the events would be where they happen, rising with the group.
std::string HatchedMeaning(const ProbabilityMark& a, std::string_view hazard) {
  if (a.intensityGroup > 0) {
    return "Intensity group " + std::to_string(a.intensityGroup) + " (CIG" + std::to_string(a.intensityGroup) + ")";
  }
  const std::string_view what = hazard == "tornado" ? "EF2+ tornadoes"
                                : hazard == "hail"  ? "hail 2 in or larger"
                                : hazard == "wind"  ? "wind 65 kt or more"
                                                    : "significant severe";
  return "SIGN: 10% or more of " + std::string(what);
}

void AddProbabilities(const Marks& marks, Palette palette, std::vector<LegendRow>& rows) {
  const std::string& hazard = marks.probabilityHazard;
  const std::string name = hazard == "severe" ? "Any severe" : std::string(1, static_cast<char>(hazard[0] - 'a' + 'A')) + hazard.substr(1);
  rows.push_back(Heading(name + " probabilities of " + marks.run.outlookTime + " CST"));
  // The probabilities from the lowest up, then the hatched levels, each once with its areas.
  std::vector<const ProbabilityMark*> levels;
  std::vector<int> counts;
  for (const ProbabilityMark& a : marks.probabilities) {
    std::size_t k = 0;
    while (k < levels.size() && levels[k]->label != a.label) ++k;
    if (k == levels.size()) {
      levels.push_back(&a);
      counts.push_back(0);
    }
    ++counts[k];
  }
  for (std::size_t k = 0; k < levels.size(); ++k) {
    const ProbabilityMark& a = *levels[k];
    LegendRow row = Row(a.percent > 0 ? a.label : HatchedMeaning(a, hazard), static_cast<float>(counts[k]));
    row.count += counts[k] == 1 ? " area" : " areas";
    row.colour = kOutlookColour;
    if (a.percent > 0) {
      row.symbol = LegendSymbol::Swatch;
      row.fill = ProbabilityColour(a.percent, hazard == "tornado", palette);
      row.fillOpacity = kCategoryFillOpacity;
    } else {
      row.symbol = LegendSymbol::Hatch;
      row.hatch = HatchOf(a.significant, a.intensityGroup);
    }
    rows.push_back(row);
  }
  if (levels.empty()) {
    LegendRow none;
    none.label = !marks.probabilityNote.empty()        ? "no probabilities for this outlook"
                 : marks.probabilityAreasRead == 0 ? "below the lowest probability everywhere"
                                                   : "no probability area on the map";
    none.indented = true;
    rows.push_back(none);
  }
}

void AddGridScale(const Marks& marks, const GridScale& scale, std::vector<LegendRow>& rows) {
  rows.push_back(Heading("Reports per grid cell"));
  // A cell is a map unit square: its size on the map plane, which is true to scale at the
  // projection's reference latitude only, and on the ground at the map's centre.
  if (marks.run.cellPlaneKm > 0) {
    char text[160];
    std::snprintf(text, sizeof text, "a cell: 1 map unit square, %.1f km on the map plane, %.1f km on the ground at %.1f\u00b0%s",
                  marks.run.cellPlaneKm, marks.run.cellGroundKm, std::fabs(marks.run.centreLatitude),
                  marks.run.centreLatitude < 0 ? "S" : "N");
    LegendRow size;
    size.label = text;
    size.spanning = true;
    rows.push_back(size);
  }
  for (std::size_t i = 0; i < scale.lowerBounds.size(); ++i) {
    LegendRow row;
    row.symbol = LegendSymbol::Swatch;
    row.fill = scale.ClassColour(static_cast<int>(i));
    row.colour = -1;
    row.label = scale.ClassLabel(static_cast<int>(i));
    rows.push_back(row);
  }
}

}  // namespace

std::vector<LegendRow> LegendRows(const Marks& marks, const GridScale& gridScale, Palette palette) {
  const RunFacts& run = marks.run;
  std::vector<LegendRow> rows;
  rows.push_back(Heading(run.beginTime + " CST " + run.beginDate + " \u2013 " + run.endTime + " CST " + run.endDate));
  if (!run.keywords.empty()) {
    LegendRow keywords;
    keywords.label = Printable(run.keywords);
    keywords.spanning = true;
    rows.push_back(keywords);
  }
  if (!run.furtherSelection.empty()) {
    LegendRow further;
    further.label = Printable("Selected further: " + run.furtherSelection);
    further.spanning = true;
    rows.push_back(further);
  }
  if (run.reportsAsked) AddReports(marks, rows);
  if (run.watchKinds != common::WatchKinds::None) AddWatches(marks, rows);
  if (!marks.probabilityHazard.empty()) {
    AddProbabilities(marks, palette, rows);
  } else if (run.outlookAsked) {
    AddOutlook(marks, rows);
  }
  if (run.countGrid && !marks.grid.empty()) AddGridScale(marks, gridScale, rows);
  return rows;
}

}  // namespace sm::figure::detail
