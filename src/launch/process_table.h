// The machine's processes without starting a shell: for each its pid, its parent's pid and
// a command text, and on request its program's path and start time. The snapshot asks for
// the processes that run from the engines' folder and their parents every poll cycle; the
// store-priority worker adds their descendants. When the system's listing fails, the
// output of "/bin/ps" stands in. Read-only, no state kept between calls, never throws.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/date.h"
#include "platform/process_info.h"

namespace ombrel {

namespace Processes {

// One process of the table.
struct Row {
  pid_t pid = 0;
  pid_t parent = 0;
  // The first argument, or where an operation says so the program's path; never empty,
  // spaces and tabs trimmed. For a Wine process of the engine, the Windows path of the
  // program ("C:\Program Files (x86)\Steam\steam.exe").
  std::string command;

  bool operator==(const Row&) const = default;
};

}  // namespace Processes

namespace ProcessTable {

using Row = Processes::Row;
// Runs "/bin/ps -axo pid=,ppid=,comm=" and gives its output; nothing when it gives none.
using PSOutput = std::function<std::optional<std::string>()>;

// The live runner of "/bin/ps", through the program runner's system-tool form.
std::optional<std::string> runPS();

// The processes whose program path begins with `prefix`, their parents and, when asked,
// their descendants, sorted by pid; nothing when the system's listing fails.
std::optional<std::vector<Row>> kernelRows(std::string_view prefix, bool withDescendants = false,
                                           const ProcessInfo& info = *ProcessInfo::shared());

// kernelRows() without descendants; when it gives nothing, every process of "/bin/ps"
// (unfiltered); nothing when that gives nothing too.
std::optional<std::vector<Row>> rows(std::string_view prefix,
                                     const ProcessInfo& info = *ProcessInfo::shared(),
                                     const PSOutput& ps = runPS);

// The rows of a "/bin/ps" output, in its order; lines without a row are dropped.
std::vector<Row> parsePS(std::string_view text);
// One line: a pid, a parent pid (each an optionally signed 32-bit decimal) and the rest of
// the line as the command.
std::optional<Row> parsePSLine(std::string_view line);

// The row of one process; with `pathFallback`, the program's path stands in for a first
// argument that can't be read.
std::optional<Row> row(pid_t pid, bool pathFallback,
                       const ProcessInfo& info = *ProcessInfo::shared());

std::optional<std::vector<pid_t>> allPIDs(const ProcessInfo& info = *ProcessInfo::shared());
std::optional<pid_t> parent(pid_t pid, const ProcessInfo& info = *ProcessInfo::shared());
std::optional<std::string> path(pid_t pid, const ProcessInfo& info = *ProcessInfo::shared());
// The program's path exists and begins with `prefix`.
bool runs(pid_t pid, std::string_view prefix,
          const ProcessInfo& info = *ProcessInfo::shared());
// For a process whose program lies under the runtimes folder, the engine folder
// (runtimes/<version>) it runs from; nothing otherwise.
std::optional<std::filesystem::path> engineFolder(
    pid_t pid, const ProcessInfo& info = *ProcessInfo::shared());
// Nothing for a pid of 0 or less.
std::optional<Date> startTime(pid_t pid, const ProcessInfo& info = *ProcessInfo::shared());
// How long the earliest-started of the processes has run at `now`, in whole milliseconds
// and never below 0; nothing when none of them has a start time.
std::optional<std::chrono::milliseconds> age(
    const std::vector<pid_t>& pids, const Date& now,
    const ProcessInfo& info = *ProcessInfo::shared());

}  // namespace ProcessTable

}  // namespace ombrel
