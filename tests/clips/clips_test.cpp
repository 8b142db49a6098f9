/*
 * Drives the clips controller through recording fakes and checks the calls it makes, the status it
 * shows and the toasts it raises. Facts about running games go in through update, capture events
 * come back through the callback handed over at start, and a save ends when the test runs the
 * stored completion. The fakes write their calls as short strings, so one comparison covers both
 * what was called and in what order. The access check, the permission flow, the status rule and
 * the toast texts are also tested by themselves.
 */
#include "clips/clips.h"

#include <gtest/gtest.h>

#include "core/preference_store.h"
#include "support/data_root.h"
#include "support/logged_events.h"
#include "base/brand.h"

namespace ombrel {
namespace {

// Takes the place of the screen capture and does nothing on its own; the test plays its part
// through emit and pending. Each call becomes one line, such as "start g 100.0 30 standard" for
// game g launched at 100 with 30 seconds at standard quality.
class RecordingCapture final : public ClipCapturing {
 public:
  void start(const ClipTarget& target, const ClipCaptureSettings& settings, Emit told) override {
    calls.push_back("start " + target.session() + " " + std::to_string(settings.seconds) + " " +
                    std::string(rawValue(settings.quality)));
    // Each start replaces the callback, so a test that needs the one of an earlier capture has to
    // copy it first.
    emit = std::move(told);
  }
  void update(const ClipTarget& target) override {
    calls.push_back("target " + std::to_string(target.pids.size()));
  }
  void update(const ClipCaptureSettings& settings) override {
    calls.push_back("seconds " + std::to_string(settings.seconds));
  }
  void stop() override { calls.push_back("stop"); }
  void save(int lastSeconds, const std::filesystem::path& clip,
            std::function<void(ClipSaveResult)> done) override {
    calls.push_back("save " + std::to_string(lastSeconds));
    saved.push_back(clip);
    // Kept and not run, so the save stays unfinished and the test can look at the status in
    // between.
    pending = std::move(done);
  }
  std::vector<std::string> calls;
  std::vector<std::filesystem::path> saved;
  Emit emit;
  std::function<void(ClipSaveResult)> pending;
};

// Answers a registration with accept and the display question with noDisplay. The two are set
// apart, so a shortcut refused by another owner and one refused for want of a display can both be
// played.
class RecordingHotkeys final : public ClipHotkeyRegistering {
 public:
  bool registerHotkey(const ClipHotkey& hotkey, std::function<void()> pressed) override {
    calls.push_back("register " + hotkey.symbols());
    action = std::move(pressed);
    return accept;
  }
  void unregister() override {
    calls.push_back("unregister");
    action = {};
  }
  bool displayMissing() const override { return noDisplay; }
  bool accept = true;
  bool noDisplay = false;
  std::vector<std::string> calls;
  std::function<void()> action;
};

// Keeps the toasts in the order shown, so the size reveals repeats and back() is the latest.
class RecordingToasts final : public ClipToastPresenting {
 public:
  void show(const ClipToast& toast) override { shown.push_back(toast); }
  std::vector<ClipToast> shown;
};

// A controller on fakes that stay within the test's reach. Members are built in the order
// declared, so store has to stay above preferences, which is made from it.
struct Harness {
  std::shared_ptr<MemoryPreferenceStore> store = std::make_shared<MemoryPreferenceStore>();
  std::shared_ptr<ClipsPreferences> preferences = std::make_shared<ClipsPreferences>(store);
  std::shared_ptr<FixedScreenRecordingAccess> access = std::make_shared<FixedScreenRecordingAccess>(true);
  std::shared_ptr<RecordingCapture> capture = std::make_shared<RecordingCapture>();
  std::shared_ptr<RecordingHotkeys> hotkeys = std::make_shared<RecordingHotkeys>();
  std::shared_ptr<RecordingToasts> toasts = std::make_shared<RecordingToasts>();
  std::shared_ptr<Clips> clips;

  explicit Harness(bool enabled = true) {
    // Both are set before the controller is made, so it starts out with them. The fixed folder
    // makes the path of a saved clip predictable.
    preferences->setEnabled(enabled);
    preferences->setFolderPath("/tmp/clips-controller-test");
    Clips::Services services;
    services.preferences = preferences;
    services.accessCheck = access;
    services.capture = capture;
    services.hotkeys = hotkeys;
    services.toasts = toasts;
    // This is 2026-12-07 20:31:05 in UTC. With the time zone below it fixes the time in the clip's
    // file name.
    services.now = [] { return Date::fromUnixSeconds(1796675465); };
    services.timeZone = "UTC";
    clips = Clips::make(std::move(services));
  }
  // Enters each game under the same id in both maps, once with its launch time and once with its
  // title, executable and processes. The executable is in mixed case, while the target is expected
  // to carry game.exe.
  static Clips::ModelFacts playing(std::vector<std::tuple<std::string, double, std::vector<std::int32_t>>> games) {
    Clips::ModelFacts facts;
    for (const auto& [id, since, pids] : games) {
      facts.playingSince[id] = Date::fromUnixSeconds(since);
      facts.games[id] = {"Title " + id, {"Game.EXE"}, pids};
    }
    return facts;
  }
  // Hands over the whole picture with this one game in it. The same id and since mean that the
  // play goes on; another since means a new launch.
  void play(const std::string& id, double since, std::vector<std::int32_t> pids = {10}) {
    clips->update(playing({{id, since, pids}}));
  }
  // ASSERT leaves only this helper and not the calling test. It fails when no capture has been
  // started, as there is then no callback to run.
  void say(const ClipCaptureEvent& event) {
    ASSERT_TRUE(capture->emit);
    capture->emit(event);
  }
};

TEST(Clips, TheNewestPlayThatIsNotClosingIsRecorded) {
  // Three of the five entries become targets: d is newer but closing, and ghost has no game entry.
  // Of the rest, b and c tie at 200, ahead of a at 100.
  auto facts = Harness::playing({{"a", 100, {1}}, {"b", 200, {2}}, {"c", 200, {3}}, {"d", 300, {4}}});
  facts.closing["d"] = Date::fromUnixSeconds(301);
  facts.playingSince["ghost"] = Date::fromUnixSeconds(900);  // not in the library
  const auto targets = Clips::targets(facts);
  ASSERT_EQ(targets.size(), 3u);
  EXPECT_EQ(targets[0].bundleIDs, std::set<std::string>{"game.exe"});
  Harness h;
  h.clips->update(facts);
  ASSERT_TRUE(h.clips->target());
  EXPECT_EQ(h.clips->target()->gameID, "b") << "a tie keeps the first listed";
  EXPECT_EQ(h.capture->calls, std::vector<std::string>{"start b 200.0 30 standard"});
  // The shortcut is released before it is registered, even the first time, when nothing is held
  // yet.
  EXPECT_EQ(h.hotkeys->calls, (std::vector<std::string>{"unregister", "register Ctrl+Alt+S"}));
  EXPECT_EQ(h.clips->status(), ClipsStatus::starting("Title b"));
}

TEST(Clips, ThePlayIsFollowedInPlaceAndSettingsRestartOnlyForQuality) {
  Harness h;
  h.play("g", 100, {10});
  // The same facts again lead to no call. A further process in the next line only updates the
  // running capture.
  h.play("g", 100, {10});
  h.play("g", 100, {10, 11});
  h.clips->setLength(ClipLength::s60);
  // A length that is already set reaches the capture once, not twice. A new length is passed to
  // the running capture, whereas a new quality needs a stop and a fresh start, and that start
  // carries the 60 seconds set before.
  h.clips->setLength(ClipLength::s60);
  h.clips->setQuality(ClipQuality::light);
  EXPECT_EQ(h.capture->calls, (std::vector<std::string>{"start g 100.0 30 standard", "target 2",
                                                        "seconds 60", "stop",
                                                        "start g 100.0 60 light"}));
  h.play("g", 150, {12});
  EXPECT_EQ(h.capture->calls.back(), "start g 150.0 60 light") << "a new launch is a new play";
}

TEST(Clips, EventsOfAReplacedCaptureChangeNothing) {
  Harness h;
  h.play("g", 100);
  // Copied before the second launch, whose start overwrites the callback in the fake.
  const auto old = h.capture->emit;
  h.play("g", 200);
  // A late event from the first capture must not make the second one look as if it were recording.
  old(ClipCaptureEvent::recording());
  EXPECT_EQ(h.clips->status(), ClipsStatus::starting("Title g"));
  h.say(ClipCaptureEvent::recording());
  EXPECT_EQ(h.clips->status(), ClipsStatus::recording("Title g"));
  // Losing the window takes the status back from recording to starting without ending the
  // capture's part in the play.
  h.say(ClipCaptureEvent::waitingForWindow());
  EXPECT_EQ(h.clips->status(), ClipsStatus::starting("Title g"));
}

TEST(Clips, AStoppedCaptureStallsItsPlayUntilTheNextLaunch) {
  // Declared before the harness, so it is destroyed after it, and the log read at the end belongs
  // to this test alone.
  testing::TempDataRoot root;
  Harness h;
  h.play("g", 100);
  h.say(ClipCaptureEvent::stopped(ClipStopReason::failed("It broke.")));
  EXPECT_EQ(h.clips->status(), ClipsStatus::failed("Title g", "It broke."));
  EXPECT_EQ(h.capture->calls.back(), "stop");
  EXPECT_EQ(h.hotkeys->calls.back(), "unregister") << "no capture, no shortcut";
  h.clips->setEnabled(false);
  h.clips->setEnabled(true);
  // Still the launch at 100, so the count below must stay at one. Without the stall, every update
  // would start a capture that has just failed.
  h.play("g", 100);
  EXPECT_EQ(std::count(h.capture->calls.begin(), h.capture->calls.end(), "start g 100.0 30 standard"), 1)
      << "switching off and on doesn't clear the stall";
  // A later launch time makes it a new play, which clears the stall.
  h.play("g", 300);
  EXPECT_EQ(h.capture->calls.back(), "start g 300.0 30 standard");
  // Lost access also ends in the failed status, but it is logged as capture.denied, so
  // capture.failed still has just the one entry from before.
  h.say(ClipCaptureEvent::stopped(ClipStopReason::accessDenied()));
  EXPECT_EQ(h.clips->status().kind, ClipsStatus::Kind::failed);
  const auto failed = testing::loggedEvents("clips", "capture.failed");
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0]["error"], "It broke.");
  EXPECT_EQ(testing::loggedEvents("clips", "capture.denied").size(), 1u);
}

TEST(Clips, SavePressesFollowTheStatus) {
  testing::TempDataRoot root;
  Harness h;
  h.play("g", 100);
  // The capture has started but has not said that it is recording, so there is nothing to save and
  // each press gets its own toast.
  h.clips->saveClip();
  h.clips->saveClip();
  ASSERT_EQ(h.toasts->shown.size(), 2u) << "nothing to save yet, every press";
  EXPECT_EQ(h.toasts->shown[0], ClipToast::nothingYet("Title g"));
  h.say(ClipCaptureEvent::recording());
  h.clips->saveClip();
  EXPECT_EQ(h.clips->status(), ClipsStatus::saving("Title g"));
  EXPECT_EQ(h.clips->menuEntries(), std::vector{MenuBarEntry::saveClip(false)});
  // A press while a save is running is dropped: the capture still has one save call.
  h.clips->saveClip();
  EXPECT_EQ(std::count(h.capture->calls.begin(), h.capture->calls.end(), "save 30"), 1);
  ASSERT_EQ(h.capture->saved.size(), 1u);
  EXPECT_EQ(h.capture->saved[0],
            "/tmp/clips-controller-test/Title g/Title g 2026-12-07 at 20.31.05.mp4");
  // Finishes the first save with its length in seconds. The toast keeps 31.6 as its value, while
  // its text and the log both round it to 32, and the status returns to recording.
  h.capture->pending(31.6);
  EXPECT_EQ(h.toasts->shown.back(), ClipToast::saved(h.capture->saved[0], "Title g", 31.6));
  EXPECT_EQ(h.toasts->shown.back().detail, "32 seconds of Title g");
  EXPECT_EQ(h.clips->lastSaved(), h.capture->saved[0]);
  EXPECT_EQ(h.clips->status(), ClipsStatus::recording("Title g"));
  h.clips->saveClip();
  // The user gets a full sentence and the log gets the short code disk-full.
  h.capture->pending(ClipSaveError::diskFull());
  EXPECT_EQ(h.toasts->shown.back(),
            ClipToast::failed("There isn’t enough free space on the disk for this clip."));
  const auto saved = testing::loggedEvents("clips", "clip.saved");
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0]["seconds"], "32");
  const auto failed = testing::loggedEvents("clips", "clip.failed");
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0]["error"], "disk-full");
}

TEST(Clips, WithoutAccessThePlayIsToldOnceAndNothingRecords) {
  Harness h;
  // The harness starts with access, so it is taken away before the first play.
  h.access->allowed = false;
  h.play("g", 100);
  EXPECT_EQ(h.clips->status(), ClipsStatus::needsAccess(ClipsAccess::notAsked));
  EXPECT_TRUE(h.capture->calls.empty());
  EXPECT_EQ(h.clips->menuEntries(), std::vector{MenuBarEntry::status("Clips can’t record the screen")});
  h.clips->saveClip();
  // Unlike presses made before the recording begins, these are answered once for the play and not
  // every time.
  h.clips->saveClip();
  EXPECT_EQ(h.toasts->shown.size(), 1u);
  h.access->allowed = true;
  // Access is looked at again when the app becomes active, so the waiting play starts without a
  // new launch. The grant is also stored, which lets a later loss count as revoked instead of not
  // yet asked.
  h.clips->becameActive();
  EXPECT_EQ(h.capture->calls, std::vector<std::string>{"start g 100.0 30 standard"});
  EXPECT_TRUE(h.preferences->hadScreenRecording());
}

TEST(Clips, OffMeansNoCaptureNoShortcutAndATakenShortcutIsNotRetried) {
  Harness h;
  h.hotkeys->accept = false;
  h.play("g", 100);
  EXPECT_TRUE(h.clips->hotkeyTaken());
  // The refusal is remembered: an update for the same play leaves the shortcut calls as they were.
  h.play("g", 100);
  EXPECT_EQ(h.hotkeys->calls, (std::vector<std::string>{"unregister", "register Ctrl+Alt+S"}));
  h.hotkeys->accept = true;
  // Choosing another shortcut does try again, and its success clears the taken mark.
  EXPECT_TRUE(h.clips->setHotkey(ClipHotkey(15, ClipHotkey::control | ClipHotkey::command)));
  EXPECT_FALSE(h.clips->hotkeyTaken());
  // Control alone is not enough for a shortcut. It is turned down, and the earlier choice stays
  // stored.
  EXPECT_FALSE(h.clips->setHotkey(ClipHotkey(1, ClipHotkey::control)));
  EXPECT_EQ(h.preferences->hotkey(), ClipHotkey(15, ClipHotkey::control | ClipHotkey::command));
  h.clips->setEnabled(false);
  EXPECT_EQ(h.clips->status(), ClipsStatus::off());
  EXPECT_EQ(h.capture->calls.back(), "stop");
  EXPECT_EQ(h.hotkeys->calls.back(), "unregister");
  EXPECT_TRUE(h.clips->menuEntries().empty());
}

TEST(Clips, WithoutADisplayTheShortcutSaysSoOnceAndIsNotCalledTaken) {
  Harness h;
  // Registration fails here just as it does for a taken shortcut; only the answer about the
  // display tells the two apart.
  h.hotkeys->accept = false;
  h.hotkeys->noDisplay = true;
  h.play("g", 100);
  EXPECT_FALSE(h.clips->hotkeyTaken());
  EXPECT_TRUE(h.clips->hotkeyNeedsDisplay());
  // The capture can't reach the display either and stops; the note stays with the shortcut.
  h.say(ClipCaptureEvent::stopped(
      ClipStopReason::failed("Clips need an X11 display, and none can be reached.")));
  h.play("g", 100);
  EXPECT_TRUE(h.clips->hotkeyNeedsDisplay());
  EXPECT_FALSE(h.clips->hotkeyTaken());
  // The failed capture stalls the play, and the shortcut is not tried again while it lasts.
  EXPECT_EQ(std::count(h.hotkeys->calls.begin(), h.hotkeys->calls.end(), "register Ctrl+Alt+S"), 1);
  EXPECT_EQ(h.clips->status(),
            ClipsStatus::failed("Title g", "Clips need an X11 display, and none can be reached."));
  h.hotkeys->accept = true;
  h.hotkeys->noDisplay = false;
  // A new launch tries the shortcut again, and its success removes the note.
  h.play("g", 200);
  EXPECT_FALSE(h.clips->hotkeyNeedsDisplay()) << "a shortcut that is held again";
}

TEST(Clips, OnAWaylandSessionClipsStayOffAndSaySo) {
  struct Case {
    const char* name;
    bool enabled;
  };
  // The stored choice differs between the rows, and it must come through unchanged in both.
  for (const Case& c : {Case{"switched on in an X11 session before", true},
                        Case{"never switched on", false}}) {
    SCOPED_TRACE(c.name);
    Harness h(c.enabled);
    h.access->refusal = SystemScreenRecordingAccess::needsX11();
    // The refusal is set after the controller was made, so it has to look again before it can know
    // of it.
    h.clips->refresh();
    h.play("g", 100);
    EXPECT_TRUE(h.capture->calls.empty()) << "a black clip is never recorded";
    EXPECT_TRUE(std::find(h.hotkeys->calls.begin(), h.hotkeys->calls.end(), "register Ctrl+Alt+S") ==
                h.hotkeys->calls.end());
    EXPECT_EQ(h.clips->unsupported(), SystemScreenRecordingAccess::needsX11());
    // Switching on is ignored while the session can't be recorded: the preference keeps its value
    // and no permission sheet opens.
    h.clips->setEnabled(true);
    EXPECT_FALSE(h.clips->explainer()) << "no question about access that can't help";
    EXPECT_EQ(h.preferences->enabled(), c.enabled) << "the choice is kept for an X11 session";
    EXPECT_TRUE(h.capture->calls.empty());
    if (c.enabled) {
      EXPECT_EQ(h.clips->status(), ClipsStatus::unsupported(SystemScreenRecordingAccess::needsX11()));
      EXPECT_EQ(h.clips->status().text(), SystemScreenRecordingAccess::needsX11());
      EXPECT_EQ(h.clips->menuEntries(), std::vector{MenuBarEntry::status("Clips need an X11 session")});
      h.clips->saveClip();
      // The status line already gives the reason, so a press adds no toast.
      EXPECT_TRUE(h.toasts->shown.empty());
    } else {
      // Off goes before unsupported: someone who never switched clips on is not told about the
      // session.
      EXPECT_EQ(h.clips->status(), ClipsStatus::off());
    }
  }
}

TEST(SystemScreenRecordingAccess, AWaylandSessionCantBeRecordedWhateverDisplayIsSet) {
  using Environment = std::map<std::string, std::string>;
  struct Case {
    Environment environment;
    bool unsupported;
  };
  // Either sign of Wayland is enough, even with DISPLAY set, since XWayland provides an X display
  // inside a Wayland session. DISPLAY alone counts as X11.
  const Case cases[] = {
      {{{"XDG_SESSION_TYPE", "wayland"}, {"DISPLAY", ":0"}}, true},
      {{{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"}}, true},
      {{{"WAYLAND_DISPLAY", "wayland-0"}}, true},
      {{{"XDG_SESSION_TYPE", "x11"}, {"DISPLAY", ":0"}}, false},
      {{{"DISPLAY", ":1"}}, false},
      // Without a display the capture and the shortcut say so themselves.
      {{}, false},
  };
  for (const Case& c : cases) {
    // The lookup reads the row's map in place of the process environment, so the result doesn't
    // depend on the session the tests run in.
    SystemScreenRecordingAccess access([&](const std::string& name) -> std::optional<std::string> {
      const auto found = c.environment.find(name);
      if (found == c.environment.end()) return std::nullopt;
      return found->second;
    });
    EXPECT_EQ(access.unsupported().has_value(), c.unsupported) << ::testing::PrintToString(c.environment);
    // Access counts as granted even where recording is unsupported, so callers have to ask both
    // questions.
    EXPECT_TRUE(access.isGranted());
  }
  EXPECT_EQ(SystemScreenRecordingAccess::needsX11(),
            "Clips need an X11 session: on Wayland the game’s window can’t be recorded. To use "
            "clips, choose an X11 (Xorg) session at the login screen.");
}

TEST(Clips, APressOnAWindowTooSmallToRecordSaysSo) {
  Harness h;
  h.play("g", 100);
  h.say(ClipCaptureEvent::windowTooSmall());
  EXPECT_EQ(h.clips->status(), ClipsStatus::tooSmall("Title g"));
  EXPECT_EQ(h.clips->status().text(), "The Title g window is too small to record.");
  h.clips->saveClip();
  ASSERT_EQ(h.toasts->shown.size(), 1u);
  EXPECT_EQ(h.toasts->shown[0].title, "Nothing to save yet");
  // The toast repeats the status line as its detail, so the user learns the reason and not just
  // that nothing was saved.
  EXPECT_EQ(h.toasts->shown[0].detail, "The Title g window is too small to record.");
  EXPECT_TRUE(h.capture->saved.empty());
  // Too small is a passing state: once the capture reports recording, the status follows without a
  // restart.
  h.say(ClipCaptureEvent::recording());
  EXPECT_EQ(h.clips->status(), ClipsStatus::recording("Title g"));
}

TEST(Clips, ADemoInstanceNeverReachesTheSystem) {
  // Starts switched off with access denied, without any services passed in.
  auto demo = Clips::demo(false, ClipsAccess::denied);
  EXPECT_EQ(demo->status(), ClipsStatus::off());
  demo->update(Harness::playing({{"g", 100, {1}}}));
  EXPECT_FALSE(demo->target());
  demo->setEnabled(true);
  // Denied access brings up the sheet that points to the system settings. Proceeding closes it and
  // switches clips on in the demo's own preferences.
  EXPECT_EQ(demo->explainer(), ClipsPermissionFlow::Explainer::systemSettings(false));
  demo->proceed();
  EXPECT_TRUE(demo->preferences().enabled());
  EXPECT_FALSE(demo->explainer());
  demo->setLength(ClipLength::s120);
  EXPECT_EQ(demo->preferences().length(), ClipLength::s120);
  EXPECT_EQ(Clips::demo(true, ClipsAccess::revoked)->status(), ClipsStatus::needsAccess(ClipsAccess::revoked));
}

// Runs single steps of the permission flow and compares the effects returned. The flow only names
// the effects and leaves carrying them out to its caller, so their order can be checked: the sheet
// closes before the system is asked, and enabling comes last.
TEST(ClipsPermissionFlow, EveryStepOfTheTable) {
  using E = ClipsPermissionFlow::Effect;
  using K = E::Kind;
  using X = ClipsPermissionFlow::Explainer;
  const auto show = [](X x) { return E{K::showExplainer, x}; };
  const auto plain = [](K k) { return E{k, std::nullopt}; };
  // Each row gives the sheet open before the step, the step itself, the effects it returns and the
  // sheet open afterwards.
  struct Case {
    const char* name;
    std::optional<X> before;
    std::function<std::vector<E>(ClipsPermissionFlow&)> step;
    std::vector<E> effects;
    std::optional<X> after;
  };
  // Turning on with access enables at once and drops an open sheet; without it a sheet opens or
  // replaces the one there. Proceed and cancel do nothing when no sheet is open. Fix leaves the
  // sheet alone and, with access granted, has no effect at all.
  const Case table[] = {
      {"on, not asked", std::nullopt, [](auto& f) { return f.turnOn(ClipsAccess::notAsked); },
       {show(X::firstTime())}, X::firstTime()},
      {"on, granted", X::firstTime(), [](auto& f) { return f.turnOn(ClipsAccess::granted); },
       {plain(K::enable)}, std::nullopt},
      {"on, denied replaces", X::firstTime(), [](auto& f) { return f.turnOn(ClipsAccess::denied); },
       {show(X::systemSettings(false))}, X::systemSettings(false)},
      {"on, revoked", std::nullopt, [](auto& f) { return f.turnOn(ClipsAccess::revoked); },
       {show(X::systemSettings(true))}, X::systemSettings(true)},
      {"proceed without a sheet", std::nullopt, [](auto& f) { return f.proceed(ClipsAccess::notAsked); },
       {}, std::nullopt},
      {"proceed, not asked", X::firstTime(), [](auto& f) { return f.proceed(ClipsAccess::notAsked); },
       {plain(K::closeExplainer), plain(K::askMacOS), plain(K::enable)}, std::nullopt},
      {"proceed, denied", X::systemSettings(false), [](auto& f) { return f.proceed(ClipsAccess::denied); },
       {plain(K::closeExplainer), plain(K::openSystemSettings), plain(K::enable)}, std::nullopt},
      {"cancel without a sheet", std::nullopt, [](auto& f) { return f.cancel(); }, {}, std::nullopt},
      {"cancel", X::firstTime(), [](auto& f) { return f.cancel(); },
       {plain(K::closeExplainer), plain(K::disable)}, std::nullopt},
      {"fix, granted", X::firstTime(), [](auto& f) { return f.fix(ClipsAccess::granted); }, {},
       X::firstTime()},
      {"fix, revoked", std::nullopt, [](auto& f) { return f.fix(ClipsAccess::revoked); },
       {plain(K::openSystemSettings)}, std::nullopt},
      {"fix, not asked", std::nullopt, [](auto& f) { return f.fix(ClipsAccess::notAsked); },
       {plain(K::askMacOS)}, std::nullopt},
  };
  for (const Case& c : table) {
    ClipsPermissionFlow flow{c.before};
    // The step changes flow, so it has to run before the sheet is compared.
    EXPECT_EQ(c.step(flow), c.effects) << c.name;
    EXPECT_EQ(flow.explainer, c.after) << c.name;
  }
  // The first flag alone makes the access granted. Without it, the third gives revoked and the
  // second gives denied.
  EXPECT_EQ(clipsAccess(false, false, true), ClipsAccess::revoked);
  EXPECT_EQ(clipsAccess(false, true, false), ClipsAccess::denied);
  EXPECT_EQ(clipsAccess(true, false, false), ClipsAccess::granted);
}

// The inputs are weighed in order: switched off, then access, then the target, then the capture.
// The first rows pass a recording capture on purpose, to show that an earlier reason wins over it.
// Saving counts only while recording, so an idle capture with a save flag still reads as starting.
TEST(ClipsStatus, TheRuleAndItsLines) {
  const ClipTarget target{"g", "Quake", {}, {}, {}};
  EXPECT_EQ(ClipsStatus::make(false, ClipsAccess::granted, target, ClipsCaptureState::recording(), false),
            ClipsStatus::off());
  EXPECT_EQ(ClipsStatus::make(true, ClipsAccess::revoked, target, ClipsCaptureState::recording(), false),
            ClipsStatus::needsAccess(ClipsAccess::revoked));
  EXPECT_EQ(ClipsStatus::make(true, ClipsAccess::granted, std::nullopt, ClipsCaptureState::recording(), false),
            ClipsStatus::ready());
  EXPECT_EQ(ClipsStatus::make(true, ClipsAccess::granted, target, ClipsCaptureState::idle(), true),
            ClipsStatus::starting("Quake"));
  EXPECT_EQ(ClipsStatus::make(true, ClipsAccess::granted, target, ClipsCaptureState::recording(), true),
            ClipsStatus::saving("Quake"));
  EXPECT_EQ(ClipsStatus::make(true, ClipsAccess::granted, target, ClipsCaptureState::failed("x"), false),
            ClipsStatus::failed("Quake", "x"));
  EXPECT_EQ(ClipsStatus::needsAccess(ClipsAccess::revoked).text(),
            "Clips are paused until it’s on again for " + std::string(Brand::name) + ".");
  EXPECT_EQ(ClipsStatus::needsAccess(ClipsAccess::denied).text(),
            "Clips start once " + std::string(Brand::name) + " may record the screen.");
  EXPECT_EQ(ClipsStatus::starting("Quake").text(), "Waiting for the Quake window.");
  EXPECT_EQ(ClipsStatus::saving("Quake").text(), "Keeping the last seconds of Quake.");
  EXPECT_EQ(ClipsStatus::failed("Quake", "It broke.").text(), "It broke.");
  // Ready and off have no status line at all, as opposed to an empty one.
  EXPECT_FALSE(ClipsStatus::ready().text());
  EXPECT_FALSE(ClipsStatus::off().text());
}

TEST(Clips, AStepDownShowsInTheStatusLineAndStaysWhileSaving) {
  Harness h;
  h.play("g", 100);
  h.say(ClipCaptureEvent::recording());
  EXPECT_EQ(h.clips->status().text(), "Keeping the last seconds of Title g.");
  // The capture reports a step down as another recording event. The step is part of the status, so
  // the line gives the lower rate and the reason for it.
  h.say(ClipCaptureEvent::recording(ClipStep::halfRate));
  EXPECT_EQ(h.clips->status(), ClipsStatus::recording("Title g", ClipStep::halfRate));
  EXPECT_EQ(h.clips->status().text(),
            "Keeping the last seconds of Title g at 30 frames a second, because frames were dropping.");
  h.say(ClipCaptureEvent::recording(ClipStep::smaller));
  EXPECT_EQ(h.clips->status().text(),
            "Keeping the last seconds of Title g at 720p and 30 frames a second, because frames were "
            "dropping.");
  // The step is carried over into saving, so it isn't lost when the user saves a clip.
  EXPECT_EQ(ClipsStatus::make(true, ClipsAccess::granted, ClipTarget{"g", "Quake", {}, {}, {}},
                              ClipsCaptureState::recording(ClipStep::smaller), true),
            ClipsStatus::saving("Quake", ClipStep::smaller));
}

// Seconds are rounded to whole numbers with a floor of one: 1.4 and 0 both read "1 second", and
// 1.5 reads "2 seconds". Toasts compare by content, so two made alike are equal, while a different
// path or kind alone makes them differ.
TEST(ClipToast, SavedLengthsRoundHalvesAwayAndKindsDiffer) {
  EXPECT_EQ(ClipToast::savedDetail("Quake", 1.4), "1 second of Quake");
  EXPECT_EQ(ClipToast::savedDetail("Quake", 0), "1 second of Quake");
  EXPECT_EQ(ClipToast::savedDetail("Quake", 1.5), "2 seconds of Quake");
  EXPECT_EQ(ClipToast::saved("/a.mp4", "Q", 3), ClipToast::saved("/a.mp4", "Q", 3));
  EXPECT_NE(ClipToast::saved("/a.mp4", "Q", 3), ClipToast::saved("/b.mp4", "Q", 3));
  ClipToast notice = ClipToast::failed("x");
  notice.kind = ClipToast::Kind::notice;
  EXPECT_NE(ClipToast::failed("x"), notice);
}

}  // namespace
}  // namespace ombrel
