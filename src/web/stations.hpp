// SPDX-License-Identifier: MIT
// The stations of an installation's station file, for completing the centre station.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "stormap/station_list.hpp"

namespace sm::web {

/// Every station of a station file that stormap finds by its identifier, with the position
/// stormap finds for it, sorted by identifier, each identifier once.
class StationIndex {
 public:
  StationIndex() = default;
  /// Reads the whole file. Records without an identifier (the blank records of the letter
  /// start table), and records that a lookup by identifier would not reach (out of their
  /// letter's place, or behind an earlier record of the same identifier) are left out.
  /// False and error set when the file cannot be read.
  bool Load(const std::filesystem::path& stationFile, std::string& error);

  /// Up to limit stations whose identifier starts with prefix (letter case ignored).
  [[nodiscard]] std::vector<stormap::StationRecord> WithPrefix(std::string_view prefix, std::size_t limit) const;
  [[nodiscard]] std::size_t Size() const noexcept { return m_stations.size(); }

 private:
  std::vector<stormap::StationRecord> m_stations;
};

}  // namespace sm::web
