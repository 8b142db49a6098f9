// What the system tells about any running process: the list of ids, each one's program,
// parent, start time, argument block and whether it still lives. Every answer is read
// afresh; a process that has gone or may not be read gives no answer.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/shared.h"

namespace ombrel {

class ProcessInfo {
 public:
  // How much of the argument block to read. Most questions are answered by the first
  // argument alone; a variable's value by the environment alone, whose block then holds no
  // arguments (a count of 0).
  enum class BlockParts { arguments, environment, argumentsAndEnvironment };

  virtual ~ProcessInfo() = default;

  // Every process id; nullopt when the list can't be read.
  virtual std::optional<std::vector<pid_t>> allPIDs() const = 0;
  // The program file the process runs, as the system names it (links resolved); nullopt
  // when the process has gone or its program can't be read.
  virtual std::optional<std::string> executablePath(pid_t pid) const = 0;
  // The parent's id; nullopt when the process has gone.
  virtual std::optional<pid_t> parent(pid_t pid) const = 0;
  // When the process started, in seconds since 1970; nullopt when it has gone.
  virtual std::optional<double> startTime(pid_t pid) const = 0;
  // The process's strings in the layout the argument reader parses: the argument count as
  // a 32-bit little-endian number, a path naming the program's file and its NUL with NUL
  // fill, the arguments, each with its NUL, then (when asked) the environment strings, an
  // empty string, and "executable_path=" with that path. nullopt when the process has gone
  // or may not be read.
  virtual std::optional<std::string> argumentBlock(pid_t pid, BlockParts parts) const = 0;
  // The process exists and is not a zombie.
  virtual bool isAlive(pid_t pid) const = 0;

  // The instance callers use unless handed another; ProcProcessInfo by default.
  static std::shared_ptr<ProcessInfo> shared();
  static Shared<ProcessInfo>& sharedHolder();
};

// Linux: /proc. The start time is the start in clock ticks after boot (stat) over the
// tick rate, plus the boot time of /proc/stat. The argument block names the program as
// /proc/<pid>/exe, which spares a link read per block: no reader needs the resolved path.
class ProcProcessInfo final : public ProcessInfo {
 public:
  std::optional<std::vector<pid_t>> allPIDs() const override;
  std::optional<std::string> executablePath(pid_t pid) const override;
  std::optional<pid_t> parent(pid_t pid) const override;
  std::optional<double> startTime(pid_t pid) const override;
  std::optional<std::string> argumentBlock(pid_t pid, BlockParts parts) const override;
  bool isAlive(pid_t pid) const override;

  // The fields of a /proc/<pid>/stat text after the command in parentheses: the state
  // letter, the parent's id and the start in clock ticks; nullopt for a malformed text.
  struct StatFields {
    char state = '?';
    pid_t parent = 0;
    unsigned long long startTicks = 0;
  };
  static std::optional<StatFields> parseStat(std::string_view text);

  // The argument block of the layout above made from a process's /proc files: its command line
  // (NUL-separated), its program path and, when given, its environment (NUL-separated).
  static std::string makeBlock(std::string_view commandLine, std::string_view executable,
                               const std::optional<std::string>& environment);

  // One reading, in seconds: the continuous clock since boot, the wall clock since 1970, the
  // continuous clock again.
  struct ClockReading {
    double before = 0;
    double wall = 0;
    double after = 0;
  };
  // The moment of boot in seconds since 1970 from `readings` readings: the one taken in the
  // narrowest window counts, so a reading that lost the processor between its clocks is
  // never used. nullopt when no reading could be taken.
  static std::optional<double> bootMoment(const std::function<std::optional<ClockReading>()>& read,
                                          int readings);
};

}  // namespace ombrel
