// SPDX-License-Identifier: MIT
// The command line of stormap.
#include "stormap/command_line.hpp"

#include <optional>
#include <string>

#include "common/numbers.hpp"
#include "common/run_settings.hpp"
#include "platform/diagnostics.hpp"
#include "platform/files.hpp"

namespace sm::stormap {

using common::Columns;
using common::ParseNumber;

namespace {

// The number that stands for a value not given (the line's own convention, which a typed -1 meets).
constexpr float kNotGiven = -1;

/// The keywords of one normalised command line. Each is looked for as a substring, first
/// occurrence from the start of the line; positions are 1-based, 0 meaning not found. What
/// each search read is noted in reads, when given, for the messages about the line.
class Keywords {
 public:
  Keywords(std::string_view line, std::vector<KeywordRead>* reads) : m_line(line), m_reads(reads) {}

  [[nodiscard]] std::size_t Find(std::string_view keyword) const {
    const std::size_t at = m_line.find(keyword);
    return at == std::string_view::npos ? 0 : at + 1;
  }
  [[nodiscard]] bool Has(std::string_view keyword) const {
    const std::size_t pos = Find(keyword);
    Note(keyword, pos, 0, false);
    return pos != 0;
  }

  /// The number formed by the width characters right after the keyword, or absent.
  [[nodiscard]] float Value(std::string_view keyword, std::size_t width, float absent) const {
    const std::size_t pos = Find(keyword);
    Note(keyword, pos, width, true);
    if (pos == 0) return absent;
    return ParseNumber(Columns(m_line, pos + keyword.size(), width));
  }

  /// A name right after the keyword: up to 8 characters, cut before the first blank.
  [[nodiscard]] std::string Name(std::string_view keyword) const {
    const std::size_t pos = Find(keyword);
    std::string_view name = Columns(m_line, pos + keyword.size(), 8);
    const std::size_t blank = name.find(' ');
    if (blank != std::string_view::npos) name = name.substr(0, blank);
    Note(keyword, pos, name.size(), false);
    return std::string(name);
  }

  /// A number that may be left out: absent when the keyword is not found. A value of -1 is
  /// taken for a keyword not given too, as every reader of these values always took it.
  [[nodiscard]] std::optional<float> OptionalValue(std::string_view keyword, std::size_t width) const {
    const float value = Value(keyword, width, kNotGiven);
    if (value == kNotGiven) return std::nullopt;
    return value;
  }

  /// Notes what one search read.
  void Note(std::string_view keyword, std::size_t pos, std::size_t width, bool number) const {
    if (m_reads != nullptr) m_reads->push_back({keyword, pos, pos == 0 ? 0 : width, number});
  }

 private:
  std::string_view m_line;
  std::vector<KeywordRead>* m_reads;
};

}  // namespace

ParseOutcome ParseRunSettings(std::string_view text, common::RunSettings& s, platform::Diagnostics& diag,
                              std::vector<KeywordRead>* reads) {
  // Normalising: upper case (a-z only), blanks removed at both ends.
  s.commandLine = std::string(common::TrimBlanks(common::UpperCase(text)));
  const std::string_view line = s.commandLine;
  if (line.empty() || line == "HELP") return ParseOutcome::Usage;

  // Positional fields.
  s.stationText = std::string(Columns(line, 25, 3));
  s.scale = ParseNumber(Columns(line, 29, 3));
  s.beginMonthText = std::string(Columns(line, 1, 2));
  s.beginDayText = std::string(Columns(line, 3, 2));
  s.beginYearText = std::string(Columns(line, 5, 2));
  s.beginTime = ParseNumber(Columns(line, 8, 4));
  s.endMonthText = std::string(Columns(line, 13, 2));
  s.endDayText = std::string(Columns(line, 15, 2));
  s.endYearText = std::string(Columns(line, 17, 2));
  s.endTime = ParseNumber(Columns(line, 20, 4));
  s.currentYearText = s.beginYearText;
  if (s.beginYearText.empty()) return ParseOutcome::TooShort;
  s.endYear = ParseNumber(s.endYearText);
  s.endMonth = ParseNumber(s.endMonthText);
  s.endDay = ParseNumber(s.endDayText);

  // Keywords, in this order.
  if (reads != nullptr) reads->clear();
  const Keywords k(line, reads);
  using common::BaseMapResolution;
  if (const std::size_t pos = k.Find("RES="); pos != 0) {
    std::size_t width = 0;
    if (Columns(line, pos + 4, 2) == "HI") {
      s.baseMapResolution = BaseMapResolution::High;
      width = 2;
    } else if (Columns(line, pos + 4, 3) == "VHI") {
      s.baseMapResolution = BaseMapResolution::VeryHigh;
      width = 3;
    } else {
      s.baseMapResolution = BaseMapResolution::Standard;
    }
    k.Note("RES=", pos, width, false);
  } else {
    s.baseMapResolution = BaseMapResolution::Standard;
    k.Note("RES=", 0, 0, false);
  }

  // A name after MAPLOAD=, MAPSAVE= or GRID= names a file in its directory; one that would
  // name a file elsewhere is refused, and the run goes on as without the keyword.
  const auto nameInside = [&](std::string_view keyword, std::string_view what, const std::string& directory,
                              std::string_view outcome) {
    if (!k.Has(keyword)) return false;
    const std::string name = k.Name(keyword);
    const std::string reason = platform::NameLeavesDirectoryReason(name);
    if (reason.empty()) return true;
    diag.Note(std::string(keyword) + name + ": " + reason + " (" + std::string(what) + " " +
              platform::ResolvePath(directory).string() + "); " + std::string(outcome));
    return false;
  };
  const bool loadInside = nameInside("MAPLOAD=", "the image directory", s.imageDirectory, "no image loaded");
  const bool saveInside = nameInside("MAPSAVE=", "the image directory", s.imageDirectory, "the image is not saved");
  const bool gridInside = nameInside("GRID=", "the grid directory", s.gridDirectory, "no grid counted");
  s.loadImage = loadInside;
  s.loadImageName = loadInside ? k.Name("MAPLOAD=") : std::string();
  s.saveImage = saveInside;
  s.saveImageName = saveInside ? k.Name("MAPSAVE=") : std::string();
  s.plotFScale = k.Has("FSCALE");
  s.outlookTime = k.OptionalValue("OTLK=", 4);

  // " WT " and " WS " need a blank on both sides, so the last word of the line is not found.
  const bool tornadoWatches = k.Has(" WT ");
  const bool severeWatches = k.Has(" WS ");
  using common::WatchKinds;
  s.watchKinds = tornadoWatches && severeWatches ? WatchKinds::Both
                 : severeWatches                 ? WatchKinds::SevereThunderstorm
                 : tornadoWatches                ? WatchKinds::Tornado
                                                 : WatchKinds::None;

  s.tornadoLower = k.Value("TL=", 3, 0);
  s.hailLower = k.Value("AL=", 3, 0);
  s.windLower = k.Value("WL=", 3, 0);
  s.tornadoUpper = k.Value("TU=", 3, 999);
  s.hailUpper = k.Value("AU=", 3, 999);
  s.windUpper = k.Value("WU=", 3, 999);
  s.plotHailSize = k.Has("HAIL");
  s.plotWindSpeed = k.Has("WIND");
  s.forecasterNumber = k.OptionalValue("FCSTR=", 2);
  s.countyOutlines = k.Has("CNTY");
  s.ignoreYear = k.Has("IGN=YR");
  s.ignoreMonth = k.Has("IGN=MO");
  s.ignoreDay = k.Has("IGN=DY");
  s.ignoreTime = k.Has("IGN=TM");
  s.fatalitiesLowerTornado = k.Value("KLT=", 3, 999);
  s.fatalitiesLowerWind = k.Value("KLW=", 3, 999);
  s.fatalitiesLowerHail = k.Value("KLA=", 3, 999);
  s.injuriesLowerTornado = k.Value("JLT=", 3, 999);
  s.injuriesLowerWind = k.Value("JLW=", 3, 999);
  s.injuriesLowerHail = k.Value("JLA=", 3, 999);
  s.damageLowerTornado = k.Value("DLT=", 1, 999);
  s.damageLowerWind = k.Value("DLW=", 1, 999);
  s.damageLowerHail = k.Value("DLA=", 1, 999);
  s.fatalitiesUpperTornado = k.Value("KUT=", 3, 999);
  s.fatalitiesUpperWind = k.Value("KUW=", 3, 999);
  s.fatalitiesUpperHail = k.Value("KUA=", 3, 999);
  s.injuriesUpperTornado = k.Value("JUT=", 3, 999);
  s.injuriesUpperWind = k.Value("JUW=", 3, 999);
  s.injuriesUpperHail = k.Value("JUA=", 3, 999);
  s.damageUpperTornado = k.Value("DUT=", 1, 999);
  s.damageUpperWind = k.Value("DUW=", 1, 999);
  s.damageUpperHail = k.Value("DUA=", 1, 999);
  s.boundaryWidth = k.OptionalValue("WID=", 1);
  s.radiusMiles = k.OptionalValue("RAD=", 3);
  s.issuedWatchesOnly = k.Has("WIT");
  s.centreLatitude = k.OptionalValue("XLAT=", 4);
  s.centreLongitude = k.OptionalValue("XLON=", 5);
  // A saved or loaded image is always centred on its station.
  if ((s.centreLatitude || s.centreLongitude) && (s.loadImage || s.saveImage)) {
    s.centreLatitude.reset();
    s.centreLongitude.reset();
  }
  s.printSelectedRecords = k.Has("SAM");
  s.stateFilter = k.OptionalValue("STATE=", 2);
  s.countyFilter = k.OptionalValue("COUNTY=", 5);
  s.drawHighways = k.Has("HIWAY");
  s.batchPrint = k.Has("PRINT");
  s.countGrid = gridInside;
  s.gridName = gridInside ? k.Name("GRID=") : std::string();
  return ParseOutcome::Run;
}

}  // namespace sm::stormap
