// SPDX-License-Identifier: MIT
// What the page's map and history ask for beside /map: the base layers, the view the page
// opens on, and the history of reports around a point.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "web/base_layers.hpp"
#include "web/map_service.hpp"

namespace sm::web {

/// A day of an installation to open the page on.
struct FirstView {
  std::string line;         ///< the stormap line of the day
  std::string description;  ///< what it is, for people ("the latest day with reports: ...")
};

/// The latest convective day (06:00 to 05:59 CST, the day of the outlooks) with reports in the
/// installation: the day of the last record of its latest yearly report file, centred on the
/// station nearest the middle of that day's reports, at a scale that holds them, with the
/// watches of the day when the year has a watch file and the day's first outlook when its
/// outlook file has one. Nothing when the installation holds no report.
[[nodiscard]] std::optional<FirstView> LatestDay(const Installation& installation, const StationIndex& stations);

/// What the history of a point asks for.
struct HistoryQuery {
  std::string station;  ///< the identifier when the place is a station, else empty
  double latitude = 0;
  double longitude = 0;  ///< west negative
  double miles = 25;     ///< distance on the ground
  int fromYear = 1950;
  int toYear = 2049;
  std::string kind = "severe";  ///< tornado, hail, wind or severe (all three)
  bool significant = false;     ///< EF2+ tornadoes, 2-inch hail, 65-knot wind only
};

/// Reads a history request (lat=, lon= in degrees with west negative or station=, miles=,
/// from=, to= years, kind=, significant=1); an error text when it cannot be read.
[[nodiscard]] std::optional<std::string> ReadHistoryQuery(const std::function<std::optional<std::string>(std::string_view)>& value,
                                                          const StationIndex& stations, HistoryQuery& query);

class ExploreService {
 public:
  explicit ExploreService(MapService& maps);

  /// GET /outlines?layer=states|counties|county-names|projection.
  [[nodiscard]] Reply Outlines(std::string_view layer);
  /// GET /start: the view the page opens on when its address holds none.
  [[nodiscard]] Reply Start() const;
  /// GET /history: stormap-verify's history of the place over the years of the query that
  /// the installation holds (its JSON as the program writes it): every day (CST) with a report
  /// of the kind within the distance, a tornado by the nearest point of its track, every day
  /// an outlook area held the place, every watch whose area held it, and the last of each.
  [[nodiscard]] Reply History(const HistoryQuery& query);

 private:
  MapService& m_maps;
  BaseLayers m_layers;
  std::optional<FirstView> m_first;
  int m_firstYear = 0, m_lastYear = -1;  ///< the years with a report file (none: first above last)
};

}  // namespace sm::web
