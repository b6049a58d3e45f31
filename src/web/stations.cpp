// SPDX-License-Identifier: MIT
// Reading a station file whole, with its names table, and looking stations up.
#include "web/stations.hpp"

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <utility>

#include "common/numbers.hpp"

namespace sm::web {

namespace {

// The fields of one CSV line (quoted fields may hold commas; "" is a quote).
std::vector<std::string> CsvFields(std::string_view line) {
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
      fields.back() += '"';
      ++i;
    } else if (c == '"') {
      quoted = !quoted;
    } else if (c == ',' && !quoted) {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

struct PlaceName {
  std::string name;
  std::string state;
};

// The names table beside the station file, by identifier; empty when there is none.
std::map<std::string, PlaceName> ReadNames(const std::filesystem::path& stationFile) {
  std::map<std::string, PlaceName> names;
  std::ifstream in(stationFile.parent_path() / std::string(kStationNamesFile), std::ios::binary);
  std::string line;
  bool header = true;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (std::exchange(header, false)) continue;
    const std::vector<std::string> f = CsvFields(line);
    if (f.size() < 3) continue;
    names.emplace(common::UpperCase(common::TrimBlanks(f[0])), PlaceName{f[1], f[2]});
  }
  return names;
}

// What the station file holds: hundredths of a degree.
double Hundredths(float degrees) { return std::round(static_cast<double>(degrees) * 100.0) / 100.0; }

// Letters changed, added, dropped or swapped between two short texts (optimal string
// alignment distance).
std::size_t SpellingDistance(std::string_view a, std::string_view b) {
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[a.size()][b.size()];
}

bool NameHasWordStart(std::string_view name, std::string_view upperText) {
  const std::string upper = common::UpperCase(name);
  for (std::size_t at = upper.find(upperText); at != std::string::npos; at = upper.find(upperText, at + 1)) {
    if (at == 0 || !std::isalnum(static_cast<unsigned char>(upper[at - 1]))) return true;
  }
  return false;
}

}  // namespace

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
  std::vector<common::StationRecord> records;
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  for (std::size_t at = 0; at + common::kStationRecordBytes <= bytes.size(); at += common::kStationRecordBytes) {
    common::StationRecord station = common::DecodeStationRecord(data + at);
    if (!station.identifier.empty()) records.push_back(std::move(station));
  }
  std::sort(records.begin(), records.end(), [](const auto& a, const auto& b) { return a.identifier < b.identifier; });
  records.erase(std::unique(records.begin(), records.end(),
                            [](const auto& a, const auto& b) { return a.identifier == b.identifier; }),
                records.end());
  // Only what the run's own lookup finds is offered, with the position it finds.
  const common::LetterStartTable letterStart = common::LoadLetterStartTable();
  const std::map<std::string, PlaceName> names = ReadNames(stationFile);
  std::vector<NamedStation> stations;
  for (const common::StationRecord& s : records) {
    float lat = 0, lon = 0;
    common::FindStation(s.identifier, letterStart, lat, lon, nullptr, stationFile.string());
    if (lat == -999) continue;
    NamedStation station{s.identifier, s.number, {}, {}, Hundredths(lat), -Hundredths(lon) + 0.0};
    if (const auto name = names.find(s.identifier); name != names.end()) {
      station.name = name->second.name;
      station.state = name->second.state;
    }
    stations.push_back(std::move(station));
  }
  m_stations = std::move(stations);
  return true;
}

std::vector<NamedStation> StationIndex::WithPrefix(std::string_view prefix, std::size_t limit) const {
  const std::string wanted = common::UpperCase(prefix);
  auto it = std::lower_bound(m_stations.begin(), m_stations.end(), wanted,
                             [](const NamedStation& s, const std::string& w) { return s.identifier < w; });
  std::vector<NamedStation> found;
  for (; it != m_stations.end() && found.size() < limit && it->identifier.compare(0, wanted.size(), wanted) == 0; ++it) {
    found.push_back(*it);
  }
  return found;
}

std::vector<NamedStation> StationIndex::Search(std::string_view text, std::size_t limit) const {
  const std::string wanted = common::UpperCase(common::TrimBlanks(text));
  std::vector<NamedStation> found = WithPrefix(wanted, limit);
  // Names are searched once the text could be the start of one (a single letter would
  // match half the list).
  if (wanted.size() < 2) return found;
  for (const NamedStation& s : m_stations) {
    if (found.size() >= limit) break;
    if (s.identifier.compare(0, wanted.size(), wanted) == 0) continue;  // already listed
    if (NameHasWordStart(s.name, wanted)) found.push_back(s);
  }
  return found;
}

const NamedStation* StationIndex::Find(std::string_view identifier) const {
  const std::string wanted = common::UpperCase(common::TrimBlanks(identifier));
  auto it = std::lower_bound(m_stations.begin(), m_stations.end(), wanted,
                             [](const NamedStation& s, const std::string& w) { return s.identifier < w; });
  return it != m_stations.end() && it->identifier == wanted ? &*it : nullptr;
}

std::vector<NamedStation> StationIndex::SpelledLike(std::string_view identifier, std::size_t limit) const {
  constexpr std::size_t kFarthest = 2;
  const std::string wanted = common::UpperCase(common::TrimBlanks(identifier));
  std::vector<std::pair<std::size_t, const NamedStation*>> near;
  for (const NamedStation& s : m_stations) {
    const std::size_t d = SpellingDistance(wanted, s.identifier);
    if (d <= kFarthest && d > 0) near.emplace_back(d, &s);
  }
  // Nearest first; among equals, a named station (one people know) before an unnamed one.
  // Nearest first; among equals, one that begins as the identifier typed, then a named
  // station (one people know) before an unnamed one.
  std::stable_sort(near.begin(), near.end(), [&](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first < b.first;
    const bool aFirst = !wanted.empty() && a.second->identifier[0] == wanted[0];
    const bool bFirst = !wanted.empty() && b.second->identifier[0] == wanted[0];
    if (aFirst != bFirst) return aFirst;
    return !a.second->name.empty() && b.second->name.empty();
  });
  std::vector<NamedStation> found;
  for (const auto& [d, s] : near) {
    if (found.size() >= limit) break;
    found.push_back(*s);
  }
  return found;
}

const NamedStation* StationIndex::Nearest(double latitude, double longitude, bool preferMajor) const {
  const NamedStation* best = nullptr;
  double bestDistance = std::numeric_limits<double>::max();
  const double perLongitude = std::cos(latitude * 3.14159265358979323846 / 180.0);
  for (const NamedStation& s : m_stations) {
    const double dy = s.latitude - latitude;
    const double dx = (s.longitude - longitude) * perLongitude;
    // An international airport counts as a third as far: the places people know a map by.
    const bool major = preferMajor && common::UpperCase(s.name).find("INTERNATIONAL") != std::string::npos;
    const double d = (dx * dx + dy * dy) * (major ? 1.0 / 9 : 1.0);
    if (d < bestDistance) {
      bestDistance = d;
      best = &s;
    }
  }
  return best;
}

}  // namespace sm::web
