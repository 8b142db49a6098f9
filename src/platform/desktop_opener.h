// The desktop's opener, xdg-open, judged by its answer: its end, or, where it still runs once
// the wait is over, the programs it runs. On a desktop it names it hands the target to the
// desktop's own opener (gio, kde-open, exo-open…), which ends once a program took it; on one
// it doesn't name (i3, sway, Openbox) it runs the program for the target itself and stays as
// long as that program does. The file manager and the address opener both wait for it this
// one way, with one bound.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "platform/process.h"

namespace ombrel {
class Clock;
}  // namespace ombrel

namespace ombrel::DesktopOpener {

// How long its answer is waited for: long enough for a desktop that takes seconds to look up
// the program for a folder or an address, and then fails, to be heard failing.
inline constexpr std::chrono::milliseconds patience{10'000};

struct Answer {
  enum class Kind {
    // It exited 0: a program took the target.
    opened,
    // Still running once the wait ended, and so is a program it started for the target: it
    // runs that program itself. It is left running.
    handlerRunning,
    // Still running once the wait ended with no program started for the target: it, or the
    // desktop's opener it handed the target to, is still looking for one (GNOME's gio open can
    // take minutes to open nothing). It is left running, but nothing is known to have opened.
    stillRunning,
    // It ended in failure (3 where a tool it needs is missing, 4 where no program took the
    // target), or was killed.
    failed,
    // No xdg-open on PATH, or it couldn't be started.
    missing,
  };
  Kind kind = Kind::missing;
  // How it ended, where it did.
  std::optional<ExitStatus> status{};

  // Whether the target is known to be open: an opener that said so by its end, or one
  // running the program that took it.
  bool took() const { return kind == Kind::opened || kind == Kind::handlerRunning; }
  bool operator==(const Answer&) const = default;
};

// A running process as /proc shows it.
struct Seen {
  pid_t pid = 0;
  pid_t parent = 0;
  // Its command line; empty for a process that ended and wasn't reaped.
  std::vector<std::string> arguments;
};

// Whether a program was started for the target in the opener's tree (the opener, which may
// have become that program, and everything under it): one given the target among its
// arguments that is neither xdg-open nor a program it hands the target on to or looks it up
// with (the desktops' openers, xdg-mime and its type look-ups, mailcap's and mimeopen's
// dispatch).
bool handlerStarted(pid_t opener, const std::string& target, const std::vector<Seen>& processes);

// Every running process; empty when /proc can't be read.
std::vector<Seen> runningProcesses();

// The first xdg-open in PATH's absolute folders that can be run.
std::optional<std::filesystem::path> find();

// Starts xdg-open with the one argument and waits up to `within` for its end, timed on `clock`
// (the system's when none); a stop request ends the wait as the bound does. Blocking, so
// called off the main thread.
Answer open(const std::string& argument, std::chrono::milliseconds within,
            std::stop_token stop = {}, Clock* clock = nullptr);

}  // namespace ombrel::DesktopOpener
