/*
 * Runs programs for tests and bounds how long each may take. The other waits all go through
 * endsWithin, which returns an exit status or, past the limit, kills the program and returns none.
 * Output goes to ChildOutput objects that are read only after that wait, when the program has
 * ended or been killed.
 */
#include "support/process_end.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <thread>

#include "platform/file_handle.h"
#include "support/child_output.h"
#include "support/child_process.h"
#include "support/test_support.h"

namespace ombrel::testing {

std::optional<ExitStatus> endsWithin(Process& process, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // The pidfd only wakes the poll early; the status itself comes from the Process. Without a pidfd
  // the loop falls back to checking every 5 ms or less.
  const FileHandle ended(static_cast<int>(::syscall(SYS_pidfd_open, process.pid(), 0)));
  for (;;) {
    // Asked before the deadline is checked, so a program that has already ended gives its status
    // even with a limit of zero.
    if (std::optional<ExitStatus> status = process.exitStatus()) return status;
    // Worked out anew on each pass, so interrupted polls and short sleeps don't extend the limit.
    // Less than 1 ms left rounds down to 0 and ends the wait.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd wanted{ended.fd(), POLLIN, 0};
    const int ready = ended ? ::poll(&wanted, 1, static_cast<int>(left.count())) : 0;
    if (ready < 0 && errno == EINTR) continue;
    // The program has ended, or can't be watched: the status of one that ends with the app
    // comes once its watcher saw the rest of its group go too.
    if (ready != 0 || !ended)
      std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(5)));
  }
  process.kill();
  process.wait();
  return std::nullopt;
}

void endsOnRequest(Process& process, std::string_view name, std::chrono::milliseconds limit) {
  process.terminate();
  // Any exit status passes, a failing one too: only running past the limit fails the test.
  if (!endsWithin(process, limit))
    ADD_FAILURE() << name << " didn't end within " << limit.count()
                  << " ms of being asked to, so it was killed.";
}

RunOutcome runAndRead(Process::Options options, std::chrono::milliseconds limit) {
  const ChildOutput output(options.executable.filename().string() + "'s output");
  const ChildOutput errors(options.executable.filename().string());
  options.standardOutput = output.fd();
  options.standardError = errors.fd();
  options.lifetime = ChildLifetime::endsWithApp;
  Process process = Process::start(options);
  RunOutcome outcome;
  outcome.status = endsWithin(process, limit);
  outcome.output = output.text();
  outcome.errors = errors.text();
  return outcome;
}

Process::Options diesWithThisThread(Process::Options options) {
  // For /opt/tool with the argument x, the command becomes setpriv --pdeathsig KILL -- /opt/tool
  // x. The "--" keeps setpriv from taking what follows as its own options. Built before the
  // executable and arguments it reads are overwritten.
  std::vector<std::string> arguments = {"--pdeathsig", "KILL", "--",
                                        std::filesystem::absolute(options.executable).string()};
  arguments.insert(arguments.end(), options.arguments.begin(), options.arguments.end());
  options.executable = "/usr/bin/setpriv";
  options.arguments = std::move(arguments);
  return options;
}

std::optional<ExitStatus> childEndsWithin(
    std::string_view name, std::chrono::milliseconds limit,
    const std::vector<std::pair<std::string, std::string>>& variables) {
  // Filled before the child starts and kept until the return, so the settings span its whole run.
  std::vector<std::unique_ptr<ScopedEnv>> set;
  for (const auto& [variable, value] : variables)
    set.push_back(std::make_unique<ScopedEnv>(variable, value));
  // Its errors go to a file, never to the test's own stream: they are shown once it has ended,
  // for a failure's report.
  ChildOutput errors("The child " + std::string(name));
  Process child = Process::start({.executable = thisProgram(),
                                  .arguments = childArguments(name),
                                  .standardError = errors.fd(),
                                  .lifetime = ChildLifetime::endsWithApp});
  const std::optional<ExitStatus> status = endsWithin(child, limit);
  errors.show();
  return status;
}

}  // namespace ombrel::testing
