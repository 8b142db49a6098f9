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
#include "base/paths.h"
#include "base/read_at.h"
#include "base/utf8.h"
#include "platform/folders.h"

namespace ombrel::Shell {

namespace fs = std::filesystem;

namespace {

// "2026-03-04T05:06:07Z": UTC, whole seconds.
std::string headerTime(std::chrono::system_clock::time_point at) {
  std::time_t seconds = std::chrono::system_clock::to_time_t(at);
  std::tm parts{};
  gmtime_r(&seconds, &parts);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", parts.tm_year + 1900, parts.tm_mon + 1,
                     parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
}

std::string generation(std::string_view name, int number) {
  return fmt::format("{}.{}", name, number);
}

bool entryExists(const fs::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

std::vector<std::string_view> pieces(std::string_view text, std::string_view separators) {
  std::vector<std::string_view> result;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find_first_of(separators, start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) result.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return result;
}

bool endsWithExe(std::string_view name) {
  if (name.size() < 4) return false;
  std::string suffix(name.substr(name.size() - 4));
  std::transform(suffix.begin(), suffix.end(), suffix.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return suffix == ".exe";
}

}  // namespace

std::optional<fs::path> logFile(std::string_view name) {
  std::vector<std::string_view> parts = pieces(name, "/");
  bool refused = name.empty() || name.front() == '/' || name.back() == '/' || parts.empty() ||
                 parts.back() == "." || name.find('\0') != std::string_view::npos ||
                 std::find(parts.begin(), parts.end(), "..") != parts.end();
  if (refused) return std::nullopt;
  return Paths::logs() / fs::path(name);
}

std::string logHeader(const fs::path& executable, const std::vector<std::string>& arguments,
                      const std::optional<std::string>& label) {
  const std::string executableText = executable.string();
  std::vector<std::string_view> executableParts = pieces(executableText, "/");
  std::string header =
      executableParts.empty() ? executableText : std::string(executableParts.back());
  if (!arguments.empty()) {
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
  std::optional<fs::path> log = logFile(name);
  if (!log || keeping <= 0 || !entryExists(*log)) return;
  std::string base = log->string();
  std::error_code ignored;
  fs::remove(generation(base, keeping), ignored);
  for (int i = keeping - 1; i >= 1; --i) {
    if (entryExists(generation(base, i))) {
      fs::rename(generation(base, i), generation(base, i + 1), ignored);
    }
  }
  fs::rename(*log, generation(base, 1), ignored);
}

std::optional<FileHandle> openLog(std::string_view name, const std::optional<std::string>& header,
                                  bool append) {
  std::optional<fs::path> file = logFile(name);
  if (!file) return std::nullopt;
  const fs::path& path = *file;
  try {
    makeFolders(path.parent_path(), fs::perms::owner_all);
  } catch (const std::exception&) {
    // The open below fails on its own when the folder really is missing.
  }
  if (append) {
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && info.st_size > logRotateBytes) rotateLog(name, 2);
  }
  FileHandle handle(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600));
  if (!handle) return std::nullopt;
  if (header) {
    handle.write(fmt::format("--- {} {}\n", headerTime(std::chrono::system_clock::now()), *header));
  }
  return handle;
}

Process launch(const fs::path& executable, const Options& options, std::string_view log,
               const LaunchOptions& launchOptions) {
  std::optional<FileHandle> handle = openLog(
      log, logHeader(executable, options.arguments, launchOptions.label), launchOptions.append);
  int output = handle ? handle->fd() : -1;
  // Our copy of the log closes on return; the program keeps its own.
  return Process::start({
      .executable = executable,
      .arguments = options.arguments,
      .environment = options.environment,
      .directory = options.directory.value_or(Paths::dataRoot()),
      .standardOutput = output,
      .standardError = output,
      .qos = launchOptions.qos,
      .lifetime = options.lifetime,
  });
}

void stop(Process& process, std::chrono::milliseconds grace, Clock& clock) {
  if (!process.isRunning()) return;
  process.terminate();
  Clock::Duration deadline = clock.now() + grace;
  while (process.isRunning() && clock.now() < deadline) clock.sleep(stopPollInterval);
  if (process.isRunning()) {
    process.kill();
    process.wait();
  }
}

std::int32_t run(const fs::path& executable, const Options& options, std::string_view log,
                 std::chrono::milliseconds timeout, const std::string& label,
                 std::stop_token stopToken, Clock& clock) {
  Process process = launch(executable, options, log, {.label = label, .append = true});
  Clock::Duration deadline = clock.now() + timeout;
  for (;;) {
    // The status keeps a signal apart from an exit code; callers get the bare number.
    if (std::optional<ExitStatus> status = process.exitStatus()) return status->rawValue();
    if (stopToken.stop_requested() || clock.now() >= deadline) break;
    clock.sleep(runPollInterval, stopToken);
  }
  stop(process, runGrace, clock);
  if (stopToken.stop_requested()) throw CancellationError();
  throw OmbrelError::tookTooLong(label);
}

std::optional<std::string> output(const fs::path& executable,
                                  const std::vector<std::string>& arguments) {
  int fds[2];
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
  writeEnd.reset();

  std::string text;
  char buffer[16384];
  for (;;) {
    ssize_t got = ::read(readEnd.fd(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  process.wait();
  if (!isValidUTF8(text)) return std::nullopt;
  return text;
}

bool trimLog(std::string_view name, std::int64_t limit, std::int64_t keep) {
  std::optional<fs::path> file = logFile(name);
  if (!file) return false;
  const fs::path& path = *file;
  FileHandle log(::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
  if (!log) return false;
  struct stat info {};
  if (::fstat(log.fd(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= limit) {
    return false;
  }
  const std::int64_t size = info.st_size;
  const std::int64_t start = std::max<std::int64_t>(size - std::max<std::int64_t>(keep, 0), 0);
  std::optional<std::string> tail =
      readAt(log.fd(), static_cast<std::uint64_t>(start), static_cast<std::size_t>(size - start));
  if (!tail) return false;
  if (start > 0) {
    // Keep whole lines only.
    if (std::size_t feed = tail->find('\n'); feed != std::string::npos) tail->erase(0, feed + 1);
  }

  std::string base = path.string();
  std::error_code ignored;
  const std::string time = headerTime(std::chrono::system_clock::now());
  // The kept part is written beside the generations first: until it is whole, .1 and .2
  // stay as they are and the live log is not cut.
  const fs::path kept = base + ".trimming";
  {
    fs::remove(kept, ignored);
    FileHandle older(
        ::open(kept.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!older) return false;
    if (!older.write(fmt::format("--- {} the last part of {}, trimmed while it was still being "
                                 "written\n",
                                 time, name)) ||
        !older.write(*tail)) {
      older.reset();
      fs::remove(kept, ignored);
      return false;
    }
  }
  fs::remove(generation(base, 2), ignored);
  if (entryExists(generation(base, 1))) {
    fs::rename(generation(base, 1), generation(base, 2), ignored);
  }
  if (::rename(kept.c_str(), generation(base, 1).c_str()) != 0) {
    fs::remove(kept, ignored);
    return false;
  }

  if (::ftruncate(log.fd(), 0) != 0) return false;
  if (std::optional<FileHandle> marker = openLog(name, std::nullopt, false)) {
    marker->write(fmt::format("--- {} trimmed: the lines before are in {}.1\n", time, name));
  }
  Log::info("engine", "log.trimmed", {{"log", std::string(name)}, {"bytes", size}});
  return true;
}

}  // namespace ombrel::Shell
