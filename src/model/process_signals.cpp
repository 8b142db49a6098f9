/*
 * Checks a process's identity again right before acting on it. mayAct rules out pids that are
 * never a target, and isStill compares owner, life and whatever was recorded earlier. One entry
 * point signals a single process, the other hands all that pass to the window list.
 */
#include "model/process_signals.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <csignal>
#include <set>
#include <string>

#include "platform/process_info.h"
#include "platform/window_list.h"

namespace ombrel {

namespace {

bool ownedByThisUser(pid_t pid) {
  struct stat status {};
  const std::string folder = "/proc/" + std::to_string(pid);
  return ::stat(folder.c_str(), &status) == 0 && status.st_uid == ::getuid();
}

// Also turns away a default ProcessIdentity, whose pid is 0.
bool mayAct(pid_t pid) { return pid > 1 && pid != ::getpid(); }

bool isStill(const ProcessIdentity& process, const ProcessInfo& info) {
  bool same = ownedByThisUser(process.pid) && info.isAlive(process.pid);
  // A start time or program that wasn't recorded is not compared.
  if (same && process.startTime) same = info.startTime(process.pid) == process.startTime;
  if (same && process.program) same = info.executablePath(process.pid) == process.program;
  return same;
}

}  // namespace

bool terminateIfStill(const ProcessIdentity& process, const ProcessInfo& info) {
  if (!mayAct(process.pid)) return false;
  // Held from here on, the pidfd keeps naming this process even if the pid is reused.
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, process.pid, 0));
  if (pidfd < 0) return false;
  bool sent = false;
  // Checked after opening the pidfd; checked before, the pid could change hands in between.
  if (isStill(process, info))
    sent = ::syscall(SYS_pidfd_send_signal, pidfd, SIGTERM, nullptr, 0) == 0;
  ::close(pidfd);
  return sent;
}

std::size_t askWindowsToCloseIfStill(const std::vector<ProcessIdentity>& processes,
                                     const ProcessInfo& info, const X11WindowList& windows) {
  // A set, so a pid listed twice is passed on once.
  std::set<pid_t> owners;
  for (const ProcessIdentity& process : processes)
    if (mayAct(process.pid) && isStill(process, info)) owners.insert(process.pid);
  return windows.askToClose(owners);
}

}  // namespace ombrel
