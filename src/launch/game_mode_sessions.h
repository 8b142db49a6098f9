// Game Mode for the games a store starts: the store's client starts them, so their processes
// get no preload of GameMode's library. Once the app sees such a game's processes it asks
// GameMode's daemon, over the session bus, to count each as a game, and ends that when the
// process leaves, the game ends or the app quits. One worker does it on its own serial
// queue, since every request waits on the bus; each outcome is logged ("gamemode"
// "registered", "refused", "unregistered", "not-in-effect" with its reason). A new owner of
// the daemon's name (a restart, or a daemon that came up late) knows nothing of what the
// last one counted: the running games are asked for again.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "base/serial_queue.h"
#include "platform/dbus.h"
#include "platform/game_mode.h"

namespace ombrel {

class GameLibrary;

namespace Processes {
struct Snapshot;
}

class GameModeSessions {
 public:
  // Per game id, the pids of its programs seen now.
  using Request = std::map<std::string, std::set<pid_t>>;
  // The session bus; nullptr when none answers. Opened again at the next pass that needs it
  // after it failed.
  using BusOpener = std::function<std::shared_ptr<DBusConnection>()>;
  // Per running store game the daemon doesn't count, why; told on the worker when it changes.
  using Standing = std::map<std::string, GameMode::NotCounted>;
  using StandingHandler = std::function<void(const Standing&)>;

  // The one bound on letting the daemon go of processes, however many: at a game's end and
  // at quit. The daemon lets ended processes go by itself, so what isn't said in time is
  // left to it.
  static constexpr std::chrono::milliseconds letGoLimit{2000};

  explicit GameModeSessions(BusOpener bus, StandingHandler told = {});
  ~GameModeSessions();
  GameModeSessions(const GameModeSessions&) = delete;
  GameModeSessions& operator=(const GameModeSessions&) = delete;

  // Over the session bus of the app's own session.
  static std::shared_ptr<GameModeSessions> live(StandingHandler told = {});

  // The store games of the library with Game Mode on that run, with their programs' pids.
  static Request request(const GameLibrary& library, const Processes::Snapshot& running);

  // Queues a pass over the request and returns at once. A request equal to the last is
  // passed again only while a game's registration couldn't be made (no bus, or no answer).
  void update(const Request& request);
  // At quit: lets the daemon go of every process registered, within letGoLimit (after a
  // request already under way, itself bounded); later updates are ignored. Blocking.
  void letGo();
  // For inspection, once every pass queued before has run: the pids the daemon took, by game.
  Request registered();

 private:
  void pass(const Request& request);
  // The daemon's name got a new owner: what the last one counted is gone.
  void ownerCame();
  // Ends the daemon's count of the pids, within `deadline`; after one goes unanswered the
  // rest are left to the daemon.
  void unregister(const std::map<std::string, std::set<pid_t>>& pids,
                  std::chrono::steady_clock::time_point deadline);
  // The bus on which the daemon can be reached; nullptr, with the reason, when none.
  std::shared_ptr<DBusConnection> reach(std::string& why);
  void dropBus();
  void tell();

  BusOpener open_;
  StandingHandler told_;
  // Touched only on queue_.
  std::shared_ptr<DBusConnection> bus_;
  std::unique_ptr<DBusConnection::Subscription> ownerWatch_;
  // An earlier connection failed or was given up.
  bool lostBus_ = false;
  Request current_;
  Request registered_;
  // The pids already answered, taken or refused, so a refusal is not asked again.
  Request asked_;
  // The daemon's words with a game's first refusal, where it gave any.
  std::map<std::string, std::optional<std::string>> refused_;
  // The games whose registration couldn't be made, with why; logged once while they run.
  std::map<std::string, std::string> notInEffect_;
  std::optional<Standing> lastTold_;
  // Set on the queue: a game's registration couldn't be made and is asked again.
  std::atomic<bool> retry_{false};
  std::atomic<bool> stopping_{false};
  // Touched only on the caller's thread.
  std::optional<Request> last_;
  // Last, so it is joined before the state above goes.
  SerialQueue queue_;
};

}  // namespace ombrel
