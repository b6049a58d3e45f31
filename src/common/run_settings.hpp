// SPDX-License-Identifier: MIT
// The run settings: the one record filled from the configuration file and the command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace sm::common {

/// The base map of RES=: PCMAP.DAT, or STANDARD.MAP for HI and VHI; VHI also takes the
/// high-resolution sections for its detail and road layers.
enum class BaseMapResolution : std::uint8_t { Standard, High, VeryHigh };

/// The watches of " WT " and " WS ": none, tornado watches, severe thunderstorm watches, or both.
enum class WatchKinds : std::uint8_t { None, Tornado, SevereThunderstorm, Both };

/// The record every part of the run reads. Numbers are single precision; the thresholds
/// keep 999 for a limit not given, the open end that the selection compares with. A value
/// a keyword may leave out is held as optional (empty: not given), a yes or no as a bool,
/// and a choice among a few as an enum.
struct RunSettings {
  // From the configuration file.
  std::string dataDirectory;
  std::string gridDirectory;
  std::string imageDirectory;

  // The normalised command line and its fixed columns.
  std::string commandLine;
  std::string beginMonthText, beginDayText, beginYearText;
  float beginTime = 0;
  std::string endMonthText, endDayText, endYearText;
  float endTime = 0;
  std::string stationText;
  float scale = 0;
  float endYear = 0, endMonth = 0, endDay = 0;
  std::string currentYearText;

  // Keywords.
  BaseMapResolution baseMapResolution = BaseMapResolution::Standard;
  bool loadImage = false;
  std::string loadImageName;
  bool saveImage = false;
  std::string saveImageName;
  bool plotFScale = false;
  std::optional<float> outlookTime;  ///< hhmm CST
  WatchKinds watchKinds = WatchKinds::None;
  float tornadoLower = 0, hailLower = 0, windLower = 0;
  float tornadoUpper = 999, hailUpper = 999, windUpper = 999;
  bool plotHailSize = false;
  bool plotWindSpeed = false;
  std::optional<float> forecasterNumber;
  bool countyOutlines = false;
  bool ignoreYear = false, ignoreMonth = false, ignoreDay = false, ignoreTime = false;
  float fatalitiesLowerTornado = 999, fatalitiesLowerWind = 999, fatalitiesLowerHail = 999;
  float injuriesLowerTornado = 999, injuriesLowerWind = 999, injuriesLowerHail = 999;
  float damageLowerTornado = 999, damageLowerWind = 999, damageLowerHail = 999;
  float fatalitiesUpperTornado = 999, fatalitiesUpperWind = 999, fatalitiesUpperHail = 999;
  float injuriesUpperTornado = 999, injuriesUpperWind = 999, injuriesUpperHail = 999;
  float damageUpperTornado = 999, damageUpperWind = 999, damageUpperHail = 999;
  std::optional<float> boundaryWidth;
  std::optional<float> radiusMiles;
  bool issuedWatchesOnly = false;
  std::optional<float> centreLatitude;   ///< ddmm
  std::optional<float> centreLongitude;  ///< dddmm, west positive
  bool printSelectedRecords = false;
  std::optional<float> stateFilter;
  std::optional<float> countyFilter;
  bool drawHighways = false;
  bool batchPrint = false;
  bool countGrid = false;
  std::string gridName;

  /// True when at least one of the twelve lower limits (TL=, AL=, WL=, KLT=, KLA=, KLW=,
  /// JLT=, JLA=, JLW=, DLT=, DLA=, DLW=) differs from 999: reports are wanted.
  [[nodiscard]] bool AnyReportsWanted() const noexcept {
    return tornadoLower != 999 || hailLower != 999 || windLower != 999 || fatalitiesLowerTornado != 999 ||
           fatalitiesLowerHail != 999 || fatalitiesLowerWind != 999 || injuriesLowerTornado != 999 ||
           injuriesLowerHail != 999 || injuriesLowerWind != 999 || damageLowerTornado != 999 ||
           damageLowerHail != 999 || damageLowerWind != 999;
  }

  /// Whether tornado watches (WT) or severe thunderstorm watches (WS) are wanted.
  [[nodiscard]] bool TornadoWatchesWanted() const noexcept {
    return watchKinds == WatchKinds::Tornado || watchKinds == WatchKinds::Both;
  }
  [[nodiscard]] bool SevereWatchesWanted() const noexcept {
    return watchKinds == WatchKinds::SevereThunderstorm || watchKinds == WatchKinds::Both;
  }
};

}  // namespace sm::common
