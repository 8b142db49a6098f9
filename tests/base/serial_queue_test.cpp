/*
 * Runs SerialQueue with real threads and real delays. The blocks write to plain variables without
 * a lock, and a later sync acts as the barrier after which the test thread may read them.
 */
#include "base/serial_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace ombrel {
namespace {

using namespace std::chrono_literals;

TEST(SerialQueue, RunsWorkInOrderOnOneThread) {
  SerialQueue queue;
  std::vector<int> order;
  std::thread::id worker;
  for (int i = 0; i < 5; ++i) {
    queue.async([&, i] {
      if (i == 0) worker = std::this_thread::get_id();
      EXPECT_EQ(std::this_thread::get_id(), worker);
      order.push_back(i);
    });
  }
  queue.sync([&] { order.push_back(5); });
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5}));
  EXPECT_NE(worker, std::this_thread::get_id());
}

TEST(SerialQueue, DelayedWorkWaitsItsTurn) {
  SerialQueue queue;
  std::vector<int> order;
  auto start = std::chrono::steady_clock::now();
  std::atomic<bool> done = false;
  queue.asyncAfter(60ms, [&] {
    order.push_back(2);
    done = true;
  });
  queue.asyncAfter(20ms, [&] { order.push_back(1); });
  queue.async([&] { order.push_back(0); });
  while (!done) std::this_thread::sleep_for(1ms);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 60ms);
  // The flag is set inside the last block, so this empty sync waits until that block has returned.
  queue.sync([] {});
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
}

TEST(SerialQueue, WaitingForItselfIsRefusedAndErrorsPassOn) {
  SerialQueue queue;
  bool refused = false;
  queue.sync([&] {
    EXPECT_TRUE(queue.isCurrent());
    try {
      // Waiting here would block the one thread that could run the inner block.
      queue.sync([] {});
    } catch (const std::logic_error&) {
      refused = true;
    }
  });
  EXPECT_TRUE(refused);
  EXPECT_FALSE(queue.isCurrent());
  EXPECT_THROW(queue.sync([] { throw std::runtime_error("x"); }), std::runtime_error);
}

TEST(SerialQueue, PendingDelayedWorkIsDroppedWithTheQueue) {
  std::atomic<int> ran = 0;
  {
    SerialQueue queue;
    // The queue goes long before the 200 ms are over, and the 250 ms sleep then passes the moment
    // the block was due, so a late run would be counted.
    queue.asyncAfter(200ms, [&] { ++ran; });
  }
  std::this_thread::sleep_for(250ms);
  EXPECT_EQ(ran, 0);
}

}  // namespace
}  // namespace ombrel
