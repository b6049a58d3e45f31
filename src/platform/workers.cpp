// SPDX-License-Identifier: MIT
// A few threads that share the parts of one job with the thread that asks for it.
#include "platform/workers.hpp"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <string>
#include <utility>

#include "platform/cpu_hints.hpp"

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

namespace {

// The claim word: the job's generation (24 bits), its number of parts (20) and the next part
// to take (20).
constexpr std::uint64_t kPartBits = 20;
constexpr std::uint64_t kMostParts = (std::uint64_t{1} << kPartBits) - 1;
constexpr std::uint64_t Generation(std::uint64_t claim) noexcept { return claim >> (2 * kPartBits); }
constexpr std::uint64_t Parts(std::uint64_t claim) noexcept { return (claim >> kPartBits) & kMostParts; }
constexpr std::uint64_t Next(std::uint64_t claim) noexcept { return claim & kMostParts; }
constexpr std::uint64_t Claim(std::uint64_t generation, std::uint64_t parts) noexcept {
  return (generation & ((std::uint64_t{1} << (64 - 2 * kPartBits)) - 1)) << (2 * kPartBits) | parts << kPartBits;
}

// A thread out of work looks for the next job this long before it sleeps, and the caller this
// long for the last parts to end: jobs follow each other closely, and waking a sleeping thread
// costs its waker about as much, and the thread woken more. The caller waits longer, as what
// it waits for is soon there and the time it loses is the run's; the threads waste less of
// the machine.
constexpr std::chrono::microseconds kThreadLookTime{100};
constexpr std::chrono::microseconds kCallerLookTime{300};

}  // namespace

Workers::~Workers() {
  {
    const std::lock_guard lock(m_mutex);
    m_stopping.store(true, std::memory_order_relaxed);
  }
  m_wake.notify_all();
  for (std::thread& thread : m_threads) thread.join();
}

void Workers::Failed(std::exception_ptr failure) {
  const std::lock_guard lock(m_mutex);
  if (!m_failure) m_failure = std::move(failure);
}

void Workers::TakeParts(int worker, std::uint64_t generation) {
  std::uint64_t claim = m_claim.load(std::memory_order_acquire);
  while (Generation(claim) == generation && Next(claim) < Parts(claim)) {
    if (!m_claim.compare_exchange_weak(claim, claim + 1, std::memory_order_acq_rel, std::memory_order_acquire)) continue;
    try {
      // The job stays as it is while parts of it run: the next Start comes after this Wait.
      m_job(static_cast<std::size_t>(Next(claim)), worker);
    } catch (...) {
      Failed(std::current_exception());
    }
    if (m_finished.fetch_add(1, std::memory_order_acq_rel) + 1 == Parts(claim)) {
      const std::lock_guard lock(m_mutex);
      if (m_callerWaits) m_done.notify_one();
    }
    claim = m_claim.load(std::memory_order_acquire);
  }
}

void Workers::Serve(int worker) {
  std::uint64_t seen = 0;
  while (true) {
    auto fresh = [&] { return Generation(m_claim.load(std::memory_order_acquire)) != seen; };
    if (!LookFor(kThreadLookTime, [&] { return fresh() || m_stopping.load(std::memory_order_relaxed); })) {
      std::unique_lock lock(m_mutex);
      ++m_sleepers;
      m_wake.wait(lock, [&] { return fresh() || m_stopping.load(std::memory_order_relaxed); });
      --m_sleepers;
    }
    if (m_stopping.load(std::memory_order_relaxed)) return;
    seen = Generation(m_claim.load(std::memory_order_acquire));
    TakeParts(worker, seen);
  }
}

void Workers::Run(std::size_t parts, std::function<void(std::size_t part, int worker)> job) {
  Start(parts, std::move(job));
  Wait();
}

void Workers::Start(std::size_t parts, std::function<void(std::size_t part, int worker)> job) {
  m_job = std::move(job);
  m_parts = parts;
  m_active = true;
  m_alone = true;
  m_failure = nullptr;
  // Wait runs a job of one part, or of more than a claim can count, on the caller.
  if (m_count == 1 || parts <= 1 || parts > kMostParts) return;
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
  m_alone = false;
  m_finished.store(0, std::memory_order_relaxed);
  // Generation 0 is the one the threads have seen before any job: the first job is 1.
  m_generation = Generation(Claim(m_generation + 1, 0)) == 0 ? 1 : m_generation + 1;
  m_claim.store(Claim(m_generation, parts), std::memory_order_release);
  bool sleepers = false;
  {
    const std::lock_guard lock(m_mutex);
    sleepers = m_sleepers > 0;
  }
  if (sleepers) m_wake.notify_all();
}

void Workers::Wait() {
  if (!m_active) return;
  m_active = false;
  if (m_alone) {
    for (std::size_t part = 0; part < m_parts; ++part) {
      try {
        m_job(part, 0);
      } catch (...) {
        if (!m_failure) m_failure = std::current_exception();
      }
    }
  } else {
    TakeParts(0, Generation(Claim(m_generation, 0)));
    auto ended = [&] { return m_finished.load(std::memory_order_acquire) == m_parts; };
    if (!LookFor(kCallerLookTime, ended)) {
      std::unique_lock lock(m_mutex);
      m_callerWaits = true;
      m_done.wait(lock, ended);
      m_callerWaits = false;
    }
  }
  m_job = nullptr;
  m_parts = 0;
  std::exception_ptr failure;
  {
    const std::lock_guard lock(m_mutex);
    failure = std::exchange(m_failure, nullptr);
  }
  if (failure) std::rethrow_exception(failure);
}

}  // namespace sm::platform
