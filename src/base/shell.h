// The one place that starts outside programs: each gets its arguments, environment,
// working folder and scheduling class, and sends what it prints to a program log in the
// logs folder under a dated header line. Runs wait under a time limit and stop a program
// that overstays it; program logs are rotated when continued large and can be trimmed
// while their program still writes.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "base/environment_map.h"
#include "platform/clock.h"
#include "platform/file_handle.h"
#include "platform/process.h"

namespace ombrel::Shell {

// The older name of the one environment type.
using Environment = EnvironmentMap;

// A continued log larger than this is rotated before it is opened.
inline constexpr std::int64_t logRotateBytes = 16'000'000;
// trimLog()'s defaults: trim above this size, keeping this much of the end.
inline constexpr std::int64_t logTrimBytes = 64'000'000;
inline constexpr std::int64_t logKeepBytes = 8'000'000;

inline constexpr std::chrono::milliseconds runPollInterval{100};
inline constexpr std::chrono::milliseconds runGrace{2000};
inline constexpr std::chrono::milliseconds stopPollInterval{50};

// Leaves the system's default scheduling in place.
inline constexpr std::optional<QualityOfService> noQualityOfService = std::nullopt;

// The program's surroundings.
struct Options {
  std::vector<std::string> arguments{};
  // The whole environment when given; the app's own when absent.
  std::optional<EnvironmentMap> environment{};
  // The working folder; the data root when absent.
  std::optional<std::filesystem::path> directory{};
  // A held folder's descriptor to start in instead of any path (Process::Options).
  int directoryFolder = -1;
  // Whether the program may outlive the app.
  ChildLifetime lifetime = ChildLifetime::independent;
};

struct LaunchOptions {
  // Names the step in the log's header line ("Running the installer").
  std::optional<std::string> label{};
  // Continue the log, rotating it first when it is over logRotateBytes. Output always goes
  // to the log's end; a caller that wants a fresh log rotates it beforehand.
  bool append = false;
  std::optional<QualityOfService> qos = noQualityOfService;
};

// The program log's file: the logs folder followed by name (which may hold subfolders).
// A name that is empty, absolute, names a folder or has a ".." component is refused
// (nullopt), so a log can never land outside the logs folder. Every function below that
// takes a log name treats such a name as a log that can't be opened: no file is touched.
std::optional<std::filesystem::path> logFile(std::string_view name);

// Starts the program with standard output and standard error both going to the program
// log (or to the null device when the log can't be opened or its name is refused) and
// returns as soon as it runs. Throws std::system_error when the program can't be started; the log
// keeps its header line.
Process launch(const std::filesystem::path& executable, const Options& options,
               std::string_view log, const LaunchOptions& launchOptions = {});

// Starts the program as launch() does, continuing its log, and waits for its end: returns
// the exit code, or the signal's number for a program ended by a signal. When the time
// limit passes (measured while the machine is awake) the program is stopped and the run
// throws OmbrelError::tookTooLong(label); when stop is requested it is stopped the same
// way and the run throws CancellationError.
std::int32_t run(const std::filesystem::path& executable, const Options& options,
                 std::string_view log, std::chrono::milliseconds timeout, const std::string& label,
                 std::stop_token stop = {}, Clock& clock = Clock::system());

// Ends a started program: SIGTERM, up to `grace` for it to go, then SIGKILL. Not
// cancellable: the grace is waited out in full when needed. Returns once it has ended.
void stop(Process& process, std::chrono::milliseconds grace, Clock& clock = Clock::system());

// Runs a system tool with only PATH=/usr/bin:/bin:/usr/sbin:/sbin and LC_ALL=C, collects
// its standard output to the end (standard error is discarded) and returns it, or nullopt
// when it isn't valid UTF-8. The exit status is not looked at. Blocks until the tool ends;
// throws std::system_error only when it can't be started.
std::optional<std::string> output(const std::filesystem::path& executable,
                                  const std::vector<std::string>& arguments);

// Opens the program log for appending (creating it 0600 and its folders 0700), first
// rotating it when append is set and it is over logRotateBytes, and writes the header
// line when a header is given. nullopt when the file can't be opened.
std::optional<FileHandle> openLog(std::string_view name, const std::optional<std::string>& header,
                                  bool append);

// The program's file name, the last part of a first argument that names a .exe, and the
// label in parentheses, joined by blanks.
std::string logHeader(const std::filesystem::path& executable,
                      const std::vector<std::string>& arguments,
                      const std::optional<std::string>& label);

// Moves name.(n-1) to name.n and so on down to name to name.1, dropping name.n. Does
// nothing when the log doesn't exist or n < 1; every file-system failure is ignored.
void rotateLog(std::string_view name, int keeping);

// Trims the log of a program that is still writing to it: when the log is over `limit`
// bytes, its last `keep` bytes from a line boundary go to name.1 (the older .1 becoming
// .2) and the log is cut to a marker line. True when the log was trimmed; the live log and
// its generations are left untouched whenever this returns false.
bool trimLog(std::string_view name, std::int64_t limit = logTrimBytes,
             std::int64_t keep = logKeepBytes);

}  // namespace ombrel::Shell
