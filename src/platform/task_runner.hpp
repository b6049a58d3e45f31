// SPDX-License-Identifier: MIT
// The run's threads as plain callbacks, for the libraries the program loads.
#pragma once

#include <cstddef>
#include <type_traits>

namespace sm::platform {

/// The plain form of a pool for a library the program loads: C callbacks over a context, so
/// that nothing of the C++ pool crosses to the library. Both callbacks may be called from any
/// thread, tasks included.
struct TaskRunner {
  void* context = nullptr;
  /// The threads that share the work, the caller included (1: the caller alone).
  int threads = 1;
  /// Runs part(argument, i) once for every i from 0 to parts - 1, on the pool's threads and
  /// the caller, and returns when all have run. part must not throw.
  void (*runParts)(void* context, std::size_t parts, void (*part)(void* argument, std::size_t i),
                   void* argument) = nullptr;
  /// Runs task(argument) once, later, on one of the pool's threads; at once on the caller when
  /// the pool has no thread. task must not throw and must not wait for the caller; it may submit
  /// again. The library keeps its own order and waits for its own tasks.
  void (*submit)(void* context, void (*task)(void* argument), void* argument) = nullptr;
};

/// Runs part(i) for every i from 0 to parts - 1 through runner, or one after the other on the
/// caller when the runner has no threads to give. part must not throw.
template <typename Part>
void RunParts(const TaskRunner& runner, std::size_t parts, Part&& part) {
  if (runner.runParts == nullptr || runner.threads <= 1 || parts <= 1) {
    for (std::size_t i = 0; i < parts; ++i) part(i);
    return;
  }
  using Function = std::remove_reference_t<Part>;
  runner.runParts(
      runner.context, parts, [](void* argument, std::size_t i) { (*static_cast<Function*>(argument))(i); },
      static_cast<void*>(&part));
}

}  // namespace sm::platform
