/*
 * Tests the ways of moving a process into the background and back. The nice band is tried on a
 * real child with four threads, whose values are read back from the kernel thread by thread. The
 * cgroup band works on ordinary files laid out like a cgroup tree, with a map that answers which
 * group a process is in. Both share one rule: a restore returns a process to where it was before
 * the first lowering, and leaves alone one that was never lowered.
 */
#include "platform/priority_band.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>
#include <vector>

#include "platform/process.h"
#include "support/child_output.h"
#include "support/child_process.h"
#include "support/process_end.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

// Without the privilege flag, a nice value n can be restored when the limit is at least 20 - n,
// the way RLIMIT_NICE counts. A limit of 20 reaches nice 0 and 15 reaches 5, but 14 stops at 6.
TEST(NicePriorityBand, WhenARestoreIsAllowed) {
  EXPECT_TRUE(NicePriorityBand::mayRestore(true, 0, 0));
  EXPECT_TRUE(NicePriorityBand::mayRestore(true, 0, -10));
  EXPECT_FALSE(NicePriorityBand::mayRestore(false, 0, 0));
  EXPECT_FALSE(NicePriorityBand::mayRestore(false, 19, 0));
  EXPECT_TRUE(NicePriorityBand::mayRestore(false, 20, 0));
  EXPECT_TRUE(NicePriorityBand::mayRestore(false, 15, 5));
  EXPECT_FALSE(NicePriorityBand::mayRestore(false, 14, 5));
  NoPriorityBand none;
  EXPECT_EQ(none.method(), std::nullopt);
  // With no method available lowering must report failure, while restoring succeeds because there
  // is nothing to undo.
  EXPECT_NE(none.setBackground(::getpid(), true), 0);
  EXPECT_EQ(none.setBackground(::getpid(), false), 0);
}

// Linux keeps nice values per thread, so a check on the process id alone would see just the main
// thread. The iterator throws if the process is gone.
std::vector<pid_t> threadsOf(pid_t pid) {
  std::vector<pid_t> threads;
  for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
    threads.push_back(std::stoi(entry.path().filename().string()));
  }
  return threads;
}

int niceOf(pid_t tid) { return ::getpriority(PRIO_PROCESS, static_cast<id_t>(tid)); }
// The kernel packs the I/O class above the 13 bits that hold the priority data, so the shift
// leaves the class.
int ioClassOf(pid_t tid) { return static_cast<int>(::syscall(SYS_ioprio_get, 1, tid)) >> 13; }

// The child of ThreadedChild: four threads that wait to be killed.
OMBREL_CHILD_PROCESS(priorityBandFourThreads) {
  // Three started threads and the main one make four. The endless loop also keeps this vector
  // alive: destroying a thread that is still joinable would end the program.
  std::vector<std::thread> threads;
  for (int i = 0; i < 3; ++i) threads.emplace_back([] { ::pause(); });
  for (;;) ::pause();
}

// A child with four threads.
class ThreadedChild {
 public:
  // The child's threads appear some time after the start returns, so this polls until four are
  // listed or a minute has passed. A constructor cannot report the timeout, so the test asserts
  // the count itself.
  ThreadedChild()
      : child_(Process::start({.executable = testing::thisProgram(),
                               .arguments = testing::childArguments("priorityBandFourThreads"),
                               .standardError = errors_.fd(),
                               .lifetime = ChildLifetime::endsWithApp})) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (threadsOf(pid()).size() < 4 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  ~ThreadedChild() {
    child_.kill();
    EXPECT_TRUE(testing::endsWithin(child_, std::chrono::seconds(60)))
        << "the threaded child ran on after SIGKILL";
  }
  ThreadedChild(const ThreadedChild&) = delete;
  ThreadedChild& operator=(const ThreadedChild&) = delete;
  pid_t pid() const { return child_.pid(); }

 private:
  // Must stay above child_: members are initialised in declaration order, and starting the child
  // already uses this descriptor.
  testing::ChildOutput errors_{"The threaded child"};
  Process child_;
};

TEST(NicePriorityBand, LowersAndRestoresEveryThread) {
  // The child starts at this process's nice value, which is not 0 when the suite runs under
  // nice.
  const int started = niceOf(::getpid());
  if (!NicePriorityBand::mayRestore(started))
    GTEST_SKIP() << "this process may not restore nice values";
  ThreadedChild child;
  ASSERT_EQ(threadsOf(child.pid()).size(), 4u);
  NicePriorityBand band;
  EXPECT_EQ(band.method(), "nice");
  ASSERT_EQ(band.setBackground(child.pid(), true), 0);
  for (pid_t tid : threadsOf(child.pid())) {
    EXPECT_EQ(niceOf(tid), NicePriorityBand::backgroundNice) << tid;
    EXPECT_EQ(ioClassOf(tid), 3) << tid;
  }
  // Lowered again: the saved values stay the first ones.
  ASSERT_EQ(band.setBackground(child.pid(), true), 0);
  ASSERT_EQ(band.setBackground(child.pid(), false), 0);
  for (pid_t tid : threadsOf(child.pid())) {
    EXPECT_EQ(niceOf(tid), started) << tid;
    EXPECT_NE(ioClassOf(tid), 3) << tid;
  }
  // A process this band never lowered: only its own lowering's marks are undone.
  const int raised = std::min(started + 5, NicePriorityBand::backgroundNice - 1);
  ::setpriority(PRIO_PROCESS, static_cast<id_t>(child.pid()), raised);
  // The raised value is capped one below backgroundNice so that it cannot be taken for a lowering.
  // A band without saved values has to leave it as it is.
  NicePriorityBand fresh;
  EXPECT_EQ(fresh.setBackground(child.pid(), false), 0);
  EXPECT_EQ(niceOf(child.pid()), raised);
  EXPECT_EQ(band.setBackground(::getpid() + 1'000'000, true), ESRCH);
}

TEST(CgroupPriorityBand, MovesIntoALowSiblingAndBack) {
  testing::TempDir root;
  testing::writeFile(root / "user/cgroup.subtree_control", "cpu memory pids\n");
  testing::writeFile(root / "user/cgroup.procs", "");
  testing::writeFile(root / "user/app.scope/cgroup.procs", "");
  testing::writeFile(root / "user/other.scope/cgroup.procs", "");
  // What the kernel puts in a new group.
  testing::writeFile(root / "user/ombrel-background/cpu.weight", "100\n");
  testing::writeFile(root / "user/ombrel-background/cgroup.procs", "");
  // Ordinary files move no process, so the test plays the kernel's part by editing this map after
  // a move. The lookup captures it by reference and sees each edit.
  std::map<pid_t, std::string> cgroups = {{42, "/user/other.scope"}, {43, "/user/app.scope"}};
  auto band = CgroupPriorityBand::make(root.path(), "/user/app.scope",
                                       [&](pid_t pid) -> std::optional<std::string> {
                                         auto found = cgroups.find(pid);
                                         if (found == cgroups.end()) return std::nullopt;
                                         return found->second;
                                       });
  ASSERT_NE(band, nullptr);
  EXPECT_EQ(band->group(), root / "user/ombrel-background");
  // The weight is already lowered when make returns, before any process has been moved in.
  EXPECT_EQ(testing::readFile(root / "user/ombrel-background/cpu.weight"), "1");

  ASSERT_EQ(band->setBackground(42, true), 0);
  EXPECT_EQ(testing::readFile(band->group() / "cgroup.procs"), "42");
  cgroups[42] = "/user/ombrel-background";
  ASSERT_EQ(band->setBackground(42, false), 0);
  // Process 42 goes back to the group recorded when it was lowered, which is not the band's own
  // app.scope.
  EXPECT_EQ(testing::readFile(root / "user/other.scope/cgroup.procs"), "42");
  // In the group without a record (an earlier run's): back to this process's own cgroup.
  cgroups[44] = "/user/ombrel-background";
  ASSERT_EQ(band->setBackground(44, false), 0);
  EXPECT_EQ(testing::readFile(root / "user/app.scope/cgroup.procs"), "44");
  // Elsewhere and never lowered: left where it is.
  testing::writeFile(root / "user/app.scope/cgroup.procs", "");
  EXPECT_EQ(band->setBackground(43, false), 0);
  EXPECT_EQ(testing::readFile(root / "user/app.scope/cgroup.procs"), "");
  EXPECT_EQ(band->setBackground(99, true), ESRCH);
}

// A sibling group has a CPU weight only if the parent's subtree_control lists "cpu".
TEST(CgroupPriorityBand, NeedsTheCpuControllerForSiblings) {
  testing::TempDir root;
  testing::writeFile(root / "user/cgroup.subtree_control", "memory pids\n");
  testing::writeFile(root / "user/cgroup.procs", "");
  auto lookup = [](pid_t) -> std::optional<std::string> { return "/user/app.scope"; };
  EXPECT_EQ(CgroupPriorityBand::make(root.path(), "/user/app.scope", lookup), nullptr);
  // The root group has no parent, so there is no place for a sibling.
  EXPECT_EQ(CgroupPriorityBand::make(root.path(), "/", lookup), nullptr);
  EXPECT_FALSE(fs::exists(root / "user/ombrel-background"));
}

}  // namespace
}  // namespace ombrel
