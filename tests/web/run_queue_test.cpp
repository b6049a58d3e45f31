// SPDX-License-Identifier: MIT
// Runs at once, waiting in order, and turning away when the line is full.
#include "web/run_queue.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace sm::web {
namespace {

using namespace std::chrono_literals;
using Outcome = RunQueue::Outcome;

TEST(RunQueue, RunsUpToItsLimitAndTurnsAwayBeyondItsLine) {
  // Two may run at once and one may wait.
  RunQueue queue(2, 1);
  EXPECT_EQ(queue.Acquire(0ms), Outcome::Granted);
  EXPECT_EQ(queue.Acquire(0ms), Outcome::Granted);
  EXPECT_EQ(queue.Running(), 2U);
  // The third waits (and gives up); with one already waiting a fourth is turned away at once.
  std::thread waiter([&] { EXPECT_EQ(queue.Acquire(2000ms), Outcome::Granted); });
  while (queue.Waiting() == 0) std::this_thread::yield();
  // The refused call was willing to wait 5000 ms, so an answer in under 1000 ms shows that it
  // never joined the line.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(queue.Acquire(5000ms), Outcome::Full);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1000ms);
  queue.Release();
  waiter.join();
  // The released place went to the waiter, so the count is 2 again. The next call finds room in
  // the line, waits its 50 ms and must leave the line when it gives up.
  EXPECT_EQ(queue.Running(), 2U);
  EXPECT_EQ(queue.Waiting(), 0U);
  EXPECT_EQ(queue.Acquire(50ms), Outcome::TimedOut);
  EXPECT_EQ(queue.Waiting(), 0U);
}

TEST(RunQueue, GivesTurnsInOrderOfArrival) {
  RunQueue queue(1, 10);
  ASSERT_EQ(queue.Acquire(0ms), Outcome::Granted);
  std::vector<int> order;
  std::mutex m;
  std::vector<std::thread> waiters;
  // Each thread is started once the one before it is seen waiting, which fixes the order of
  // arrival as 0 to 4.
  for (int i = 0; i < 5; ++i) {
    waiters.emplace_back([&, i] {
      ASSERT_EQ(queue.Acquire(10000ms), Outcome::Granted);
      {
        std::lock_guard lock(m);
        order.push_back(i);
      }
      queue.Release();
    });
    while (queue.Waiting() != static_cast<std::size_t>(i + 1)) std::this_thread::yield();
  }
  queue.Release();
  for (std::thread& t : waiters) t.join();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(RunQueue, ATurnReleasesItsPlace) {
  RunQueue queue(1, 0);
  {
    RunQueue::Turn turn(queue, 0ms);
    EXPECT_EQ(turn.Result(), Outcome::Granted);
    // A refused turn holds no place, so its end must not release one; the count is 0 after both
    // are gone.
    RunQueue::Turn refused(queue, 0ms);
    EXPECT_EQ(refused.Result(), Outcome::Full);
  }
  EXPECT_EQ(queue.Running(), 0U);
}

TEST(RunQueue, AClosedQueueStartsNoRunAndWakesItsWaiters) {
  RunQueue queue(1, 5);
  ASSERT_EQ(queue.Acquire(0ms), Outcome::Granted);
  std::vector<std::thread> waiters;
  std::atomic<int> closed{0};
  for (int i = 0; i < 3; ++i) {
    waiters.emplace_back([&] {
      if (queue.Acquire(60000ms) == Outcome::Closed) ++closed;
    });
  }
  while (queue.Waiting() != 3) std::this_thread::yield();
  queue.Close();
  for (std::thread& t : waiters) t.join();
  EXPECT_EQ(closed, 3);
  // The running one ends as it will; no later caller gets a turn, even with a place free.
  queue.Release();
  EXPECT_EQ(queue.Acquire(0ms), Outcome::Closed);
  EXPECT_EQ(queue.Running(), 0U);
}

}  // namespace
}  // namespace sm::web
