// Acting on a process only while it is still the process that was meant: this user's, not
// the app itself, not pid 1, and with the same start time and program as when it was seen.
// The app's own helpers may be asked to end; the player's other programs only ever have their
// windows asked to close, as the desktop does.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace ombrel {

class ProcessInfo;
class X11WindowList;

struct ProcessIdentity {
  pid_t pid = 0;
  std::optional<double> startTime;
  std::optional<std::string> program;
};

// Sends SIGTERM through a pidfd after the checks; true when it was sent.
bool terminateIfStill(const ProcessIdentity& process, const ProcessInfo& info);

// Asks the windows of the processes that pass the checks to close, as the window manager's
// close button does; sends no signal, so each program decides and may ask about unsaved work
// first. Gives how many windows were asked.
std::size_t askWindowsToCloseIfStill(const std::vector<ProcessIdentity>& processes,
                                     const ProcessInfo& info, const X11WindowList& windows);

}  // namespace ombrel
