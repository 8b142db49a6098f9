// The programs of the running processes, as the process table gives them.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <vector>

namespace ombrel::RunningPrograms {

// The ids of every running process; nullopt when the process table can't be read.
std::optional<std::vector<pid_t>> processIDs();

// The program file a process runs (its links resolved); nullopt when the process has gone
// or its program can't be read (another user's process).
std::optional<std::filesystem::path> executable(pid_t pid);

}  // namespace ombrel::RunningPrograms
