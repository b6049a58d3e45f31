// SPDX-License-Identifier: MIT
// The clock: seconds, for pauses.
#pragma once

namespace sm::platform {

/// What waits are measured by: seconds of a steady clock since an arbitrary start. Tests
/// pass in a clock of their own, so that timing is checked without waiting.
class Clock {
 public:
  virtual ~Clock() = default;
  [[nodiscard]] virtual double Seconds() = 0;
};

/// The system's steady clock.
[[nodiscard]] Clock& SystemClock() noexcept;

/// Seconds of the system's steady clock since an arbitrary start.
[[nodiscard]] double Seconds() noexcept;

/// Sleeps for the given number of seconds (used by polls that found no key).
void Sleep(double seconds) noexcept;

}  // namespace sm::platform
