// Reads another process's argument block: its first argument, which the process table
// uses as the process's command, and the value of one of its environment variables,
// which tells in which bottle a Wine process runs. Every problem (a process that has gone,
// one that may not be read, a malformed block) gives no answer.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/process_info.h"

namespace ombrel::ProcessArgs {

// The block of the process; nothing for a pid of 0 or less, without asking the system.
std::optional<std::string> read(
    pid_t pid, ProcessInfo::BlockParts parts = ProcessInfo::BlockParts::argumentsAndEnvironment,
    const ProcessInfo& info = *ProcessInfo::shared());

// The value of the variable `name` in the process's environment; nothing when it is
// absent or empty. The first occurrence decides. Invalid UTF-8 is repaired.
std::optional<std::string> environmentValue(std::string_view name, pid_t pid,
                                            const ProcessInfo& info = *ProcessInfo::shared());
std::optional<std::string> environmentValue(std::string_view name, std::string_view block);

// The first argument (argv[0]); nothing when there is none. Invalid UTF-8 is repaired.
std::optional<std::string> firstArgument(pid_t pid,
                                         const ProcessInfo& info = *ProcessInfo::shared());
std::optional<std::string> firstArgument(std::string_view block);

}  // namespace ombrel::ProcessArgs
