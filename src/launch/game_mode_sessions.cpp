#include "launch/game_mode_sessions.h"

#include <utility>

#include "base/log.h"
#include "core/game_library.h"
#include "launch/processes.h"

namespace ombrel {

namespace {

constexpr const char* daemonName = "com.feralinteractive.GameMode";

using SteadyClock = std::chrono::steady_clock;

std::chrono::milliseconds left(SteadyClock::time_point deadline) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
}

}  // namespace

GameModeSessions::GameModeSessions(BusOpener bus, StandingHandler told)
    : open_(std::move(bus)), told_(std::move(told)) {}

GameModeSessions::~GameModeSessions() {
  letGo();
  // The owner watch posts to the queue: it goes while the queue still runs.
  queue_.sync([this] {
    ownerWatch_.reset();
    bus_.reset();
  });
}

std::shared_ptr<GameModeSessions> GameModeSessions::live(StandingHandler told) {
  return std::make_shared<GameModeSessions>(
      [] { return DBusConnection::open(DBusConnection::Bus::session); }, std::move(told));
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
  if (stopping_) return;
  if (last_ && *last_ == request && !retry_) return;
  last_ = request;
  queue_.async([this, request] { pass(request); });
}

void GameModeSessions::letGo() {
  if (stopping_.exchange(true)) return;
  const SteadyClock::time_point deadline = SteadyClock::now() + letGoLimit;
  queue_.sync([this, deadline] {
    unregister(registered_, deadline);
    registered_.clear();
    dropBus();
  });
}

GameModeSessions::Request GameModeSessions::registered() {
  Request copy;
  queue_.sync([&] { copy = registered_; });
  return copy;
}

void GameModeSessions::dropBus() {
  if (bus_) lostBus_ = true;
  ownerWatch_.reset();
  bus_.reset();
}

std::shared_ptr<DBusConnection> GameModeSessions::reach(std::string& why) {
  // A connection kept from an earlier pass may have failed since: one fresh try then.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const bool fresh = !bus_;
    if (fresh) {
      bus_ = open_ ? open_() : nullptr;
      if (!bus_) {
        why = "no session bus answers";
        return nullptr;
      }
      ownerWatch_ = bus_->watchOwner(daemonName, [this](const std::string& owner) {
        if (!owner.empty()) queue_.async([this] { ownerCame(); });
      });
      // The daemon behind a new connection may be another than the one that counted.
      if (std::exchange(lostBus_, false)) queue_.async([this] { ownerCame(); });
    }
    switch (GameMode::presence(*bus_, GameMode::answerLimit)) {
      case GameMode::Presence::running:
      case GameMode::Presence::startable:
        return bus_;
      case GameMode::Presence::absent:
        // Kept: its owner watch tells when the daemon comes.
        why = "GameMode's daemon isn't on the session bus and the bus can't start it";
        return nullptr;
      case GameMode::Presence::busFailed:
        dropBus();
        why = "the session bus didn't answer";
        if (fresh) return nullptr;
        break;
    }
  }
  return nullptr;
}

void GameModeSessions::unregister(const std::map<std::string, std::set<pid_t>>& pids,
                                  SteadyClock::time_point deadline) {
  bool silent = !bus_;
  for (const auto& [game, ended] : pids) {
    for (pid_t pid : ended) {
      GameMode::Answer answer;
      if (!silent && left(deadline).count() > 0) {
        answer =
            GameMode::unregisterGame(*bus_, pid, std::min(left(deadline), GameMode::answerLimit));
        silent = !answer.value;
      }
      // The daemon lets a process go by itself once it has ended; -1 then says it had.
      Log::info("gamemode", "unregistered",
                {{"game", game},
                 {"pid", pid},
                 {"reply", answer.value ? Log::Value(*answer.value) : Log::Value("no answer")}});
    }
  }
  // A daemon that stopped answering: the connection is opened again when next needed.
  if (silent && bus_) dropBus();
}

void GameModeSessions::ownerCame() {
  if (stopping_) return;
  Log::info("gamemode", "daemon.appeared", {{"games", current_.size()}});
  registered_.clear();
  asked_.clear();
  refused_.clear();
  notInEffect_.clear();
  pass(current_);
}

void GameModeSessions::pass(const Request& request) {
  if (stopping_) return;
  current_ = request;
  auto wanted = [&](const std::string& game, pid_t pid) {
    const auto found = request.find(game);
    return found != request.end() && found->second.contains(pid);
  };
  // What left first: a process that ended, or every process of a game that ended.
  std::map<std::string, std::set<pid_t>> ended;
  for (auto game = registered_.begin(); game != registered_.end();) {
    for (auto pid = game->second.begin(); pid != game->second.end();) {
      if (wanted(game->first, *pid)) {
        ++pid;
        continue;
      }
      ended[game->first].insert(*pid);
      pid = game->second.erase(pid);
    }
    game = game->second.empty() ? registered_.erase(game) : std::next(game);
  }
  unregister(ended, SteadyClock::now() + letGoLimit);
  for (auto game = asked_.begin(); game != asked_.end();) {
    std::erase_if(game->second, [&](pid_t pid) { return !wanted(game->first, pid); });
    game = game->second.empty() ? asked_.erase(game) : std::next(game);
  }
  std::erase_if(refused_, [&](const auto& entry) { return !request.contains(entry.first); });
  std::erase_if(notInEffect_, [&](const auto& entry) { return !request.contains(entry.first); });

  // Looked for once a pass: a bus that can't be reached costs its bound once.
  std::optional<std::shared_ptr<DBusConnection>> reached;
  std::string why;
  for (const auto& [game, pids] : request) {
    for (pid_t pid : pids) {
      if (stopping_) return;
      if (asked_[game].contains(pid)) continue;
      if (!reached) reached = reach(why);
      const std::shared_ptr<DBusConnection> bus = *reached;
      GameMode::Answer answer;
      if (bus) answer = GameMode::registerGame(*bus, pid);
      if (bus && !answer.value) {
        why = "GameMode's daemon didn't answer";
        // A bus that went quiet is opened again at the next pass.
        if (!stopping_ &&
            GameMode::presence(*bus, GameMode::answerLimit) == GameMode::Presence::busFailed)
          dropBus();
        reached = nullptr;
      }
      if (!answer.value) {
        // Asked again at the next pass, or as soon as the daemon's name gets an owner.
        if (notInEffect_.emplace(game, why).second)
          Log::info("gamemode", "not-in-effect", {{"game", game}, {"reason", why}});
        continue;
      }
      asked_[game].insert(pid);
      notInEffect_.erase(game);
      if (*answer.value < 0) {
        // A registration an earlier run of the app left (or one the game made itself): the
        // daemon counts the process already, and says so.
        const GameMode::Answer status = GameMode::statusOf(*bus, pid);
        if (status.value == 2) {
          registered_[game].insert(pid);
          Log::info("gamemode", "registered", {{"game", game}, {"pid", pid}, {"known", true}});
          continue;
        }
        if (!refused_.contains(game) || (!refused_[game] && answer.reason))
          refused_[game] = answer.reason;
        Log::Fields fields{{"game", game}, {"pid", pid}, {"reply", *answer.value}};
        if (answer.reason) fields.emplace("reason", *answer.reason);
        Log::info("gamemode", "refused", fields);
        continue;
      }
      registered_[game].insert(pid);
      Log::info("gamemode", "registered", {{"game", game}, {"pid", pid}});
    }
  }
  // Neither a bus that couldn't be opened nor a daemon that keeps its name and stops
  // answering is told by the owner watch: the next poll asks again.
  retry_ = !notInEffect_.empty();
  tell();
}

void GameModeSessions::tell() {
  Standing standing;
  for (const auto& [game, pids] : current_) {
    if (registered_.contains(game)) continue;
    if (const auto refusal = refused_.find(game); refusal != refused_.end())
      standing[game] = GameMode::NotCounted{.refused = true, .reason = refusal->second};
    else if (const auto missed = notInEffect_.find(game); missed != notInEffect_.end())
      standing[game] = GameMode::NotCounted{.refused = false, .reason = missed->second};
  }
  if (lastTold_ == standing) return;
  lastTold_ = standing;
  if (told_) told_(standing);
}

}  // namespace ombrel
