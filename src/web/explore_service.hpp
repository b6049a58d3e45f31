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
  double latitude = 0;
  double longitude = 0;  ///< west negative
  double miles = 25;     ///< distance on the ground
  int fromYear = 1950;
  int toYear = 2049;
};

/// Reads a history request (lat=, lon= in degrees with west negative or station=, miles=,
/// from=, to= years); an error text when it cannot be read.
[[nodiscard]] std::optional<std::string> ReadHistoryQuery(const std::function<std::optional<std::string>(std::string_view)>& value,
                                                          const StationIndex& stations, HistoryQuery& query);

/// The great-circle distance in statute miles from a point to the nearest point of a track
/// from (lat1, lon1) to (lat2, lon2) (a report without an end point is the track of one point).
[[nodiscard]] double MilesToTrack(double lat, double lon, double lat1, double lon1, double lat2, double lon2);

class ExploreService {
 public:
  explicit ExploreService(MapService& maps);

  /// GET /outlines?layer=states|counties|county-names|projection.
  [[nodiscard]] Reply Outlines(std::string_view layer);
  /// GET /start: the view the page opens on when its address holds none.
  [[nodiscard]] Reply Start() const;
  /// GET /history: every day (CST) with a tornado, hail or wind report within the distance of
  /// the point, from stormap's own selection of the years: a run of the whole period centred on
  /// the point with a radius that holds every report that may come that near (tracks by their
  /// start), whose export is then measured on the earth. The years are those of the query that
  /// the installation holds.
  [[nodiscard]] Reply History(const HistoryQuery& query);

 private:
  MapService& m_maps;
  BaseLayers m_layers;
  std::optional<FirstView> m_first;
  int m_firstYear = 0, m_lastYear = -1;  ///< the years with a report file (none: first above last)
};

}  // namespace sm::web
