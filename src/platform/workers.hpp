// SPDX-License-Identifier: MIT
// A few threads that share the parts of one job with the thread that asks for it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace sm::platform {

/// The number of threads a job of the machine may use: STORMAP_THREADS when it names a whole
/// number from 1 up, else the processors the machine has, at most 6 (beyond that the reports
/// are parsed faster than they are drawn, and more threads only cost their hand-overs).
[[nodiscard]] int AvailableThreads();

/// Threads that run the parts of a job together with the caller. The threads start on the first
/// job that has more than one part and wait between jobs; the destructor ends them.
class Workers {
 public:
  /// threads counts the caller: 1 runs every job on the caller alone.
  explicit Workers(int threads);
  ~Workers();
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;

  /// How many threads share a job, the caller included; worker numbers run from 0 (the caller)
  /// to Count() - 1.
  [[nodiscard]] int Count() const noexcept { return m_count; }

  /// Runs job(part, worker) once for every part from 0 to parts - 1, each on one of the threads
  /// (worker names it, so that each may keep state of its own), and returns when all have run.
  /// An exception of a part is thrown here once every part has ended.
  void Run(std::size_t parts, std::function<void(std::size_t part, int worker)> job);

  /// Run in two halves: Start hands the parts to the threads and returns at once, so that the
  /// caller can do other work meanwhile; Wait takes the caller into the parts still waiting,
  /// returns when all have run and throws as Run does. With a single thread Wait runs them all.
  /// Each Start is followed by a Wait before the next Start; a Wait with no job returns at once.
  void Start(std::size_t parts, std::function<void(std::size_t part, int worker)> job);
  void Wait();

 private:
  void Serve(int worker);
  // Runs parts of the job of generation until none is left to take.
  void TakeParts(int worker, std::uint64_t generation);
  void Failed(std::exception_ptr failure);

  int m_count;
  std::vector<std::thread> m_threads;
  // The job: written by the caller before it is published in m_claim, left alone until Wait
  // has seen every part end.
  std::function<void(std::size_t, int)> m_job;
  std::size_t m_parts = 0;
  bool m_active = false;  // a job was started and not yet waited for
  bool m_alone = false;   // that job runs on the caller alone
  std::uint64_t m_generation = 0;  // of the last job handed to the threads
  // The job in hand as the threads see it: its generation, its parts and the next part to take,
  // in one word, so that a part is taken only of the job it belongs to.
  alignas(64) std::atomic<std::uint64_t> m_claim{0};
  alignas(64) std::atomic<std::size_t> m_finished{0};  // parts of the job in hand ended
  std::atomic<bool> m_stopping{false};
  // For sleeping: the threads between jobs, the caller until the last part ends.
  std::mutex m_mutex;
  std::condition_variable m_wake, m_done;
  int m_sleepers = 0;        // threads asleep between jobs (under m_mutex)
  bool m_callerWaits = false;  // under m_mutex
  std::exception_ptr m_failure;  // under m_mutex
};

}  // namespace sm::platform
