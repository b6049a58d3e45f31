// SPDX-License-Identifier: MIT
// A few threads that share the parts of one job with the thread that asks for it.
#include "platform/workers.hpp"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <string>

namespace sm::platform {

namespace {

constexpr int kMostThreads = 6;

}  // namespace

int AvailableThreads() {
  if (const char* text = std::getenv("STORMAP_THREADS"); text != nullptr && *text != '\0') {
    char* end = nullptr;
    const long wanted = std::strtol(text, &end, 10);
    if (*end == '\0' && wanted >= 1) return static_cast<int>(std::min<long>(wanted, 256));
  }
  const unsigned processors = std::thread::hardware_concurrency();
  return std::clamp(static_cast<int>(processors), 1, kMostThreads);
}

Workers::Workers(int threads) : m_count(std::max(threads, 1)) {}

Workers::~Workers() {
  {
    const std::lock_guard lock(m_mutex);
    m_stopping = true;
  }
  m_wake.notify_all();
  for (std::thread& thread : m_threads) thread.join();
}

void Workers::Take(std::unique_lock<std::mutex>& lock, int worker) {
  // Runs parts, the lock held between them, until none is left.
  while (m_next < m_parts) {
    const std::size_t part = m_next++;
    lock.unlock();
    std::exception_ptr failure;
    try {
      // The job stays as it is while parts of it run: the next Start comes after this Wait.
      m_job(part, worker);
    } catch (...) {
      failure = std::current_exception();
    }
    lock.lock();
    if (failure && !m_failure) m_failure = failure;
    if (++m_finished == m_parts) m_done.notify_all();
  }
}

void Workers::Serve(int worker) {
  std::unique_lock lock(m_mutex);
  unsigned long seen = 0;
  while (true) {
    m_wake.wait(lock, [&] { return m_stopping || m_generation != seen; });
    if (m_stopping) return;
    seen = m_generation;
    Take(lock, worker);
  }
}

void Workers::Run(std::size_t parts, std::function<void(std::size_t part, int worker)> job) {
  Start(parts, std::move(job));
  Wait();
}

void Workers::Start(std::size_t parts, std::function<void(std::size_t part, int worker)> job) {
  std::unique_lock lock(m_mutex);
  m_job = std::move(job);
  m_parts = parts;
  m_next = 0;
  m_finished = 0;
  m_failure = nullptr;
  if (m_count == 1 || parts <= 1) return;  // Wait runs them on the caller
  if (m_threads.empty()) {
    try {
      m_threads.reserve(static_cast<std::size_t>(m_count - 1));
      for (int worker = 1; worker < m_count; ++worker) m_threads.emplace_back([this, worker] { Serve(worker); });
    } catch (const std::exception&) {
      // Where the system gives no more threads (or no memory for their stacks), the job is
      // shared by those it gave, the caller at least: the same parts, the same results.
    }
    m_count = static_cast<int>(m_threads.size()) + 1;
    if (m_count == 1) return;
  }
  ++m_generation;
  lock.unlock();
  m_wake.notify_all();
}

void Workers::Wait() {
  std::unique_lock lock(m_mutex);
  Take(lock, 0);
  m_done.wait(lock, [&] { return m_finished == m_parts; });
  m_job = nullptr;
  m_parts = 0;
  m_next = 0;
  m_finished = 0;
  if (m_failure) {
    std::exception_ptr failure = m_failure;
    m_failure = nullptr;
    std::rethrow_exception(failure);
  }
}

}  // namespace sm::platform
