// SPDX-License-Identifier: MIT
// Hints to the processor: memory asked for ahead of its use, and waiting in a loop.
#pragma once

#include <chrono>

namespace sm::platform {

/// Asks for the cache line at p to be brought in for writing: held by this core alone, so that
/// the write finds it there, instead of fetching it from the core that read it last and then
/// taking it away from that core a second time.
inline void PrefetchToWrite(const void* p) noexcept {
#if defined(__x86_64__)
  asm volatile("prefetchw %0" : : "m"(*static_cast<const char*>(p)));
#else
  __builtin_prefetch(p, 1);
#endif
}

/// Asks for the cache line at p to be brought in for reading.
inline void PrefetchToRead(const void* p) noexcept { __builtin_prefetch(p, 0); }

/// One turn of a loop that waits for another thread: lets the core rest a moment.
inline void SpinPause() noexcept {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

/// Whether done() holds within time, asked again and again: for a thread that would rather
/// look a moment than sleep, where what it waits for is usually soon there.
template <typename Done>
bool LookFor(std::chrono::microseconds time, const Done& done) {
  const auto until = std::chrono::steady_clock::now() + time;
  while (true) {
    for (int i = 0; i < 64; ++i) {
      if (done()) return true;
      SpinPause();
    }
    if (std::chrono::steady_clock::now() >= until) return done();
  }
}

}  // namespace sm::platform
