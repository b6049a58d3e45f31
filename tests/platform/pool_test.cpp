// SPDX-License-Identifier: MIT
// The pool of a run: jobs handed over, done beside the caller or by it, within the budget.
#include "platform/pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace sm::platform {
namespace {

// Long enough for any machine, however busy, to do what a test waits for.
constexpr std::chrono::seconds kDeadline{60};

/// A job that does what it is given.
struct FunctionJob final : Job {
  std::function<void(int)> work;
  explicit FunctionJob(std::function<void(int)> w = {}) : work(std::move(w)) {}
  void Run(int worker) override { work(worker); }
};

/// A flag that a thread waits for, up to the deadline.
class Gate {
 public:
  void Open() {
    {
      const std::lock_guard lock(m_mutex);
      m_open = true;
    }
    m_changed.notify_all();
  }
  /// Whether the gate opened before the deadline.
  bool Wait() {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, kDeadline, [&] { return m_open; });
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_open = false;
};

TEST(Pool, EveryJobRunsOnceOnAWorkerOfItsOwn) {
  for (const int threads : {1, 2, 4, 9}) {
    SCOPED_TRACE(threads);
    Pool pool(threads);
    ASSERT_EQ(pool.Count(), threads);
    // Rounds of every size from none up, each job counted in the state of the worker that ran
    // it: no two jobs ever run at once as one worker (the counts, not atomic, would be torn).
    std::vector<long> perWorker(static_cast<std::size_t>(threads), 0);
    for (std::size_t count = 0; count < 40; ++count) {
      std::vector<std::unique_ptr<FunctionJob>> jobs;
      std::vector<std::atomic<int>> runs(count);
      for (std::size_t i = 0; i < count; ++i) {
        jobs.push_back(std::make_unique<FunctionJob>([&, i](int worker) {
          ASSERT_GE(worker, 0);
          ASSERT_LT(worker, threads);
          ++runs[i];
          for (int k = 0; k < 100; ++k) ++perWorker[static_cast<std::size_t>(worker)];
        }));
        pool.Submit(*jobs.back());
      }
      for (auto& job : jobs) pool.Finish(*job);
      for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(runs[i], 1) << i;
    }
    long total = 0;
    for (const long n : perWorker) total += n;
    EXPECT_EQ(total, 100L * (39 * 40 / 2));
    EXPECT_LE(pool.Started(), threads - 1);
  }
}

TEST(Pool, SubmitLeavesTheCallerFreeAndAThreadDoesTheJob) {
  // The job waits for the caller to open the gate after Submit has returned: were the job done
  // inside Submit, it would wait in vain until the deadline and see the gate shut.
  // The caller opens it once the job has started, elsewhere.
  Pool pool(2);
  Gate started, gate;
  bool opened = false;
  int ranOn = -1;
  FunctionJob job([&](int worker) {
    ranOn = worker;
    started.Open();
    opened = gate.Wait();
  });
  pool.Submit(job);
  EXPECT_TRUE(started.Wait());
  gate.Open();
  pool.Finish(job);
  EXPECT_TRUE(opened);
  EXPECT_EQ(ranOn, 1);
}

TEST(Pool, AJobNoThreadHasTakenIsDoneByItsFinish) {
  // Alone, every job is done by Finish, on the caller. With the pool's one thread held by a job
  // that waits, a job handed over behind it is done by its Finish on the caller too.
  {
    Pool alone(1);
    int ranOn = -1;
    FunctionJob job([&](int worker) { ranOn = worker; });
    alone.Submit(job);
    EXPECT_EQ(ranOn, -1);
    alone.Finish(job);
    EXPECT_EQ(ranOn, 0);
    EXPECT_EQ(alone.Started(), 0);
  }
  Pool pool(2);
  Gate gate, holding;
  FunctionJob hold([&](int) {
    holding.Open();
    gate.Wait();
  });
  pool.Submit(hold);
  ASSERT_TRUE(holding.Wait());  // the thread has taken the first job
  int ranOn = -1;
  FunctionJob behind([&](int worker) { ranOn = worker; });
  pool.Submit(behind);
  pool.Finish(behind);
  EXPECT_EQ(ranOn, 0);
  gate.Open();
  pool.Finish(hold);
  EXPECT_EQ(pool.Started(), 1);
}

TEST(Pool, AJobHandedOverFirstIsTakenBeforeThoseWaiting) {
  // The one thread held by a job; three more handed over, the last of them first: the thread,
  // let go, takes it before the other two (the caller leaves all three to it).
  Pool pool(2);
  Gate gate, holding;
  FunctionJob hold([&](int) {
    holding.Open();
    gate.Wait();
  });
  pool.Submit(hold);
  ASSERT_TRUE(holding.Wait());
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<char> order;
  auto note = [&](char name) {
    return [&, name](int) {
      const std::lock_guard lock(mutex);
      order.push_back(name);
      changed.notify_all();
    };
  };
  FunctionJob a(note('a')), b(note('b')), c(note('c'));
  pool.Submit(a);
  pool.Submit(b);
  pool.Submit(c, true);
  gate.Open();
  {
    std::unique_lock lock(mutex);
    EXPECT_TRUE(changed.wait_for(lock, kDeadline, [&] { return order.size() == 3; }));
  }
  for (FunctionJob* job : {&hold, &a, &b, &c}) pool.Finish(*job);
  EXPECT_EQ(std::string(order.begin(), order.end()), "cab");
}

TEST(Pool, NeverMoreThreadsThanTheBudget) {
  // Many jobs held at once: the threads started are the budget less the caller, however many
  // wait; each job is done once the gate opens.
  for (const int threads : {2, 3, 8}) {
    SCOPED_TRACE(threads);
    Pool pool(threads);
    Gate gate;
    std::atomic<int> done{0};
    std::vector<std::unique_ptr<FunctionJob>> jobs;
    for (int i = 0; i < 40; ++i) {
      jobs.push_back(std::make_unique<FunctionJob>([&](int worker) {
        if (worker != 0) gate.Wait();
        ++done;
      }));
      pool.Submit(*jobs.back());
    }
    EXPECT_EQ(pool.Started(), threads - 1);
    gate.Open();
    for (auto& job : jobs) pool.Finish(*job);
    EXPECT_EQ(done, 40);
    EXPECT_EQ(pool.Started(), threads - 1);
  }
}

TEST(Pool, AFailingJobIsThrownByItsFinishAlone) {
  for (const int threads : {1, 4}) {
    SCOPED_TRACE(threads);
    Pool pool(threads);
    std::vector<std::unique_ptr<FunctionJob>> jobs;
    for (int i = 0; i < 20; ++i) {
      jobs.push_back(std::make_unique<FunctionJob>([i](int) {
        if (i == 7) throw std::runtime_error("job 7");
      }));
      pool.Submit(*jobs.back());
    }
    for (int i = 0; i < 20; ++i) {
      if (i == 7) {
        EXPECT_THROW(pool.Finish(*jobs[7]), std::runtime_error);
      } else {
        EXPECT_NO_THROW(pool.Finish(*jobs[static_cast<std::size_t>(i)]));
      }
    }
    // The failed job, handed over again, runs as any job; a job finished twice returns at once.
    jobs[7]->work = [](int) {};
    pool.Submit(*jobs[7]);
    EXPECT_NO_THROW(pool.Finish(*jobs[7]));
    EXPECT_NO_THROW(pool.Finish(*jobs[7]));
  }
}

TEST(Pool, JobsCloseTogetherOrFarApartAreEachRunWhole) {
  // Threads between jobs first look for the next one and then sleep: jobs back to back, and
  // jobs after pauses in which the threads may have gone to sleep, each run once, and each
  // Finish sees what its job did.
  Pool pool(5);
  std::vector<std::unique_ptr<FunctionJob>> jobs;
  std::vector<long> values(8, 0);
  for (std::size_t i = 0; i < values.size(); ++i) {
    jobs.push_back(std::make_unique<FunctionJob>());
  }
  for (int round = 0; round < 3000; ++round) {
    if (round % 500 == 499) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const std::size_t count = 1 + static_cast<std::size_t>(round % 8);
    for (std::size_t i = 0; i < count; ++i) {
      jobs[i]->work = [&values, i, round](int) { values[i] += round; };
      pool.Submit(*jobs[i]);
    }
    for (std::size_t i = 0; i < count; ++i) pool.Finish(*jobs[i]);
    long sum = 0;
    for (std::size_t i = 0; i < count; ++i) sum += values[i];
    ASSERT_EQ(sum, static_cast<long>(count) * round) << "round " << round;
    for (std::size_t i = 0; i < count; ++i) values[i] -= round;
  }
}

TEST(Pool, TheRunnerRunsEveryPartAndEveryTask) {
  for (const int threads : {1, 3}) {
    SCOPED_TRACE(threads);
    Pool pool(threads);
    const TaskRunner runner = pool.Runner();
    EXPECT_EQ(runner.threads, threads);
    // Parts, each once, the caller among those that do them.
    struct Parts {
      std::vector<std::atomic<int>> runs = std::vector<std::atomic<int>>(100);
    } parts;
    runner.runParts(runner.context, parts.runs.size(),
                    [](void* argument, std::size_t i) { ++static_cast<Parts*>(argument)->runs[i]; }, &parts);
    for (std::size_t i = 0; i < parts.runs.size(); ++i) EXPECT_EQ(parts.runs[i], 1) << i;
    runner.runParts(runner.context, 0, [](void*, std::size_t) { ADD_FAILURE() << "a part of none"; }, nullptr);
    // Tasks that submit more tasks, each done once; the caller waits for them as a library does.
    struct Tasks {
      TaskRunner runner;
      std::mutex mutex;
      std::condition_variable changed;
      int done = 0;
      int left = 0;
    } tasks;
    tasks.runner = runner;
    tasks.left = 50;
    for (int i = 0; i < 10; ++i) {
      // Each task's last use of tasks is under its lock, which the caller takes before it ends.
      runner.submit(runner.context, [](void* argument) {
        auto* t = static_cast<Tasks*>(argument);
        const TaskRunner again = t->runner;
        {
          const std::lock_guard lock(t->mutex);
          if (t->left-- <= 40) {
            ++t->done;
            t->changed.notify_all();
            return;
          }
        }
        // The first ten hand over one more each before they count themselves.
        again.submit(again.context, [](void* a) {
          auto* u = static_cast<Tasks*>(a);
          const std::lock_guard lock(u->mutex);
          ++u->done;
          u->changed.notify_all();
        }, t);
        const std::lock_guard lock(t->mutex);
        ++t->done;
        t->changed.notify_all();
      }, &tasks);
    }
    std::unique_lock lock(tasks.mutex);
    EXPECT_TRUE(tasks.changed.wait_for(lock, kDeadline, [&] { return tasks.done == 20; }));
    EXPECT_EQ(tasks.done, 20);
  }
}

TEST(Pool, ThreadsComeFromTheEnvironmentOrTheMachine) {
  struct Case {
    const char* value;
    int expected;  // 0: the machine's choice
  };
  const Case cases[] = {{"1", 1},   {"3", 3},    {"16", 16}, {"900", 256}, {"0", 0},   {"-2", 0},
                        {"two", 0}, {"4x", 0},   {"", 0},    {nullptr, 0}};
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
