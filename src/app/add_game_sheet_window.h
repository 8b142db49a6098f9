// The add-game sheet as the library window shows it: the model's actions, the app's file
// picker, and background work on threads of its own answered on Qt's event loop.
#pragma once

#include <QWidget>

#include "ui/library/add_game_start.h"
#include "ui/library/window_sheets.h"

namespace ombrel {

class AppModel;

QWidget* addGameSheet(const AddGameStart& start, AppModel& model, SheetContext& made,
                      QWidget* host);

}  // namespace ombrel
