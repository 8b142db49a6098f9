// Putting a process into the system's background band and back. Linux has no band that an
// ordinary process can leave again: a raised nice value can't be lowered back and
// SCHED_IDLE can't be left without privileges. So a process is only lowered where the
// change can be undone: with nice on every thread plus the idle I/O class when this
// process may restore them (CAP_SYS_NICE or a sufficient RLIMIT_NICE), or by moving it
// into a low cpu.weight sibling cgroup where a writable delegated cgroup v2 with the cpu
// controller exists. Otherwise nothing is lowered.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ombrel {

class PriorityBand {
 public:
  virtual ~PriorityBand() = default;

  // How processes are lowered ("nice", "cgroup-cpu-weight"); nullopt when nothing can be
  // lowered so that it can be undone.
  virtual std::optional<std::string> method() const = 0;
  // Lowers (on) or restores (off) the process; 0 on success, else an errno. Lowering
  // without a method changes nothing and gives EPERM. Restoring a process this band did
  // not lower undoes only what looks like its own lowering.
  virtual int setBackground(pid_t pid, bool on) = 0;
  // Keeps a game's process out of what setBackground lowers, where the band lowers groups
  // of processes rather than single ones; 0 when nothing had to move, else an errno.
  virtual int keepApart(pid_t) { return 0; }

  // The band this machine allows: nice when restorable, else the cgroup, else none.
  static std::shared_ptr<PriorityBand> live();
};

// Lowers nothing.
class NoPriorityBand final : public PriorityBand {
 public:
  std::optional<std::string> method() const override { return std::nullopt; }
  int setBackground(pid_t, bool on) override;
};

// nice 19 and the idle I/O class on every thread (Linux's priorities are per thread), with
// each thread's former values kept to put back.
class NicePriorityBand final : public PriorityBand {
 public:
  static constexpr int backgroundNice = 19;

  // Whether this process may set a nice value of `nice` again: CAP_SYS_NICE, or a soft
  // RLIMIT_NICE of at least 20 - nice.
  static bool mayRestore(bool capSysNice, unsigned long long rlimitNice, int nice);
  // The same for this process now.
  static bool mayRestore(int nice);

  std::optional<std::string> method() const override;
  int setBackground(pid_t pid, bool on) override;

 private:
  struct Saved {
    int nice = 0;
    int ioPriority = 0;
  };
  // Guards saved_.
  std::mutex lock_;
  // By pid, then thread id.
  std::map<pid_t, std::map<pid_t, Saved>> saved_;
};

// A sibling cgroup of this process's own with cpu.weight 1: a lowered process is moved in
// and back to the cgroup it came from.
class CgroupPriorityBand final : public PriorityBand {
 public:
  static constexpr std::string_view groupName = "ombrel-background";

  // Where cgroup v2 lets this process make the sibling group: under `root` (the cgroup2
  // mount), for this process's cgroup path `own` (as /proc/self/cgroup names it). nullopt
  // when the parent has no cpu controller for its children or can't be written.
  static std::unique_ptr<CgroupPriorityBand> make(
      const std::filesystem::path& root, const std::string& own,
      std::function<std::optional<std::string>(pid_t)> cgroupOf);
  // With /sys/fs/cgroup and /proc.
  static std::unique_ptr<CgroupPriorityBand> live();

  std::optional<std::string> method() const override { return "cgroup-cpu-weight"; }
  int setBackground(pid_t pid, bool on) override;

  const std::filesystem::path& group() const { return group_; }

 private:
  CgroupPriorityBand(std::filesystem::path root, std::filesystem::path own,
                     std::filesystem::path group,
                     std::function<std::optional<std::string>(pid_t)> cgroupOf)
      : root_(std::move(root)),
        own_(std::move(own)),
        group_(std::move(group)),
        cgroupOf_(std::move(cgroupOf)) {}

  std::filesystem::path root_;
  std::filesystem::path own_;
  std::filesystem::path group_;
  std::function<std::optional<std::string>(pid_t)> cgroupOf_;
  // Guards origins_.
  std::mutex lock_;
  // The cgroup folder each lowered pid came from.
  std::map<pid_t, std::filesystem::path> origins_;
};

}  // namespace ombrel
