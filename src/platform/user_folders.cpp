/*
 * Works out the home, data and videos folders from environment variables, the user database and
 * user-dirs.dirs. No result is kept between calls, so a changed variable or file shows at the next
 * one. The other two lookups fall back on home(), which ends at "/" rather than failing.
 */
#include "platform/user_folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace ombrel {

namespace fs = std::filesystem;

namespace {

std::optional<fs::path> absoluteFromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  // An empty value is refused here too, since its first character is the terminating null.
  if (value == nullptr || value[0] != '/') return std::nullopt;
  return fs::path(value);
}

// The value of one `XDG_…_DIR="…"` line of user-dirs.dirs, or nullopt when the line does
// not set `key` in the one form the file allows ("$HOME/…" or an absolute path).
std::optional<fs::path> userDirsValue(const std::string& line, const std::string& key,
                                      const fs::path& home) {
  std::size_t start = line.find_first_not_of(" \t");
  if (start == std::string::npos || line.compare(start, key.size(), key) != 0) {
    return std::nullopt;
  }
  std::size_t at = start + key.size();
  // The "=" must follow the key at once, so a longer name that merely begins with the key doesn't
  // match.
  if (at >= line.size() || line[at] != '=' || at + 1 >= line.size() || line[at + 1] != '"') {
    return std::nullopt;
  }
  std::string value;
  bool closed = false;
  for (std::size_t i = at + 2; i < line.size(); ++i) {
    char c = line[i];
    if (c == '\\' && i + 1 < line.size()) {
      // The character after a backslash is taken as it is, so \" doesn't end the value.
      value += line[++i];
    } else if (c == '"') {
      closed = true;
      break;
    } else {
      value += c;
    }
  }
  if (!closed) return std::nullopt;
  const std::string homeVariable = "$HOME";
  if (value.compare(0, homeVariable.size(), homeVariable) == 0) {
    std::string rest = value.substr(homeVariable.size());
    if (rest.empty()) return home;
    if (rest[0] != '/') return std::nullopt;
    // The leading slash is dropped because joining an absolute path would replace home:
    // "$HOME/Clips" with home /home/u gives /home/u/Clips.
    return home / rest.substr(1);
  }
  if (!value.empty() && value[0] == '/') return fs::path(value);
  return std::nullopt;
}

}  // namespace

fs::path XdgUserFolders::home() const {
  if (auto home = absoluteFromEnvironment("HOME")) return *home;
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when it has no limit to report, hence the fixed size.
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // A user without an entry also returns 0, with found left null. pw_dir points into buffer, so it
  // is copied into a path before returning.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && found->pw_dir[0] == '/') {
    return fs::path(found->pw_dir);
  }
  return fs::path("/");
}

fs::path XdgUserFolders::dataHome() const {
  if (auto dataHome = absoluteFromEnvironment("XDG_DATA_HOME")) return *dataHome;
  return home() / ".local" / "share";
}

fs::path XdgUserFolders::videos() const {
  fs::path home = this->home();
  fs::path config = absoluteFromEnvironment("XDG_CONFIG_HOME").value_or(home / ".config");
  std::ifstream in(config / "user-dirs.dirs");
  std::optional<fs::path> found;
  std::string line;
  // The file is shell syntax: a later line wins.
  while (std::getline(in, line)) {
    // A line that can't be used leaves the earlier value standing; a file that can't be opened
    // yields no lines.
    if (auto value = userDirsValue(line, "XDG_VIDEOS_DIR", home)) found = value;
  }
  return found.value_or(home / "Videos");
}

Shared<const UserFolders>& UserFolders::sharedHolder() {
  // Never destroyed, so that work done while the process ends still finds it.
  static auto* holder =
      new Shared<const UserFolders>([] { return std::make_shared<const XdgUserFolders>(); });
  return *holder;
}

std::shared_ptr<const UserFolders> UserFolders::shared() { return sharedHolder().get(); }

}  // namespace ombrel
