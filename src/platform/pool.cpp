// SPDX-License-Identifier: MIT
// The threads of a run: one pool, within one budget, that does jobs handed to it beside the caller.
#include "platform/pool.hpp"

#include <pthread.h>

#include <algorithm>
#include <cassert>
#include <chrono>
#include <cstdlib>
#include <string>
#include <system_error>
#include <utility>

#include "platform/cpu_hints.hpp"

namespace sm::platform {

namespace {

constexpr int kMostThreads = 6;
constexpr long kLargestBudget = 256;

// A thread out of work looks for the next job this long before it sleeps, and the owner this
// long for a job it finishes: the jobs of a run follow each other closely, and a sleeping
// thread takes longer than that to wake.
constexpr std::chrono::microseconds kLookTime{50};

}  // namespace

int AvailableThreads() {
  if (const char* text = std::getenv("STORMAP_THREADS"); text != nullptr && *text != '\0') {
    char* end = nullptr;
    const long wanted = std::strtol(text, &end, 10);
    if (*end == '\0' && wanted >= 1) return static_cast<int>(std::min(wanted, kLargestBudget));
  }
  const unsigned processors = std::thread::hardware_concurrency();
  return std::clamp(static_cast<int>(processors), 1, kMostThreads);
}

Pool::Pool(int threads) : m_budget(std::clamp(threads, 1, static_cast<int>(kLargestBudget))) {}

Pool::~Pool() {
  {
    const std::lock_guard lock(m_mutex);
    assert(std::none_of(m_queue.begin(), m_queue.end(), [](const Entry& e) { return e.job != nullptr; }));
    m_stopping = true;
  }
  m_wake.notify_all();
  for (std::thread& thread : m_threads) thread.join();
}

int Pool::Started() const {
  const std::lock_guard lock(m_mutex);
  return static_cast<int>(m_threads.size());
}

bool Pool::Hand(const Entry& entry, bool first) {
  bool wake = false;
  {
    const std::lock_guard lock(m_mutex);
    // A thread more only when every thread there is has work.
    if (m_idle <= static_cast<int>(m_queue.size()) && static_cast<int>(m_threads.size()) < m_budget - 1) {
      try {
        const int worker = static_cast<int>(m_threads.size()) + 1;
        m_threads.emplace_back([this, worker] { Serve(worker); });
      } catch (const std::system_error&) {
        // The system gives no more threads: the work waits for those there are (or its Finish).
      }
    }
    if (m_threads.empty()) return false;
    if (first) {
      m_queue.push_front(entry);
    } else {
      m_queue.push_back(entry);
    }
    m_handed.fetch_add(1, std::memory_order_release);
    // Only a thread asleep is woken: one that looks for work sees it come.
    wake = m_sleepers > 0;
  }
  if (wake) m_wake.notify_one();
  return true;
}

void Pool::Submit(Job& job, bool first) {
  assert(job.m_state.load(std::memory_order_relaxed) == Job::kIdle);
  job.m_failure = nullptr;
  job.m_state.store(Job::kQueued, std::memory_order_relaxed);
  if (m_budget == 1) return;
  Hand({&job, nullptr, nullptr}, first);
}

void Pool::Finish(Job& job) {
  int state = job.m_state.load(std::memory_order_acquire);
  if (state == Job::kIdle) return;
  if (state == Job::kQueued) {
    bool here = false;
    {
      const std::lock_guard lock(m_mutex);
      if (job.m_state.load(std::memory_order_relaxed) == Job::kQueued) {
        const auto at = std::find_if(m_queue.begin(), m_queue.end(), [&](const Entry& e) { return e.job == &job; });
        if (at != m_queue.end()) m_queue.erase(at);
        job.m_state.store(Job::kTaken, std::memory_order_relaxed);
        here = true;
      }
    }
    if (here) RunJob(job, 0);
  }
  // Taken by a thread: it is usually about to be done. A look first, then a sleep.
  LookFor(kLookTime, [&] { return job.m_state.load(std::memory_order_acquire) == Job::kDone; });
  while ((state = job.m_state.load(std::memory_order_acquire)) != Job::kDone) job.m_state.wait(state);
  job.m_state.store(Job::kIdle, std::memory_order_relaxed);
  if (job.m_failure) std::rethrow_exception(std::exchange(job.m_failure, nullptr));
}

void Pool::RunJob(Job& job, int worker) noexcept {
  try {
    job.Run(worker);
  } catch (...) {
    job.m_failure = std::current_exception();
  }
  job.m_state.store(Job::kDone, std::memory_order_release);
  job.m_state.notify_all();
}

void Pool::Serve(int worker) {
  pthread_setname_np(pthread_self(), ("stormap-" + std::to_string(worker)).c_str());
  std::unique_lock lock(m_mutex);
  while (true) {
    if (m_queue.empty() && !m_stopping) {
      // Jobs come one after the other as a run goes: a look for the next one before a sleep.
      ++m_idle;
      const unsigned seen = m_handed.load(std::memory_order_relaxed);
      lock.unlock();
      LookFor(kLookTime, [&] { return m_handed.load(std::memory_order_acquire) != seen; });
      lock.lock();
      if (m_queue.empty() && !m_stopping) {
        ++m_sleepers;
        m_wake.wait(lock, [&] { return !m_queue.empty() || m_stopping; });
        --m_sleepers;
      }
      --m_idle;
    }
    if (m_queue.empty()) return;  // stopping, and nothing left
    const Entry entry = m_queue.front();
    m_queue.pop_front();
    if (entry.job != nullptr) entry.job->m_state.store(Job::kTaken, std::memory_order_relaxed);
    lock.unlock();
    if (entry.job != nullptr) {
      RunJob(*entry.job, worker);
    } else {
      entry.task(entry.argument);
    }
    lock.lock();
  }
}

void Pool::SubmitTask(void* context, void (*task)(void*), void* argument) {
  auto* pool = static_cast<Pool*>(context);
  if (pool->m_budget == 1 || !pool->Hand({nullptr, task, argument})) task(argument);
}

void Pool::RunParts(void* context, std::size_t parts, void (*part)(void*, std::size_t), void* argument) {
  auto* pool = static_cast<Pool*>(context);
  struct Part final : Job {
    void (*run)(void*, std::size_t) = nullptr;
    void* argument = nullptr;
    std::size_t index = 0;
    void Run(int) override { run(argument, index); }
  };
  if (parts == 0) return;
  std::vector<Part> others(parts - 1);
  for (std::size_t i = 0; i < others.size(); ++i) {
    others[i].run = part;
    others[i].argument = argument;
    others[i].index = i + 1;
    pool->Submit(others[i]);
  }
  part(argument, 0);
  for (Part& other : others) pool->Finish(other);
}

TaskRunner Pool::Runner() noexcept {
  TaskRunner runner;
  runner.context = this;
  runner.threads = m_budget;
  runner.runParts = &RunParts;
  runner.submit = &SubmitTask;
  return runner;
}

}  // namespace sm::platform
