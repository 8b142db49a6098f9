// The application object: after the start-up guards it claims the data folder, makes the
// scenes and carries out what a second copy hands over. The model and the other shared
// objects are made the first time a window's root or a command asks for them.
#pragma once

#include <QPointer>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/game_link.h"
#include "app/instance_channel.h"
#include "app/library_main_window.h"
#include "app/quit_controller.h"
#include "app/scene_registry.h"
#include "base/date.h"
#include "base/environment_map.h"
#include "demo/start_up_guards.h"
#include "ui/kit/alert_presenter.h"

class QMessageBox;

namespace ombrel {

class AppModel;
class AppDelegate;
class DesktopNotifier;
class GamePlayWatch;
class MenuBarLive;
class ViewStore;
class TrayMenu;
class ClipsWiring;

class OmbrelApp {
 public:
  struct Setup {
    // Makes the one model; empty: the live model, or a scene's demo model, on Qt's loop.
    std::function<std::shared_ptr<AppModel>()> makeModel;
    // The library window shows a demo scene.
    bool demoScene = false;
    // The live model's wall clock; empty: the system's.
    std::function<Date()> now;
  };

  // Everything after the data-root guard and the scene list; the process's exit status.
  static int main(int argc, char** argv);
  // The shared services behind the folders below the interface, which a live run installs
  // once before the application object exists.
  static void installServices();

  // The links among the command-line arguments: every argument with a URL scheme, but
  // options and the path after "--snapshot".
  static std::vector<std::string> linksIn(const std::vector<std::string>& arguments);

  explicit OmbrelApp(Setup setup);
  ~OmbrelApp();
  OmbrelApp(const OmbrelApp&) = delete;
  OmbrelApp& operator=(const OmbrelApp&) = delete;

  // How a start ends before any window when no display can be reached: Qt would abort. The
  // display is judged only where Qt would take X11 (`opens` says whether an X display of
  // that name answers); none when the start may go on.
  static std::optional<StartUpExit> displayVerdict(
      const EnvironmentMap& environment, const std::vector<std::string>& arguments,
      const std::function<bool(const std::string& display)>& opens);
  // The Qt platform to start on when the player named none: X11, in a Wayland session too
  // (through XWayland), since clips grab the screen through X11 and no Wayland plugin is
  // installed; Qt's own pick there ends in a plugin error. None when one is named.
  static std::optional<std::string> defaultPlatform(const EnvironmentMap& environment,
                                                    const std::vector<std::string>& arguments);

  // The notice of a data root that can't be written, with the error that kept the lock out.
  static AlertQuestion unwritableDataRootNotice(const std::filesystem::path& root, int error);
  // Shows it once, beside the windows; the box deletes itself when closed.
  QMessageBox* showUnwritableDataRoot(int error);
  // The question a quit asks while work runs or games play; true when the player quits.
  // `shown`, when given, holds the box while it is on screen.
  static bool askQuitWithMessageBox(const QuitPrompt& prompt,
                                    QPointer<QMessageBox>* shown = nullptr);

  // Opens the library window, the first scene.
  void buildScenes();
  // Listens for other copies on the instance channel; only the copy holding the lock does.
  void listen();
  // What another copy handed over: come forward, then the links.
  void received(const InstanceChannel::Message& message);
  // A link opened in the app, from the command line or another copy. A play link goes to
  // the model once it has had 3 s to load the library; any other link is left alone.
  void openLink(const std::string& url);
  // Whether closing the last window ends the app: not while work runs or games play, nor while
  // work play's end started ends by itself.
  bool quitsAfterLastWindow();
  // The last window was closed: the app quits, or runs on while work or play keeps it. Once
  // nothing keeps it any more and nobody sees it (no window, no tray item), it quits as that
  // close would have; a relaunch meanwhile brings the window back.
  void lastWindowClosed();
  // No demo scene, no snapshot run and no demo model.
  bool liveRun();
  // Once the event loop runs: the delegate's services, in a live run only.
  void startServices();

  std::shared_ptr<AppModel> model();
  SceneRegistry& scenes() { return *scenes_; }
  // Every quit path goes through it.
  QuitController& quitter() { return *quitter_; }
  // Tests answer the quit question and see the end of the loop themselves. `ask` is true
  // when the player chose "Quit"; empty: a message box, and QCoreApplication::quit.
  void setQuitting(std::function<bool(const QuitPrompt&)> ask, std::function<void()> endLoop) {
    askQuit_ = std::move(ask);
    endLoop_ = std::move(endLoop);
  }
  const std::shared_ptr<AppDelegate>& delegate() const { return delegate_; }
  // The interface's copy of the model's snapshots; none before the model is made.
  ViewStore* views() const { return views_.get(); }
  // The tray item with its menu; none before the services start or outside a live run.
  TrayMenu* tray() const { return tray_.get(); }

 private:
  void makeTray(const std::shared_ptr<AppModel>& held);
  // Looks again, once the event loop is back, whether the app runs on unseen.
  void lookAtUnseen();
  void quitIfUnseen();

  Setup setup_;
  std::shared_ptr<AppModel> model_;
  std::unique_ptr<SceneRegistry> scenes_;
  std::unique_ptr<InstanceChannel::Listener> listener_;
  std::unique_ptr<QuitController> quitter_;
  std::function<bool(const QuitPrompt&)> askQuit_;
  std::function<void()> endLoop_;
  // The quit's question while it is on screen.
  QPointer<QMessageBox> question_;
  // The last window closed while something kept the app, and a look is on its way.
  bool windowless_ = false;
  bool lookPosted_ = false;
  std::shared_ptr<AppDelegate> delegate_;
  std::shared_ptr<DesktopNotifier> notifier_;
  std::unique_ptr<ViewStore> views_;
  std::shared_ptr<GamePlayWatch> playWatch_;
  std::shared_ptr<MenuBarLive> frameRates_;
  std::unique_ptr<TrayMenu> tray_;
  std::shared_ptr<ClipsWiring> clips_;
  std::chrono::steady_clock::time_point launched_ = std::chrono::steady_clock::now();
  // Play links; launch is when the app object is made.
  GameLinkOpener links_{Clock::continuous(), &LibraryMainWindow::gameLinkOpened};
};

}  // namespace ombrel
