// SPDX-License-Identifier: MIT
// The viewer's own "--" options beside ours: how long a slide show shows each image.
#pragma once

#include <span>

#include "platform/options.hpp"

namespace sm::mapshow {

/// The longest dwell a slide show accepts, in seconds (one day).
constexpr double kLongestDwellSeconds = 86400.0;
/// The dwell of a slide show without --dwell, in seconds.
constexpr double kDefaultDwellSeconds = 1.0;

/// The viewer's own options, for ParseOptions: --dwell SECONDS, checked to lie from 0 to
/// kLongestDwellSeconds.
[[nodiscard]] std::span<const platform::ExtraOption> ViewerOptionList();

/// How long a slide show shows each image, in seconds: --dwell as given, else the default.
[[nodiscard]] double DwellSeconds(const platform::PlatformOptions& options);

}  // namespace sm::mapshow
