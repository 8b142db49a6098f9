/*
 * Turns a snapshot of running processes into a request for the store priority worker and sends it
 * when it differs from the last one. A snapshot passes through request(), gains the current front
 * process while a store yields, and ends in the update overload that compares it with last_. A
 * change of the front window skips the snapshot and edits a copy of the kept request. frontPID_
 * carries the newest answer about the front process between those two paths, and stop() goes out
 * through finish_ instead of submit_.
 */
#include "play/games_first.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/log.h"
#include "base/unicode.h"
#include "model/app_model.h"
#include "platform/front_app.h"
#include "platform/scope_priority_band.h"

namespace ombrel {

namespace {

// The store clients' band, worked out on the worker's thread at its first use: whether a user
// manager answers is a question for the session bus, which the start doesn't wait on.
class DecidedBand final : public PriorityBand {
 public:
  std::optional<std::string> method() const override { return band().method(); }
  int setBackground(pid_t pid, bool on) override { return band().setBackground(pid, on); }
  int keepApart(pid_t pid) override { return band().keepApart(pid); }

 private:
  // The choice is made once and kept, so a user manager that appears later doesn't change it.
  // call_once makes a second caller wait until band_ is set, and keeps the log entry to one.
  PriorityBand& band() const {
    std::call_once(decided_, [this] {
      const bool scoped = UserScope::available();
      if (!scoped)
        Log::info("games-first", "band.logged",
                  {{"reason",
                    "no user manager answers on the session bus, so store clients run "
                    "without a scope of their own and are not lowered"}});
      band_ = storeClientBand(scoped);
    });
    return *band_;
  }

  mutable std::once_flag decided_;
  mutable std::shared_ptr<PriorityBand> band_;
};

}  // namespace

GamesFirst::GamesFirst(Send submit, Send finish, Front front)
    : submit_(std::move(submit)), finish_(std::move(finish)), front_(std::move(front)) {}

std::shared_ptr<GamesFirst> GamesFirst::live() {
  auto worker = std::make_shared<StorePriority::Worker>(
      StorePriority::System::live(std::make_shared<DecidedBand>()), std::chrono::seconds(2));
  auto gamesFirst = std::make_shared<GamesFirst>(
      [worker](const StorePriority::Request& request) { worker->submit(request); },
      [worker](const StorePriority::Request& request) { worker->finish(request); },
      []() -> std::optional<pid_t> {
        const std::optional<FrontWindow> front = FrontApp::shared()->front();
        return front ? front->pid : std::nullopt;
      });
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
  // The plain empty request carries no pids, so while nothing yields, a changed front process or
  // program list still compares equal and isn't sent again.
  if (request.stores.empty()) return StorePriority::Request::empty();
  for (const auto& [id, pids] : running.gamePIDs) request.gamePIDs.insert(pids.begin(), pids.end());
  for (const Game& game : library.games())
    for (const std::string& name : game.processNames)
      request.gameNames.insert(Unicode::lowercased(name));
  std::set<std::string> clientNames;
  for (Store store : store::allCases())
    for (const std::string& name : StorePriority::clientProgramNames(store))
      clientNames.insert(name);
  // Only the exe is lower-cased here, so a client name matches only if clientProgramNames gives it
  // in lower case.
  for (const Processes::Program& program : running.programs)
    if (clientNames.contains(Unicode::lowercased(program.exe)))
      request.clientPIDs.insert(program.pid);
  request.frontPID = frontPID;
  return request;
}

void GamesFirst::update(const AppModel& model) {
  if (model.isDemo) return;
  update(model.settings().gamesFirst, *model.library, *model.running);
}

void GamesFirst::update(bool gamesFirst, const GameLibrary& library,
                        const Processes::Snapshot& running) {
  StorePriority::Request next = request(gamesFirst, library, running, frontPID_);
  // The desktop is asked only while a store yields; its answer is the notice of a change.
  if (!next.stores.empty() && front_) {
    frontPID_ = front_();
    next.frontPID = frontPID_;
  }
  update(next);
}

void GamesFirst::frontChanged(std::optional<pid_t> pid) {
  frontPID_ = pid;
  if (!last_ || last_->stores.empty()) return;
  // A copy is needed: update() compares with last_, and an edit in place would look like no change
  // and never be sent.
  StorePriority::Request next = *last_;
  next.frontPID = pid;
  update(next);
}

void GamesFirst::update(const StorePriority::Request& next) {
  if (last_ && *last_ == next) return;
  last_ = next;
  if (submit_) submit_(next);
}

void GamesFirst::stop() {
  // Keeping the empty request as the last one lets a later idle update drop out, while a new
  // yielding request still goes out.
  last_ = StorePriority::Request::empty();
  if (finish_) finish_(StorePriority::Request::empty());
}

}  // namespace ombrel
