// The clips controller: follows the model to learn which game is played, keeps a capture of
// it running while clips are on and recording is allowed, holds the Save Clip shortcut only
// while a capture runs, saves the last seconds when asked, reports in toasts and a status,
// and drives the screen-recording permission flow. Lives on the main thread; every side
// effect goes through the interfaces it is given.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/date.h"
#include "clips/clip_capture_model.h"
#include "clips/clip_hotkey.h"
#include "clips/clips_access.h"
#include "clips/clips_preferences.h"
#include "clips/clips_status.h"
#include "model/menu_entries.h"

namespace ombrel {

class AppModel;

class Clips : public std::enable_shared_from_this<Clips> {
 public:
  struct Services {
    std::shared_ptr<ClipsPreferences> preferences;
    std::shared_ptr<ScreenRecordingAccess> accessCheck;
    std::shared_ptr<ClipCapturing> capture;
    std::shared_ptr<ClipHotkeyRegistering> hotkeys;
    std::shared_ptr<ClipToastPresenting> toasts;
    // False for demo instances: no permission checks, no file manager.
    bool live = true;
    std::function<Date()> now;
    // Show a clip selected in its folder, and open the clips folder, in the file manager:
    // the app's one route, which waits for the answer off the interface's thread. Empty:
    // nothing is shown.
    std::function<void(const std::filesystem::path& file)> reveal;
    std::function<void(const std::filesystem::path& folder)> openFolder;
    // The machine's time zone unless a test names one.
    std::string timeZone;
  };

  // What the controller reads of the app model.
  struct ModelFacts {
    bool isDemo = false;
    std::map<std::string, Date> playingSince;
    std::map<std::string, Date> closing;
    // Game id to its title, program names and process ids.
    struct Game {
      std::string title;
      std::vector<std::string> programNames;
      std::vector<std::int32_t> pids;
    };
    std::map<std::string, Game> games;
    static ModelFacts of(const AppModel& model);
  };

  static std::shared_ptr<Clips> make(Services services);
  static std::shared_ptr<Clips> demo(bool enabled, ClipsAccess access,
                                     std::optional<ClipsStatus> status = std::nullopt,
                                     ClipLength length = ClipLength::s30,
                                     ClipQuality quality = ClipQuality::standard);

  // Published state.
  const ClipsStatus& status() const { return status_; }
  ClipsAccess access() const { return access_; }
  const std::optional<ClipsPermissionFlow::Explainer>& explainer() const { return explainer_; }
  bool hotkeyTaken() const { return hotkeyTaken_; }
  // The shortcut couldn't be registered because no display could be reached.
  bool hotkeyNeedsDisplay() const { return hotkeyNeedsDisplay_; }
  // Why this session can't be recorded (a Wayland desktop); none where it can.
  const std::optional<std::string>& unsupported() const { return unsupported_; }
  const std::optional<std::filesystem::path>& lastSaved() const { return lastSaved_; }
  ClipsPreferences& preferences() { return *services_.preferences; }
  const ClipsPreferences& preferences() const { return *services_.preferences; }
  const std::optional<ClipTarget>& target() const { return target_; }
  bool isLive() const { return services_.live; }

  // Called after every published change; the id removes it.
  int observe(std::function<void()> changed);
  void unobserve(int id);

  void update(const AppModel& model);
  void update(const ModelFacts& facts);
  void saveClip();
  void refresh();
  void setEnabled(bool on);
  void proceed();
  void cancelExplainer();
  void fixAccess();
  void setLength(ClipLength length);
  void setQuality(ClipQuality quality);
  bool setHotkey(const ClipHotkey& hotkey);
  void setFolder(const std::optional<std::filesystem::path>& folder);
  void showClips();
  std::vector<MenuBarEntry> menuEntries() const;
  // The app became active again: recording may have been allowed meanwhile.
  void becameActive();

  // The newest play of the targets; exposed for the rules' tests.
  static std::vector<ClipTarget> targets(const ModelFacts& facts);
  void follow(const std::vector<ClipTarget>& targets);

 private:
  explicit Clips(Services services);
  void reconcile();
  void refreshAccess();
  void apply(const std::vector<ClipsPermissionFlow::Effect>& effects);
  void handle(const ClipCaptureEvent& event, const std::string& session);
  void finishSave(const ClipSaveResult& result, const std::filesystem::path& clip,
                  const std::string& title);
  ClipsCaptureState shownState() const;
  ClipCaptureSettings settings() const;
  void changed();

  Services services_;
  ClipsStatus status_ = ClipsStatus::off();
  ClipsAccess access_ = ClipsAccess::notAsked;
  std::optional<ClipsPermissionFlow::Explainer> explainer_;
  bool hotkeyTaken_ = false;
  bool hotkeyNeedsDisplay_ = false;
  std::optional<std::string> unsupported_;
  std::optional<std::filesystem::path> lastSaved_;
  ClipsPermissionFlow flow_;
  std::optional<ClipTarget> target_;
  struct Running {
    ClipTarget target;
    ClipCaptureSettings settings;
  };
  std::optional<Running> running_;
  ClipsCaptureState captureState_ = ClipsCaptureState::idle();
  std::optional<ClipHotkey> registered_;
  bool saving_ = false;
  std::set<std::string> toldAboutAccess_;
  std::optional<std::pair<std::string, ClipsCaptureState>> stalled_;
  std::vector<std::pair<int, std::function<void()>>> observers_;
  int nextObserver_ = 1;
};

}  // namespace ombrel
