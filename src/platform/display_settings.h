// The desktop's own display settings, where the player arranges, mirrors and picks the main
// display: which program opens them on the desktop the session names, found on PATH and
// started directly, never through a shell.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/process.h"

namespace ombrel::DisplaySettings {

struct Command {
  std::filesystem::path program;  // absolute, found on PATH
  std::vector<std::string> arguments;
  bool operator==(const Command&) const = default;
};

// A program of a desktop's table and its arguments, tried in order.
struct Candidate {
  std::string program;
  std::vector<std::string> arguments;
};
// The programs that open a desktop's display settings, for one name of XDG_CURRENT_DESKTOP
// (compared without case); empty for a desktop the table doesn't know.
std::vector<Candidate> candidates(std::string_view desktop);

using IsExecutable = std::function<bool(const std::filesystem::path&)>;
// The first candidate of the first desktop named in `currentDesktop` (a colon-separated list)
// whose program is in one of PATH's absolute folders; none when nothing fits.
std::optional<Command> command(const std::optional<std::string>& currentDesktop,
                               const std::optional<std::string>& path,
                               const IsExecutable& isExecutable);
// From this process's environment and the file system.
std::optional<Command> command();

// How the command is started: the program itself with its arguments, left running on its own
// once the app ends.
Process::Options options(const Command& command);

// Starts the command for this session as a program of its own; false when there is none or
// it couldn't be started. `start` stands in for the program runner in tests: it gets the
// options the runner would, and throws std::system_error where the runner would.
using Start = std::function<void(const Process::Options&)>;
bool open(const Start& start = {});

}  // namespace ombrel::DisplaySettings
