#include "base/give_back_memory.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <latch>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "support/process_end.h"

namespace ombrel {
namespace {

// One try of the test below: the threads are let go at once in a process that ran nothing before.
OMBREL_CHILD_PROCESS(giveBackMemoryTogether) {
  constexpr int threads = 4;
  std::latch start(threads);
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t)
    workers.emplace_back([&start] {
      start.arrive_and_wait();
      giveBackMemory();
    });
  for (std::thread& worker : workers) worker.join();
  return 0;
}

// The fault lies in a process's first trim, so each try is a fresh process whose threads are
// let go at once; a child that crashes ends with a signal or the sanitizer's exit code.
TEST(GiveBackMemory, ThreadsLetGoTogetherInAFreshProcessAllComeBack) {
  constexpr int tries = 60;
  int failed = 0;
  for (int i = 0; i < tries; ++i) {
    const std::optional<ExitStatus> ended =
        testing::childEndsWithin("giveBackMemoryTogether", std::chrono::seconds(60));
    ASSERT_TRUE(ended) << "try " << i << " still ran after a minute";
    if (*ended != ExitStatus::exited(0)) ++failed;
  }
  EXPECT_EQ(failed, 0) << "of " << tries << " processes";
}

// The trims of the turns test: the first stays inside until the second caller is either inside
// beside it or asleep waiting for its turn.
std::atomic<bool> firstInside = false;
std::atomic<pid_t> secondCaller = 0;
std::atomic<bool> secondEntered = false;
std::atomic<bool> overlapped = false;

// Whether the thread sleeps (in the kernel, as on a lock it waits for).
bool asleep(pid_t thread) {
  std::ifstream stat("/proc/self/task/" + std::to_string(thread) + "/stat");
  std::string text;
  std::getline(stat, text);
  const std::size_t close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'S';
}

void firstTrim() {
  firstInside = true;
  while (!secondEntered) {
    const pid_t second = secondCaller;
    if (second != 0 && asleep(second)) break;
    std::this_thread::yield();
  }
  firstInside = false;
}

void secondTrim() {
  if (firstInside) overlapped = true;
  secondEntered = true;
}

// Under AddressSanitizer the heap's trim is skipped, so the turns are watched around trims of
// the test's own.
TEST(GiveBackMemory, ASecondCallWaitsForTheFirstToEnd) {
  std::thread first([] { giveBackMemory(firstTrim); });
  while (!firstInside) std::this_thread::yield();
  std::thread second([] {
    secondCaller = ::gettid();
    giveBackMemory(secondTrim);
  });
  first.join();
  second.join();
  EXPECT_TRUE(secondEntered);
  EXPECT_FALSE(overlapped) << "the second trim ran beside the first";
}

}  // namespace
}  // namespace ombrel
