/*
 * Turns model facts, preferences, permission and capture events into one running capture, one
 * shortcut and one published status. Entry points change a piece of state and then mostly call
 * `reconcile`, which compares what is wanted with what runs and starts, updates or stops
 * accordingly. Capture events come back through `handle` and save results through `finishSave`,
 * and both end in `reconcile` again. A play is identified by its target's session, which is how
 * late events and stalled captures are told from the current play. Access has to be refreshed
 * before `reconcile`, which reads the stored value and doesn't query the system.
 */
#include "clips/clips.h"

#include <algorithm>
#include <cmath>

#include "base/log.h"
#include "clips/clip_naming.h"
#include "core/game_library.h"
#include "engine/program_names.h"
#include "model/app_model.h"

namespace ombrel {

namespace {

// Changes ASCII letters only, whatever the locale, so the bytes of other UTF-8 characters pass
// through intact.
std::string lowercase(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// No target maps to no session, so one comparison of two results covers a game appearing,
// vanishing or being replaced.
std::optional<std::string> sessionOf(const std::optional<ClipTarget>& target) {
  if (!target) return std::nullopt;
  return target->session();
}

}  // namespace

// Copies what the rules need out of the model. A played game that the library doesn't know stays
// in `playingSince` but gets no `games` entry, and `targets` then skips it.
Clips::ModelFacts Clips::ModelFacts::of(const AppModel& model) {
  ModelFacts facts;
  facts.isDemo = model.isDemo;
  facts.playingSince = *model.playingSince;
  facts.closing = *model.closing;
  const GameLibrary& library = *model.library;
  for (const auto& [id, since] : facts.playingSince) {
    const ::ombrel::Game* game = library.game(GameID{id});
    if (!game) continue;
    ModelFacts::Game entry;
    entry.title = game->title;
    entry.programNames = game->processNames;
    // The main program is added only when the name list lacks it, so it isn't listed twice.
    if (game->mainExe &&
        std::find(entry.programNames.begin(), entry.programNames.end(), *game->mainExe) ==
            entry.programNames.end()) {
      entry.programNames.push_back(*game->mainExe);
    }
    // A game without known processes keeps an empty pid list and can still be matched by its
    // program names.
    if (const auto found = model.running->gamePIDs.find(id); found != model.running->gamePIDs.end()) {
      for (const pid_t pid : found->second) entry.pids.push_back(static_cast<std::int32_t>(pid));
    }
    facts.games[id] = std::move(entry);
  }
  return facts;
}

// Fills each missing service except the two file-manager callbacks, so later code can call them
// without null checks. Nothing is started here: `weak_from_this` yields nothing until a shared_ptr
// owns the object. The status set here is provisional until the first `reconcile`.
Clips::Clips(Services services) : services_(std::move(services)) {
  if (!services_.preferences) services_.preferences = ClipsPreferences::shared();
  if (!services_.accessCheck) services_.accessCheck = std::make_shared<SystemScreenRecordingAccess>();
  if (!services_.capture) services_.capture = std::make_shared<DemoClipCapture>();
  if (!services_.hotkeys) services_.hotkeys = std::make_shared<NoClipHotkey>();
  if (!services_.toasts) services_.toasts = std::make_shared<SilentClipToasts>();
  if (!services_.now) services_.now = &Date::now;
  if (services_.live) unsupported_ = services_.accessCheck->unsupported();
  if (services_.preferences->enabled()) {
    status_ = unsupported_ ? ClipsStatus::unsupported(*unsupported_) : ClipsStatus::ready();
  }
}

// The constructor is private, so `make_shared` can't reach it. Shared ownership is required
// because the callbacks hold weak references to this object.
std::shared_ptr<Clips> Clips::make(Services services) {
  return std::shared_ptr<Clips>(new Clips(std::move(services)));
}

// Builds an instance whose stored answers agree with the given access: revoked, for example, means
// both asked and once granted. Since `live` is false, model updates and access checks leave it
// alone, so access and status are written directly.
std::shared_ptr<Clips> Clips::demo(bool enabled, ClipsAccess access,
                                   std::optional<ClipsStatus> status, ClipLength length,
                                   ClipQuality quality) {
  auto preferences = std::make_shared<ClipsPreferences>(nullptr);
  preferences->setEnabled(enabled);
  preferences->setLength(length);
  preferences->setQuality(quality);
  preferences->setAskedScreenRecording(access != ClipsAccess::notAsked);
  preferences->setHadScreenRecording(access == ClipsAccess::granted || access == ClipsAccess::revoked);
  Services services;
  services.preferences = preferences;
  services.accessCheck = std::make_shared<FixedScreenRecordingAccess>(access == ClipsAccess::granted);
  services.capture = std::make_shared<DemoClipCapture>();
  services.hotkeys = std::make_shared<NoClipHotkey>();
  services.toasts = std::make_shared<SilentClipToasts>();
  services.live = false;
  auto clips = make(std::move(services));
  clips->access_ = access;
  if (status) {
    clips->status_ = *status;
  } else if (!enabled) {
    clips->status_ = ClipsStatus::off();
  } else if (access != ClipsAccess::granted) {
    clips->status_ = ClipsStatus::needsAccess(access);
  } else {
    clips->status_ = ClipsStatus::ready();
  }
  return clips;
}

// Ids count up from 1 and aren't reused, so an old id can't remove a newer observer.
int Clips::observe(std::function<void()> changed) {
  const int id = nextObserver_++;
  observers_.emplace_back(id, std::move(changed));
  return id;
}

void Clips::unobserve(int id) {
  std::erase_if(observers_, [id](const auto& entry) { return entry.first == id; });
}

// Walks a copy, so an observer may add or remove observers while being called. One removed during
// the round can still be called once more.
void Clips::changed() {
  const auto observers = observers_;
  for (const auto& [id, observer] : observers) {
    if (observer) observer();
  }
}

ClipCaptureSettings Clips::settings() const {
  return ClipCaptureSettings(preferences().length(), preferences().quality());
}

void Clips::update(const AppModel& model) {
  if (!services_.live || model.isDemo) return;
  update(ModelFacts::of(model));
}

void Clips::update(const ModelFacts& facts) {
  if (!services_.live || facts.isDemo) return;
  follow(targets(facts));
}

// With clips off, coming back to the app triggers no permission check.
void Clips::becameActive() {
  if (!preferences().enabled()) return;
  refreshAccess();
  reconcile();
}

// Games that are closing are left out, so their capture ends before the play itself does. The
// result follows the order of the game ids, because `playingSince` is a sorted map.
std::vector<ClipTarget> Clips::targets(const ModelFacts& facts) {
  std::vector<ClipTarget> result;
  if (facts.isDemo) return result;
  for (const auto& [id, since] : facts.playingSince) {
    if (facts.closing.contains(id)) continue;
    const auto game = facts.games.find(id);
    if (game == facts.games.end()) continue;
    ClipTarget target;
    target.gameID = id;
    target.title = game->second.title;
    target.since = since;
    for (const std::string& name : game->second.programNames) {
      // A Windows program's windows carry its file name as their class.
      if (ProgramNames::executableName(name)) target.bundleIDs.insert(lowercase(name));
    }
    target.pids.insert(game->second.pids.begin(), game->second.pids.end());
    result.push_back(std::move(target));
  }
  return result;
}

void Clips::follow(const std::vector<ClipTarget>& targets) {
  std::optional<ClipTarget> newest;
  for (const ClipTarget& candidate : targets) {
    // On equal start times the earlier entry in the list stays.
    if (!newest || candidate.since.secondsSinceReference > newest->since.secondsSinceReference) {
      newest = candidate;
    }
  }
  // Has to be worked out before `target_` is overwritten.
  const bool differs = sessionOf(newest) != sessionOf(target_);
  target_ = newest;
  if (differs && newest && preferences().enabled()) refreshAccess();
  // The same play with changed details, such as a new process id, is passed to the running capture
  // instead of restarting it.
  if (newest && running_ && running_->target.session() == newest->session() &&
      !(running_->target == *newest)) {
    running_->target = *newest;
    services_.capture->update(*newest);
  }
  reconcile();
}

// A stalled state counts only for the play it belongs to. A new session shows idle instead of the
// old failure.
ClipsCaptureState Clips::shownState() const {
  if (running_) return captureState_;
  if (stalled_ && target_ && stalled_->first == target_->session()) return stalled_->second;
  return ClipsCaptureState::idle();
}

// Brings capture, shortcut and status in line with the current state, in that order, because the
// shortcut depends on the capture and the status on both the capture state and access. Calling it
// again with nothing changed has no effect and notifies nobody.
void Clips::reconcile() {
  const bool enabled = preferences().enabled();
  std::optional<ClipTarget> wanted;
  if (enabled && !unsupported_ && access_ == ClipsAccess::granted) wanted = target_;
  const ClipCaptureSettings settings = this->settings();
  if (running_) {
    // A new session or quality needs a fresh capture, which the block below starts in the same
    // pass. A change of length alone is handed to the running one.
    if (!wanted || wanted->session() != running_->target.session() ||
        running_->settings.quality != settings.quality) {
      services_.capture->stop();
      running_.reset();
      captureState_ = ClipsCaptureState::idle();
    } else if (running_->settings.seconds != settings.seconds) {
      services_.capture->update(settings);
      running_->settings = settings;
    }
  }
  // A capture that stopped by itself isn't started again for the same session, otherwise each
  // `reconcile` would retry it.
  if (!running_ && wanted && !(stalled_ && stalled_->first == wanted->session())) {
    // Set before `start`, because `handle` ignores events while nothing is marked as running.
    running_ = Running{*wanted, settings};
    captureState_ = ClipsCaptureState::starting();
    const std::string session = wanted->session();
    // The weak reference keeps the capture's callback from prolonging this object's life, and the
    // session lets `handle` drop events of another play.
    std::weak_ptr<Clips> weak = weak_from_this();
    services_.capture->start(*wanted, settings, [weak, session](const ClipCaptureEvent& event) {
      if (auto self = weak.lock()) self->handle(event, session);
    });
  }

  std::optional<ClipHotkey> wantedKey;
  if (running_) wantedKey = preferences().hotkey();
  bool publish = false;
  if (wantedKey != registered_) {
    services_.hotkeys->unregister();
    registered_.reset();
    // The status doesn't carry this flag, so clearing it has to request a notification itself.
    if (hotkeyTaken_) publish = true;
    hotkeyTaken_ = false;
    if (wantedKey) {
      std::weak_ptr<Clips> weak = weak_from_this();
      const bool registered = services_.hotkeys->registerHotkey(*wantedKey, [weak] {
        if (auto self = weak.lock()) self->saveClip();
      });
      // Without a display the note stays until a registration works: the capture ends
      // soon after and lets the shortcut go.
      const bool noDisplay = !registered && services_.hotkeys->displayMissing();
      if (noDisplay != hotkeyNeedsDisplay_) publish = true;
      hotkeyNeedsDisplay_ = noDisplay;
      if (!registered && !noDisplay) {
        hotkeyTaken_ = true;
        publish = true;
      }
    }
    // Stored even when registration failed, so the same refused key isn't tried again on every
    // pass. It is tried again once the wanted key changes or the capture ends and another starts.
    registered_ = wantedKey;
  }
  const ClipsStatus status =
      ClipsStatus::make(enabled, access_, target_, shownState(), saving_, unsupported_);
  if (!(status == status_)) {
    status_ = status;
    publish = true;
  }
  // Notifies last, so observers see capture, shortcut and status already settled.
  if (publish) changed();
}

// Events that arrive after the capture was dropped, or for another session, are ignored.
void Clips::handle(const ClipCaptureEvent& event, const std::string& session) {
  if (!running_ || running_->target.session() != session) return;
  if (std::holds_alternative<ClipCaptureEvent::WaitingForWindow>(event.value)) {
    captureState_ = ClipsCaptureState::starting();
  } else if (std::holds_alternative<ClipCaptureEvent::WindowTooSmall>(event.value)) {
    captureState_ = ClipsCaptureState::tooSmall();
  } else if (const auto* recording = std::get_if<ClipCaptureEvent::Recording>(&event.value)) {
    captureState_ = ClipsCaptureState::recording(recording->step);
  } else if (const auto* stopped = std::get_if<ClipCaptureEvent::Stopped>(&event.value)) {
    // Clears the running capture and records the stall before `reconcile`, which would otherwise
    // start the same session again at once.
    services_.capture->stop();
    running_.reset();
    captureState_ = ClipsCaptureState::idle();
    if (const auto* failed = std::get_if<ClipStopReason::Failed>(&stopped->reason.value)) {
      stalled_ = {session, ClipsCaptureState::failed(failed->message)};
      Log::info("clips", "capture.failed", {{"error", failed->message}});
    } else {
      stalled_ = {session, ClipsCaptureState::failed(localized(
                               "Screen recording was stopped. Clips start again the next time you play.",
                               "Clips stopped recording"))};
      // The stop wasn't a failure, so the permission may have changed and is read again before the
      // status is rebuilt.
      refreshAccess();
      Log::info("clips", "capture.denied");
    }
  }
  reconcile();
}

// Acts on the published status: a save starts only while recording, and the states a player can
// act on or wait out get a toast. The rest return silently.
void Clips::saveClip() {
  if (!preferences().enabled() || !target_) return;
  switch (status_.kind) {
    case ClipsStatus::Kind::needsAccess:
      // `insert` reports whether the session was new, so the hint appears once per play however
      // often the shortcut is used.
      if (toldAboutAccess_.insert(target_->session()).second) {
        services_.toasts->show(ClipToast::needsAccess());
      }
      return;
    case ClipsStatus::Kind::starting:
      services_.toasts->show(ClipToast::nothingYet(status_.game));
      return;
    case ClipsStatus::Kind::tooSmall:
      services_.toasts->show(ClipToast::windowTooSmall(status_.game));
      return;
    case ClipsStatus::Kind::recording:
      break;
    default:
      return;
  }
  if (saving_) return;
  // The flag and status are set before `save`, so a result arriving at once is not overwritten by
  // the saving state.
  saving_ = true;
  // Copied because `target_` may change or vanish before the save ends.
  const std::string title = target_->title;
  status_ = ClipsStatus::saving(title, status_.step);
  changed();
  const std::filesystem::path clip = ClipNaming::uniqueURL(
      preferences().folderURL(), title, services_.now(), services_.timeZone);
  std::weak_ptr<Clips> weak = weak_from_this();
  services_.capture->save(seconds(preferences().length()), clip,
                          [weak, clip, title](ClipSaveResult result) {
                            if (auto self = weak.lock()) self->finishSave(result, clip, title);
                          });
}

// The result holds either the saved length in seconds or an error. The log rounds the length, so
// 29.6 is written as 30.
void Clips::finishSave(const ClipSaveResult& result, const std::filesystem::path& clip,
                       const std::string& title) {
  if (const auto* seconds = std::get_if<double>(&result)) {
    lastSaved_ = clip;
    services_.toasts->show(ClipToast::saved(clip, title, *seconds));
    Log::info("clips", "clip.saved",
              {{"seconds", std::to_string(static_cast<long long>(std::round(*seconds)))}});
  } else {
    const auto& error = std::get<ClipSaveError>(result);
    services_.toasts->show(ClipToast::failed(error.message()));
    Log::info("clips", "clip.failed", {{"error", std::string(error.errorCode())}});
  }
  // Cleared before `reconcile`, which would otherwise build the status as still saving.
  saving_ = false;
  reconcile();
  // `reconcile` stays quiet when status and shortcut are unchanged, but `lastSaved_` may be new,
  // so observers are told regardless.
  changed();
}

void Clips::refresh() {
  refreshAccess();
  reconcile();
}

// Re-reads the permission and publishes, but leaves the capture alone, so callers follow it with
// `reconcile` or `apply`.
void Clips::refreshAccess() {
  if (!services_.live) return;
  unsupported_ = services_.accessCheck->unsupported();
  const bool granted = services_.accessCheck->isGranted();
  // Remembered before access is computed and not unset here, so a later refusal can be told from a
  // permission never given.
  if (granted && !preferences().hadScreenRecording()) preferences().setHadScreenRecording(true);
  access_ = clipsAccess(granted, preferences().askedScreenRecording(),
                        preferences().hadScreenRecording());
  changed();
}

void Clips::setEnabled(bool on) {
  if (on) {
    refreshAccess();
    // Clips stay off where they can't record; the choice is kept for an X11 session.
    if (unsupported_) {
      reconcile();
      return;
    }
    // The preference isn't set here. It changes only if the flow answers with an enable effect,
    // possibly after the explainer.
    apply(flow_.turnOn(access_));
    return;
  }
  // Turning off skips the flow's rules and drops a half-finished explainer, so the next attempt
  // starts from the beginning.
  flow_ = ClipsPermissionFlow{};
  explainer_.reset();
  preferences().setEnabled(false);
  reconcile();
  changed();
}

// Reads access first, so a permission given while the explainer was open counts.
void Clips::proceed() {
  refreshAccess();
  apply(flow_.proceed(access_));
}

void Clips::cancelExplainer() { apply(flow_.cancel()); }

void Clips::fixAccess() {
  refreshAccess();
  apply(flow_.fix(access_));
}

// Carries out the flow's answers in order. Effects that can alter access only set `check`, so a
// list with several of them leads to a single refresh, made before `reconcile`.
void Clips::apply(const std::vector<ClipsPermissionFlow::Effect>& effects) {
  using Kind = ClipsPermissionFlow::Effect::Kind;
  bool check = false;
  for (const auto& effect : effects) {
    switch (effect.kind) {
      case Kind::showExplainer: explainer_ = effect.explainer; break;
      case Kind::closeExplainer: explainer_.reset(); break;
      case Kind::askMacOS:
        preferences().setAskedScreenRecording(true);
        services_.accessCheck->request();
        check = true;
        break;
      case Kind::openSystemSettings: services_.accessCheck->openSettings(); break;
      case Kind::enable:
        preferences().setEnabled(true);
        check = true;
        break;
      case Kind::disable: preferences().setEnabled(false); break;
    }
  }
  if (check) refreshAccess();
  reconcile();
  changed();
}

// `reconcile` passes the new length to a running capture without a restart. The extra `changed` is
// needed because the status may stay equal.
void Clips::setLength(ClipLength length) {
  if (length == preferences().length()) return;
  preferences().setLength(length);
  reconcile();
  changed();
}

// Unlike a new length, a new quality restarts a running capture.
void Clips::setQuality(ClipQuality quality) {
  if (quality == preferences().quality()) return;
  preferences().setQuality(quality);
  reconcile();
  changed();
}

// False means the shortcut is invalid and nothing was stored. True doesn't promise a registration:
// that happens only while a capture runs, and `hotkeyTaken` tells when it was refused.
bool Clips::setHotkey(const ClipHotkey& hotkey) {
  if (!hotkey.isValid()) return false;
  if (!(hotkey == preferences().hotkey())) {
    preferences().setHotkey(hotkey);
    reconcile();
    changed();
  }
  return true;
}

void Clips::setFolder(const std::optional<std::filesystem::path>& folder) {
  // Compares paths as text without touching the disk: "/a/./b/" and "/a/b" both become "/a/b",
  // while "/" keeps its slash.
  const auto standard = [](const std::filesystem::path& path) {
    std::string text = path.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
  };
  // The default folder is stored as no choice at all. No `reconcile` is needed, since `saveClip`
  // reads the folder at each save.
  if (!folder || standard(*folder) == standard(ClipNaming::defaultFolder())) {
    preferences().setFolderPath(std::nullopt);
  } else {
    preferences().setFolderPath(standard(*folder));
  }
  changed();
}

void Clips::showClips() {
  if (!services_.live) return;
  std::error_code error;
  // A clip that was moved or deleted falls through to opening the folder. The error code overload
  // keeps a failed lookup from throwing.
  if (lastSaved_ && std::filesystem::exists(*lastSaved_, error)) {
    if (services_.reveal) services_.reveal(*lastSaved_);
    return;
  }
  const std::filesystem::path folder = preferences().folderURL();
  std::filesystem::create_directories(folder, error);  // by-path: a folder the player chose
  if (services_.openFolder) services_.openFolder(folder);
}

// While a save runs the entry stays but is passed false, matching `saveClip`, which ignores
// requests then. States not listed add nothing to the menu.
std::vector<MenuBarEntry> Clips::menuEntries() const {
  if (!preferences().enabled() || !target_) return {};
  switch (status_.kind) {
    case ClipsStatus::Kind::needsAccess:
      return {MenuBarEntry::status(
          localized("Clips can’t record the screen", "A menu's clips line"))};
    case ClipsStatus::Kind::unsupported:
      return {MenuBarEntry::status(localized("Clips need an X11 session", "A menu's clips line"))};
    case ClipsStatus::Kind::recording: return {MenuBarEntry::saveClip(true)};
    case ClipsStatus::Kind::saving: return {MenuBarEntry::saveClip(false)};
    default: return {};
  }
}

}  // namespace ombrel
