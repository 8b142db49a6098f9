/*
 * Builds the clips controller for a live model and connects it to the screen capture, the desktop
 * shortcut, the toast window and the file manager. start() makes the preferences first, then the
 * toast window, then the controller that uses both; follow() and becameActive() later pass the
 * app's events on to it. The tray reaches the same controller through a small menu adapter, and
 * the static calls find it through one pointer shared by the whole process. Callbacks into the
 * model hold it weakly and do nothing once it is gone.
 */
#include "app/clips_wiring.h"

#include "clips/desktop_clip_hotkey.h"
#include "clips/screen_clip_capture.h"
#include "core/preference_store.h"
#include "model/app_model.h"
#include "platform/global_hotkey.h"
#include "ui/clips/clip_toast_view.h"

namespace ombrel {

namespace {

// Held weakly, so this record never keeps a controller alive: running() gives null before the
// first start and again once the last owner has let go.
std::weak_ptr<Clips>& runningClips() {
  static std::weak_ptr<Clips> held;
  return held;
}

// A toast that is neither saved nor failed keeps the look of a notice.
ClipToastLook lookOf(const ClipToast& toast) {
  ClipToastLook look{toast.title, toast.detail, ClipToastLook::Kind::notice};
  if (toast.kind == ClipToast::Kind::saved) look.kind = ClipToastLook::Kind::saved;
  if (toast.kind == ClipToast::Kind::failed) look.kind = ClipToastLook::Kind::failed;
  return look;
}

class WindowToasts final : public ClipToastPresenting {
 public:
  explicit WindowToasts(ClipToastWindow* window) : window_(window) {}
  void show(const ClipToast& toast) override {
    if (window_) window_->present(lookOf(toast), toast.file.string());
  }

 private:
  ClipToastWindow* window_;
};

// Shares ownership of the controller, which can therefore outlive this menu; the destructor takes
// the observer back so that no change calls into a menu that is gone.
class ClipsMenu final : public ClipsMenuSource {
 public:
  explicit ClipsMenu(std::shared_ptr<Clips> clips) : clips_(std::move(clips)) {}
  ~ClipsMenu() override {
    if (observer_) clips_->unobserve(*observer_);
  }
  std::vector<MenuBarEntry> menuEntries() const override { return clips_->menuEntries(); }
  void saveClip() override { clips_->saveClip(); }
  std::optional<MenuHotkey> hotkey() const override {
    const ClipHotkey& key = clips_->preferences().hotkey();
    return MenuHotkey{ClipHotkey::keyName(key.keyCode), key.hasControl(), key.hasOption(),
                      key.hasShift(), key.hasCommand()};
  }
  void onChange(std::function<void()> observer) override {
    // There is one observer at most: a new one replaces the old, and an empty function just
    // removes it.
    if (observer_) clips_->unobserve(*observer_);
    observer_.reset();
    if (observer) observer_ = clips_->observe(std::move(observer));
  }

 private:
  std::shared_ptr<Clips> clips_;
  std::optional<int> observer_;
};

}  // namespace

QKeySequence ClipsWiring::shortcut(const ClipHotkey& hotkey) {
  const QKeySequence key = QKeySequence::fromString(
      QString::fromStdString(ClipHotkey::keyName(hotkey.keyCode)), QKeySequence::PortableText);
  // A name that Qt reads as no key, as several or as an unknown one gives the empty shortcut.
  if (key.count() != 1 || key[0].key() == Qt::Key_unknown) return {};
  // Control is grabbed as Ctrl, Option as Alt and Command as Super, Qt's Meta.
  Qt::KeyboardModifiers modifiers;
  if (hotkey.hasControl()) modifiers |= Qt::ControlModifier;
  if (hotkey.hasOption()) modifiers |= Qt::AltModifier;
  if (hotkey.hasShift()) modifiers |= Qt::ShiftModifier;
  if (hotkey.hasCommand()) modifiers |= Qt::MetaModifier;
  // Option and Shift with a key named "R" become Alt+Shift+R.
  return QKeySequence(QKeyCombination(modifiers, key[0].key()));
}

QKeySequence ClipsWiring::runningShortcut() {
  const std::shared_ptr<Clips> clips = running();
  return clips ? shortcut(clips->preferences().hotkey()) : QKeySequence();
}

std::shared_ptr<ClipsWiring> ClipsWiring::start(const std::shared_ptr<AppModel>& model,
                                                std::shared_ptr<PreferenceStore> store,
                                                Stand stand) {
  if (!model || model->isDemo) return nullptr;
  std::shared_ptr<ClipsWiring> wiring(new ClipsWiring());
  auto preferences = std::make_shared<ClipsPreferences>(std::move(store));
  // The holder and the controller get the same object, so both work on one set of preferences.
  ClipsPreferences::sharedHolder().set(preferences);
  const std::shared_ptr<MainQueue> main = model->setup().main;
  const std::weak_ptr<AppModel> weak = model;
  wiring->window_ = std::make_unique<ClipToastWindow>([weak](const std::string& file) {
    if (const std::shared_ptr<AppModel> owner = weak.lock())
      owner->revealInFinder(std::filesystem::path(file));
  });
  Clips::Services services;
  services.preferences = preferences;
  services.accessCheck =
      stand.access ? stand.access : std::make_shared<SystemScreenRecordingAccess>();
  services.capture = stand.capture ? stand.capture
                                   : std::make_shared<ScreenClipCapture>(ScreenClipCapture::Dependencies{
                                         main, {}, {}, preferences->folderURL()});
  services.hotkeys = std::make_shared<DesktopClipHotkey>(std::make_shared<X11GlobalHotkey>(), main);
  services.toasts = std::make_shared<WindowToasts>(wiring->window_.get());
  services.live = true;
  services.reveal = [weak](const std::filesystem::path& file) {
    if (const std::shared_ptr<AppModel> owner = weak.lock()) owner->revealInFinder(file);
  };
  services.openFolder = [weak](const std::filesystem::path& folder) {
    if (const std::shared_ptr<AppModel> owner = weak.lock()) owner->openInFileManager(folder);
  };
  wiring->clips_ = Clips::make(std::move(services));
  // Recorded before the first refresh, so running() already finds the controller while that
  // refresh runs.
  runningClips() = wiring->clips_;
  // With clips turned off the controller still exists for the menu and the settings, but gets no
  // refresh here.
  if (preferences->enabled()) wiring->clips_->refresh();
  return wiring;
}

// The capture and the shortcut end with the controller.
ClipsWiring::~ClipsWiring() = default;

// Each call makes a separate adapter with its own observer, all over the one controller.
std::shared_ptr<ClipsMenuSource> ClipsWiring::menu() const {
  return std::make_shared<ClipsMenu>(clips_);
}

void ClipsWiring::follow(const AppModel& model) { clips_->update(model); }

void ClipsWiring::becameActive() { clips_->becameActive(); }

ClipToastWindow* ClipsWiring::toastWindow() const { return window_.get(); }

std::shared_ptr<Clips> ClipsWiring::running() { return runningClips().lock(); }

}  // namespace ombrel
