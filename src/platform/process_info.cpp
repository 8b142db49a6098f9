#include "platform/process_info.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/running_programs.h"

namespace ombrel {

namespace {

// /proc itself, opened once: the files of each process are opened relative to it.
int procFolder() {
  static const int fd = ::open("/proc", O_PATH | O_DIRECTORY | O_CLOEXEC);
  return fd;
}

// "<pid>/<file>", relative to /proc, built in place: a scan asks for thousands of them.
class ProcName {
 public:
  ProcName(pid_t pid, std::string_view file) {
    auto [end, error] = std::to_chars(text_, text_ + 16, pid);
    (void)error;  // 16 characters hold every pid
    *end++ = '/';
    std::size_t length =
        std::min(file.size(), sizeof text_ - 1 - static_cast<std::size_t>(end - text_));
    std::copy_n(file.data(), length, end);
    end[length] = '\0';
  }
  const char* c_str() const { return text_; }

 private:
  char text_[40];
};

// The whole of a /proc file of a process; nullopt when it can't be opened or read. These
// files give everything they have to one read large enough, so a short read is the end.
std::optional<std::string> readProcFile(pid_t pid, const char* file) {
  int fd = ::openat(procFolder(), ProcName(pid, file).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  char buffer[16384];
  std::string text;
  while (true) {
    ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count < 0) {
      ::close(fd);
      return std::nullopt;
    }
    text.append(buffer, static_cast<std::size_t>(count));
    if (static_cast<std::size_t>(count) < sizeof buffer) break;
  }
  ::close(fd);
  return text;
}

std::optional<ProcProcessInfo::StatFields> readStat(pid_t pid) {
  if (pid <= 0) return std::nullopt;
  auto text = readProcFile(pid, "stat");
  if (!text) return std::nullopt;
  return ProcProcessInfo::parseStat(*text);
}

// The moment of boot in seconds since 1970, with its fraction (/proc/stat's "btime" drops
// it): the wall clock less the time since boot, the continuous clock the kernel dates process
// starts on. Read once, so two reads of one process's start time always agree.
std::optional<double> bootTime() {
  static const std::optional<double> value = ProcProcessInfo::bootMoment(
      []() -> std::optional<ProcProcessInfo::ClockReading> {
        auto seconds = [](const timespec& time) {
          return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) / 1e9;
        };
        timespec before{}, wall{}, after{};
        if (::clock_gettime(CLOCK_BOOTTIME, &before) != 0 ||
            ::clock_gettime(CLOCK_REALTIME, &wall) != 0 ||
            ::clock_gettime(CLOCK_BOOTTIME, &after) != 0) {
          return std::nullopt;
        }
        return ProcProcessInfo::ClockReading{seconds(before), seconds(wall), seconds(after)};
      },
      16);
  return value;
}

}  // namespace

Shared<ProcessInfo>& ProcessInfo::sharedHolder() {
  static Shared<ProcessInfo> holder([] { return std::make_shared<ProcProcessInfo>(); });
  return holder;
}

std::shared_ptr<ProcessInfo> ProcessInfo::shared() { return sharedHolder().get(); }

std::optional<std::vector<pid_t>> ProcProcessInfo::allPIDs() const {
  return RunningPrograms::processIDs();
}

std::optional<std::string> ProcProcessInfo::executablePath(pid_t pid) const {
  if (pid <= 0) return std::nullopt;
  char buffer[4096];
  ssize_t length = ::readlinkat(procFolder(), ProcName(pid, "exe").c_str(), buffer, sizeof buffer);
  if (length <= 0 || static_cast<std::size_t>(length) >= sizeof buffer) return std::nullopt;
  return std::string(buffer, static_cast<std::size_t>(length));
}

std::optional<pid_t> ProcProcessInfo::parent(pid_t pid) const {
  auto fields = readStat(pid);
  if (!fields) return std::nullopt;
  return fields->parent;
}

std::optional<double> ProcProcessInfo::startTime(pid_t pid) const {
  auto fields = readStat(pid);
  auto boot = bootTime();
  long ticks = ::sysconf(_SC_CLK_TCK);
  if (!fields || !boot || ticks <= 0) return std::nullopt;
  // The kernel rounds the start down to a clock tick; the tick's end is never before the
  // start, so a process started after a moment never reads as started before it.
  return *boot + static_cast<double>(fields->startTicks + 1) / static_cast<double>(ticks);
}

std::optional<std::string> ProcProcessInfo::argumentBlock(pid_t pid, BlockParts parts) const {
  if (pid <= 0) return std::nullopt;
  std::string commandLine;
  if (parts != BlockParts::environment) {
    auto read = readProcFile(pid, "cmdline");
    if (!read) return std::nullopt;
    commandLine = std::move(*read);
  }
  std::optional<std::string> environment;
  if (parts != BlockParts::arguments) {
    environment = readProcFile(pid, "environ");
    if (!environment) return std::nullopt;
  }
  return makeBlock(commandLine, "/proc/" + std::to_string(pid) + "/exe", environment);
}

bool ProcProcessInfo::isAlive(pid_t pid) const {
  auto fields = readStat(pid);
  return fields && fields->state != 'Z' && fields->state != 'X' && fields->state != 'x';
}

std::optional<double> ProcProcessInfo::bootMoment(
    const std::function<std::optional<ClockReading>()>& read, int readings) {
  std::optional<ClockReading> best;
  for (int i = 0; i < readings; ++i) {
    const std::optional<ClockReading> reading = read();
    if (reading && (!best || reading->after - reading->before < best->after - best->before))
      best = reading;
  }
  if (!best) return std::nullopt;
  return best->wall - (best->before + best->after) / 2.0;
}

std::optional<ProcProcessInfo::StatFields> ProcProcessInfo::parseStat(std::string_view text) {
  // The command may hold spaces and parentheses; it ends at the last ")".
  std::size_t close = text.rfind(')');
  if (close == std::string_view::npos) return std::nullopt;
  std::string_view rest = text.substr(close + 1);
  // Fields after the command, counted from 3 (state) as proc(5) numbers them.
  StatFields fields;
  int number = 3;
  std::size_t at = 0;
  while (at < rest.size() && number <= 22) {
    while (at < rest.size() && rest[at] == ' ') ++at;
    std::size_t end = rest.find(' ', at);
    if (end == std::string_view::npos) end = rest.size();
    std::string_view field = rest.substr(at, end - at);
    if (field.empty()) break;
    if (number == 3) {
      fields.state = field.front();
    } else if (number == 4) {
      auto [stop, error] =
          std::from_chars(field.data(), field.data() + field.size(), fields.parent);
      if (error != std::errc() || stop != field.data() + field.size()) return std::nullopt;
    } else if (number == 22) {
      auto [stop, error] =
          std::from_chars(field.data(), field.data() + field.size(), fields.startTicks);
      if (error != std::errc() || stop != field.data() + field.size()) return std::nullopt;
      return fields;
    }
    ++number;
    at = end;
  }
  return std::nullopt;
}

std::string ProcProcessInfo::makeBlock(std::string_view commandLine, std::string_view executable,
                                       const std::optional<std::string>& environment) {
  std::string arguments(commandLine);
  // A program that rewrote its arguments may leave the last one without its NUL.
  if (!arguments.empty() && arguments.back() != '\0') arguments.push_back('\0');
  std::uint32_t count = 0;
  for (char c : arguments) count += c == '\0' ? 1 : 0;

  std::string block;
  block.reserve(16 + executable.size() + arguments.size() +
                (environment ? environment->size() + executable.size() + 20 : 0));
  for (int shift = 0; shift < 32; shift += 8)
    block.push_back(static_cast<char>((count >> shift) & 0xff));
  block.append(executable);
  block.push_back('\0');
  // Fill to a word boundary, as the kernel lays the block out.
  while (block.size() % 8 != 0) block.push_back('\0');
  block.append(arguments);
  if (environment) {
    std::string_view strings = *environment;
    // Empty strings would end the list early; the kernel's block never holds one.
    std::size_t at = 0;
    while (at < strings.size()) {
      std::size_t end = strings.find('\0', at);
      if (end == std::string_view::npos) end = strings.size();
      if (end > at) {
        block.append(strings.substr(at, end - at));
        block.push_back('\0');
      }
      at = end + 1;
    }
    block.push_back('\0');
    block.append("executable_path=");
    block.append(executable);
    block.push_back('\0');
  }
  return block;
}

}  // namespace ombrel
