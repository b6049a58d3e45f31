// SPDX-License-Identifier: MIT
// The usage text shown for an empty command line or HELP.
#pragma once

#include <array>
#include <ostream>
#include <string_view>

namespace sm::stormap {

/// The 23 lines of the usage text, without line ends (line 1 is exactly 80 characters).
[[nodiscard]] const std::array<std::string_view, 23>& UsageLines() noexcept;

/// Prints the usage text, each line followed by a new line; with colour, line 2 in light
/// green and the others in light grey (terminal colour codes).
void ShowUsage(std::ostream& out, bool colour);

}  // namespace sm::stormap
