// The app's instant-replay clips: the live clips controller over the screen capture, the
// desktop's Save Clip shortcut and the toast window, followed after every settled change of
// the model, and what the tray's menu shows of it.
#pragma once

#include <QKeySequence>
#include <memory>

#include "app/tray_menu.h"
#include "clips/clips.h"

namespace ombrel {

class AppModel;
class ClipToastWindow;
class PreferenceStore;

class ClipsWiring {
 public:
  // What a test puts in place of the screen's capture and its permission; empty: the live
  // ones. Every route to the file manager and the toasts stay the app's.
  struct Stand {
    std::shared_ptr<ClipCapturing> capture;
    std::shared_ptr<ScreenRecordingAccess> access;
  };
  // The live controller for a live run; none for a demo model.
  static std::shared_ptr<ClipsWiring> start(const std::shared_ptr<AppModel>& model,
                                            std::shared_ptr<PreferenceStore> store,
                                            Stand stand = {});
  ~ClipsWiring();

  const std::shared_ptr<Clips>& clips() const { return clips_; }
  std::shared_ptr<ClipsMenuSource> menu() const;
  // After each settled change of the model.
  void follow(const AppModel& model);
  // The app came to the front again.
  void becameActive();
  ClipToastWindow* toastWindow() const;

  // The controller the app runs, for the settings window; none before start().
  static std::shared_ptr<Clips> running();
  // The Save Clip shortcut as the desktop grabs it, for a menu to show; empty for a key Qt
  // has no name for.
  static QKeySequence shortcut(const ClipHotkey& hotkey);
  // The running controller's shortcut; empty while none runs.
  static QKeySequence runningShortcut();

 private:
  ClipsWiring() = default;
  std::shared_ptr<Clips> clips_;
  std::unique_ptr<ClipToastWindow> window_;
};

}  // namespace ombrel
