// SPDX-License-Identifier: MIT
// Reading a station file whole and looking identifiers up by their beginning.
#include "web/stations.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "common/numbers.hpp"

namespace sm::web {

// Builds the index in a local list and moves it into m_stations only at the end, so a failed read
// leaves the earlier stations in place. An empty file succeeds with no stations.
bool StationIndex::Load(const std::filesystem::path& stationFile, std::string& error) {
  std::ifstream in(stationFile, std::ios::binary);
  if (!in) {
    error = stationFile.string() + ": " + std::strerror(errno);
    return false;
  }
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    error = stationFile.string() + ": read error";
    return false;
  }
  std::vector<stormap::StationRecord> stations;
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  // Leftover bytes shorter than one record are ignored, which keeps each decode inside the buffer.
  for (std::size_t at = 0; at + stormap::kStationRecordBytes <= bytes.size(); at += stormap::kStationRecordBytes) {
    stormap::StationRecord station = stormap::DecodeStationRecord(data + at);
    if (!station.identifier.empty()) stations.push_back(std::move(station));
  }
  // Brings equal identifiers together for unique and gives the order WithPrefix searches by.
  // Whichever duplicate survives, its position comes from FindStation below.
  std::sort(stations.begin(), stations.end(), [](const auto& a, const auto& b) { return a.identifier < b.identifier; });
  stations.erase(std::unique(stations.begin(), stations.end(),
                             [](const auto& a, const auto& b) { return a.identifier == b.identifier; }),
                 stations.end());
  // Only what the run's own lookup finds is offered, with the position it finds.
  const stormap::LetterStartTable letterStart = stormap::LoadLetterStartTable();
  std::erase_if(stations, [&](stormap::StationRecord& s) {
    float lat = 0, lon = 0;
    stormap::FindStation(s.identifier, letterStart, lat, lon, nullptr, stationFile.string());
    // A latitude of -999 marks an identifier the lookup did not find.
    if (lat == -999) return true;
    s.latitude = lat;
    s.longitude = lon;
    return false;
  });
  m_stations = std::move(stations);
  return true;
}

std::vector<stormap::StationRecord> StationIndex::WithPrefix(std::string_view prefix, std::size_t limit) const {
  const std::string wanted = common::UpperCase(prefix);
  // Identifiers sharing a prefix lie side by side, so the scan can stop at the first mismatch:
  // among OKC, OKM and ORD, "ok" gives OKC and OKM. An empty prefix matches from the first station
  // on.
  auto it = std::lower_bound(m_stations.begin(), m_stations.end(), wanted,
                             [](const stormap::StationRecord& s, const std::string& w) { return s.identifier < w; });
  std::vector<stormap::StationRecord> found;
  for (; it != m_stations.end() && found.size() < limit && it->identifier.compare(0, wanted.size(), wanted) == 0; ++it) {
    found.push_back(*it);
  }
  return found;
}

}  // namespace sm::web
