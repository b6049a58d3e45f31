// SPDX-License-Identifier: MIT
// GIS outlook areas into the outlook and probability files.
#include "import/gis_outlook_import.hpp"

#include <algorithm>
#include <map>
#include <tuple>

#include "import/outlook_import.hpp"
#include "import/probability_import.hpp"
#include "platform/plugins.hpp"

namespace sm::importer {

namespace {

// One issuance: valid start, day, issue (UTC).
using IssuanceKey = std::tuple<long long, int, long long>;

// Where a category stands, higher for a higher risk: the products list the highest first.
int CategoryOrder(const std::string& level) {
  // The place in this list is the result: "TSTM" gives 0, "ENH" 3 and "HIGH" 5. A name that is not
  // in it gives -1 and so comes last in the highest-first sort of ImportGisOutlooks.
  static const char* const kOrder[] = {"TSTM", "MRGL", "SLGT", "ENH", "MDT", "HIGH"};
  for (int i = 0; i < 6; ++i) {
    if (level == kOrder[i]) return i;
  }
  return -1;
}

// Where a probability level stands: the probabilities in order, then SIGN and CIG1-CIG3, as
// the products list them.
int LevelOrder(const std::string& level) {
  if (level == "SIGN") return 100;
  // The digit after CIG is added to the 100 of SIGN, so "CIG2" gives 102 and the hatched levels
  // follow the probabilities, which stay below 100.
  if (level.rfind("CIG", 0) == 0) return 100 + (level.size() > 3 ? level[3] - '0' : 0);
  // The two digits after the point make the number: "0.15" gives 1 * 10 + 5 = 15. Text of another
  // length gives 0.
  return level.size() == 4 ? (level[2] - '0') * 10 + (level[3] - '0') : 0;
}

}  // namespace

bool IsGisInput(const std::string& path) {
  // The last dot decides, so "areas.shp.zip" counts as a zip archive. A name without a dot is no
  // GIS input.
  const std::size_t dot = path.find_last_of('.');
  if (dot == std::string::npos) return false;
  std::string extension = path.substr(dot + 1);
  for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return extension == "shp" || extension == "geojson" || extension == "json" || extension == "kml" || extension == "kmz" ||
         extension == "gpkg" || extension == "zip";
}

GisOutlookImportSummary ImportGisOutlooks(const std::string& dataDir, const std::vector<std::string>& inputs, bool allDays,
                                          Reporter& reporter) {
  GisOutlookImportSummary summary;
  // Returning here, before the library is asked for, lets an import without GIS files run where
  // GDAL is not installed.
  if (inputs.empty()) return summary;
  std::string error;
  // The library hands back a bare address, so the cast must name the exact signature of the
  // exported function; a static_assert beside that function checks it against the same alias.
  const auto read = reinterpret_cast<ReadGisOutlooksFunction>(
      platform::PlatformLibraryFunction(kGisImportLibrary, kReadGisOutlooksSymbol, error));
  if (read == nullptr) throw ImportError("the GIS library cannot be loaded: " + error);
  // Areas gather under their issuance even when they come from different files. The maps are
  // ordered, so the products later leave them by valid start, then day, then issue.
  std::map<IssuanceKey, OutlookProduct> categorical;
  std::map<IssuanceKey, ProbabilityProduct> probabilistic;
  for (const std::string& input : inputs) {
    const std::string file = BaseName(input);
    GisOutlookReading reading;
    // This throws before anything is merged: one unreadable input stops the import with the yearly
    // files as they were.
    if (!read(input, reading, error)) throw ImportError(file + ": " + error);
    ++summary.files;
    for (const auto& [feature, why] : reading.problems) {
      // Feature 0 stands for the file as a whole, so the message then names no feature.
      reporter.Skip(file, 0, (feature > 0 ? "feature " + std::to_string(feature) + ": " : std::string()) + why);
      ++summary.skipped;
    }
    for (const GisOutlookArea& a : reading.areas) {
      // The year is judged in CST, not UTC: an area valid from 0300 UTC on 1 January 1950 starts
      // at 2100 CST on 31 December 1949 and is left out.
      const DateTime start = AddMinutes(a.validStartUtc, kCstMinusUtcMinutes);
      if (start.year < 1950 || start.year > 2049) {
        reporter.Skip(file, 0, "an area valid in " + std::to_string(start.year) + ", outside 1950-2049");
        ++summary.skipped;
        continue;
      }
      if (a.day != 1 && !allDays) {
        reporter.Skip(file, 0, "a day " + std::to_string(a.day) + " area (import day 2 and 3 outlooks with --all-days)");
        ++summary.skipped;
        continue;
      }
      // Fewer than three points enclose nothing. The check also guarantees that the ring has a
      // first point for the probability branch to repeat.
      if (a.ring.size() < 3) {
        reporter.Skip(file, 0, a.level + " area of fewer than three points");
        ++summary.skipped;
        continue;
      }
      const IssuanceKey key{MinutesOf(a.validStartUtc), a.day, MinutesOf(a.issuedUtc)};
      ++summary.areas;
      if (a.hazard.empty()) {
        // The first area of an issuance creates its product here. Later ones set the same times
        // again, since the key is made from them.
        OutlookProduct& p = categorical[key];
        p.dayNumber = a.day;
        p.validStartUtc = a.validStartUtc;
        p.issuedCst = AddMinutes(a.issuedUtc, kCstMinusUtcMinutes);
        OutlookArea area;
        area.category = a.level;
        // A level without a risk code is kept with code 0 rather than dropped.
        area.riskCode = RiskCodeOf(a.level).value_or(0);
        area.points = a.ring;
        // The ring is stored without its first point repeated; this flag says that it closes.
        area.closed = true;
        p.areas.push_back(std::move(area));
        continue;
      }
      ProbabilityProduct& p = probabilistic[key];
      p.dayNumber = a.day;
      p.validStartUtc = a.validStartUtc;
      p.issuedCst = AddMinutes(a.issuedUtc, kCstMinusUtcMinutes);
      auto section = std::find_if(p.sections.begin(), p.sections.end(),
                                  [&](const ProbabilitySection& s) { return s.hazard == a.hazard; });
      if (section == p.sections.end()) {
        p.sections.push_back({a.hazard, {}});
        // The push_back may have moved the sections in memory, so the iterator is taken afresh.
        section = std::prev(p.sections.end());
      }
      ProbabilityArea area;
      area.level = a.level;
      area.points = a.ring;
      area.points.push_back(a.ring.front());  // a ring repeats its first point
      section->areas.push_back(std::move(area));
    }
  }
  // The areas in the order the products list them: categories highest first, probabilities
  // lowest first.
  std::vector<OutlookProduct> outlooks;
  for (auto& [key, p] : categorical) {
    // The sort is stable, so several areas of one category keep the order in which they were read.
    std::stable_sort(p.areas.begin(), p.areas.end(), [](const OutlookArea& a, const OutlookArea& b) {
      return CategoryOrder(a.category) > CategoryOrder(b.category);
    });
    outlooks.push_back(std::move(p));
  }
  std::vector<ProbabilityProduct> probabilities;
  for (auto& [key, p] : probabilistic) {
    for (ProbabilitySection& s : p.sections) {
      std::stable_sort(s.areas.begin(), s.areas.end(),
                       [](const ProbabilityArea& a, const ProbabilityArea& b) { return LevelOrder(a.level) < LevelOrder(b.level); });
    }
    probabilities.push_back(std::move(p));
  }
  summary.outlooks = static_cast<long>(outlooks.size());
  summary.probabilities = static_cast<long>(probabilities.size());
  // A kind of product that had no areas is not merged at all, so its yearly files are left alone.
  if (!outlooks.empty()) MergeOutlooks(dataDir, outlooks);
  if (!probabilities.empty()) MergeProbabilities(dataDir, probabilities);
  return summary;
}

}  // namespace sm::importer
