#include "support/process_end.h"

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "platform/file_handle.h"
#include "support/child_process.h"
#include "support/test_support.h"

namespace ombrel::testing {

std::optional<ExitStatus> endsWithin(Process& process, std::chrono::milliseconds limit) {
  const FileHandle ended(static_cast<int>(::syscall(SYS_pidfd_open, process.pid(), 0)));
  if (ended) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      pollfd wanted{ended.fd(), POLLIN, 0};
      const int ready = ::poll(&wanted, 1, static_cast<int>(left.count()));
      if (ready < 0 && errno == EINTR) continue;
      // The kernel tells of the end once the program's first thread has ended, a moment
      // before its other threads have and its status can be collected.
      if (ready == 1) return process.wait();
      break;
    }
  }
  if (std::optional<ExitStatus> status = process.exitStatus()) return status;
  process.kill();
  process.wait();
  return std::nullopt;
}

std::optional<ExitStatus> childEndsWithin(
    std::string_view name, std::chrono::milliseconds limit,
    const std::vector<std::pair<std::string, std::string>>& variables) {
  std::vector<std::unique_ptr<ScopedEnv>> set;
  for (const auto& [variable, value] : variables)
    set.push_back(std::make_unique<ScopedEnv>(variable, value));
  Process child = Process::start(
      {.executable = thisProgram(), .arguments = childArguments(name), .standardError = 2});
  return endsWithin(child, limit);
}

}  // namespace ombrel::testing
