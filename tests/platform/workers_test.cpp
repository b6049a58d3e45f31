// SPDX-License-Identifier: MIT
// Threads sharing the parts of a job with the caller.
#include "platform/workers.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>
#include <vector>

namespace sm::platform {
namespace {

TEST(Workers, EveryPartRunsOnceOnAWorkerOfItsOwnState) {
  for (const int threads : {1, 2, 4, 9}) {
    SCOPED_TRACE(threads);
    Workers workers(threads);
    ASSERT_EQ(workers.Count(), threads);
    // Many jobs one after the other, of every size from none up, each part counted in the
    // state of the worker that ran it.
    for (std::size_t parts = 0; parts < 40; ++parts) {
      std::vector<std::atomic<int>> runs(parts);
      std::vector<std::vector<std::size_t>> perWorker(static_cast<std::size_t>(threads));
      workers.Run(parts, [&](std::size_t part, int worker) {
        ASSERT_GE(worker, 0);
        ASSERT_LT(worker, threads);
        ++runs[part];
        perWorker[static_cast<std::size_t>(worker)].push_back(part);
      });
      std::size_t total = 0;
      for (const auto& taken : perWorker) total += taken.size();
      EXPECT_EQ(total, parts);
      for (std::size_t part = 0; part < parts; ++part) EXPECT_EQ(runs[part], 1) << part;
    }
  }
}

TEST(Workers, StartLeavesTheCallerFreeUntilWait) {
  Workers workers(3);
  std::atomic<int> done{0};
  std::vector<int> values(64, 0);
  workers.Start(values.size(), [&](std::size_t part, int) {
    values[part] = static_cast<int>(part) * 2;
    ++done;
  });
  // The caller's own work meanwhile touches nothing of the job.
  long sum = 0;
  for (int i = 0; i < 100000; ++i) sum += i % 7;
  workers.Wait();
  workers.Wait();
  EXPECT_EQ(done, 64);
  // A single part has run when Wait returns.
  std::atomic<bool> single{false};
  workers.Start(1, [&](std::size_t, int) { single = true; });
  workers.Wait();
  EXPECT_TRUE(single);
  for (std::size_t i = 0; i < values.size(); ++i) EXPECT_EQ(values[i], static_cast<int>(i) * 2);
  EXPECT_GT(sum, 0);
}

TEST(Workers, AFailingPartIsThrownOnceAllHaveEnded) {
  for (const int threads : {1, 4}) {
    Workers workers(threads);
    std::atomic<int> ran{0};
    EXPECT_THROW(workers.Run(20,
                             [&](std::size_t part, int) {
                               ++ran;
                               if (part == 7) throw std::runtime_error("part 7");
                             }),
                 std::runtime_error);
    EXPECT_EQ(ran, 20);
    // A Wait without a job returns at once, and the workers serve the next job as before.
    workers.Wait();
    std::atomic<int> next{0};
    workers.Run(10, [&](std::size_t, int) { ++next; });
    EXPECT_EQ(next, 10);
  }
}

TEST(Workers, JobsCloseTogetherOrFarApartAreEachRunWhole) {
  // Threads between jobs first look for the next one and then sleep: jobs back to back, and
  // jobs after pauses long enough for every thread to have gone to sleep, each run every part
  // once, and each Wait sees the results of all of them.
  Workers workers(5);
  std::vector<int> values(37, 0);
  for (int job = 0; job < 3000; ++job) {
    if (job % 500 == 499) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const std::size_t parts = 2 + static_cast<std::size_t>(job % 36);
    workers.Start(parts, [&, job](std::size_t part, int) { values[part] += job; });
    workers.Wait();
    long sum = 0;
    for (std::size_t part = 0; part < parts; ++part) sum += values[part];
    ASSERT_EQ(sum, static_cast<long>(parts) * job) << "job " << job;
    for (std::size_t part = 0; part < parts; ++part) values[part] -= job;
  }
  // More parts than the threads' count of a job can hold: all run, on the caller.
  const std::size_t many = std::size_t{1} << 20;
  std::vector<unsigned char> runs(many, 0);
  std::atomic<bool> elsewhere{false};
  workers.Run(many, [&](std::size_t part, int worker) {
    ++runs[part];
    if (worker != 0) elsewhere = true;
  });
  EXPECT_FALSE(elsewhere);
  EXPECT_EQ(std::count(runs.begin(), runs.end(), 1), static_cast<long>(many));
}

TEST(Workers, ThreadsComeFromTheEnvironmentOrTheMachine) {
  struct Case {
    const char* value;
    int expected;  // 0: the machine's choice
  };
  const Case cases[] = {{"1", 1}, {"3", 3}, {"0", 0}, {"-2", 0}, {"two", 0}, {"4x", 0}, {"", 0}, {nullptr, 0}};
  ::unsetenv("STORMAP_THREADS");
  const int machine = AvailableThreads();
  EXPECT_GE(machine, 1);
  EXPECT_LE(machine, 6);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value == nullptr ? "(unset)" : c.value);
    if (c.value != nullptr) ::setenv("STORMAP_THREADS", c.value, 1);
    EXPECT_EQ(AvailableThreads(), c.expected == 0 ? machine : c.expected);
    ::unsetenv("STORMAP_THREADS");
  }
}

}  // namespace
}  // namespace sm::platform
