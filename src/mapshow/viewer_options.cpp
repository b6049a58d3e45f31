// SPDX-License-Identifier: MIT
// The viewer's own "--" options.
#include "mapshow/viewer_options.hpp"

#include <optional>
#include <string>
#include <vector>

namespace sm::mapshow {

namespace {

constexpr const char* kDwell = "--dwell";

}  // namespace

std::span<const platform::ExtraOption> ViewerOptionList() {
  static const std::vector<platform::ExtraOption> kOptions = {
      {kDwell, "SECONDS",
       "Seconds each image of a slide show stays on the screen, 0 to 86400 (a key ends the wait; 0: none; default 1)",
       false, [](const std::string& input) { return platform::RangeCheck(input, 0.0, kLongestDwellSeconds); }},
  };
  return kOptions;
}

double DwellSeconds(const platform::PlatformOptions& options) {
  const std::optional<std::string> given = platform::GivenOption(options.own, kDwell);
  if (!given) return kDefaultDwellSeconds;
  // Checked as the options were read: a number within the range.
  return platform::OptionNumber(*given).value_or(kDefaultDwellSeconds);
}

}  // namespace sm::mapshow
