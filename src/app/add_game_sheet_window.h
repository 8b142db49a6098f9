// The add-game sheet as the library window shows it: the model's actions, the app's file
// picker, and background work on the model's workers answered on Qt's event loop; and the
// window's drop target, which opens the sheet on a dropped installer or game folder.
#pragma once

#include <QWidget>

#include "ui/library/add_game_start.h"
#include "ui/library/window_sheets.h"

namespace ombrel {

class AppModel;
class LibraryUIState;
class AddGameDropTarget;

QWidget* addGameSheet(const AddGameStart& start, AppModel& model, SheetContext& made,
                      QWidget* host);

// Lets `window` take drops; a usable one opens the add-game sheet through the window's state,
// which holds it back while a busy add-game sheet shows.
AddGameDropTarget* addGameDropTarget(QWidget* window, AppModel& model, LibraryUIState& ui);

}  // namespace ombrel
