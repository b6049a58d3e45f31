// SPDX-License-Identifier: MIT
// The clock.
#include "platform/clock.hpp"

#include <chrono>
#include <thread>

namespace sm::platform {

double Seconds() noexcept {
  using Clock = std::chrono::steady_clock;
  static const Clock::time_point start = Clock::now();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void Sleep(double seconds) noexcept {
  if (seconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

}  // namespace sm::platform
