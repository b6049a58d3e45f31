// SPDX-License-Identifier: MIT
// The clock.
#include "platform/clock.hpp"

#include <chrono>
#include <thread>

namespace sm::platform {

namespace {

class SteadyClock final : public Clock {
 public:
  // The qualifier picks the free function; a bare Seconds() would call this member again without
  // end.
  double Seconds() override { return platform::Seconds(); }
};

}  // namespace

Clock& SystemClock() noexcept {
  static SteadyClock clock;
  return clock;
}

double Seconds() noexcept {
  using Steady = std::chrono::steady_clock;
  // Set once, by the first call, so later calls count from that moment.
  static const Steady::time_point start = Steady::now();
  return std::chrono::duration<double>(Steady::now() - start).count();
}

void Sleep(double seconds) noexcept {
  // Zero, a negative number or NaN returns at once.
  if (seconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

}  // namespace sm::platform
