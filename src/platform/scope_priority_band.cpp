/*
 * Lowers a store client's share of the processor by writing the cpu.weight of its systemd scope's
 * "client" group, and writes the old value back later. UserScope builds the command that starts a
 * client in such a scope; scopeOf() later recognizes the scope from a process's cgroup path, and
 * split() shapes it on first use. setBackground() counts the lowered processes of each scope, so
 * the weight is written for the first and restored after the last. Processes moved to "games" by
 * keepApart() are left out of the lowering.
 */
#include "platform/scope_priority_band.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <system_error>

#include "platform/dbus.h"

namespace ombrel {

namespace fs = std::filesystem;

namespace {

constexpr std::streamsize readLimit = 4096;

std::optional<std::string> readSmall(const fs::path& file) {
  std::ifstream stream(file);
  if (!stream) return std::nullopt;
  // Files under /proc and cgroup don't report a usable size, so a fixed buffer is filled and then
  // cut to what arrived.
  std::string text(static_cast<std::size_t>(readLimit), '\0');
  stream.read(text.data(), readLimit);
  text.resize(static_cast<std::size_t>(stream.gcount()));
  return text;
}

// Returns 0 or an errno. Without O_CREAT a file that has gone gives ENOENT, which setBackground()
// relies on to notice a scope that has ended.
int writeSmall(const fs::path& file, const std::string& text) {
  // by-path: the system's folders
  const int fd = ::open(file.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return errno;
  const ssize_t written = ::write(fd, text.data(), text.size());
  // The result is settled before close, which could change errno. A short write sets no errno, so
  // it is reported as EIO.
  const int result =
      written == static_cast<ssize_t>(text.size()) ? 0 : (written < 0 ? errno : EIO);
  ::close(fd);
  return result;
}

// cgroup.procs takes one process id per write.
int appendLine(const fs::path& file, const std::string& text) {
  // by-path: the system's folders
  const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return errno;
  const std::string line = text + "\n";
  const ssize_t written = ::write(fd, line.data(), line.size());
  const int result = written == static_cast<ssize_t>(line.size()) ? 0 : (written < 0 ? errno : EIO);
  ::close(fd);
  return result;
}

// A group that exists already is a success, so split() and keepApart() can both ask for it in
// either order.
int makeGroup(const fs::path& folder) {
  // by-path: the system's folders
  if (::mkdir(folder.c_str(), 0755) == 0 || errno == EEXIST) return 0;
  return errno;
}

std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

}  // namespace

namespace UserScope {

bool available() {
  // The local file check comes first and spares the bus connection when systemd-run isn't
  // installed.
  if (runner().empty()) return false;
  const std::shared_ptr<DBusConnection> bus = DBusConnection::open(DBusConnection::Bus::session);
  return bus && bus->hasOwner("org.freedesktop.systemd1");
}

fs::path runner() {
  for (const char* candidate : {"/usr/bin/systemd-run", "/bin/systemd-run"}) {
    if (::access(candidate, X_OK) == 0) return candidate;
  }
  return {};
}

std::vector<std::string> wrap(std::string_view name, const std::string& program,
                              const std::vector<std::string>& arguments) {
  // One generator per thread, so concurrent calls need no lock.
  static thread_local std::mt19937_64 random{std::random_device{}()};
  std::ostringstream suffix;
  suffix << std::hex << (random() & 0xffffffffULL);
  // Delegation is what lets the app make child groups in the scope. The "--" keeps the program's
  // own arguments from being read as options of systemd-run. For the name "shop" the unit reads
  // like "ombrel-store-shop-1a2b3c4d".
  std::vector<std::string> command{"--user",
                                   "--scope",
                                   "--quiet",
                                   "--collect",
                                   "--property=Delegate=yes",
                                   "--unit=" + std::string(unitPrefix) + std::string(name) + "-" +
                                       suffix.str(),
                                   "--",
                                   program};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return command;
}

}  // namespace UserScope

ScopePriorityBand::ScopePriorityBand(fs::path root,
                                     std::function<std::optional<std::string>(pid_t)> cgroupOf)
    : root_(std::move(root)), cgroupOf_(std::move(cgroupOf)) {}

std::unique_ptr<ScopePriorityBand> ScopePriorityBand::live() {
  return std::make_unique<ScopePriorityBand>(
      "/sys/fs/cgroup", [](pid_t pid) -> std::optional<std::string> {
        const auto text = readSmall("/proc/" + std::to_string(pid) + "/cgroup");
        if (!text) return std::nullopt;
        std::istringstream lines(*text);
        std::string line;
        // The unified hierarchy's line starts with "0::"; "0::/user.slice/a.scope" yields
        // "/user.slice/a.scope".
        while (std::getline(lines, line))
          if (line.starts_with("0::")) return line.substr(3);
        return std::nullopt;
      });
}

std::optional<fs::path> ScopePriorityBand::scopeOf(pid_t pid) const {
  // Neither init nor the app itself may be taken for a client, and ids below 1 name no single
  // process.
  if (pid <= 1 || pid == ::getpid()) return std::nullopt;
  const std::optional<std::string> path = cgroupOf_(pid);
  if (!path || path->find("..") != std::string::npos) return std::nullopt;
  // The leading slash has to go: joining an absolute path to root_ would discard root_.
  fs::path relative = fs::path(*path).relative_path();
  // A process already put in one of the scope's own groups.
  if (const fs::path leaf = relative.filename();
      leaf == UserScope::clientGroup || leaf == UserScope::gamesGroup)
    relative = relative.parent_path();
  const std::string unit = relative.filename().string();
  // Only the scopes the app made for a store client, inside a user manager's tree.
  if (!unit.starts_with(UserScope::unitPrefix) || !unit.ends_with(".scope")) return std::nullopt;
  if (path->find("/user@") == std::string::npos) return std::nullopt;
  return root_ / relative;
}

// The order matters: cgroup v2 refuses to hand the cpu controller to child groups while the scope
// itself still holds processes, so they move into "client" first.
int ScopePriorityBand::split(const fs::path& scope) {
  const fs::path client = scope / UserScope::clientGroup;
  for (const fs::path& group : {client, scope / UserScope::gamesGroup})
    if (const int error = makeGroup(group)) return error;
  // A process the client forks meanwhile lands in the scope itself and makes the controller
  // refuse; moving again takes it along.
  int error = EBUSY;
  // Starting from EBUSY enters the loop the first time; any other result ends it. After four
  // refusals EBUSY goes back to the caller.
  for (int attempt = 0; attempt < 4 && error == EBUSY; ++attempt) {
    const std::optional<std::string> listed = readSmall(scope / "cgroup.procs");
    if (!listed) return ENOENT;
    std::istringstream lines(*listed);
    std::string pid;
    while (std::getline(lines, pid)) {
      if (trimmed(pid).empty()) continue;
      // A process that ended since it was listed has nothing to move.
      if (const int moved = appendLine(client / "cgroup.procs", trimmed(pid));
          moved != 0 && moved != ESRCH)
        return moved;
    }
    error = writeSmall(scope / "cgroup.subtree_control", "+cpu");
  }
  return error;
}

// Returns 0 without a change for a process outside a client's scope or one already in "games".
int ScopePriorityBand::keepApart(pid_t pid) {
  const std::optional<fs::path> scope = scopeOf(pid);
  if (!scope) return 0;
  const fs::path games = *scope / UserScope::gamesGroup;
  if (const auto cgroup = cgroupOf_(pid);
      cgroup && fs::path(*cgroup).filename() == UserScope::gamesGroup)
    return 0;
  // The group may not exist yet, as this can run before setBackground() has split the scope.
  if (const int error = makeGroup(games)) return error;
  return appendLine(games / "cgroup.procs", std::to_string(pid));
}

// Say processes 10 and 11 share a scope of weight 100. Lowering 10 stores "100" and writes 1;
// lowering 11 raises the count to 2. Restoring 10 brings it back to 1, and restoring 11 writes
// "100".
int ScopePriorityBand::setBackground(pid_t pid, bool on) {
  std::scoped_lock guard(lock_);
  if (!on) {
    auto held = pidScopes_.find(pid);
    // Nothing of this band's to undo.
    if (held == pidScopes_.end()) return 0;
    // A copy, because erasing the entry destroys the path it holds.
    const fs::path scope = held->second;
    pidScopes_.erase(held);
    auto lowered = lowered_.find(scope);
    if (lowered == lowered_.end()) return 0;
    if (--lowered->second.pids > 0) return 0;
    const std::string weight = lowered->second.weight;
    lowered_.erase(lowered);
    const int error = writeSmall(scope / UserScope::clientGroup / "cpu.weight", weight);
    // A scope that ended with its client has nothing left to restore.
    return error == ENOENT ? 0 : error;
  }
  const std::optional<fs::path> scope = scopeOf(pid);
  if (!scope) return EPERM;
  // A game's process is never lowered with the client.
  if (const auto cgroup = cgroupOf_(pid);
      cgroup && fs::path(*cgroup).filename() == UserScope::gamesGroup)
    return EPERM;
  // A repeated request must not count the process twice, or the scope would stay lowered after its
  // last restore.
  if (pidScopes_.contains(pid)) return 0;
  if (auto lowered = lowered_.find(*scope); lowered != lowered_.end()) {
    ++lowered->second.pids;
    pidScopes_[pid] = *scope;
    return 0;
  }
  if (const int error = split(*scope)) return error;
  const fs::path weightFile = *scope / UserScope::clientGroup / "cpu.weight";
  // The old weight has to be read before it is overwritten; without one there is nothing to go
  // back to, so the scope isn't lowered.
  const std::optional<std::string> weight = readSmall(weightFile);
  if (!weight || trimmed(*weight).empty()) return EPERM;
  if (const int error = writeSmall(weightFile, std::to_string(backgroundWeight))) return error;
  // Recorded once the write has succeeded, so a failed lowering leaves nothing to restore.
  lowered_[*scope] = Lowered{trimmed(*weight), 1};
  pidScopes_[pid] = *scope;
  return 0;
}

std::shared_ptr<PriorityBand> storeClientBand(bool userManager) {
  if (userManager) return ScopePriorityBand::live();
  // Without scopes of their own the clients share a group with the games they start, and
  // lowering it would slow the game too.
  return std::make_shared<LoggedPriorityBand>();
}

std::shared_ptr<PriorityBand> storeClientBand() { return storeClientBand(UserScope::available()); }

}  // namespace ombrel
