#include "base/give_back_memory.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <latch>
#include <thread>
#include <vector>

namespace ombrel {
namespace {

// The fault lies in a process's first trim, so each try is a fresh process whose threads are
// let go at once; a child that crashes ends with a signal or the sanitizer's exit code.
TEST(GiveBackMemory, ThreadsLetGoTogetherInAFreshProcessAllComeBack) {
  constexpr int tries = 60;
  constexpr int threads = 4;
  int failed = 0;
  for (int i = 0; i < tries; ++i) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      std::latch start(threads);
      std::vector<std::thread> workers;
      for (int t = 0; t < threads; ++t)
        workers.emplace_back([&start] {
          start.arrive_and_wait();
          giveBackMemory();
        });
      for (std::thread& worker : workers) worker.join();
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failed;
  }
  EXPECT_EQ(failed, 0) << "of " << tries << " processes";
}

}  // namespace
}  // namespace ombrel
