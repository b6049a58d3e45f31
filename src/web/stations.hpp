// SPDX-License-Identifier: MIT
// The stations of an installation's station file, for completing the centre station: each
// with the position stormap finds for it and, where the installation names it, its place.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/station_list.hpp"

namespace sm::web {

/// The companion of STANDARD.STN that names its stations (written by stormap-import
/// stations --names): "id,name,state,latitude,longitude", beside the station file.
inline constexpr std::string_view kStationNamesFile = "STATIONS.CSV";

/// A station as offered to people: identifier, place and state (empty where the
/// installation names none), and the position as the station file holds it (hundredths of a
/// degree; west longitudes negative).
struct NamedStation {
  std::string identifier;
  long number = 0;
  std::string name;
  std::string state;
  double latitude = 0;
  double longitude = 0;
};

/// Every station of a station file that stormap finds by its identifier, with the position
/// stormap finds for it, sorted by identifier, each identifier once.
class StationIndex {
 public:
  StationIndex() = default;
  /// Reads the whole file, and the names table beside it when there is one. Records without
  /// an identifier (the blank records of the letter start table), and records that a lookup by
  /// identifier would not reach (out of their letter's place, or behind an earlier record of
  /// the same identifier) are left out. False and error set when the station file cannot be
  /// read; a names table that cannot be read leaves the stations without names.
  bool Load(const std::filesystem::path& stationFile, std::string& error);

  /// Up to limit stations whose identifier starts with prefix (letter case ignored).
  [[nodiscard]] std::vector<NamedStation> WithPrefix(std::string_view prefix, std::size_t limit) const;
  /// Up to limit stations for a text typed to find one: those whose identifier starts with
  /// it, then those whose name holds it as the start of a word (letter case ignored).
  [[nodiscard]] std::vector<NamedStation> Search(std::string_view text, std::size_t limit) const;
  /// The station of an identifier, or nullptr.
  [[nodiscard]] const NamedStation* Find(std::string_view identifier) const;
  /// Up to limit identifiers nearest in spelling to one that is not in the file (fewest
  /// letters changed, added, dropped or swapped; at most two), nearest first.
  [[nodiscard]] std::vector<NamedStation> SpelledLike(std::string_view identifier, std::size_t limit) const;
  /// The station nearest to a position (west longitudes negative), or nullptr when there is
  /// none. With preferMajor an international airport counts as a third as far.
  [[nodiscard]] const NamedStation* Nearest(double latitude, double longitude, bool preferMajor = false) const;
  [[nodiscard]] std::size_t Size() const noexcept { return m_stations.size(); }

 private:
  std::vector<NamedStation> m_stations;
};

}  // namespace sm::web
