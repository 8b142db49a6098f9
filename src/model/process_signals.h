// Asking a process to end, only when it is still the process that was meant: this user's,
// not the app itself, not pid 1, and with the same start time and program as when it was
// seen.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace ombrel {

class ProcessInfo;

struct ProcessIdentity {
  pid_t pid = 0;
  std::optional<double> startTime;
  std::optional<std::string> program;
};

// Sends SIGTERM through a pidfd after the checks; true when it was sent.
bool terminateIfStill(const ProcessIdentity& process, const ProcessInfo& info);

}  // namespace ombrel
