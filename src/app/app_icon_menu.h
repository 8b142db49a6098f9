// The menu of the app's icon: Show and Stop of each running game (Force Stop alone for one
// still closing), up to five games to play, and "Add a Game…". Built afresh from the view
// state each time it is asked for; every item runs its entry through the menu actions, so
// the same questions guard it as the tray menu. The desktop shows the menu where it offers
// dynamic icon menus; the builder stands ready for that.
#pragma once

#include <memory>

#include "model/view/view_state.h"

class QMenu;
class QWidget;

namespace ombrel {

class MenuActions;

namespace DockMenu {

// The icon menu's own items for the state; items carry no shortcuts. The actions are held
// by the items for as long as the menu lives.
std::unique_ptr<QMenu> menu(const ViewState& state, std::shared_ptr<MenuActions> actions,
                            QWidget* parent = nullptr);

}  // namespace DockMenu

}  // namespace ombrel
