// SPDX-License-Identifier: MIT
// Serial work on the run's threads: in order, one piece at a time, bounded, never stuck.
#include "platform/serial_work.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "platform/pool.hpp"

namespace sm::platform {
namespace {

TEST(SerialWork, PiecesAreDoneInOrderOneAtATime) {
  // Threads of the pool and none; few pieces waiting at most and many.
  for (const int threads : {1, 2, 5}) {
    for (const std::size_t most : {1, 3, 64}) {
      SCOPED_TRACE(testing::Message() << threads << " threads, " << most << " waiting at most");
      Pool pool(threads);
      std::vector<int> done;  // written by one piece at a time only
      std::atomic<int> inside{0};
      std::atomic<bool> overlapped{false};
      {
        SerialWork work(pool.Runner(), most);
        for (int i = 0; i < 2000; ++i) {
          work.Post([&, i] {
            if (inside.fetch_add(1) != 0) overlapped = true;
            done.push_back(i);
            inside.fetch_sub(1);
          });
          if (i == 1000) {
            work.Drain();
            ASSERT_EQ(done.size(), 1001U);
          }
        }
      }  // the destructor drains the rest
      EXPECT_FALSE(overlapped);
      ASSERT_EQ(done.size(), 2000U);
      for (int i = 0; i < 2000; ++i) ASSERT_EQ(done[static_cast<std::size_t>(i)], i);
    }
  }
}

TEST(SerialWork, AlonePiecesAreDoneAtOnceAndWithoutARunnerInDrain) {
  Pool alone(1);
  SerialWork atOnce(alone.Runner(), 8);
  int count = 0;
  atOnce.Post([&] { ++count; });
  EXPECT_EQ(count, 1);  // the runner without threads does it inside Post
  SerialWork none(TaskRunner{}, 8);
  none.Post([&] { ++count; });
  EXPECT_EQ(count, 1);
  none.Drain();
  EXPECT_EQ(count, 2);
}

TEST(SerialWork, WorkThatHandsOnToOtherWorkEndsOnAPoolOfOneThread) {
  // As a writer hands boxes to its tree: the pieces of the first work post to the second,
  // which has little room. With one thread beside the caller, the thread that does a piece of
  // the first does the second's waiting pieces itself rather than waiting for a thread.
  for (const int threads : {2, 3}) {
    SCOPED_TRACE(threads);
    Pool pool(threads);
    std::atomic<long> treeSum{0};
    {
      SerialWork tree(pool.Runner(), 2);
      SerialWork writer(pool.Runner(), 2);
      for (int i = 0; i < 500; ++i) {
        writer.Post([&tree, &treeSum, i] {
          for (int k = 0; k < 4; ++k) tree.Post([&treeSum, i] { treeSum += i; });
        });
      }
      writer.Drain();
      tree.Drain();
    }
    EXPECT_EQ(treeSum, 4L * (499 * 500 / 2));
  }
}

}  // namespace
}  // namespace sm::platform
