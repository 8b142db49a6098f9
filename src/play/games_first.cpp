#include "play/games_first.h"

#include <chrono>

#include "base/unicode.h"
#include "model/app_model.h"
#include "platform/scope_priority_band.h"

namespace ombrel {

GamesFirst::GamesFirst(Send submit, Send finish)
    : submit_(std::move(submit)), finish_(std::move(finish)) {}

std::shared_ptr<GamesFirst> GamesFirst::live() {
  auto worker = std::make_shared<StorePriority::Worker>(
      StorePriority::System::live(storeClientBand()), std::chrono::seconds(2));
  auto gamesFirst = std::make_shared<GamesFirst>(
      [worker](const StorePriority::Request& request) { worker->submit(request); },
      [worker](const StorePriority::Request& request) { worker->finish(request); });
  gamesFirst->worker_ = worker;
  return gamesFirst;
}

StorePriority::Request GamesFirst::request(bool gamesFirst, const GameLibrary& library,
                                           const Processes::Snapshot& running,
                                           std::optional<pid_t> frontPID) {
  StorePriority::Request request;
  if (gamesFirst) {
    for (const std::string& id : running.games)
      if (const Game* game = library.game(GameID{id}); game && game->store)
        request.stores.insert(*game->store);
  }
  for (const auto& [id, pids] : running.gamePIDs) request.gamePIDs.insert(pids.begin(), pids.end());
  for (const Game& game : library.games())
    for (const std::string& name : game.processNames)
      request.gameNames.insert(Unicode::lowercased(name));
  std::set<std::string> clientNames;
  for (Store store : store::allCases())
    for (const std::string& name : StorePriority::clientProgramNames(store))
      clientNames.insert(name);
  for (const Processes::Program& program : running.programs)
    if (clientNames.contains(Unicode::lowercased(program.exe)))
      request.clientPIDs.insert(program.pid);
  request.frontPID = frontPID;
  return request;
}

void GamesFirst::update(const AppModel& model) {
  if (model.isDemo) return;
  update(request(model.settings().gamesFirst, *model.library, *model.running, std::nullopt));
}

void GamesFirst::update(const StorePriority::Request& next) {
  if (last_ && *last_ == next) return;
  last_ = next;
  if (submit_) submit_(next);
}

void GamesFirst::stop() {
  last_ = StorePriority::Request::empty();
  if (finish_) finish_(StorePriority::Request::empty());
}

}  // namespace ombrel
