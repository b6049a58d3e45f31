// SPDX-License-Identifier: MIT
// What a request's line may hold before it is handed to stormap.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace sm::web {

/// Longest line accepted: every keyword once with its value fits several times over.
constexpr std::size_t kLongestLine = 512;

/// Why a line is refused, or nothing when it may run. A line is refused when it is longer
/// than kLongestLine, when it holds anything but printable ASCII (control characters, bytes
/// above 126), or when a MAPSAVE=, MAPLOAD= or GRID= name (as stormap cuts it: up to 8
/// characters, before the first blank) could name a file outside the run's own image or
/// grid directory: a path separator ('/' or '\'), a drive colon, or "..".
[[nodiscard]] std::optional<std::string> CheckLine(std::string_view line);

/// True when stormap reads the PRINT keyword in line (anywhere, in either letter case, as
/// stormap looks for it).
[[nodiscard]] bool HasPrintKeyword(std::string_view line);

}  // namespace sm::web
