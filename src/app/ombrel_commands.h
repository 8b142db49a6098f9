// The menu bar of the library window and the palette's command. The palette's command and
// the settings command are shortcuts of the whole app, since on this desktop the menu bar
// belongs to the library window alone.
#pragma once

#include <functional>

class QAction;
class QMenuBar;
class QObject;

namespace ombrel {

namespace PaletteCommands {
inline constexpr const char* searchTitle = "Search Games and Actions…";
// "Search Games and Actions…" with Ctrl+K, wherever the app has focus.
QAction* make(QObject* parent, std::function<void()> run);
}  // namespace PaletteCommands

class OmbrelCommands {
 public:
  struct Handlers {
    std::function<void()> openSettings;
    std::function<void()> openHelp;
    std::function<void()> quit;
  };
  explicit OmbrelCommands(Handlers handlers) : handlers_(std::move(handlers)) {}

  // The app menu (Settings…, Quit), the View menu with the palette's command at its top and
  // the Help menu. The settings action is returned so other windows can carry its shortcut.
  QAction* install(QMenuBar& bar, QAction* palette) const;

 private:
  Handlers handlers_;
};

}  // namespace ombrel
