#include "platform/desktop_opener.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <system_error>

#include "platform/clock.h"
#include "platform/file_handle.h"
#include "platform/process_info.h"
#include "platform/running_programs.h"

namespace ombrel::DesktopOpener {

namespace {

// What xdg-open's script hands the target to, or looks its type up with, on the way to the
// program for it: none of them is that program. The desktops' openers (KDE, Deepin, GNOME,
// MATE, Xfce, Enlightenment, a sandbox's portal call), xdg-mime and the type look-ups it runs,
// and the dispatchers of the generic way.
constexpr std::string_view handingOn[] = {
    "xdg-open",   "xdg-mime",  "kde-open",   "kde-open5",          "kfmclient",
    "dde-open",   "gio",       "gvfs-open",  "gnome-open",         "mate-open",
    "exo-open",   "gdbus",     "enlightenment_open",               "file",
    "mimetype",   "gvfs-info", "kmimetypefinder",                  "kmimetypefinder5",
    "run-mailcap", "mimeopen",
};

bool handsOn(std::string_view argument) {
  const std::size_t slash = argument.rfind('/');
  const std::string_view name =
      slash == std::string_view::npos ? argument : argument.substr(slash + 1);
  for (const std::string_view program : handingOn)
    if (name == program) return true;
  return false;
}

// A /proc file whole; nullopt once its process has gone (a stream's read would throw then).
std::optional<std::string> readWhole(const std::string& path) {
  const FileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file) return std::nullopt;
  std::string text;
  char buffer[4096];
  for (ssize_t got; (got = ::read(file.fd(), buffer, sizeof buffer)) != 0;) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  return text;
}

}  // namespace

bool handlerStarted(pid_t opener, const std::string& target, const std::vector<Seen>& processes) {
  std::vector<pid_t> tree{opener};
  // Parents before children is not the table's order: the tree grows until a pass adds none.
  for (bool grew = true; grew;) {
    grew = false;
    for (const Seen& seen : processes) {
      if (std::find(tree.begin(), tree.end(), seen.pid) != tree.end()) continue;
      if (std::find(tree.begin(), tree.end(), seen.parent) == tree.end()) continue;
      tree.push_back(seen.pid);
      grew = true;
    }
  }
  for (const Seen& seen : processes) {
    if (std::find(tree.begin(), tree.end(), seen.pid) == tree.end()) continue;
    const std::vector<std::string>& arguments = seen.arguments;
    if (arguments.size() < 2) continue;
    // A script run by its interpreter names itself second: xdg-open's own subshells keep its
    // command line, "/bin/sh /usr/bin/xdg-open <target>".
    if (handsOn(arguments[0]) || (arguments[1] != target && handsOn(arguments[1]))) continue;
    if (std::find(arguments.begin() + 1, arguments.end(), target) != arguments.end()) return true;
  }
  return false;
}

std::vector<Seen> runningProcesses() {
  std::vector<Seen> found;
  const std::optional<std::vector<pid_t>> ids = RunningPrograms::processIDs();
  if (!ids) return found;
  for (const pid_t pid : *ids) {
    const std::string folder = "/proc/" + std::to_string(pid) + "/";
    const std::optional<std::string> stat = readWhole(folder + "stat");
    const std::optional<ProcProcessInfo::StatFields> fields =
        stat ? ProcProcessInfo::parseStat(*stat) : std::nullopt;
    if (!fields) continue;
    Seen seen{.pid = pid, .parent = fields->parent, .arguments = {}};
    if (const std::optional<std::string> line = readWhole(folder + "cmdline")) {
      for (std::size_t at = 0; at < line->size();) {
        std::size_t end = line->find('\0', at);
        if (end == std::string::npos) end = line->size();
        seen.arguments.emplace_back(*line, at, end - at);
        at = end + 1;
      }
    }
    found.push_back(std::move(seen));
  }
  return found;
}

std::optional<std::filesystem::path> find() {
  const char* path = std::getenv("PATH");
  std::string_view left = path ? path : "";
  while (!left.empty()) {
    const std::size_t colon = left.find(':');
    const std::filesystem::path folder(left.substr(0, colon));
    left = colon == std::string_view::npos ? std::string_view() : left.substr(colon + 1);
    // A relative folder would find a program in whatever folder the app happens to be in.
    if (!folder.is_absolute()) continue;
    const std::filesystem::path program = folder / "xdg-open";
    std::error_code error;
    if (std::filesystem::is_regular_file(program, error) && ::access(program.c_str(), X_OK) == 0)
      return program;
  }
  return std::nullopt;
}

Answer open(const std::string& argument, std::chrono::milliseconds within, std::stop_token stop,
            Clock* given) {
  const std::optional<std::filesystem::path> program = find();
  if (!program) return {};
  try {
    Clock& clock = given ? *given : Clock::system();
    // Independent: the program it starts outlives this wait and the app.
    Process opening = Process::start({.executable = *program, .arguments = {argument}});
    const Clock::Duration until = clock.now() + within;
    // Its end is its only answer; it is looked at a few times a second.
    while (opening.isRunning()) {
      if (stop.stop_requested()) return {.kind = Answer::Kind::stillRunning};
      if (clock.now() >= until) {
        return {.kind = handlerStarted(opening.pid(), argument, runningProcesses())
                            ? Answer::Kind::handlerRunning
                            : Answer::Kind::stillRunning};
      }
      clock.sleep(std::chrono::milliseconds(20), stop);
    }
    const std::optional<ExitStatus> status = opening.exitStatus();
    if (status && *status == ExitStatus::exited(0))
      return {.kind = Answer::Kind::opened, .status = status};
    return {.kind = Answer::Kind::failed, .status = status};
  } catch (const std::system_error&) {
    return {};
  }
}

}  // namespace ombrel::DesktopOpener
