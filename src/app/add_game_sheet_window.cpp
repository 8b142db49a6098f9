#include "app/add_game_sheet_window.h"

#include <QCoreApplication>

#include "base/paths.h"
#include "model/app_model.h"
#include "ui/adding/add_game_drop_target.h"
#include "ui/adding/add_game_sheet.h"
#include "ui/library/library_ui_state.h"

namespace ombrel {

QWidget* addGameSheet(const AddGameStart& start, AppModel& model, SheetContext& made,
                      QWidget* host) {
  // The app's own queue: it outlives the sheet, so a tick the sheet left waiting on it never
  // fires into a queue that went with the sheet; each job keeps it alive until it answers.
  std::shared_ptr<MainQueue> queue = model.setup().main;
  AddGameSheet::Inputs in;
  in.start = start;
  in.actions = model.addGameActions();
  in.picker = model.filePicker;
  in.environment.main = queue.get();
  // On the model's workers: quitting stops a running installer's job and waits for it, and
  // the flow's own cancel reaches the same job.
  std::weak_ptr<AppModel> weak = model.weak_from_this();
  in.environment.spawn = [weak, queue](std::function<void(std::stop_token)> work) {
    auto owner = weak.lock();
    if (!owner) return;
    owner->spawnWindowWork([queue, work = std::move(work)](std::stop_token stop) { work(stop); });
  };
  in.environment.dataRoot = Paths::dataRoot();
  in.close = made.dismiss;
  in.reportBusy = made.addGameBusy;
  in.views = made.library.views;
  if (LibraryUIState* ui = made.library.ui) {
    in.openSettings = [ui](const std::string& gameID) {
      // After the click that asked for it: showing another sheet replaces this one.
      QMetaObject::invokeMethod(
          QCoreApplication::instance(),
          [ui, gameID] {
            ui->show(LibraryUIState::Sheet{LibraryUIState::Sheet::GameSettings{gameID}});
          },
          Qt::QueuedConnection);
    };
  }
  return new AddGameSheet(std::move(in), host);
}

AddGameDropTarget* addGameDropTarget(QWidget* window, AppModel& model, LibraryUIState& ui) {
  return new AddGameDropTarget(window, *model.setup().main, [&ui](AddGameStart start) {
    ui.show(LibraryUIState::Sheet{LibraryUIState::Sheet::AddGame{std::move(start)}});
  });
}

}  // namespace ombrel
