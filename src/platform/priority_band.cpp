/*
 * Lowers a process's priority and later puts it back, by whichever mechanism live finds usable.
 * NicePriorityBand changes each thread listed in /proc and remembers its former values;
 * CgroupPriorityBand moves the whole process into a sibling cgroup and remembers the folder it
 * came from. Both keep that memory by pid under a mutex and drop the entry when restoring. Results
 * are errno values, with 0 for success.
 */
#include "platform/priority_band.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

namespace ombrel {

namespace fs = std::filesystem;

namespace {

// ioprio(7): who, classes and the value layout.
constexpr int kIoprioWhoProcess = 1;
constexpr int kIoprioClassShift = 13;
constexpr int kIoprioClassRT = 1;
constexpr int kIoprioClassIdle = 3;
constexpr int kCapSysNice = 23;

// The class sits above the low 13 bits: idle is 3 << 13 = 24576, and shifting back gives 3. A
// failed ioprioGet gives -1, which stays -1 and equals no class.
int ioprioClass(int value) { return value >> kIoprioClassShift; }

int ioprioGet(pid_t tid) {
  return static_cast<int>(::syscall(SYS_ioprio_get, kIoprioWhoProcess, tid));
}

int ioprioSet(pid_t tid, int value) {
  return static_cast<int>(::syscall(SYS_ioprio_set, kIoprioWhoProcess, tid, value));
}

// The thread ids of a process; empty when it has gone.
std::vector<pid_t> threadsOf(pid_t pid) {
  std::vector<pid_t> threads;
  std::string folder = "/proc/" + std::to_string(pid) + "/task";
  // by-path: the file system of /proc
  std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(folder.c_str()), ::closedir);
  if (!listing) return threads;
  while (const dirent* entry = ::readdir(listing.get())) {
    std::string_view name = entry->d_name;
    pid_t tid = 0;
    // The whole name has to be a number, which drops "." and "..".
    auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), tid);
    if (error == std::errc() && end == name.data() + name.size() && tid > 0) {
      threads.push_back(tid);
    }
  }
  return threads;
}

// The thread's nice value; nullopt when it has gone.
std::optional<int> niceOf(pid_t tid) {
  // -1 is also a valid nice value, so only an errno cleared beforehand can show a failure.
  errno = 0;
  int value = ::getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
  if (value == -1 && errno != 0) return std::nullopt;
  return value;
}

bool hasCapSysNice() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (!line.starts_with("CapEff:")) continue;
    unsigned long long mask = 0;
    std::string hex = line.substr(7);
    hex.erase(0, hex.find_first_not_of(" \t"));
    auto [end, error] = std::from_chars(hex.data(), hex.data() + hex.size(), mask, 16);
    // CapEff is a hexadecimal mask with one bit per capability: with bit 23 alone set it reads
    // 800000.
    return error == std::errc() && (mask >> kCapSysNice & 1ULL) != 0;
  }
  return false;
}

// 40 stands in for no limit because 20 - 40 = -20 is already the lowest nice value. A failed query
// gives 0, which permits no restoring.
unsigned long long rlimitNice() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NICE, &limit) != 0) return 0;
  return limit.rlim_cur == RLIM_INFINITY ? 40 : static_cast<unsigned long long>(limit.rlim_cur);
}

std::optional<std::string> readText(const fs::path& file) {
  std::ifstream stream(file);
  if (!stream) return std::nullopt;
  std::stringstream text;
  text << stream.rdbuf();
  return text.str();
}

// The unified hierarchy's path in a /proc/<pid>/cgroup text.
std::optional<std::string> unifiedPath(const std::string& text) {
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    // "0::/app/main" gives "/app/main"; lines of version 1 hierarchies start with other numbers
    // and are passed over.
    if (line.starts_with("0::")) return line.substr(3);
  }
  return std::nullopt;
}

int writeText(const fs::path& file, const std::string& text) {
  // by-path: the system's folders
  int fd = ::open(file.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) return errno;
  ssize_t written = ::write(fd, text.data(), text.size());
  // errno is read before close can change it. A short write sets no errno, so it becomes EIO.
  int result = written == static_cast<ssize_t>(text.size()) ? 0 : (written < 0 ? errno : EIO);
  ::close(fd);
  return result;
}

}  // namespace

std::shared_ptr<PriorityBand> PriorityBand::live() {
  // Nice 0 is the usual starting value; setBackground checks again with each thread's real one.
  if (NicePriorityBand::mayRestore(0)) return std::make_shared<NicePriorityBand>();
  if (auto cgroup = CgroupPriorityBand::live())
    return std::shared_ptr<PriorityBand>(std::move(cgroup));
  return std::make_shared<NoPriorityBand>();
}

// Restoring succeeds because nothing was ever lowered.
int NoPriorityBand::setBackground(pid_t, bool on) { return on ? EPERM : 0; }

// A limit of 20 allows nice 0, since 20 - 20 = 0. A limit of 0 gives 20, above the highest nice
// value of 19, so nothing could be restored. The signed casts keep limits above 20 from wrapping
// around.
bool NicePriorityBand::mayRestore(bool capSysNice, unsigned long long limit, int nice) {
  if (capSysNice) return true;
  // RLIMIT_NICE r lets the nice value go down to 20 - r.
  return static_cast<long long>(20) - static_cast<long long>(limit) <= nice;
}

bool NicePriorityBand::mayRestore(int nice) {
  return mayRestore(hasCapSysNice(), rlimitNice(), nice);
}

std::optional<std::string> NicePriorityBand::method() const {
  if (!mayRestore(0)) return std::nullopt;
  return "nice";
}

int NicePriorityBand::setBackground(pid_t pid, bool on) {
  if (pid <= 0) return ESRCH;
  std::vector<pid_t> threads = threadsOf(pid);
  if (threads.empty()) return ESRCH;
  std::scoped_lock guard(lock_);
  if (on) {
    std::map<pid_t, Saved>& saved = saved_[pid];
    // Lowering takes two passes: the first only reads values and checks that each can be restored,
    // so EPERM comes back before any thread has changed.
    std::map<pid_t, Saved> fresh;
    for (pid_t tid : threads) {
      // A thread lowered earlier keeps its first record; reading it again would save 19 as its
      // former value. A repeated call thus picks up only new threads.
      if (saved.contains(tid)) continue;
      auto nice = niceOf(tid);
      if (!nice) continue;
      if (!mayRestore(*nice)) {
        if (saved.empty()) saved_.erase(pid);
        return EPERM;
      }
      fresh[tid] = Saved{*nice, ioprioGet(tid)};
    }
    for (const auto& [tid, values] : fresh) {
      if (::setpriority(PRIO_PROCESS, static_cast<id_t>(tid), backgroundNice) != 0) {
        int error = errno;
        if (error == ESRCH) continue;
        // Put back what this call changed.
        for (const auto& [done, before] : fresh) {
          if (done == tid) break;
          ::setpriority(PRIO_PROCESS, static_cast<id_t>(done), before.nice);
          ioprioSet(done, before.ioPriority);
        }
        if (saved_[pid].empty()) saved_.erase(pid);
        return error;
      }
      // The I/O class is best effort: its result is ignored, and the nice value alone decides
      // success.
      ioprioSet(tid, kIoprioClassIdle << kIoprioClassShift);
      saved[tid] = values;
    }
    return 0;
  }

  std::optional<std::map<pid_t, Saved>> saved;
  if (auto found = saved_.find(pid); found != saved_.end()) {
    saved = std::move(found->second);
    saved_.erase(found);
  }
  int result = 0;
  for (pid_t tid : threads) {
    std::optional<Saved> target;
    if (saved) {
      // A thread started after the lowering has no record but inherited the low priority, so it
      // takes the main thread's values, whose id equals the pid. With 100 saved at nice 0 and 101
      // at nice 5, a new thread 105 gets 0. If the main thread has no record, the first saved one
      // serves.
      auto own = saved->find(tid);
      auto main = saved->find(pid);
      if (own != saved->end()) {
        target = own->second;
      } else if (main != saved->end()) {
        target = main->second;
      } else if (!saved->empty()) {
        target = saved->begin()->second;
      }
    } else {
      // Not lowered by this band: undo only what looks like its lowering.
      auto nice = niceOf(tid);
      // Both signs are required, so a thread that merely runs at nice 19 isn't raised.
      if (nice == backgroundNice && ioprioClass(ioprioGet(tid)) == kIoprioClassIdle) {
        target = Saved{0, 0};
      }
    }
    if (!target) continue;
    // A failure doesn't stop the other threads; the first one is returned, and a thread that has
    // ended isn't an error.
    if (::setpriority(PRIO_PROCESS, static_cast<id_t>(tid), target->nice) != 0 && errno != ESRCH &&
        result == 0) {
      result = errno;
    }
    int ioClass = ioprioClass(target->ioPriority);
    // Writing 0 leaves the class unset, and the kernel then derives the I/O priority from the nice
    // value. A saved -1 from a failed read ends up here as 0 too.
    ioprioSet(tid,
              ioClass == kIoprioClassIdle || ioClass == kIoprioClassRT ? target->ioPriority : 0);
  }
  return result;
}

std::unique_ptr<CgroupPriorityBand> CgroupPriorityBand::make(
    const fs::path& root, const std::string& own,
    std::function<std::optional<std::string>(pid_t)> cgroupOf) {
  // relative_path() is needed because joining an absolute path would discard root. With root
  // /sys/fs/cgroup, "/app/main" gives /sys/fs/cgroup/app/main, and the new group goes into
  // /sys/fs/cgroup/app.
  fs::path ownFolder = (root / fs::path(own).relative_path()).lexically_normal();
  fs::path parent = ownFolder.parent_path();
  if (ownFolder == root || parent.empty()) return nullptr;
  auto controllers = readText(parent / "cgroup.subtree_control");
  if (!controllers) return nullptr;
  std::istringstream words(*controllers);
  // Compared as whole words, so "cpuset" doesn't pass for "cpu". Without cpu enabled here, child
  // groups have no cpu.weight file.
  std::set<std::string> enabled{std::istream_iterator<std::string>(words), {}};
  if (!enabled.contains("cpu")) return nullptr;
  // Making the group needs write access to the parent folder, and moving a process between its
  // children needs it on the parent's cgroup.procs.
  if (::access(parent.c_str(), W_OK) != 0 ||
      ::access((parent / "cgroup.procs").c_str(), W_OK) != 0) {
    return nullptr;
  }
  fs::path group = parent / groupName;
  std::error_code error;
  // by-path: the system's folders
  fs::create_directory(group, error);
  // A group left from an earlier run isn't an error and is used again.
  if (error) return nullptr;
  // 1 is the lowest weight; a group starts with 100.
  if (writeText(group / "cpu.weight", "1") != 0) return nullptr;
  return std::unique_ptr<CgroupPriorityBand>(
      new CgroupPriorityBand(root, ownFolder, group, std::move(cgroupOf)));
}

std::unique_ptr<CgroupPriorityBand> CgroupPriorityBand::live() {
  const fs::path root = "/sys/fs/cgroup";
  if (!fs::exists(root / "cgroup.controllers")) return nullptr;
  auto self = readText("/proc/self/cgroup");
  if (!self) return nullptr;
  auto own = unifiedPath(*self);
  if (!own) return nullptr;
  return make(root, *own, [](pid_t pid) -> std::optional<std::string> {
    auto text = readText("/proc/" + std::to_string(pid) + "/cgroup");
    if (!text) return std::nullopt;
    return unifiedPath(*text);
  });
}

int CgroupPriorityBand::setBackground(pid_t pid, bool on) {
  if (pid <= 0) return ESRCH;
  auto current = cgroupOf_(pid);
  if (!current) return ESRCH;
  fs::path folder = (root_ / fs::path(*current).relative_path()).lexically_normal();
  std::scoped_lock guard(lock_);
  if (on) {
    // Returning before origins_ is touched keeps the origin recorded by the first lowering.
    if (folder == group_) return 0;
    // Writing a pid to cgroup.procs moves the process with all its threads. The origin is recorded
    // only once that has worked.
    int error = writeText(group_ / "cgroup.procs", std::to_string(pid));
    if (error == 0) origins_.emplace(pid, folder);
    return error;
  }
  fs::path target;
  if (auto found = origins_.find(pid); found != origins_.end()) {
    target = found->second;
    origins_.erase(found);
  } else if (folder == group_) {
    // In the group but without a record, like a child started by a lowered process: it goes to
    // this process's own cgroup. A process outside the group without a record is left where it is.
    target = own_;
  } else {
    return 0;
  }
  std::error_code missing;
  // The original cgroup may have been removed meanwhile, so this process's own takes its place.
  if (!fs::exists(target / "cgroup.procs", missing)) target = own_;
  return writeText(target / "cgroup.procs", std::to_string(pid));
}

}  // namespace ombrel
