#include "launch/game_mode_sessions.h"

#include <future>

#include "base/log.h"
#include "core/game_library.h"
#include "launch/processes.h"
#include "platform/dbus.h"
#include "platform/game_mode.h"

namespace ombrel {

GameModeSessions::GameModeSessions(BusOpener bus) : open_(std::move(bus)) {}

GameModeSessions::~GameModeSessions() = default;

std::shared_ptr<GameModeSessions> GameModeSessions::live() {
  return std::make_shared<GameModeSessions>(
      [] { return DBusConnection::open(DBusConnection::Bus::session); });
}

GameModeSessions::Request GameModeSessions::request(const GameLibrary& library,
                                                    const Processes::Snapshot& running) {
  Request request;
  for (const auto& [id, pids] : running.gamePIDs) {
    const Game* game = library.game(GameID{id});
    if (!game || !game->store || !game->settings.gameMode || pids.empty()) continue;
    request[id].insert(pids.begin(), pids.end());
  }
  return request;
}

void GameModeSessions::update(const Request& request) {
  if (last_ && *last_ == request) return;
  last_ = request;
  queue_.async([this, request] { pass(request); });
}

GameModeSessions::Request GameModeSessions::registered() {
  Request copy;
  queue_.sync([&] { copy = registered_; });
  return copy;
}

std::shared_ptr<DBusConnection> GameModeSessions::reach(std::string& why) {
  if (!bus_) bus_ = open_ ? open_() : nullptr;
  if (!bus_) {
    why = "no session bus answers";
    return nullptr;
  }
  if (!GameMode::reachable(*bus_)) {
    why = "GameMode's daemon isn't on the session bus and the bus can't start it";
    return nullptr;
  }
  return bus_;
}

void GameModeSessions::pass(const Request& request) {
  auto wanted = [&](const std::string& game, pid_t pid) {
    const auto found = request.find(game);
    return found != request.end() && found->second.contains(pid);
  };
  // What left first: a process that ended, or every process of a game that ended.
  for (auto game = registered_.begin(); game != registered_.end();) {
    for (auto pid = game->second.begin(); pid != game->second.end();) {
      if (wanted(game->first, *pid)) {
        ++pid;
        continue;
      }
      // The daemon lets a process go by itself once it has ended; -1 then says it had.
      const std::optional<std::int32_t> reply =
          bus_ ? GameMode::unregisterGame(*bus_, *pid) : std::nullopt;
      Log::info("gamemode", "unregistered",
                {{"game", game->first},
                 {"pid", *pid},
                 {"reply", reply ? Log::Value(*reply) : Log::Value("no answer")}});
      pid = game->second.erase(pid);
    }
    game = game->second.empty() ? registered_.erase(game) : std::next(game);
  }
  for (auto game = asked_.begin(); game != asked_.end();) {
    std::erase_if(game->second, [&](pid_t pid) { return !wanted(game->first, pid); });
    game = game->second.empty() ? asked_.erase(game) : std::next(game);
  }
  std::erase_if(toldNotInEffect_, [&](const std::string& game) { return !request.contains(game); });

  // Looked for once a pass: a bus that can't be reached costs its bound once.
  std::optional<std::shared_ptr<DBusConnection>> reached;
  std::string why;
  for (const auto& [game, pids] : request) {
    for (pid_t pid : pids) {
      if (asked_[game].contains(pid)) continue;
      if (!reached) reached = reach(why);
      const std::shared_ptr<DBusConnection> bus = *reached;
      const std::optional<std::int32_t> reply =
          bus ? GameMode::registerGame(*bus, pid) : std::nullopt;
      if (bus && !reply) {
        why = "GameMode's daemon didn't answer";
        // Opened again with the next pass: the bus may have gone.
        bus_.reset();
        reached = nullptr;
      }
      if (!reply) {
        // Asked again with the next pass that brings something new.
        if (toldNotInEffect_.insert(game).second)
          Log::info("gamemode", "not-in-effect", {{"game", game}, {"reason", why}});
        continue;
      }
      asked_[game].insert(pid);
      if (*reply < 0) {
        Log::info("gamemode", "refused", {{"game", game}, {"pid", pid}, {"reply", *reply}});
        continue;
      }
      registered_[game].insert(pid);
      Log::info("gamemode", "registered", {{"game", game}, {"pid", pid}});
    }
  }
}

}  // namespace ombrel
