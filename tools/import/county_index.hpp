// SPDX-License-Identifier: MIT
// The county numbers of county names, from county outlines, for the daily reports, which
// name their counties.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>

namespace sm::importer {

/// County numbers by state number and county name (upper case, letters and digits only:
/// "DE KALB" and "DeKalb" are both "DEKALB"), for the daily reports, which name counties.
using CountyIndex = std::map<std::pair<int, std::string>, int>;

/// The key of a county name in a CountyIndex.
[[nodiscard]] std::string CountyKey(std::string_view name);

/// A CountyIndex of county outlines whose identifiers are five-digit FIPS numbers (state
/// and county, as counties-10m.json of us-atlas has them). Throws ImportError like
/// ReadOutlines.
[[nodiscard]] CountyIndex ReadCountyIndex(const std::string& path);

}  // namespace sm::importer
