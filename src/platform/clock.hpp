// SPDX-License-Identifier: MIT
// The clock: seconds, for pauses.
#pragma once

namespace sm::platform {

/// Seconds of a steady clock since an arbitrary start.
[[nodiscard]] double Seconds() noexcept;

/// Sleeps for the given number of seconds (used by polls that found no key).
void Sleep(double seconds) noexcept;

}  // namespace sm::platform
