/*
 * Reads the process table straight from /proc: processIDs() lists it, and executable() follows one
 * entry's link. A process can end between the two calls, which then shows as nullopt.
 */
#include "platform/running_programs.h"

#include <dirent.h>
#include <unistd.h>

#include <array>
#include <charconv>
#include <memory>
#include <string>
#include <string_view>

namespace ombrel::RunningPrograms {

std::optional<std::vector<pid_t>> processIDs() {
  // by-path: the file system of /proc
  std::unique_ptr<DIR, int (*)(DIR*)> proc(::opendir("/proc"), ::closedir);
  if (!proc) return std::nullopt;
  std::vector<pid_t> ids;
  while (const dirent* entry = ::readdir(proc.get())) {
    std::string_view name = entry->d_name;
    pid_t pid = 0;
    auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
    // The whole name has to be a number: "123" is taken, "123x" and "self" are not.
    if (error == std::errc() && end == name.data() + name.size() && pid > 0) ids.push_back(pid);
  }
  return ids;
}

std::optional<std::filesystem::path> executable(pid_t pid) {
  std::string link = "/proc/" + std::to_string(pid) + "/exe";
  std::array<char, 4096> buffer{};
  ssize_t length = ::readlink(link.c_str(), buffer.data(), buffer.size());
  // readlink cuts a long path off without an error, so a completely filled buffer counts as a
  // failure.
  if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size()) return std::nullopt;
  return std::filesystem::path(std::string(buffer.data(), static_cast<std::size_t>(length)));
}

}  // namespace ombrel::RunningPrograms
