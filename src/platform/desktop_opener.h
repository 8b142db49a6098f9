// The desktop's opener, xdg-open, judged by its answer: it gives no other sign of what it made
// of a folder or an address than its end. The file manager and the address opener both wait
// for it this one way, with one bound.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>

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
    // Still running once the wait ended: it may be running that program itself, or still
    // looking for one (GNOME's gio open can take minutes to open nothing). It is left running,
    // but nothing is known to have opened.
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

  // Whether the target is known to be open: only an opener that said so by its end.
  bool took() const { return kind == Kind::opened; }
  bool operator==(const Answer&) const = default;
};

// The first xdg-open in PATH's absolute folders that can be run.
std::optional<std::filesystem::path> find();

// Starts xdg-open with the one argument and waits up to `within` for its end, timed on `clock`
// (the system's when none); a stop request ends the wait as the bound does. Blocking, so
// called off the main thread.
Answer open(const std::string& argument, std::chrono::milliseconds within,
            std::stop_token stop = {}, Clock* clock = nullptr);

}  // namespace ombrel::DesktopOpener
