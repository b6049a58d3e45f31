// SPDX-License-Identifier: MIT
// A small DEMONSTRATION database of made-up reports, watches and an outlook.
#include "import/demo.hpp"

#include <cmath>
#include <cstdint>

#include "import/offset16.hpp"
#include "import/report_records.hpp"

namespace sm::importer {

namespace {

constexpr const char* kReportNote = "DEMO";
constexpr const char* kNote = "DEMONSTRATION - MADE-UP DATA";

// A small generator of our own (a 64-bit linear congruential one), so the same seed gives
// the same database on every system and library.
class Generator {
 public:
  explicit Generator(unsigned seed) : m_state(0x9E3779B97F4A7C15ULL ^ seed) {}
  /// A number in [0, 1).
  double Next() {
    m_state = m_state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(m_state >> 11) / 9007199254740992.0;
  }
  double Between(double low, double high) { return low + (high - low) * Next(); }
  int Pick(int count) { return static_cast<int>(Next() * count) % count; }

 private:
  std::uint64_t m_state;
};

struct Place {
  double lat;
  double lonWest;
};

// The storms of the day move along a band from west Texas to northern Illinois.
constexpr Place kBandStart{32.0, 100.5};
constexpr Place kBandEnd{41.5, 87.0};

Place AlongBand(double t, double across) {
  // across: degrees to the north-west (positive) or south-east of the band's centre line.
  const double lat = kBandStart.lat + (kBandEnd.lat - kBandStart.lat) * t + across * 0.6;
  const double lon = kBandStart.lonWest + (kBandEnd.lonWest - kBandStart.lonWest) * t + across * 0.8;
  return {lat, lon};
}

struct Moment {
  int day;
  int hhmm;
};

// Storms start in the early afternoon in the south-west of the band and reach its
// north-east end after midnight.
Moment TimeAlong(double t, Generator& g) {
  int minutes = 14 * 60 + static_cast<int>(t * 11.0 * 60.0 + g.Between(-40, 40));
  int day = kDemoDay;
  if (minutes >= 24 * 60) {
    minutes -= 24 * 60;
    ++day;
  }
  if (minutes < 0) minutes = 0;
  return {day, (minutes / 60) * 100 + minutes % 60};
}

// Roughly the state of a place of the band (the records are made up; this only keeps the
// state fields plausible).
const char* StateAt(const Place& p) {
  if (p.lonWest > 94.6) {
    if (p.lat < 34.0) return "TX";
    return p.lat < 37.0 ? "OK" : "KS";
  }
  if (p.lonWest > 89.5) return p.lat < 36.5 ? "AR" : (p.lat < 40.6 ? "MO" : "IA");
  return p.lat < 37.0 ? "TN" : "IL";
}

ReportFields BaseReport(const Place& p, const Moment& when, int kind) {
  ReportFields f;
  f.year = kDemoYear;
  f.month = kDemoMonth;
  f.day = when.day;
  f.timeHhmm = when.hhmm;
  f.kind = kind;
  f.stateCode = StateAt(p);
  f.stateNumber = StateNumberOf(f.stateCode);
  f.startLatDdmm = DegreesToDdmm(p.lat);
  f.startLonDdmm = DegreesToDdmm(p.lonWest);
  f.note = kReportNote;
  return f;
}

}  // namespace

DemoDatabase MakeDemoDatabase(unsigned seed) {
  Generator g(seed);
  DemoDatabase demo;
  // Tornadoes: tracks of 3 to 40 miles towards the north-east, stronger ones longer.
  static const int kFScales[] = {0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 3, 3, 4, 5};
  for (int i = 0; i < 34; ++i) {
    const double t = g.Between(0.0, 1.0);
    const Place start = AlongBand(t, g.Between(-0.7, 0.7));
    ReportFields f = BaseReport(start, TimeAlong(t, g), kKindTornado);
    f.fScale = kFScales[g.Pick(static_cast<int>(std::size(kFScales)))];
    const double miles = 3.0 + f.fScale * 6.0 + g.Between(0, 8);
    double lat2 = 0;
    double lon2 = 0;
    OffsetPoint16(miles, g.Next() < 0.5 ? "NE" : "ENE", start.lat, start.lonWest, lat2, lon2);
    f.endLatDdmm = DegreesToDdmm(lat2);
    f.endLonDdmm = DegreesToDdmm(lon2);
    f.fatalities = f.fScale >= 4 ? 1 + g.Pick(6) : 0;
    f.injuries = f.fScale >= 2 ? g.Pick(10 * f.fScale) : 0;
    f.damageClass = std::min(9, 3 + f.fScale + g.Pick(2));
    demo.reportRecords.push_back(FormatReportRecord(f));
  }
  // Hail: hundredths of an inch.
  static const int kHail[] = {75, 75, 88, 100, 100, 100, 125, 150, 175, 175, 200, 250, 275, 300, 400};
  for (int i = 0; i < 80; ++i) {
    const double t = g.Between(0.0, 1.0);
    ReportFields f = BaseReport(AlongBand(t, g.Between(-1.6, 1.6)), TimeAlong(t, g), kKindHail);
    f.magnitude = kHail[g.Pick(static_cast<int>(std::size(kHail)))];
    demo.reportRecords.push_back(FormatReportRecord(f));
  }
  // Wind: knots, 0 for damage without a measured speed.
  static const int kWind[] = {0, 0, 0, 0, 50, 52, 56, 61, 65, 70, 78, 85, 91};
  for (int i = 0; i < 70; ++i) {
    const double t = g.Between(0.2, 1.0);
    ReportFields f = BaseReport(AlongBand(t, g.Between(-1.2, 1.8)), TimeAlong(t, g), kKindWind);
    f.magnitude = kWind[g.Pick(static_cast<int>(std::size(kWind)))];
    demo.reportRecords.push_back(FormatReportRecord(f));
  }

  auto watch = [&](int type, int number, int issued, int start, int end, Place a, Place b, int orientation, int halfWidth,
                   int earlyEnd) {
    WatchFields w;
    w.type = type;
    w.number = number;
    w.year = kDemoYear;
    w.month = kDemoMonth;
    w.day = kDemoDay;
    w.recordTime = issued;
    w.startTime = start;
    w.endTime = end;
    w.lat1Ddmm = DegreesToDdmm(a.lat);
    w.lon1Ddmm = DegreesToDdmm(a.lonWest);
    w.lat2Ddmm = DegreesToDdmm(b.lat);
    w.lon2Ddmm = DegreesToDdmm(b.lonWest);
    w.orientation = orientation;
    w.halfWidth = halfWidth;
    w.earlyEnd = earlyEnd;
    w.note = kNote;
    demo.watches.push_back(w);
  };
  watch(1, 101, 1330, 1400, 2200, {32.6, 100.3}, {35.9, 96.2}, 0, 60, -1);
  watch(1, 102, 1700, 1730, 100, {35.6, 96.6}, {38.9, 92.2}, 1, 55, -1);
  watch(2, 103, 2000, 2030, 400, {38.4, 92.6}, {41.8, 87.6}, 0, 50, -1);
  watch(2, 104, 1900, 1930, 300, {30.8, 98.2}, {32.8, 93.6}, 2, 45, 100);

  // The outlook of 1300Z (0700 CST): general thunderstorms, a slight and a moderate risk.
  OutlookProduct& o = demo.outlook;
  o.dayNumber = 1;
  o.validStartUtc = {kDemoYear, kDemoMonth, kDemoDay, 13, 0};
  o.issuedCst = {kDemoYear, kDemoMonth, kDemoDay, 6, 45};
  o.note = kNote;
  auto area = [&](const char* category, int code, std::vector<std::pair<double, double>> points) {
    OutlookArea a;
    a.category = category;
    a.riskCode = code;
    a.points = std::move(points);
    a.closed = true;
    o.areas.push_back(std::move(a));
  };
  area("TSTM", 0, {{28.5, 104.0}, {36.0, 106.0}, {44.0, 100.0}, {45.0, 88.0}, {42.0, 82.0}, {35.0, 84.0}, {29.0, 92.0}});
  area("SLGT", 6, {{30.5, 102.5}, {36.0, 103.0}, {42.0, 92.0}, {42.5, 85.5}, {39.0, 84.5}, {33.0, 92.0}, {30.0, 97.0}});
  area("MDT", 7, {{32.5, 100.0}, {36.5, 99.0}, {40.5, 91.0}, {40.5, 87.0}, {38.5, 87.5}, {33.5, 95.5}});
  return demo;
}

void WriteDemoDatabase(const std::string& dataDir, const DemoDatabase& demo) {
  MergeIntoYearFiles(dataDir, demo.reportRecords);
  MergeWatchRecords(dataDir, demo.watches);
  MergeOutlooks(dataDir, {demo.outlook});
  WriteDataFile(JoinPath(dataDir, "DEMONSTRATION.TXT"),
                 "SVR2049, TORN2049, WW2049 and ACS2049 are a DEMONSTRATION: made-up reports, watches and an\r\n"
                 "outlook of 20 May 2049 from the generator of stormap-import (stormap-import demo). They are no\r\n"
                 "real weather. Report records carry DEMO in columns 19-22, watch and outlook lines DEMONSTRATION.\r\n");
}

}  // namespace sm::importer
