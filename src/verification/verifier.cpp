// SPDX-License-Identifier: MIT
// Judging reports by the watches and outlook areas of the run, and the tallies.
#include "verification/verifier.hpp"

#include <algorithm>
#include <numeric>

#include "scene/scene.hpp"

namespace sm::verification {

using geometry::PlanePoint;
using geometry::RingContains;
using geometry::Containment;

// Other counts in no field, so Total leaves such reports out. For a tornado segment the empty test
// comes first: a segment without an id always adds a whole tornado, while emplace reports true
// only the first time an id is seen. Three segments with the ids A, A and none give tornadoes 3
// and wholeTornadoes 2.
void ClassCounts::Add(ReportClass reportClass, std::string_view tornado) {
  switch (reportClass) {
    case ReportClass::Tornado:
      ++tornadoes;
      if (tornado.empty() || m_seen.emplace(tornado).second) ++wholeTornadoes;
      break;
    case ReportClass::Hail: ++hail; break;
    case ReportClass::Wind: ++wind; break;
    case ReportClass::Other: break;
  }
}

// Not negative for a watch that Verify filled: it sets firstReport only from moments in force,
// which begin at the start. A report at the very start gives 0.
std::optional<std::int64_t> VerifiedWatch::LeadMinutes() const noexcept {
  if (!firstReport || !fields.start) return std::nullopt;
  return MinutesBetween(*fields.start, *firstReport);
}

namespace {

// The smallest upright box around the points, top being the smaller y. No points give a box of
// zeros at the origin, not an empty one, so the exact containment test must still follow a hit.
template <typename Points>
auto BoundsOf(const Points& points) {
  struct {
    double left, top, right, bottom;
  } b{0, 0, 0, 0};
  bool first = true;
  for (const PlanePoint& p : points) {
    if (first) {
      b = {p.x, p.y, p.x, p.y};
      first = false;
    }
    b.left = std::min(b.left, p.x);
    b.right = std::max(b.right, p.x);
    b.top = std::min(b.top, p.y);
    b.bottom = std::max(b.bottom, p.y);
  }
  return b;
}

// Cheap test ahead of RingContains. The box is widened by the same tolerance that test uses;
// without it, a point just outside the box but within a metre of the outline would be dropped
// before the exact test could count it.
template <typename B>
bool NearBox(const B& b, PlanePoint p) noexcept {
  return p.x >= b.left - kOnOutlineKm && p.x <= b.right + kOnOutlineKm && p.y >= b.top - kOnOutlineKm &&
         p.y <= b.bottom + kOnOutlineKm;
}

std::string_view ClassWord(ReportClass c, int n) {
  switch (c) {
    case ReportClass::Tornado: return n == 1 ? "tornado segment" : "tornado segments";
    case ReportClass::Hail: return "hail";
    case ReportClass::Wind: return "wind";
    case ReportClass::Other: break;
  }
  return "other";
}

std::string CountsText(const ClassCounts& c) {
  return std::to_string(c.tornadoes) + " " + std::string(ClassWord(ReportClass::Tornado, c.tornadoes)) + ", " +
         std::to_string(c.hail) + " hail, " + std::to_string(c.wind) + " wind";
}

/// "1990-05-20 14:00" of an ISO text "1990-05-20T14:00-06:00".
std::string ShortCst(const std::optional<common::CstMoment>& moment) {
  if (!moment) return "?";
  std::string text = IsoCst(*moment).substr(0, 16);
  text[10] = ' ';
  return text;
}

}  // namespace

// m_areas, m_areaBoxes and m_areaCategory grow together and share one index; m_categories and
// m_categoryRanks likewise share a row number. Areas of the same category name share a row, whose
// risk code and rank come from the first of them.
void Verifier::AddOutlookArea(const scene::OutlookAreaMark& mark) {
  VerifiedOutlookArea area;
  area.headerLine = std::string(mark.headerLine);
  area.fields = DecodeOutlookHeader(mark.headerLine);
  area.closed = mark.closed;
  // The points as read, in degrees: single-precision conversions of whole minutes, taken back
  // to the minutes they stand for.
  area.path.reserve(mark.geoPath.size());
  for (const scene::GeoPoint& g : mark.geoPath) {
    area.path.push_back(EarthToPlane(DegreesFromSingle(g.latitude), DegreesFromSingle(g.longitude)));
  }
  const auto b = BoundsOf(area.path);
  m_areaBoxes.push_back({b.left, b.top, b.right, b.bottom});
  std::size_t row = 0;
  while (row < m_categories.size() && m_categories[row].category != area.fields.category) ++row;
  if (row == m_categories.size()) {
    m_categories.push_back({area.fields.category, area.fields.riskCode, {}});
    m_categoryRanks.push_back(area.fields.rank);
  }
  m_areaCategory.push_back(row);
  m_areas.push_back(std::move(area));
  // The new area may bring an open line or a new row, so the next judgement has to build
  // m_openLines again.
  m_linesClosed = false;
}

void Verifier::AddWatch(const scene::WatchMark& mark) {
  VerifiedWatch watch;
  watch.line = std::string(mark.line);
  watch.fields = DecodeWatch(mark.line);
  watch.forecaster = std::string(mark.forecaster);
  // Fewer than three points enclose no area, so such a polygon is passed over for the box of the
  // record.
  watch.fromProduct = mark.productPolygon.size() >= 3;
  if (watch.fromProduct) {
    for (const scene::GeoPoint& g : mark.productPolygon) watch.area.push_back(EarthToPlane(g.latitude, g.longitude));
  } else {
    watch.area = RecordAreaOf(watch.fields);
  }
  const auto b = BoundsOf(watch.area);
  m_watchBoxes.push_back({b.left, b.top, b.right, b.bottom});
  m_watchList.push_back(std::move(watch));
  m_indexed = false;
}

// m_byStart holds indexes into m_watchList rather than the watches themselves, so the list keeps
// its selection order and m_watchBoxes still matches it.
void Verifier::IndexWatches() {
  m_byStart.clear();
  m_longestMinutes = 0;
  for (std::size_t i = 0; i < m_watchList.size(); ++i) {
    const WatchFields& f = m_watchList[i].fields;
    const std::optional<common::CstMoment> until = f.InForceUntil();
    if (!f.start || !until || *until < *f.start) continue;  // never in force
    m_byStart.push_back(i);
    m_longestMinutes = std::max(m_longestMinutes, MinutesBetween(*f.start, *until));
  }
  std::stable_sort(m_byStart.begin(), m_byStart.end(), [this](std::size_t a, std::size_t b) {
    return *m_watchList[a].fields.start < *m_watchList[b].fields.start;
  });
  m_indexed = true;
}

// All open lines of a category go into one OpenLineArea, since they bound its area jointly. A row
// without open lines stays nullopt, which JudgeOutlook and OpenLinesOf take as nothing to test.
void Verifier::CloseOpenLines() {
  if (m_linesClosed) return;
  m_openLines.assign(m_categories.size(), std::nullopt);
  for (std::size_t row = 0; row < m_categories.size(); ++row) {
    std::vector<std::vector<PlanePoint>> lines;
    for (std::size_t i = 0; i < m_areas.size(); ++i) {
      if (m_areaCategory[i] == row && !m_areas[i].closed) lines.push_back(m_areas[i].path);
    }
    if (!lines.empty()) m_openLines[row].emplace(lines, m_border.ring, kOnOutlineKm);
  }
  m_linesClosed = true;
}

// Also null before the lines are closed or for an index out of range. The pointer leads into
// m_openLines, so it holds only until the lines are closed anew.
const OpenLineArea* Verifier::OpenLinesOf(std::size_t area) const noexcept {
  if (!m_linesClosed || area >= m_areaCategory.size()) return nullptr;
  const std::optional<OpenLineArea>& lines = m_openLines[m_areaCategory[area]];
  return lines ? &*lines : nullptr;
}

// Finds the highest rank that surely holds the point and the highest that cannot tell, then adds
// the report to exactly one tally: a category, none or unknown. Inside SLGT (2) with MDT (4)
// undecided gives UNKNOWN; inside SLGT with MRGL (1) undecided gives SLGT.
std::string Verifier::JudgeOutlook(PlanePoint p, ReportClass reportClass, std::string_view tornado) {
  if (!m_linesClosed) CloseOpenLines();
  // Below -1, the rank of a risk code without a category, so that even such an area beats having
  // found nothing.
  int bestInside = -2, bestUnknown = -2;
  std::size_t insideRow = 0;
  auto take = [&](Containment c, std::size_t row) {
    const int rank = m_categoryRanks[row];
    if (c == Containment::Inside && rank > bestInside) {
      bestInside = rank;
      insideRow = row;
    } else if (c == Containment::Unknown) {
      bestUnknown = std::max(bestUnknown, rank);
    }
  };
  for (std::size_t i = 0; i < m_areas.size(); ++i) {
    const VerifiedOutlookArea& area = m_areas[i];
    const std::size_t row = m_areaCategory[i];
    // The tests run from cheap to costly: a ring that cannot raise the best rank is skipped before
    // its outline is walked.
    if (area.closed && m_categoryRanks[row] > bestInside && NearBox(m_areaBoxes[i], p) &&
        RingContains(area.path, p, kOnOutlineKm)) {
      take(Containment::Inside, row);
    }
  }
  for (std::size_t row = 0; row < m_categories.size(); ++row) {
    // Rings go first because their result spares open lines of the same or a lower rank, whose
    // answer could no longer change the outcome.
    if (!m_openLines[row] || m_categoryRanks[row] <= bestInside) continue;
    take(m_openLines[row]->Holds(p), row);
  }
  // An undecided area above the highest one that holds the report leaves the answer open.
  if (bestUnknown > bestInside) {
    m_unknown.Add(reportClass, tornado);
    return std::string(kUnknownCategory);
  }
  if (bestInside == -2) {
    m_none.Add(reportClass, tornado);
    return std::string(kNoCategory);
  }
  m_categories[insideRow].reports.Add(reportClass, tornado);
  return m_categories[insideRow].category;
}

void Verifier::Verify(const ReportFields& fields, Verdict& verdict) {
  verdict.watchNumbers.clear();
  verdict.category.clear();
  // EarthToPlane is given west-positive longitudes, while the report's fields hold west as
  // negative: -97.5 goes in as 97.5.
  const PlanePoint p = EarthToPlane(fields.start.latitude, -fields.start.longitude);
  // Counted before any test, so reports without a valid time are part of the total too.
  m_judged.Add(fields.reportClass, fields.tornado);
  if (m_watches && fields.time) {
    if (!m_indexed) IndexWatches();
    const common::CstMoment t = *fields.time;
    // Watches that started at t or before, back to the longest time in force.
    auto last = std::upper_bound(m_byStart.begin(), m_byStart.end(), t, [this](common::CstMoment moment, std::size_t i) {
      return moment < *m_watchList[i].fields.start;
    });
    // A watch that started longer before t than the longest time in force has ended by t, and so
    // have those before it. With a longest of 480 minutes and t at 20:00, the walk stops at the
    // first start before 12:00.
    auto first = last;
    while (first != m_byStart.begin() &&
           MinutesBetween(*m_watchList[*std::prev(first)].fields.start, t) <= m_longestMinutes) {
      --first;
    }
    // In selection order, as the watches were drawn.
    std::vector<std::size_t> holding;
    for (auto it = first; it != last; ++it) {
      const std::size_t i = *it;
      VerifiedWatch& w = m_watchList[i];
      // The walk back is bounded by the longest watch only, so a shorter one may already be over
      // and needs its own check.
      if (!w.fields.InForceAt(t) || !NearBox(m_watchBoxes[i], p)) continue;
      if (!RingContains(w.area, p, kOnOutlineKm)) continue;
      holding.push_back(i);
    }
    std::sort(holding.begin(), holding.end());
    for (std::size_t i : holding) {
      VerifiedWatch& w = m_watchList[i];
      w.inside.Add(fields.reportClass, fields.tornado);
      // Compared rather than set once, so reports may come in any order of time.
      if (!w.firstReport || t < *w.firstReport) w.firstReport = t;
      if (!verdict.watchNumbers.empty()) verdict.watchNumbers += ',';
      verdict.watchNumbers += std::to_string(w.fields.number.value_or(0));
    }
    // Once per report, however many watches hold it; the counts of overlapping watches can
    // therefore add up to more than this tally.
    if (!holding.empty()) m_inAnyWatch.Add(fields.reportClass, fields.tornado);
  }
  if (m_outlook) verdict.category = JudgeOutlook(p, fields.reportClass, fields.tornado);
}

// Sorts row numbers, not rows, because the ranks lie in a separate vector with the same numbering.
// Equal ranks keep the order in which their categories were first added.
std::vector<CategoryRow> Verifier::CategoryTable() const {
  std::vector<std::size_t> order(m_categories.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [this](std::size_t a, std::size_t b) { return m_categoryRanks[a] > m_categoryRanks[b]; });
  std::vector<CategoryRow> table;
  for (std::size_t i : order) table.push_back(m_categories[i]);
  table.push_back({std::string(kNoCategory), std::nullopt, m_none});
  table.push_back({std::string(kUnknownCategory), std::nullopt, m_unknown});
  return table;
}

void Verifier::WriteSummary(std::ostream& out, std::string_view prefix, std::size_t maxWatchLines) const {
  if (m_watches) {
    out << prefix << m_inAnyWatch.Total() << " of " << m_judged.Total()
        << " reports fell inside a watch in force (" << m_inAnyWatch.tornadoes << " of " << m_judged.tornadoes
        << ' ' << ClassWord(ReportClass::Tornado, m_judged.tornadoes) << ", " << m_inAnyWatch.hail << " of " << m_judged.hail << " hail, " << m_inAnyWatch.wind << " of "
        << m_judged.wind << " wind)\n";
    std::size_t shown = 0;
    for (const VerifiedWatch& w : m_watchList) {
      // Tested before a watch is written: with 12 watches and a limit of 10, ten lines are
      // followed by "... and 2 more", and a limit of 0 leaves just that closing line.
      if (shown == maxWatchLines) {
        out << prefix << "... and " << m_watchList.size() - shown << " more watches, each in the export\n";
        break;
      }
      ++shown;
      std::string name = w.fields.typeName == "TORNADO" ? "tornado" : w.fields.typeName == "SEVERE TSTM" ? "severe thunderstorm" : w.fields.typeName;
      out << prefix << name << " watch " << w.fields.number.value_or(0) << ", " << ShortCst(w.fields.start) << " to "
          << ShortCst(w.fields.InForceUntil()) << " CST: " << CountsText(w.inside);
      if (const auto lead = w.LeadMinutes()) {
        out << "; first report " << *lead << (*lead == 1 ? " minute" : " minutes") << " after the start";
      }
      out << '\n';
    }
  }
  if (m_outlook) {
    for (const CategoryRow& row : CategoryTable()) {
      out << prefix << "outlook category " << row.category << ": " << row.reports.Total()
          << (row.reports.Total() == 1 ? " report (" : " reports (") << CountsText(row.reports) << ")\n";
    }
  }
}

}  // namespace sm::verification
