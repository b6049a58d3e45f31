// SPDX-License-Identifier: MIT
// Runs at once, and the bounded line of requests waiting for a turn.
#include "web/run_queue.hpp"

#include <algorithm>

namespace sm::web {

RunQueue::RunQueue(std::size_t running, std::size_t waiting)
    : m_runningLimit(std::max<std::size_t>(running, 1)), m_waitingLimit(waiting) {}

RunQueue::Outcome RunQueue::Acquire(std::chrono::milliseconds maxWait) {
  std::unique_lock lock(m_mutex);
  if (m_closed) return Outcome::Closed;
  if (m_running < m_runningLimit && m_waiters.empty()) {
    ++m_running;
    return Outcome::Granted;
  }
  if (m_waiters.size() >= m_waitingLimit) return Outcome::Full;
  const std::uint64_t ticket = m_nextTicket++;
  const auto place = m_waiters.insert(m_waiters.end(), ticket);
  const bool turn = m_turn.wait_for(
      lock, maxWait, [&] { return m_closed || (m_waiters.front() == ticket && m_running < m_runningLimit); });
  m_waiters.erase(place);
  // The next in line may be able to go now (a place is free, or the front has changed).
  m_turn.notify_all();
  if (m_closed) return Outcome::Closed;
  if (!turn) return Outcome::TimedOut;
  ++m_running;
  return Outcome::Granted;
}

void RunQueue::Release() {
  {
    std::lock_guard lock(m_mutex);
    --m_running;
  }
  m_turn.notify_all();
}

void RunQueue::Close() {
  {
    std::lock_guard lock(m_mutex);
    m_closed = true;
  }
  m_turn.notify_all();
}

std::size_t RunQueue::Running() const {
  std::lock_guard lock(m_mutex);
  return m_running;
}

std::size_t RunQueue::Waiting() const {
  std::lock_guard lock(m_mutex);
  return m_waiters.size();
}

}  // namespace sm::web
