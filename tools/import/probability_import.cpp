// SPDX-License-Identifier: MIT
// The probabilistic sections of outlook point products into the yearly probability files.
#include "import/probability_import.hpp"

#include <cmath>
#include <map>
#include <tuple>

#include "common/numbers.hpp"
#include "common/years.hpp"
#include "import/outlook_import.hpp"
#include "import/report_records.hpp"

namespace sm::importer {

namespace {

// Turns the probabilistic sections of outlook products into fixed-column lines and merges them
// into one file per year. ImportProbabilities splits each input into products,
// ParseProbabilityProduct reads one into hazard sections and their areas, and MergeProbabilities
// renders the kept ones through ProbabilityLines. The valid start stays in UTC inside a product
// and is shifted to CST wherever a date is needed, so the year filter, file name, outlook key and
// header lines agree. Merging waits until every input has been parsed.
constexpr const char* kBreak = "99999999";
constexpr const char* kNoArea = "NONE";
// A point takes 4 + 1 + 5 characters, so a full line is 6 * 10 plus 5 blanks, 65 characters.
constexpr std::size_t kPointsPerLine = 6;
// A product file (which may hold several products) is some tens of kilobytes.
constexpr std::size_t kLargestProductFile = std::size_t{16} << 20;

/// The hazard of a "... WORDS ..." heading: TORN, HAIL, WIND, SVR; empty for another heading,
/// nullopt for a line that is no heading.
std::optional<std::string> HazardHeading(std::string_view line) {
  const std::string_view text = common::TrimBlanks(line);
  // The size test comes first, since size() - 3 would wrap on a shorter line. Seven is both rows
  // of dots and one character between them, so "......" is no heading.
  if (text.size() < 7 || text.substr(0, 3) != "..." || text.substr(text.size() - 3) != "...") return std::nullopt;
  const std::string_view words = common::TrimBlanks(text.substr(3, text.size() - 6));
  if (words == "TORNADO") return std::string("TORN");
  if (words == "HAIL") return std::string("HAIL");
  if (words == "WIND") return std::string("WIND");
  if (words == "ANY SEVERE") return std::string("SVR");
  // Empty rather than nullopt, so that the caller ends the open section here instead of adding
  // this hazard's areas to the one before.
  return std::string();
}

}  // namespace

std::optional<std::string> ProbabilityLevelOf(const std::string& word) {
  if (word == "SIGN" || word == "CIG1" || word == "CIG2" || word == "CIG3") return word;
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  // Compared as text and returned as it stood: "0.05" passes; "0.00", "0.5", ".05" and "1.00" do
  // not.
  if (word.size() == 4 && word[0] == '0' && word[1] == '.' && digit(word[2]) && digit(word[3]) && word.substr(2) != "00") {
    return word;
  }
  return std::nullopt;
}

std::optional<ProbabilityProduct> ParseProbabilityProduct(const std::string& text, const std::string& file,
                                                          Reporter& reporter, long linesBefore) {
  const std::vector<std::string> raw = SplitLines(text);
  const std::vector<std::string> lines = UpperCaseLines(raw);
  // A damaged heading is the categorical import's to report.
  const std::optional<OutlookHeading> heading = ReadOutlookHeading(raw, lines, [](long, const std::string&) {});
  if (!heading || heading->probabilisticLine == lines.size()) return std::nullopt;
  const auto skip = [&](std::size_t index, const std::string& why) {
    reporter.Skip(file, static_cast<long>(index + 1) + linesBefore, why);
  };

  ProbabilityProduct p;
  p.dayNumber = heading->dayNumber;
  p.issuedCst = heading->issuedCst;
  p.validStartUtc = heading->validStartUtc;
  // The sections run to the categorical points (which follow them) or to the end.
  const std::size_t end = heading->categoricalLine > heading->probabilisticLine ? heading->categoricalLine : lines.size();

  // Each section: its level lines and their continuation lines, up to "&&" or the next heading.
  std::optional<ProbabilitySection> section;
  bool skipping = false;  // inside a section of a hazard that is not read
  struct Pending {
    std::string level;  // empty for an area of an unknown level, left out
    std::size_t line = 0;
    std::vector<std::pair<std::string, std::size_t>> tokens;  // word, line index
  };
  // Areas wait here as plain words until the section closes, because a continuation line can still
  // add points to the last one.
  std::vector<Pending> pending;
  // One level line can give several areas, split at kBreak: three points, a break and two points
  // become two areas of the same level.
  const auto finishArea = [&](const Pending& group, ProbabilitySection& into) {
    if (group.level.empty()) return;  // reported when its level was read
    ProbabilityArea area;
    area.level = group.level;
    bool damaged = false;
    std::size_t areaLine = group.line;
    const auto finish = [&]() {
      if (!damaged) {
        if (area.points.size() < 2) {
          skip(areaLine, into.hazard + " " + group.level + " area of fewer than two points");
        } else {
          into.areas.push_back(area);
        }
      }
      // Only the points and the damage mark start afresh; the level stays for the next area of the
      // group.
      area.points.clear();
      damaged = false;
    };
    for (const auto& [token, line] : group.tokens) {
      if (token == kBreak) {
        finish();
        areaLine = line;
        continue;
      }
      double lat = 0, lon = 0;
      const PointReading reading = ReadProductPoint(token, lat, lon);
      if (reading != PointReading::Point) {
        // Only the first bad point of an area is reported. The mark holds until the next break, so
        // the areas after it in the group are still kept.
        if (!damaged) {
          skip(line, into.hazard + " " + group.level + " area: point \"" + token + "\" " +
                         (reading == PointReading::NotEightDigits ? "is not eight digits" : "has no latitude") + "; area left out");
        }
        damaged = true;
        continue;
      }
      area.points.emplace_back(lat, lon);
    }
    finish();
  };
  const auto closeSection = [&]() {
    if (section) {
      for (const Pending& group : pending) finishArea(group, *section);
      // An empty section forecasts less than the lowest level; a synthetic product's says nothing.
      if (!section->areas.empty() || !heading->synthetic) p.sections.push_back(std::move(*section));
    }
    // The reset is needed even after the move: a moved-from optional still counts as filled, and
    // the next close would add the section again.
    section.reset();
    pending.clear();
    skipping = false;
  };
  for (std::size_t i = heading->probabilisticLine + 1; i < end && i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (const std::optional<std::string> hazard = HazardHeading(line)) {
      // Must come before skipping is set below, because closing a section clears that flag.
      closeSection();
      if (hazard->empty()) {
        skip(i, "probabilistic section \"" + std::string(common::TrimBlanks(raw[i])) + "\" is of no known hazard; left out");
        skipping = true;
      } else {
        section = ProbabilitySection{*hazard, {}};
      }
      continue;
    }
    if (line.rfind("&&", 0) == 0) {
      closeSection();
      continue;
    }
    // The blank test also guards line[0] below, which needs a line with at least one character.
    if (common::TrimBlanks(line).empty() || skipping || !section) continue;
    // The first column decides: anything but a blank there starts a new level, a blank continues
    // the level above. A continuation with no level before it is dropped.
    if (line[0] != ' ') {
      const std::vector<std::string> words = PointTokens(line);
      const std::optional<std::string> level = ProbabilityLevelOf(words.front());
      if (!level) {
        skip(i, section->hazard + " level \"" + words.front() + "\" is no probability, SIGN or CIG1-CIG3; area left out");
        pending.push_back(Pending{"", i, {}});  // its continuation lines are left out with it
        continue;
      }
      Pending group{*level, i, {}};
      for (std::size_t w = 1; w < words.size(); ++w) group.tokens.emplace_back(words[w], i);
      pending.push_back(std::move(group));
    } else if (!pending.empty()) {
      for (const std::string& t : PointTokens(line)) pending.back().tokens.emplace_back(t, i);
    }
  }
  // The last section may end with the text, without "&&" or another heading to close it.
  closeSection();
  return p;
}

std::vector<std::string> ProbabilityLines(const ProbabilityProduct& p) {
  const DateTime start = AddMinutes(p.validStartUtc, kCstMinusUtcMinutes);
  std::vector<std::string> out;
  const auto header = [&](const std::string& hazard, const std::string& level) {
    std::string h(35, ' ');
    // Columns count from 1 and overwrite the blanks in place. The level, four characters from
    // column 32, ends exactly at column 35.
    const auto put = [&](std::size_t column, const std::string& s) { h.replace(column - 1, s.size(), s); };
    put(5, RightAligned(p.dayNumber, 2));
    put(8, TwoDigitYear(start.year));
    put(11, Padded(start.month, 2));
    put(14, Padded(start.day, 2));
    put(17, Padded(p.issuedCst.hour * 100 + p.issuedCst.minute, 4));
    put(22, Padded(start.hour * 100 + start.minute, 4));
    put(27, Fitted(hazard, 4));
    put(32, Fitted(level, 4));
    return h;
  };
  // Rounded, not cut off, since a decimal degree times 100 can land just under the whole number;
  // 98.5 becomes 9850.
  const auto hundredths = [](double degrees, int width) { return Padded(std::lround(degrees * 100.0), width); };
  for (const ProbabilitySection& s : p.sections) {
    // A section without areas still gets a header line, so the file tells it apart from a hazard
    // the product did not cover.
    if (s.areas.empty()) out.push_back(header(s.hazard, kNoArea));
    for (const ProbabilityArea& a : s.areas) {
      out.push_back(header(s.hazard, a.level));
      // Fourteen points make lines of six, six and two.
      for (std::size_t i = 0; i < a.points.size(); i += kPointsPerLine) {
        std::string line;
        for (std::size_t j = i; j < a.points.size() && j < i + kPointsPerLine; ++j) {
          if (j > i) line += ' ';
          line += hundredths(a.points[j].first, 4) + " " + hundredths(a.points[j].second, 5);
        }
        out.push_back(line);
      }
    }
  }
  return out;
}

void MergeProbabilities(const std::string& dataDir, const std::vector<ProbabilityProduct>& products) {
  // year -> outlook key -> its lines
  std::map<int, std::map<OutlookKey, std::vector<std::string>>> fresh;
  for (const ProbabilityProduct& p : products) {
    // The year is taken after the shift to CST: a start at 0100 UTC on 1 January is 1900 CST on 31
    // December and belongs to the year before.
    const DateTime start = AddMinutes(p.validStartUtc, kCstMinusUtcMinutes);
    // Plain assignment lets the later of two products with the same key win, so the order of the
    // inputs matters. The issue time is not part of the key.
    fresh[start.year][{start.month, start.day, start.hour * 100 + start.minute, p.dayNumber}] = ProbabilityLines(p);
  }
  for (auto& [year, outlooks] : fresh) MergeOutlookYearFile(JoinPath(dataDir, YearFileName("PRB", year)), std::move(outlooks));
}

ProbabilityImportSummary ImportProbabilities(const std::string& dataDir, const std::vector<std::string>& inputs,
                                             bool allDays, Reporter& reporter) {
  ProbabilityImportSummary summary;
  std::vector<ProbabilityProduct> products;
  for (const std::string& input : inputs) {
    const std::string file = BaseName(input);
    for (const auto& [text, linesBefore] : SplitOutlookProducts(ReadWholeFile(input, kLargestProductFile))) {
      // The parts of products of other days and years are not told: the categorical import says
      // that those products are not imported.
      Reporter parts;
      std::optional<ProbabilityProduct> p = ParseProbabilityProduct(text, file, parts, linesBefore);
      if (!p || (p->dayNumber != 1 && !allDays)) continue;
      const DateTime start = AddMinutes(p->validStartUtc, kCstMinusUtcMinutes);
      // These hundred years keep the two-digit year of the header unambiguous: 50 is 1950 and 49
      // is 2049.
      if (start.year < 1950 || start.year > 2049) continue;
      reporter.Replay(parts);
      // Tested after the replay, so a product that lost all its sections still has its messages
      // shown, though it is neither counted nor written.
      if (p->sections.empty()) continue;
      ++summary.outlooks;
      for (const ProbabilitySection& s : p->sections) {
        ++summary.sections;
        summary.areas += static_cast<long>(s.areas.size());
      }
      // Moved only after the counting above, which still reads its sections.
      products.push_back(std::move(*p));
    }
  }
  if (!products.empty()) MergeProbabilities(dataDir, products);
  return summary;
}

}  // namespace sm::importer
