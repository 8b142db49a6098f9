// Games before stores: while a game of a store plays, that store's client runs lowered so
// the game gets the processor. Whether the game's window is in front plays no part, but a
// client the player brings to the front gets its share back while it is there. Each change
// of what runs makes a new request for the priority worker, sent only when it differs from
// the last; quitting restores every client and waits for it.
#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <optional>

#include "core/game_library.h"
#include "launch/processes.h"
#include "launch/store_priority.h"

namespace ombrel {

class AppModel;

class GamesFirst {
 public:
  using Send = std::function<void(const StorePriority::Request&)>;
  // The process of the front application's window; none when it can't be told.
  using Front = std::function<std::optional<pid_t>()>;

  // `submit` queues a request; `finish` runs one and waits for it; `front` is asked while
  // a store yields.
  GamesFirst(Send submit, Send finish, Front front = {});
  // Over the live worker, its clients lowered through their user scopes where that can be
  // undone and only logged otherwise (the bus is asked which on the worker, when a client is
  // first lowered or restored); a failed pass is retried after 2 s. The front application is
  // the owner of the desktop's active window. Asks no bus itself.
  static std::shared_ptr<GamesFirst> live();

  // The stores of playing games when the setting is on; with none it is the empty
  // request. Otherwise also every game pid, the lower-cased program names of every library
  // game, the store clients' pids and the front process.
  static StorePriority::Request request(bool gamesFirst, const GameLibrary& library,
                                        const Processes::Snapshot& running,
                                        std::optional<pid_t> frontPID);

  // From the model's settings, library and latest snapshot; the first request is always
  // sent, later ones only when they differ.
  void update(const AppModel& model);
  void update(bool gamesFirst, const GameLibrary& library, const Processes::Snapshot& running);
  void update(const StorePriority::Request& request);
  // Another application came to the front: while a store yields, the worker hears of it.
  void frontChanged(std::optional<pid_t> pid);
  // The empty request, waited for: every lowered client is back to normal.
  void stop();

 private:
  Send submit_;
  Send finish_;
  Front front_;
  std::optional<pid_t> frontPID_;
  std::optional<StorePriority::Request> last_;
  std::shared_ptr<StorePriority::Worker> worker_;
};

}  // namespace ombrel
