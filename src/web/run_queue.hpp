// SPDX-License-Identifier: MIT
// How many runs go at once: a fixed number run, a bounded number wait their turn in order of
// arrival, and any more are turned away at once.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <list>
#include <mutex>

namespace sm::web {

class RunQueue {
 public:
  /// running: runs at once (at least 1); waiting: requests that may wait for a turn.
  RunQueue(std::size_t running, std::size_t waiting);

  enum class Outcome : std::uint8_t {
    Granted,   ///< the caller runs now and must call Release when done
    Full,      ///< running and waiting places were all taken: the caller was not queued
    TimedOut,  ///< no turn came within the wait limit
    Closed,    ///< the queue was closed (the server stops): no run starts any more
  };

  /// Takes a running place, waiting up to maxWait for one (first come, first served).
  [[nodiscard]] Outcome Acquire(std::chrono::milliseconds maxWait);
  void Release();
  /// Starts no run any more: every caller waiting for a turn, and every later one, is told
  /// Closed at once.
  void Close();

  [[nodiscard]] std::size_t Running() const;
  [[nodiscard]] std::size_t Waiting() const;

  /// Holds a granted place and releases it when it goes.
  class Turn {
   public:
    Turn(RunQueue& queue, std::chrono::milliseconds maxWait) : m_queue(queue), m_outcome(queue.Acquire(maxWait)) {}
    ~Turn() {
      if (m_outcome == Outcome::Granted) m_queue.Release();
    }
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;
    [[nodiscard]] Outcome Result() const noexcept { return m_outcome; }

   private:
    RunQueue& m_queue;
    Outcome m_outcome;
  };

 private:
  mutable std::mutex m_mutex;
  std::condition_variable m_turn;
  std::size_t m_runningLimit;
  std::size_t m_waitingLimit;
  std::size_t m_running = 0;
  std::list<std::uint64_t> m_waiters;  // tickets in order of arrival
  std::uint64_t m_nextTicket = 0;
  bool m_closed = false;
};

}  // namespace sm::web
