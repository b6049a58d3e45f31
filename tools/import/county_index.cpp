// SPDX-License-Identifier: MIT
// The county numbers of county names, from county outlines.
#include "import/county_index.hpp"

#include "common/numbers.hpp"
#include "import/outlines.hpp"

namespace sm::importer {

// Builds a lookup from state number and normalized county name to county number; names looked up
// in it must pass through the same CountyKey.
std::string CountyKey(std::string_view name) {
  std::string key;
  for (const char c : common::UpperCase(name)) {
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) key.push_back(c);
  }
  return key;
}

CountyIndex ReadCountyIndex(const std::string& path) {
  CountyIndex index;
  for (const OutlineLine& ring : ReadOutlines(path, "counties", "").rings) {
    if (ring.id.size() != 5 || ring.names.empty() || ring.id.find_first_not_of("0123456789") != std::string::npos) continue;
    // "40109" is filed under state 40 as county 109; emplace keeps the first entry when several
    // rings share a key.
    index.emplace(std::make_pair(std::stoi(ring.id.substr(0, 2)), CountyKey(ring.names.front())), std::stoi(ring.id.substr(2)));
  }
  return index;
}

}  // namespace sm::importer
