// Game Mode for the games a store starts: the store's client starts them, so their processes
// get no preload of GameMode's library. Once the app sees such a game's processes it asks
// GameMode's daemon, over the session bus, to count each as a game, and ends that when the
// process leaves or the game ends. One worker does it on its own serial queue, since every
// request waits on the bus; each outcome is logged ("gamemode" "registered", "refused",
// "unregistered", "not-in-effect" with its reason).
#pragma once

#include <sys/types.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "base/serial_queue.h"

namespace ombrel {

class DBusConnection;
class GameLibrary;

namespace Processes {
struct Snapshot;
}

class GameModeSessions {
 public:
  // Per game id, the pids of its programs seen now.
  using Request = std::map<std::string, std::set<pid_t>>;
  // The session bus; nullptr when none answers. Asked again after a pass found none.
  using BusOpener = std::function<std::shared_ptr<DBusConnection>()>;

  explicit GameModeSessions(BusOpener bus);
  ~GameModeSessions();
  GameModeSessions(const GameModeSessions&) = delete;
  GameModeSessions& operator=(const GameModeSessions&) = delete;

  // Over the session bus of the app's own session.
  static std::shared_ptr<GameModeSessions> live();

  // The store games of the library with Game Mode on that run, with their programs' pids.
  static Request request(const GameLibrary& library, const Processes::Snapshot& running);

  // Queues a pass over the request when it differs from the last and returns at once.
  void update(const Request& request);
  // For inspection, once every pass queued before has run: the pids the daemon took, by game.
  Request registered();

 private:
  void pass(const Request& request);
  // The bus on which the daemon can be reached; nullptr, with the reason, when none.
  std::shared_ptr<DBusConnection> reach(std::string& why);

  BusOpener open_;
  // Touched only on queue_.
  std::shared_ptr<DBusConnection> bus_;
  Request registered_;
  // The pids already asked for, taken or not, so a refusal is not asked again.
  Request asked_;
  // The games whose registration can't be made, told once while they run.
  std::set<std::string> toldNotInEffect_;
  // Touched only on the caller's thread.
  std::optional<Request> last_;
  // Last, so it is joined before the state above goes.
  SerialQueue queue_;
};

}  // namespace ombrel
