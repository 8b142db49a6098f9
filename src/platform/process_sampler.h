// One look at the processes of this user: each one's program, the application it belongs to,
// its processor time and its memory, for the readiness check before play.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ombrel {

struct ProcessSample {
  pid_t pid = 0;
  pid_t parent = 0;
  // The program file, links resolved.
  std::string program;
  // Which application the player started the process as: its desktop-file id (from the app's
  // own systemd scope or service, "app-*.scope" or "app-*.service") or its Flatpak id. Empty for
  // every other process: the session's own (session.slice, session-N.scope, the display server,
  // compositor, shell, sound server and portals), a terminal's commands, services.
  std::string identity;
  // The application's name: the desktop file's Name=, else the program's file name.
  std::string name;
  // User plus system processor time since the process started.
  std::uint64_t cpuNanoseconds = 0;
  // Resident memory of its own (anonymous and shared), in bytes.
  std::int64_t memoryBytes = 0;
  // Seconds since 1970; what quitting checks before it signals, so a reused pid is not hit.
  std::optional<double> startTime;
  bool operator==(const ProcessSample&) const = default;
};

class ProcessSampler {
 public:
  virtual ~ProcessSampler() = default;
  // The processes of this user, this one left out; one that goes or can't be read is skipped.
  virtual std::vector<ProcessSample> sample() = 0;

  // /proc, with desktop files looked up in the XDG data folders.
  static std::shared_ptr<ProcessSampler> live();

  // The application a process with this cgroup text and program belongs to, as `identity`
  // above: the app scope's id (scopeAppID), unless the program is one of the session's own.
  static std::optional<std::string> appOf(std::string_view cgroup, std::string_view program);
  // Display servers, compositors and shells, sound servers and portals, by the program's file
  // name: never an app the player could quit, whatever scope it was started in.
  static bool isSessionProgram(std::string_view program);
  // The desktop-file id in a cgroup text ("0::/user.slice/…/app-gnome-firefox-2817.scope"):
  // the scope's name less "app-", its launcher part, its trailing instance and ".scope"; the
  // Flatpak id of "app-flatpak-<id>-<n>.scope". None outside such a scope.
  static std::optional<std::string> scopeAppID(std::string_view cgroup);
  // "name=<id>" in the [Application] group of a Flatpak's .flatpak-info text.
  static std::optional<std::string> flatpakAppID(std::string_view info);
  // The Name= of a desktop file's [Desktop Entry] group.
  static std::optional<std::string> desktopName(std::string_view desktopFile);
  // utime plus stime of a /proc/<pid>/stat text, in clock ticks.
  static std::optional<std::uint64_t> statTicks(std::string_view stat);
  // RssAnon plus RssShmem of a /proc/<pid>/status text, in bytes, with its Uid (real).
  struct Status {
    uid_t uid = 0;
    std::int64_t memoryBytes = 0;
  };
  static std::optional<Status> parseStatus(std::string_view status);
};

// The system's memory pressure from PSI (/proc/pressure/memory). Linux gives averages, not
// events, so the levels are stand-ins: "full" avg10 of 5 or more is critical, "some" avg10 of
// 10 or more a warning.
namespace MemoryPressure {
enum class Level { normal, warning, critical };
Level fromPSI(std::string_view text);
// normal when the file can't be read.
Level current(const std::filesystem::path& file = "/proc/pressure/memory");
}  // namespace MemoryPressure

}  // namespace ombrel
