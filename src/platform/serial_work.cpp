// SPDX-License-Identifier: MIT
// Work done in the order it was handed over, one piece at a time, on the run's threads.
#include "platform/serial_work.hpp"

#include <algorithm>
#include <utility>

namespace sm::platform {

SerialWork::SerialWork(TaskRunner runner, std::size_t mostWaiting)
    : m_runner(runner), m_most(std::max<std::size_t>(mostWaiting, 1)) {}

SerialWork::~SerialWork() { Drain(); }

void SerialWork::DoNext(std::unique_lock<std::mutex>& lock) {
  std::function<void()> piece = std::move(m_waiting.front());
  m_waiting.pop_front();
  m_busy = true;
  lock.unlock();
  piece();
  lock.lock();
  m_busy = false;
  m_changed.notify_all();
}

void SerialWork::Post(std::function<void()> piece) {
  std::unique_lock lock(m_mutex);
  while (m_waiting.size() >= m_most) {
    if (m_busy) {
      m_changed.wait(lock);
    } else {
      DoNext(lock);
    }
  }
  m_waiting.push_back(std::move(piece));
  if (m_submitted || m_runner.submit == nullptr) return;
  m_submitted = true;
  lock.unlock();
  m_runner.submit(m_runner.context, &Serve, this);
}

void SerialWork::Serve(void* self) {
  auto& work = *static_cast<SerialWork*>(self);
  std::unique_lock lock(work.m_mutex);
  // A piece being done elsewhere (by one that hands over or drains) is that one's to follow up.
  while (!work.m_waiting.empty() && !work.m_busy) work.DoNext(lock);
  work.m_submitted = false;
  // Its last use of the work is under the lock: Drain returns only once it is let go.
  work.m_changed.notify_all();
}

void SerialWork::Drain() {
  std::unique_lock lock(m_mutex);
  while (true) {
    if (!m_waiting.empty() && !m_busy) {
      DoNext(lock);
    } else if (m_busy || m_submitted) {
      m_changed.wait(lock);
    } else {
      return;
    }
  }
}

}  // namespace sm::platform
