#include "app/add_game_sheet_window.h"

#include <thread>

#include "app/qt_main_queue.h"
#include "base/paths.h"
#include "model/app_model.h"
#include "ui/adding/add_game_sheet.h"

namespace ombrel {

QWidget* addGameSheet(const AddGameStart& start, AppModel& model, SheetContext& made,
                      QWidget* host) {
  // Each job keeps the queue alive until it has posted its answer.
  auto queue = std::make_shared<QtMainQueue>();
  AddGameSheet::Inputs in;
  in.start = start;
  in.actions = model.addGameActions();
  in.picker = model.filePicker;
  in.environment.main = queue.get();
  in.environment.spawn = [queue](std::function<void()> work) {
    std::thread([queue, work = std::move(work)] { work(); }).detach();
  };
  in.environment.dataRoot = Paths::dataRoot();
  in.close = made.dismiss;
  in.reportBusy = made.addGameBusy;
  return new AddGameSheet(std::move(in), host);
}

}  // namespace ombrel
