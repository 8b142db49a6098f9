/*
 * Samples the user's processes from /proc and rates the system's memory pressure. A sample walks
 * the list of ids and, for each, reads status first to drop other users' processes, then the
 * program, processor ticks, parent and start time, and last looks for the application it belongs
 * to. That comes from the cgroup text, or else from the Flatpak file in the process's own root,
 * and its id is then turned into a display name through the desktop files. The static parsers work
 * on text alone and touch no files. The sampler keeps names between samples in a plain map without
 * a lock, so calls to sample() on one instance must not overlap.
 */
#include "platform/process_sampler.h"

#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <map>
#include <set>

#include "platform/process_info.h"

namespace ombrel {

namespace {

// A /proc file or a small desktop file, up to 64 KiB; /proc files have no size to ask for.
std::optional<std::string> readSmall(const std::string& path) {
  // O_NONBLOCK lets the open of a FIFO return at once; without it the open would wait for a
  // writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  std::string text;
  char buffer[4096];
  // A short read does not end the text, only a read of 0 does. The limit is tested before each
  // read, so a longer file is cut, not refused, and the last read may carry the text a little past
  // 65536.
  while (text.size() < 65536) {
    const ssize_t count = ::read(fd, buffer, sizeof buffer);
    // A failed read drops what was read so far, so callers never parse a text broken off by an
    // error.
    if (count < 0) {
      ::close(fd);
      return std::nullopt;
    }
    if (count == 0) break;
    text.append(buffer, static_cast<std::size_t>(count));
  }
  ::close(fd);
  return text;
}

// The result is a view into the caller's text and lives no longer than it. The carriage return is
// dropped only at the end, for files with CRLF lines.
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
    text.remove_suffix(1);
  return text;
}

// The value of `key` in the group `group` of an ini-style text (desktop files, .flatpak-info).
std::optional<std::string> iniValue(std::string_view text, std::string_view group,
                                    std::string_view key) {
  bool inGroup = false;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = trimmed(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.starts_with('[')) {
      // Each header switches the group on or off, so keys of later groups are not taken for this
      // one's. "[Application]" has 13 characters: the 11 of the name plus two brackets.
      inGroup = line.size() == group.size() + 2 && line.substr(1, group.size()) == group &&
                line.back() == ']';
      continue;
    }
    if (!inGroup) continue;
    const std::size_t equals = line.find('=');
    // The whole key must match, so "Name[de]=" is passed over when "Name" is asked for.
    if (equals == std::string_view::npos || trimmed(line.substr(0, equals)) != key) continue;
    std::string value(trimmed(line.substr(equals + 1)));
    // The first matching line decides: an empty value there means no value, and the search does
    // not go on.
    if (value.empty()) return std::nullopt;
    return value;
  }
  return std::nullopt;
}

// Turns systemd's "\x2d" style escapes back into bytes. A sequence without two hex digits is
// copied as it stands.
std::string unescaped(std::string_view text) {
  std::string out;
  for (std::size_t index = 0; index < text.size(); ++index) {
    // All four characters must be there before the digits are read. In "a\x2db" the escape starts
    // at index 1, the digits at 3 and 4 give 45, a dash, and the index moves to 4, so the loop
    // goes on with "b" at 5.
    if (text.substr(index, 2) == "\\x" && index + 3 < text.size()) {
      unsigned value = 0;
      const auto [end, error] =
          std::from_chars(text.data() + index + 2, text.data() + index + 4, value, 16);
      if (error == std::errc() && end == text.data() + index + 4) {
        out.push_back(static_cast<char>(value));
        index += 3;
        continue;
      }
    }
    out.push_back(text[index]);
  }
  return out;
}

// The order is the order of precedence: nameOf() takes the first usable entry, so the user's own
// desktop files win over the system's.
std::vector<std::filesystem::path> applicationFolders() {
  std::vector<std::filesystem::path> folders;
  const char* home = std::getenv("HOME");
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  std::filesystem::path userData;
  // A relative path is ignored, as if the variable were unset, and the folder under HOME is used
  // instead. With neither, the user's folders are left out.
  if (dataHome && *dataHome == '/') {
    userData = dataHome;
  } else if (home && *home == '/') {
    userData = std::filesystem::path(home) / ".local/share";
  }
  if (!userData.empty()) {
    folders.push_back(userData / "applications");
    folders.push_back(userData / "flatpak/exports/share/applications");
  }
  folders.emplace_back("/var/lib/flatpak/exports/share/applications");
  const char* dirs = std::getenv("XDG_DATA_DIRS");
  std::string_view list = dirs && *dirs ? dirs : "/usr/local/share:/usr/share";
  while (!list.empty()) {
    const std::size_t colon = list.find(':');
    const std::string_view dir = list.substr(0, colon);
    // Empty and relative entries in the list are skipped; they would otherwise be looked up from
    // the working directory.
    if (dir.starts_with('/')) folders.push_back(std::filesystem::path(dir) / "applications");
    list = colon == std::string_view::npos ? std::string_view() : list.substr(colon + 1);
  }
  return folders;
}

class ProcSampler final : public ProcessSampler {
 public:
  std::vector<ProcessSample> sample() override {
    std::vector<ProcessSample> found;
    const std::optional<std::vector<pid_t>> pids = info_.allPIDs();
    // An unreadable list gives the same empty result as a list with no process to report.
    if (!pids) return found;
    const uid_t self = ::getuid();
    const pid_t own = ::getpid();
    const long ticks = ::sysconf(_SC_CLK_TCK);
    for (pid_t pid : *pids) {
      if (pid <= 1 || pid == own) continue;
      const std::string folder = "/proc/" + std::to_string(pid) + "/";
      const std::optional<std::string> status = readSmall(folder + "status");
      // A process may end between any two of these reads, so each failure skips just this process
      // and the scan goes on.
      if (!status) continue;
      const std::optional<Status> parsed = parseStatus(*status);
      // Other users' programs are none of the player's business, also when run as root.
      if (!parsed || parsed->uid != self) continue;
      const std::optional<std::string> program = info_.executablePath(pid);
      if (!program) continue;
      const std::optional<std::string> stat = readSmall(folder + "stat");
      const std::optional<std::uint64_t> used = stat ? statTicks(*stat) : std::nullopt;
      if (!used) continue;
      ProcessSample look;
      look.pid = pid;
      look.parent = info_.parent(pid).value_or(0);
      look.program = *program;
      // The division comes first to keep the product small: at 100 ticks a second one tick is
      // 10,000,000 ns, so 250 ticks give 2,500,000,000. Without a usable tick rate the time stays
      // 0.
      if (ticks > 0)
        look.cpuNanoseconds = *used * (1'000'000'000ULL / static_cast<std::uint64_t>(ticks));
      look.memoryBytes = parsed->memoryBytes;
      // A missing start time does not drop the sample; the field is left empty for the caller to
      // check.
      look.startTime = info_.startTime(pid);
      std::optional<std::string> app;
      if (auto cgroup = readSmall(folder + "cgroup")) app = appOf(*cgroup, *program);
      // appOf() also gives nothing for a session program, so the test is repeated here; without it
      // such a program could still get an identity from the Flatpak file.
      if (!app && !isSessionProgram(*program)) {
        // "root" leads to the root folder as the process sees it, so a sandboxed process shows the
        // file of its own sandbox.
        if (auto flatpak = readSmall(folder + "root/.flatpak-info")) app = flatpakAppID(*flatpak);
      }
      if (app) {
        look.identity = *app;
        look.name = nameOf(*app);
      } else {
        look.name = std::filesystem::path(*program).filename().string();
      }
      found.push_back(std::move(look));
    }
    return found;
  }

 private:
  // Looks each id up once and remembers the result, also when no desktop file was found and the id
  // itself serves as the name. A desktop file added later is therefore not noticed by this
  // sampler.
  std::string nameOf(const std::string& appID) {
    if (auto known = names_.find(appID); known != names_.end()) return known->second;
    std::string name = appID;
    // An id may hold a slash once its escapes are decoded, and would then lead out of the
    // application folders; it is used as the name without a lookup.
    if (appID.find('/') == std::string::npos) {
      for (const std::filesystem::path& folder : applicationFolders()) {
        const std::optional<std::string> text = readSmall(folder / (appID + ".desktop"));
        if (!text) continue;
        // A desktop file without a usable Name= does not end the search; the next folder is tried.
        if (auto entry = desktopName(*text)) {
          name = *entry;
          break;
        }
      }
    }
    names_[appID] = name;
    return name;
  }

  ProcProcessInfo info_;
  std::map<std::string, std::string> names_;
};

}  // namespace

// Each call makes a new sampler with an empty name cache, so a caller that samples repeatedly
// should keep the one it has.
std::shared_ptr<ProcessSampler> ProcessSampler::live() { return std::make_shared<ProcSampler>(); }

std::optional<std::string> ProcessSampler::appOf(std::string_view cgroup,
                                                 std::string_view program) {
  if (isSessionProgram(program)) return std::nullopt;
  return scopeAppID(cgroup);
}

// Compares the part after the last slash exactly, so "/usr/bin/sway" matches as "sway"; only the
// portals are matched by prefix.
bool ProcessSampler::isSessionProgram(std::string_view program) {
  static const std::set<std::string_view> names = {
      // Display servers.
      "Xorg", "X", "Xwayland",
      // Compositors, window managers, shells and session managers.
      "gnome-shell", "gnome-session-binary", "mutter", "kwin_x11", "kwin_wayland",
      "kwin_wayland_wrapper", "plasmashell", "ksmserver", "startplasma-x11", "startplasma-wayland",
      "plasma_session", "sway", "weston", "Hyprland", "labwc", "wayfire", "niri", "cosmic-comp",
      "xfwm4", "xfce4-session", "xfce4-panel", "cinnamon", "cinnamon-session", "muffin", "marco",
      "mate-session", "mate-panel", "budgie-wm", "lxqt-session", "openbox", "i3",
      // Sound servers.
      "pipewire", "pipewire-pulse", "wireplumber", "pulseaudio",
      // The message bus and the user's service manager.
      "dbus-daemon", "dbus-broker", "dbus-broker-launch", "systemd"};
  const std::size_t slash = program.rfind('/');
  const std::string_view file =
      slash == std::string_view::npos ? program : program.substr(slash + 1);
  // Portals: xdg-desktop-portal and its per-desktop back ends.
  return names.contains(file) || file.starts_with("xdg-desktop-portal");
}

// Cuts the unit name from both ends: "app-gnome-firefox-2817.scope" becomes "gnome-firefox-2817",
// then "gnome-firefox", then "firefox".
std::optional<std::string> ProcessSampler::scopeAppID(std::string_view cgroup) {
  // The unified hierarchy's line, "0::/…".
  std::string_view path;
  while (!cgroup.empty()) {
    const std::size_t end = cgroup.find('\n');
    const std::string_view line = cgroup.substr(0, end);
    if (line.starts_with("0::")) path = line.substr(3);
    cgroup = end == std::string_view::npos ? std::string_view() : cgroup.substr(end + 1);
  }
  // Only the last element of the path counts, so a process in a group nested below the app's scope
  // gives no id.
  const std::size_t slash = path.rfind('/');
  std::string_view unit = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (!unit.starts_with("app-")) return std::nullopt;
  unit.remove_prefix(4);
  if (unit.ends_with(".scope")) {
    unit.remove_suffix(6);
    const std::size_t instance = unit.rfind('-');
    if (instance == std::string_view::npos) return std::nullopt;
    unit = unit.substr(0, instance);
  } else if (unit.ends_with(".service")) {
    unit.remove_suffix(8);
    if (const std::size_t instance = unit.find('@'); instance != std::string_view::npos)
      unit = unit.substr(0, instance);
  } else {
    return std::nullopt;
  }
  // "<launcher>-<id>": the id's own dashes are escaped, so the first dash ends the launcher.
  if (const std::size_t dash = unit.find('-'); dash != std::string_view::npos)
    unit = unit.substr(dash + 1);
  if (unit.empty()) return std::nullopt;
  // Decoding comes last, since a decoded dash would look like the end of the launcher or the start
  // of the instance: "gnome-foo\x2dbar" must give "foo-bar", not "bar".
  return unescaped(unit);
}

std::optional<std::string> ProcessSampler::flatpakAppID(std::string_view info) {
  return iniValue(info, "Application", "name");
}

std::optional<std::string> ProcessSampler::desktopName(std::string_view desktopFile) {
  return iniValue(desktopFile, "Desktop Entry", "Name");
}

// Adds fields 14 and 15, so values of 250 and 50 give 300.
std::optional<std::uint64_t> ProcessSampler::statTicks(std::string_view stat) {
  // The command may hold spaces and parentheses: the fields start after the last ")".
  const std::size_t close = stat.rfind(')');
  if (close == std::string_view::npos) return std::nullopt;
  std::string_view rest = stat.substr(close + 1);
  // Field 3 (state) is the first after the command; utime and stime are fields 14 and 15.
  std::uint64_t total = 0;
  for (int field = 3; field <= 15; ++field) {
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    const std::size_t end = rest.find(' ');
    const std::string_view value = rest.substr(0, end);
    // A text that ends before field 15 gives nothing, never a partial sum.
    if (value.empty()) return std::nullopt;
    if (field >= 14) {
      std::uint64_t number = 0;
      const auto [last, error] = std::from_chars(value.data(), value.data() + value.size(), number);
      if (error != std::errc() || last != value.data() + value.size()) return std::nullopt;
      total += number;
    }
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
  }
  return total;
}

// Only Uid is required. A process without the memory lines, such as a kernel thread, counts as 0
// bytes.
std::optional<ProcessSampler::Status> ProcessSampler::parseStatus(std::string_view status) {
  Status read;
  bool haveUid = false;
  std::int64_t kilobytes = 0;
  while (!status.empty()) {
    const std::size_t end = status.find('\n');
    const std::string_view line = status.substr(0, end);
    status = end == std::string_view::npos ? std::string_view() : status.substr(end + 1);
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view key = line.substr(0, colon);
    std::string_view value = trimmed(line.substr(colon + 1));
    if (key != "Uid" && key != "RssAnon" && key != "RssShmem") continue;
    const std::size_t space = value.find_first_of(" \t");
    // Keeps the first number: the real id of the four on the Uid line, or the amount before "kB".
    // RssAnon of 2048 and RssShmem of 512 add up to 2560 kB, or 2,621,440 bytes.
    value = value.substr(0, space);
    std::int64_t number = 0;
    const auto [last, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    if (error != std::errc() || number < 0) continue;
    if (key == "Uid") {
      haveUid = true;
      read.uid = static_cast<uid_t>(number);
    } else {
      kilobytes += number;
    }
  }
  if (!haveUid) return std::nullopt;
  read.memoryBytes = kilobytes * 1024;
  return read;
}

namespace MemoryPressure {

namespace {

// Finds the line of this kind and reads its ten-second average: "some avg10=12.50 avg60=3.10"
// gives 12.5 for "some".
std::optional<double> average10(std::string_view text, std::string_view kind) {
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.starts_with(kind) || line.size() <= kind.size() || line[kind.size()] != ' ') continue;
    const std::size_t at = line.find("avg10=");
    if (at == std::string_view::npos) return std::nullopt;
    std::string_view value = line.substr(at + 6);
    value = value.substr(0, value.find(' '));
    double number = 0;
    const auto [last, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    if (error != std::errc()) return std::nullopt;
    return number;
  }
  return std::nullopt;
}

}  // namespace

Level fromPSI(std::string_view text) {
  // The graver level is tested first. A missing or malformed line counts as 0, so "full" at 1.2
  // with "some" at 12.5 is a warning.
  if (average10(text, "full").value_or(0) >= 5) return Level::critical;
  if (average10(text, "some").value_or(0) >= 10) return Level::warning;
  return Level::normal;
}

Level current(const std::filesystem::path& file) {
  const std::optional<std::string> text = readSmall(file);
  return text ? fromPSI(*text) : Level::normal;
}

}  // namespace MemoryPressure

}  // namespace ombrel
