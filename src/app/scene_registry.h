// The app's scenes: each window is made the first time it is opened, then shown and
// brought forward on every open. Closing a window hides it; opening it again shows the same
// window. Main thread only.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/ombrel_commands.h"

class QAction;

namespace ombrel {

class AppModel;
class LibraryWindow;
class LiveSettingsRouter;
class OmbrelCommands;
class ViewStore;

class SceneRegistry {
 public:
  // The settings window's id; the library, notices and help windows use SceneID's.
  static constexpr std::string_view settingsID = "settings";

  struct Setup {
    // A demo scene renders into the library window and sizes it itself.
    bool demoScene = false;
    // The one model, made the first time a window's root asks for it.
    std::function<std::shared_ptr<AppModel>()> model;
    // The interface's copy of the model's snapshots, which the library window's root reads;
    // none: the window keeps its placeholder.
    std::function<ViewStore*()> views;
    std::function<void()> quit;
  };

  explicit SceneRegistry(Setup setup);
  ~SceneRegistry();
  SceneRegistry(const SceneRegistry&) = delete;
  SceneRegistry& operator=(const SceneRegistry&) = delete;

  // Makes the window on first use, shows it and brings it forward; nullptr for an id that
  // names no scene.
  QWidget* open(std::string_view id);
  // The window, without making it.
  QWidget* window(std::string_view id) const;
  bool anyVisible() const;
  // Opens the Help window on the topic, or on its start page with the query searched.
  void showHelp(const std::optional<std::string>& topic, const std::optional<std::string>& query);
  // Brings the app forward: the active window, else the first visible one.
  void activate();

  // "Search Games and Actions…": the focused library window searches; otherwise the
  // request waits in the library window's mailbox until a window takes it.
  void runPalette();
  QAction* paletteAction() const { return palette_; }
  QAction* settingsAction() const { return settings_; }
  // Which pane the settings window opens on and which row it marks; the palette and the deep
  // links set it before they open the window.
  const std::shared_ptr<LiveSettingsRouter>& settingsRouter() const { return settingsRouter_; }
  // The library window's menu commands; nullptr before the window is made.
  OmbrelCommands* commands() const { return commands_; }

 private:
  QWidget* make(std::string_view id);
  QWidget* settingsWindow();
  LibraryWindow& mailbox();
  void libraryShown();

  Setup setup_;
  // Owns the app-wide actions.
  std::unique_ptr<QObject> actions_;
  QAction* palette_ = nullptr;
  QAction* settings_ = nullptr;
  QPointer<OmbrelCommands> commands_;
  std::map<std::string, QPointer<QWidget>, std::less<>> windows_;
  std::shared_ptr<LibraryWindow> mailbox_;
  std::shared_ptr<LiveSettingsRouter> settingsRouter_;
  bool helpWanted_ = false;
};

}  // namespace ombrel
