// SPDX-License-Identifier: MIT
// The threads of a run: one pool, within one budget, that does jobs handed to it beside the caller.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/task_runner.hpp"

namespace sm::platform {

/// The number of threads a run may use, its own included: STORMAP_THREADS when it names a whole
/// number from 1 up (at most 256), else the processors the machine has, at most 6 (beyond that
/// the reports are parsed faster than they are drawn, and more threads only cost their hand-overs).
[[nodiscard]] int AvailableThreads();

/// A piece of work for a Pool. A job is handed over with Submit and taken back with Finish;
/// then it may be handed over again.
class Job {
 public:
  Job() = default;
  virtual ~Job() = default;
  Job(const Job&) = delete;
  Job& operator=(const Job&) = delete;

  /// The work. worker names the thread that does it: 0 the one that finishes it, 1 to
  /// Count() - 1 the pool's own, so that each may keep state of its own. What it throws is
  /// thrown by Finish.
  virtual void Run(int worker) = 0;

 private:
  friend class Pool;
  enum : int { kIdle, kQueued, kTaken, kDone };
  std::atomic<int> m_state{kIdle};
  std::exception_ptr m_failure;  // written before m_state becomes kDone
};

/// The threads of a run beside its own: at most the budget less one, each started when work is
/// handed over while every thread there is busy, all ended by the destructor. Work is taken in
/// the order it was handed over. A job is handed over and finished by one thread (the pool's
/// owner, for a job that keeps state by worker); the runner's callbacks are for any thread.
class Pool {
 public:
  /// threads: the budget, the caller counted; 1 does every job on the caller, in Finish.
  explicit Pool(int threads);
  /// Every job handed over must have been finished; tasks still waiting are run first.
  ~Pool();
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

  /// The threads that share the work, the caller included.
  [[nodiscard]] int Count() const noexcept { return m_budget; }
  /// The threads started so far, the caller not counted.
  [[nodiscard]] int Started() const;

  /// Hands job over to the pool's threads and returns at once. With no thread to be had it
  /// waits for Finish. first: the job goes before all work waiting (for a job that the owner
  /// will soon wait for, behind work it will need later).
  void Submit(Job& job, bool first = false);
  /// Returns once job has run (at once for a job not handed over): here, as worker 0, when no
  /// thread has taken it yet; throws what it threw.
  void Finish(Job& job);

  /// This pool as plain callbacks.
  [[nodiscard]] TaskRunner Runner() noexcept;

 private:
  // A job, or a task of the runner (job null).
  struct Entry {
    Job* job;
    void (*task)(void*);
    void* argument;
  };
  void Serve(int worker);
  // Queues entry (first: before all waiting) and lets a thread know; false when the pool has no
  // thread and can start none.
  bool Hand(const Entry& entry, bool first = false);
  static void RunJob(Job& job, int worker) noexcept;
  static void SubmitTask(void* context, void (*task)(void*), void* argument);
  static void RunParts(void* context, std::size_t parts, void (*part)(void*, std::size_t), void* argument);

  const int m_budget;
  mutable std::mutex m_mutex;
  std::condition_variable m_wake;
  std::deque<Entry> m_queue;  // handed over and not yet taken (under m_mutex)
  int m_idle = 0;             // threads waiting for work (under m_mutex)
  int m_sleepers = 0;         // of them, those asleep (under m_mutex)
  std::atomic<unsigned> m_handed{0};  // entries ever queued, for the threads looking for one
  bool m_stopping = false;    // under m_mutex
  std::vector<std::thread> m_threads;  // under m_mutex
};

}  // namespace sm::platform
