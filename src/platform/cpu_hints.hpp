// SPDX-License-Identifier: MIT
// Hints to the processor: memory asked for ahead of its use, and waiting in a loop.
#pragma once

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

}  // namespace sm::platform
