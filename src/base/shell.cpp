/*
 * Starts programs with their output sent to a log under the logs folder, waits for or ends them,
 * and rotates or trims those logs. Log names pass through logFile() and holdLog(), which turn a
 * name into an open folder plus a file name; rotation, opening and trimming then work relative to
 * that folder. run() builds on launch(), which builds on openLog(), and falls back on stop() when
 * time runs out or a stop is requested. output() stands apart: it reads a tool's standard output
 * through a pipe and touches no log. No state is kept between calls besides the files themselves.
 */
#include "base/shell.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <ctime>
#include <system_error>

#include "base/error.h"
#include "base/log.h"
#include "base/data_folders.h"
#include "base/paths.h"
#include "base/read_at.h"
#include "base/utf8.h"
#include "platform/own_file.h"
#include "platform/own_folder.h"

namespace ombrel::Shell {

namespace fs = std::filesystem;

namespace {

// "2026-03-04T05:06:07Z": UTC, whole seconds.
std::string headerTime(std::chrono::system_clock::time_point at) {
  std::time_t seconds = std::chrono::system_clock::to_time_t(at);
  std::tm parts{};
  // gmtime_r fills the caller's own struct, where gmtime would share one static buffer between
  // threads. tm_year counts from 1900 and tm_mon from 0, so March 2026 arrives as 126 and 2 and is
  // printed as 2026-03.
  gmtime_r(&seconds, &parts);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", parts.tm_year + 1900, parts.tm_mon + 1,
                     parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
}

// The log "a.log" has "a.log.1" as its newest older copy; higher numbers are older.
std::string generation(std::string_view name, int number) {
  return fmt::format("{}.{}", name, number);
}

// The entry itself is looked at, not what a link points to, so a dangling link still counts as
// existing. Any failure of the call reads as "not there".
bool entryExistsAt(const FileHandle& folder, const std::string& name) {
  struct stat info {};
  return ::fstatat(folder.fd(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

// renameat replaces an existing target without asking, so callers must have moved or dropped
// whatever stands at `to` if it is to be kept.
bool renameAt(const FileHandle& folder, const std::string& from, const std::string& to) {
  return ::renameat(folder.fd(), from.c_str(), folder.fd(), to.c_str()) == 0;
}

// A log's folder, held through the data root's table (made 0700 when missing), and the log's
// own name in it.
struct HeldLog {
  // Keeping the folder open ties each later step to the same directory, even if its path is
  // renamed or replaced in between.
  FileHandle folder;
  std::string name;
};

// Splits a name such as "tools/a.log" into the open folder "tools" under the logs folder and the
// entry "a.log". A refused name and a folder that can't be opened both give nullopt, so callers
// handle them alike. Rotating and trimming pass Create::no, since without a folder there is no log
// to work on.
std::optional<HeldLog> holdLog(std::string_view name, OwnFile::Create create) {
  const std::optional<fs::path> file = logFile(name);
  if (!file) return std::nullopt;
  std::error_code error;
  std::optional<FileHandle> folder = DataFolders::openPath(file->parent_path(), create, error);
  if (!folder) return std::nullopt;
  return HeldLog{std::move(*folder), file->filename().string()};
}

// Shifts name.1 .. name.<keeping - 1> up by one, dropping name.<keeping>, then moves the log to
// name.1: every step inside the held folder.
void rotateAt(const HeldLog& log, int keeping) {
  // Without a current log nothing shifts; otherwise repeated calls would push the older copies out
  // one by one with nothing new taking their place.
  if (keeping <= 0 || !entryExistsAt(log.folder, log.name)) return;
  std::error_code ignored;
  OwnFile::removeAt(log.folder, generation(log.name, keeping), ignored);
  // Runs from the highest number down so that each target has already been vacated. With keeping =
  // 3: .3 is removed, .2 becomes .3, .1 becomes .2, then the log becomes .1. Going upwards, .1
  // would overwrite .2 before it had moved.
  for (int i = keeping - 1; i >= 1; --i) {
    if (entryExistsAt(log.folder, generation(log.name, i)))
      renameAt(log.folder, generation(log.name, i), generation(log.name, i + 1));
  }
  renameAt(log.folder, log.name, generation(log.name, 1));
}

// A link, FIFO or someone else's file at a log's name is put aside for a fresh log of ours.
constexpr OwnFile::Options appending{
    .access = OwnFile::Access::append, .create = true, .foreign = OwnFile::Foreign::replace};

// Splits at any of the separator characters and leaves out empty pieces, so "a//b" gives "a" and
// "b". The pieces are views into `text`, which must outlive them.
std::vector<std::string_view> pieces(std::string_view text, std::string_view separators) {
  std::vector<std::string_view> result;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find_first_of(separators, start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) result.push_back(text.substr(start, end - start));
    // After the last piece `end` is text.size(), so `start` becomes one more than that and the
    // loop ends.
    start = end + 1;
  }
  return result;
}

bool endsWithExe(std::string_view name) {
  if (name.size() < 4) return false;
  std::string suffix(name.substr(name.size() - 4));
  // The lambda takes unsigned char because tolower is undefined for negative values, which bytes
  // above 0x7F would be where char is signed.
  std::transform(suffix.begin(), suffix.end(), suffix.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return suffix == ".exe";
}

}  // namespace

std::optional<fs::path> logFile(std::string_view name) {
  std::vector<std::string_view> parts = pieces(name, "/");
  // Only a whole ".." component is refused, so "a..b" passes. A trailing slash or a last part of
  // "." would name a folder rather than a file, and a zero byte would cut the name short once it
  // reaches a C call.
  bool refused = name.empty() || name.front() == '/' || name.back() == '/' || parts.empty() ||
                 parts.back() == "." || name.find('\0') != std::string_view::npos ||
                 std::find(parts.begin(), parts.end(), "..") != parts.end();
  if (refused) return std::nullopt;
  return Paths::logs() / fs::path(name);
}

std::string logHeader(const fs::path& executable, const std::vector<std::string>& arguments,
                      const std::optional<std::string>& label) {
  // Must be a named local: the parts below are views into it.
  const std::string executableText = executable.string();
  std::vector<std::string_view> executableParts = pieces(executableText, "/");
  // A path with no parts, such as "/", is shown whole instead of leaving the header empty.
  std::string header =
      executableParts.empty() ? executableText : std::string(executableParts.back());
  if (!arguments.empty()) {
    // Both slash kinds separate here, so a Windows path works too: the executable "/opt/bin/tool"
    // with first argument "C:\Games\Setup.EXE" and label "Install" gives "tool Setup.EXE
    // (Install)". Only the first argument is considered.
    std::vector<std::string_view> parts = pieces(arguments.front(), "/\\");
    if (!parts.empty() && endsWithExe(parts.back())) {
      header += " ";
      header += parts.back();
    }
  }
  if (label) header += " (" + *label + ")";
  return header;
}

void rotateLog(std::string_view name, int keeping) {
  if (keeping <= 0) return;
  if (const std::optional<HeldLog> log = holdLog(name, OwnFile::Create::no)) rotateAt(*log, keeping);
}

std::optional<FileHandle> openLog(std::string_view name, const std::optional<std::string>& header,
                                  bool append) {
  const std::optional<HeldLog> log = holdLog(name, OwnFile::Create::yes);
  if (!log) return std::nullopt;
  // The size is read without following links and counts only for a regular file. A log of exactly
  // logRotateBytes is continued; one byte more rotates it, leaving .1 and .2 as the older copies.
  if (append) {
    struct stat info {};
    if (::fstatat(log->folder.fd(), log->name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(info.st_mode) && info.st_size > logRotateBytes)
      rotateAt(*log, 2);
  }
  std::error_code error;
  // Opened after the rotation, so that a rotated log starts as a new file instead of the handle
  // following the old one to .1.
  std::optional<FileHandle> handle = OwnFile::openAt(log->folder, log->name, appending, error);
  if (!handle) return std::nullopt;
  if (header) {
    handle->write(fmt::format("--- {} {}\n", headerTime(std::chrono::system_clock::now()), *header));
  }
  return handle;
}

Process launch(const fs::path& executable, const Options& options, std::string_view log,
               const LaunchOptions& launchOptions) {
  // `handle` has to live until Process::start has returned, because only its bare descriptor
  // number is passed on. Without a log, -1 is passed for both streams and the program still
  // starts.
  std::optional<FileHandle> handle = openLog(
      log, logHeader(executable, options.arguments, launchOptions.label), launchOptions.append);
  int output = handle ? handle->fd() : -1;
  // Our copy of the log closes on return; the program keeps its own.
  return Process::start({
      .executable = executable,
      .arguments = options.arguments,
      .environment = options.environment,
      .directory = options.directory.value_or(Paths::dataRoot()),
      .directoryFolder = options.directoryFolder,
      .standardOutput = output,
      .standardError = output,
      .qos = launchOptions.qos,
      .lifetime = options.lifetime,
  });
}

void stop(Process& process, std::chrono::milliseconds grace, Clock& clock) {
  if (!process.isRunning()) return;
  process.terminate();
  // The deadline is taken after the terminate request, so the program gets the full grace from
  // that moment.
  Clock::Duration deadline = clock.now() + grace;
  while (process.isRunning() && clock.now() < deadline) clock.sleep(stopPollInterval);
  if (process.isRunning()) {
    // The wait after the kill is what makes the promise hold that the process has ended on return.
    process.kill();
    process.wait();
  }
}

std::int32_t run(const fs::path& executable, const Options& options, std::string_view log,
                 std::chrono::milliseconds timeout, const std::string& label,
                 std::stop_token stopToken, Clock& clock) {
  Process process = launch(executable, options, log, {.label = label, .append = true});
  Clock::Duration deadline = clock.now() + timeout;
  // The exit status is looked at before the deadline, so a program that ended during the last
  // sleep returns its code instead of counting as too slow. Even a timeout of zero gets one look.
  for (;;) {
    // The status keeps a signal apart from an exit code; callers get the bare number.
    if (std::optional<ExitStatus> status = process.exitStatus()) return status->rawValue();
    if (stopToken.stop_requested() || clock.now() >= deadline) break;
    clock.sleep(runPollInterval, stopToken);
  }
  stop(process, runGrace, clock);
  // The token is asked again after stop(), so a stop requested during the grace period wins over
  // the timeout.
  if (stopToken.stop_requested()) throw CancellationError();
  throw OmbrelError::tookTooLong(label);
}

std::optional<std::string> output(const fs::path& executable,
                                  const std::vector<std::string>& arguments) {
  int fds[2];
  // O_CLOEXEC keeps both ends from leaking into other programs started meanwhile; a stray copy of
  // the write end would hold off the end of the stream.
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe");
  FileHandle readEnd(fds[0]);
  FileHandle writeEnd(fds[1]);
  Process process = Process::start({
      .executable = executable,
      .arguments = arguments,
      .environment = EnvironmentMap{{"PATH", "/usr/bin:/bin:/usr/sbin:/sbin"}, {"LC_ALL", "C"}},
      .standardOutput = writeEnd.fd(),
      .standardError = -1,
  });
  // Our copy of the write end must be closed before reading: read() reports the end only when no
  // writer is left, so the loop would otherwise never finish.
  writeEnd.reset();

  std::string text;
  char buffer[16384];
  for (;;) {
    ssize_t got = ::read(readEnd.fd(), buffer, sizeof buffer);
    // A signal that interrupts the read is no end of output, so the read is repeated.
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  // Waiting comes after the reading: a tool with more output than the pipe holds blocks until
  // someone reads, and waiting first would leave both sides stuck.
  process.wait();
  if (!isValidUTF8(text)) return std::nullopt;
  return text;
}

bool trimLog(std::string_view name, std::int64_t limit, std::int64_t keep) {
  const std::optional<HeldLog> held = holdLog(name, OwnFile::Create::no);
  if (!held) return false;
  std::error_code error;
  std::optional<FileHandle> log =
      OwnFile::openAt(held->folder, held->name, {.access = OwnFile::Access::readWrite}, error);
  if (!log) return false;
  struct stat info {};
  if (::fstat(log->fd(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= limit) {
    return false;
  }
  const std::int64_t size = info.st_size;
  // With the defaults, a log of 70,000,000 bytes gives a start of 62,000,000. A negative `keep`
  // counts as 0, and a `keep` larger than the log gives 0, the whole file.
  const std::int64_t start = std::max<std::int64_t>(size - std::max<std::int64_t>(keep, 0), 0);
  std::optional<std::string> tail =
      readAt(log->fd(), static_cast<std::uint64_t>(start), static_cast<std::size_t>(size - start));
  if (!tail) return false;
  if (start > 0) {
    // Keep whole lines only.
    if (std::size_t feed = tail->find('\n'); feed != std::string::npos) tail->erase(0, feed + 1);
  }

  std::error_code ignored;
  const std::string time = headerTime(std::chrono::system_clock::now());
  // The kept part is written beside the generations first: until it is whole, .1 and .2
  // stay as they are and the live log is not cut.
  const std::string kept = held->name + ".trimming";
  {
    OwnFile::removeAt(held->folder, kept, ignored);
    std::optional<FileHandle> older = OwnFile::openAt(
        held->folder, kept,
        {.access = OwnFile::Access::readWrite, .create = true, .foreign = OwnFile::Foreign::replace,
         .truncate = true},
        error);
    if (!older) return false;
    if (!older->write(fmt::format("--- {} the last part of {}, trimmed while it was still being "
                                  "written\n",
                                  time, name)) ||
        !older->write(*tail)) {
      // Closes the half-written copy before removing it, leaving the older generations as they
      // were.
      older.reset();
      OwnFile::removeAt(held->folder, kept, ignored);
      return false;
    }
  }
  OwnFile::removeAt(held->folder, generation(held->name, 2), ignored);
  if (entryExistsAt(held->folder, generation(held->name, 1)))
    renameAt(held->folder, generation(held->name, 1), generation(held->name, 2));
  if (!renameAt(held->folder, kept, generation(held->name, 1))) {
    OwnFile::removeAt(held->folder, kept, ignored);
    return false;
  }

  // The file is emptied in place, not renamed, because the running program holds it open and would
  // follow a renamed file. This comes last, once the kept part stands at .1.
  if (::ftruncate(log->fd(), 0) != 0) return false;
  // Opened with append false so that writing the marker can't start a rotation, and without a
  // header because the marker line takes its place.
  if (std::optional<FileHandle> marker = openLog(name, std::nullopt, false)) {
    marker->write(fmt::format("--- {} trimmed: the lines before are in {}.1\n", time, name));
  }
  Log::info("engine", "log.trimmed", {{"log", std::string(name)}, {"bytes", size}});
  return true;
}

}  // namespace ombrel::Shell
