// SPDX-License-Identifier: MIT
// --capabilities: what this stormap takes and makes, as JSON, so that scripts and the web
// need not read the help meant for people.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "platform/options.hpp"

namespace sm::stormap {

/// One keyword of the command line as the parsing reads it.
struct KeywordInfo {
  std::string_view keyword;  ///< as looked for ("TL=", "FSCALE", "WT")
  std::string_view value;    ///< "flag", "number", "name" or "HI|VHI"
  int width = 0;             ///< characters of a number's value; 8 for a name; 0 for a flag
  std::string_view field;    ///< the run-settings field it sets
  std::string_view meaning;
};

/// Every keyword the command line is searched for, in the order it is searched.
[[nodiscard]] std::span<const KeywordInfo> Keywords() noexcept;

/// The JSON that --capabilities prints: the program and version, every option (name, value
/// form, description, whether its name is fixed for scripts), the keywords, the outputs and
/// whether the libraries that make them can be loaded, and the exit statuses.
[[nodiscard]] std::string CapabilitiesJson(const platform::PlatformOptions& options);

}  // namespace sm::stormap
