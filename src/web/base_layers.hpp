// SPDX-License-Identifier: MIT
// The base map of an installation for the page's interactive map: the state and national
// outlines and the county outlines as GeoJSON in degrees (west negative), the county names
// by FIPS code, and the map's own projection parameters.
#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "web/workspace.hpp"

namespace sm::web {

/// The outline layers, read from the installation's own map files when first asked for and
/// kept (they never change while the server runs). Safe to use from several threads.
class BaseLayers {
 public:
  explicit BaseLayers(const Installation& installation);

  /// "states": PCMAP.DAT as a FeatureCollection of LineStrings (each block with its name).
  /// "counties": CNTYMAP.DAT, a LineString per county with its FIPS code and name.
  /// "county-names": {"40109": "Oklahoma", ...}.
  /// "projection": {"refLat": ..., "refLon": ...} from PCCARTO.DAT, west negative.
  /// Nothing for a name that is none of these; error set (the layer is then an empty
  /// collection) when the file cannot be read.
  [[nodiscard]] std::optional<std::string> Layer(std::string_view name, std::string& error);

 private:
  struct Cached {
    bool read = false;
    std::string json;
    std::string error;
  };
  const Cached& Read(Cached& cache, std::string (*reader)(const std::filesystem::path&, std::string&),
                     const std::filesystem::path& file);

  std::filesystem::path m_pcMap;
  std::filesystem::path m_countyMap;
  std::filesystem::path m_parameters;
  std::mutex m_mutex;
  Cached m_states, m_counties, m_countyNames, m_projection;
};

}  // namespace sm::web
