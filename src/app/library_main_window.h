// The library window: its menu bar's host and the library window's root, given what only the
// app has: the settings window, the menu actions' questions, the help pages and the desktop's
// programs for addresses.
#pragma once

#include <QMainWindow>
#include <functional>
#include <memory>

namespace ombrel {

class AppModel;
class LibraryRouting;
class LibraryWindow;
class MenuActions;
class SettingsRouter;
class ViewStore;

class LibraryMainWindow final : public QMainWindow {
 public:
  struct Services {
    // Opens the app's settings window.
    std::function<void()> openSettings;
    // Where the settings window opens; none: one of the window's own.
    std::shared_ptr<SettingsRouter> settingsRouter;
    // The questions before a stop or a removal, shared with the menus; none: the window asks
    // its own.
    std::shared_ptr<MenuActions> menus;
  };

  // `shown` runs each time the window's root appears. The model is the one every root gets.
  // With a view store and outside a demo scene the root is the library window's own; else
  // a placeholder the demo harness may replace.
  LibraryMainWindow(std::shared_ptr<AppModel> model, bool demoScene, std::function<void()> shown,
                    ViewStore* views = nullptr, std::shared_ptr<LibraryWindow> mailbox = nullptr,
                    Services services = {});

  // The focused window's interface state the menus act on; none while the root is the
  // placeholder.
  LibraryRouting* routing() const { return routing_; }
  const std::shared_ptr<AppModel>& model() const { return model_; }
  // The library window's root; none while the placeholder shows.
  QWidget* root() const { return root_; }

  // A game link was followed ("GameLink.didOpen"): every library window shows its game on
  // the home, unless it is in couch mode.
  static void gameLinkOpened();

  // Opens the font files the window's first paint draws with (the type scale's families and
  // weights, and the symbols'): the start-up runs it while library.json is still read.
  static void loadFonts();

 protected:
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  std::shared_ptr<AppModel> model_;
  std::function<void()> shown_;
  LibraryRouting* routing_ = nullptr;
  QWidget* root_ = nullptr;
  bool painted_ = false;
};

}  // namespace ombrel
