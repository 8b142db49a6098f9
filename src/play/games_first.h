// Games before stores: while a game of a store plays, that store's client runs lowered so
// the game gets the processor. Whether the game's window is in front plays no part. Each
// change of what runs makes a new request for the priority worker, sent only when it
// differs from the last; quitting restores every client and waits for it.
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

  // `submit` queues a request; `finish` runs one and waits for it.
  GamesFirst(Send submit, Send finish);
  // Over the live worker, its clients lowered through their user scopes where that can be
  // undone and only logged otherwise; a failed pass is retried after 2 s.
  static std::shared_ptr<GamesFirst> live();

  // The stores of playing games when the setting is on (none otherwise), every game pid,
  // the lower-cased program names of every library game and the store clients' pids.
  static StorePriority::Request request(bool gamesFirst, const GameLibrary& library,
                                        const Processes::Snapshot& running,
                                        std::optional<pid_t> frontPID);

  // From the model's settings, library and latest snapshot; the first request is always
  // sent, later ones only when they differ.
  void update(const AppModel& model);
  void update(const StorePriority::Request& request);
  // The empty request, waited for: every lowered client is back to normal.
  void stop();

 private:
  Send submit_;
  Send finish_;
  std::optional<StorePriority::Request> last_;
  std::shared_ptr<StorePriority::Worker> worker_;
};

}  // namespace ombrel
