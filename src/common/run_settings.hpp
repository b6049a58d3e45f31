// SPDX-License-Identifier: MIT
// The run settings: the one record filled from the configuration file and the command line.
#pragma once

#include <string>

namespace sm::common {

/// Every number is single precision, flags included. Sentinels: -1 for a numeric keyword
/// not given and for the absent state of most flags, 999 for a threshold not given.
/// Flags are 1 or 0 (plotFScale, plotHailSize, plotWindSpeed, countyOutlines,
/// printSelectedRecords) or 1 or -1 (all other flags).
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
  float baseMapResolution = 1;
  float loadImage = -1;
  std::string loadImageName;
  float saveImage = -1;
  std::string saveImageName;
  float plotFScale = 0;
  float outlookTime = -1;
  float watchKinds = -1;
  float tornadoLower = 0, hailLower = 0, windLower = 0;
  float tornadoUpper = 999, hailUpper = 999, windUpper = 999;
  float plotHailSize = 0;
  float plotWindSpeed = 0;
  float forecasterNumber = -1;
  float countyOutlines = 0;
  float ignoreYear = -1, ignoreMonth = -1, ignoreDay = -1, ignoreTime = -1;
  float fatalitiesLowerTornado = 999, fatalitiesLowerWind = 999, fatalitiesLowerHail = 999;
  float injuriesLowerTornado = 999, injuriesLowerWind = 999, injuriesLowerHail = 999;
  float damageLowerTornado = 999, damageLowerWind = 999, damageLowerHail = 999;
  float fatalitiesUpperTornado = 999, fatalitiesUpperWind = 999, fatalitiesUpperHail = 999;
  float injuriesUpperTornado = 999, injuriesUpperWind = 999, injuriesUpperHail = 999;
  float damageUpperTornado = 999, damageUpperWind = 999, damageUpperHail = 999;
  float boundaryWidth = -1;
  float radiusMiles = -1;
  float issuedWatchesOnly = -1;
  float centreLatitude = -1, centreLongitude = -1;
  float printSelectedRecords = 0;
  float stateFilter = -1;
  float countyFilter = -1;
  float drawHighways = -1;
  float batchPrint = -1;
  float countGrid = -1;
  std::string gridName;

  /// True when at least one of the twelve lower limits (TL=, AL=, WL=, KLT=, KLA=, KLW=,
  /// JLT=, JLA=, JLW=, DLT=, DLA=, DLW=) differs from 999: reports are wanted.
  [[nodiscard]] bool AnyReportsWanted() const noexcept {
    return tornadoLower != 999 || hailLower != 999 || windLower != 999 || fatalitiesLowerTornado != 999 ||
           fatalitiesLowerHail != 999 || fatalitiesLowerWind != 999 || injuriesLowerTornado != 999 ||
           injuriesLowerHail != 999 || injuriesLowerWind != 999 || damageLowerTornado != 999 ||
           damageLowerHail != 999 || damageLowerWind != 999;
  }
};

}  // namespace sm::common
