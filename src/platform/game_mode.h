// GameMode (Debian's gamemode): a daemon on the session bus that tunes the machine for the
// processes registered with it (processor governor, process and disk priority, the screen
// saver). A process registers itself by loading libgamemodeauto, which the launch of a game
// the app starts preloads; the app registers a store's game by its pid.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace ombrel {
class DBusConnection;
}

namespace ombrel::GameMode {

// The library a game's processes preload to register themselves: its bare name, so the
// loader picks the copy of each process's architecture; nullopt when no copy is installed
// below `root` (the loader would complain in every process).
std::optional<std::string> preloadLibrary(const std::filesystem::path& root = "/");

// Whether GameMode's daemon is installed below `root`.
bool hasDaemon(const std::filesystem::path& root = "/");

// Whether the 32-bit copy of that library is installed below `root` (Debian's
// libgamemodeauto0:i386): without it the loader leaves a 32-bit game's processes out.
bool has32BitLibrary(const std::filesystem::path& root = "/");

// Whether the library preloaded into a program started with `environment` (complete, as a
// game gets it) could register: the session bus its DBUS_SESSION_BUS_ADDRESS names answers
// and GameMode's daemon owns its name or the bus can start it. Without a session bus the
// library aborts the process it is loaded into, so a game must never preload it then; nor
// without that variable, since the library's own look-up misses a bus behind a link.
bool reachable(const std::map<std::string, std::string>& environment);
// The same for the session a game is handed (DesktopSession::variables()).
bool reachable();
// The same on a given bus.
bool reachable(DBusConnection& bus);

// Whether GameMode's daemon can be asked on the bus: it owns its name, the bus can start
// it, neither, or the bus itself didn't answer (the connection is no use any more).
enum class Presence { running, startable, absent, busFailed };
Presence presence(DBusConnection& bus, std::chrono::milliseconds limit);

// Calls `changed`, on the bus connection's own thread, whenever the daemon's name gets an
// owner or loses it on the session bus at `address`; as long as the returned handle is held.
// nullptr where that bus can't be reached. Blocking: it opens the bus.
std::shared_ptr<void> watchDaemon(const std::string& address, std::function<void()> changed);
// The same on the session bus a game is handed.
std::shared_ptr<void> watchDaemon(std::function<void()> changed);

// How long the app waits for the daemon's answer to one request.
inline constexpr std::chrono::milliseconds answerLimit{2000};

// The daemon's answer to a request the app makes for a game process it didn't start itself
// (a store's game, which gets no preload).
struct Answer {
  // Its reply value (0 done, -1 refused; a D-Bus error of the daemon's own counts as -1);
  // nullopt when it gave no answer.
  std::optional<std::int32_t> value;
  // The daemon's own words with a refusal, where it gave any.
  std::optional<std::string> reason;
};
Answer registerGame(DBusConnection& bus, pid_t game, std::chrono::milliseconds limit = answerLimit);
Answer unregisterGame(DBusConnection& bus, pid_t game,
                      std::chrono::milliseconds limit = answerLimit);
// QueryStatusByPID: 0 off, 1 on for other processes, 2 on for this one as well.
Answer statusOf(DBusConnection& bus, pid_t game, std::chrono::milliseconds limit = answerLimit);

// Why the daemon doesn't count a store game's processes, for the game's row: it refused
// them (with its own words where it gave any), or it couldn't be asked (with why).
struct NotCounted {
  bool refused = false;
  std::optional<std::string> reason;
  bool operator==(const NotCounted&) const = default;
};

// What a game's launch would find of GameMode on this computer now. Blocking: it asks the
// session bus.
struct Availability {
  bool reachable = false;
  bool library = false;
  bool library32Bit = false;
  // Whether the daemon is installed at all (Debian's gamemode-daemon, which gamemode brings).
  bool daemon = false;
  bool operator==(const Availability&) const = default;
};
Availability availability();

}  // namespace ombrel::GameMode
