// SPDX-License-Identifier: MIT
// Work done in the order it was handed over, one piece at a time, on the run's threads.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

#include "platform/task_runner.hpp"

namespace sm::platform {

/// Pieces of work done one after the other in the order they were handed over, by tasks of a
/// runner (its threads, or the caller at once when it has none), beside the one that hands them
/// over. Its order stands in for a thread of its own: what one piece leaves, the next finds.
class SerialWork {
 public:
  /// runner must outlive the work; at most mostWaiting pieces wait at once (at least 1).
  SerialWork(TaskRunner runner, std::size_t mostWaiting);
  /// Does what is still waiting (Drain).
  ~SerialWork();
  SerialWork(const SerialWork&) = delete;
  SerialWork& operator=(const SerialWork&) = delete;

  /// Hands over a piece, to be done after every piece handed over before it. With mostWaiting
  /// pieces waiting, the caller does the first of them itself (or waits for the one being done)
  /// first, so that the memory held stays bounded and no thread waits for another. piece must
  /// not throw. May be called from a piece of other serial work.
  void Post(std::function<void()> piece);
  /// Returns once every piece handed over is done, doing those not yet taken itself.
  void Drain();

 private:
  // Does the first waiting piece; the lock is held before and after.
  void DoNext(std::unique_lock<std::mutex>& lock);
  static void Serve(void* self);

  const TaskRunner m_runner;
  const std::size_t m_most;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::deque<std::function<void()>> m_waiting;  // under m_mutex
  bool m_busy = false;       // a piece is being done (under m_mutex)
  bool m_submitted = false;  // a task of the runner is handed over and not ended (under m_mutex)
};

}  // namespace sm::platform
