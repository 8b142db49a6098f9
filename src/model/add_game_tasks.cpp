// Add-game work shown as an activity the player can cancel, and pointing a moved game at its
// folder or program again.
#include <memory>

#include "base/error.h"
#include "base/issue_code.h"
#include "library/adding/add_game_service.h"
#include "model/app_model.h"
#include "model/ports/file_picker.h"
#include "model/task_runner.h"

namespace ombrel {

// Runs `work` on the calling thread while the activity is kept on the main one: `onMain` starts
// the entry and hands back its key, and the ending is posted when `work` is over. Whatever `work`
// throws reaches the caller, after the entry's removal has been posted.
void AppModel::addGameTask(const std::weak_ptr<AppModel>& weak, const std::string& title,
                           const std::function<void(std::stop_token)>& work,
                           std::stop_token stop, std::optional<std::string> doneTitle) {
  // Cancelling the activity or the caller stops the work.
  std::stop_source source;
  const std::string key = onMain(weak, stop, [title, source](AppModel& model) {
    ++model.serial;
    // The serial is raised first, so with 4 stored the id becomes "addgame#5" and no two entries
    // of this model share a key.
    const std::string id = "addgame#" + std::to_string(model.serial);
    const ActivityItem item{.id = id,
                            .scope = ActivityItem::Scope::game(id),
                            .title = title,
                            .detail = std::nullopt,
                            .fraction = std::nullopt,
                            .cancellable = true,
                            .startedAt = model.setup().now(),
                            .action = std::nullopt,
                            .finished = false,
                            .kind = ActivityItem::Kind::other};
    TaskCenter::Start start;
    const auto storeOf = model.storeLookup();
    model.tasks.modify([&](TaskCenter& centre) { start = centre.start(item, storeOf); });
    // A refused start throws before `works` is touched, so there is nothing to take back.
    if (!start.isStarted()) throw OmbrelError(start.message);
    // A copy of a stop source shares its state, so a stop asked for through `works` reaches the
    // token `work` holds.
    model.works[id] = source;
    return id;
  });
  // If the caller has stopped already, this requests the stop at once, and the check below keeps
  // `work` from starting.
  std::stop_callback forward(stop, [&source] { source.request_stop(); });
  std::shared_ptr<MainQueue> main = detail::mainOf(weak);
  // The ending is posted whatever the caller's stop says, so no activity is left behind.
  auto end = [weak, key, main, doneTitle](bool well) {
    if (!main) return;
    main->post([weak, key, well, doneTitle] {
      auto model = weak.lock();
      if (!model) return;
      model->works.erase(key);
      model->tasks.modify([&](TaskCenter& centre) {
        if (well)
          centre.finish(key, doneTitle, std::nullopt, model->setup().now());
        else
          centre.remove(key);
      });
    });
  };
  try {
    if (source.stop_requested()) throw CancellationError();
    work(source.get_token());
    // Work that returns normally after a stop still counts as cancelled: its entry is removed, not
    // shown as finished.
    if (source.stop_requested()) throw CancellationError();
  } catch (...) {
    end(false);
    throw;
  }
  end(true);
}

// Goes from the main thread to the picker, on to a worker for the service call, then back to the
// main thread for the report and the scan. A demo, an unknown game or a picker closed without a
// choice changes nothing.
void AppModel::locate(const std::string& gameID) {
  if (isDemo) return;
  const Game* game = library->game(GameID{gameID});
  if (!game) return;
  if (!filePicker) filePicker = std::make_shared<FilePickerStandIn>();
  FilePicker::Request request;
  request.kind = FilePicker::Request::Kind::openItem;
  request.message = "Choose " + game->title + "’s folder or program.";
  // The game is captured as a copy, since the library's pointer may not outlast the wait for the
  // player.
  filePicker->choose(request, [weak = weak_from_this(), gameID, game = *game](
                                std::optional<std::filesystem::path> chosen) {
    auto model = weak.lock();
    if (!model || !chosen) return;
    model->addGameService();
    // The shared pointer keeps the service alive while the worker uses it, even if the model goes.
    std::shared_ptr<AddGameServiceLive> service = model->addGameService_;
    std::shared_ptr<MainQueue> main = model->setup().main;
    model->spawn([weak, main, gameID, game, chosen = *chosen, service](std::stop_token) {
      std::exception_ptr failed;
      try {
        if (weak.expired()) return;
        service->locate(gameID, chosen);
      } catch (...) {
        failed = std::current_exception();
      }
      main->post([weak, game, failed] {
        auto owner = weak.lock();
        if (!owner) return;
        AppModel& shown = *owner;
        // A cancellation is no failure to tell the player about.
        if (failed && !issue_code::isCancellation(failed)) shown.reportProgramFailure(failed, game);
        // Either way the library shows where the game is now.
        shown.scanLibrary(true);
      });
    });
  });
}

}  // namespace ombrel
