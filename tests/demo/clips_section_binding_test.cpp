// The clips section's values read from a live clips controller: what the switch and the
// shortcut row say where clips can't record or the shortcut can't be held.
#include "demo/clips_section_binding.h"

#include <gtest/gtest.h>

#include "core/preference_store.h"

namespace ombrel {
namespace {

// Stands in for the system's shortcut grabbing: it grabs nothing and drops the callback, so the
// shortcut never fires in these tests. The two flags are read at each call, so a test can change
// the answer after the controller is built.
class RefusingHotkeys final : public ClipHotkeyRegistering {
 public:
  bool registerHotkey(const ClipHotkey&, std::function<void()>) override { return accept; }
  void unregister() override {}
  bool displayMissing() const override { return noDisplay; }
  bool accept = true;
  bool noDisplay = false;
};

struct Live {
  std::shared_ptr<ClipsPreferences> preferences =
      std::make_shared<ClipsPreferences>(std::make_shared<MemoryPreferenceStore>());
  std::shared_ptr<FixedScreenRecordingAccess> access = std::make_shared<FixedScreenRecordingAccess>(true);
  std::shared_ptr<RefusingHotkeys> hotkeys = std::make_shared<RefusingHotkeys>();
  std::shared_ptr<Clips> clips;

  Live(std::optional<std::string> refusal, bool accept, bool noDisplay) {
    preferences->setEnabled(true);
    access->refusal = std::move(refusal);
    hotkeys->accept = accept;
    hotkeys->noDisplay = noDisplay;
    Clips::Services services;
    services.preferences = preferences;
    services.accessCheck = access;
    services.capture = std::make_shared<DemoClipCapture>();
    services.hotkeys = hotkeys;
    clips = Clips::make(std::move(services));
    // One game is reported as playing. The key "g" has to be the same in both maps, since it ties
    // the start time to the game's name and program.
    Clips::ModelFacts facts;
    facts.playingSince["g"] = Date::fromUnixSeconds(100);
    facts.games["g"] = {"Quake", {"quake.exe"}, {10}};
    clips->update(facts);
  }
};

TEST(ClipsSectionBinding, TheShortcutRowSaysWhyTheShortcutIsntHeld) {
  struct Case {
    const char* name;
    bool accept;
    bool noDisplay;
    std::string note;
  };
  // In the last case the grab is refused as well as the display missing, and the note names the
  // display. So a missing display wins over the "another app" wording, which is right only when a
  // display is there.
  const Case cases[] = {
      {"held", true, false, "Works while a game plays. The Game menu has Save Clip too."},
      {"another program's", false, false,
       "Another app uses this shortcut. Pick another, or use Save Clip in the Game menu."},
      {"no display", false, true, "The shortcut needs an X11 display, and none can be reached."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Live live(std::nullopt, c.accept, c.noDisplay);
    EXPECT_EQ(ClipsSectionBinding::state(*live.clips, false).shortcutNote, c.note);
  }
}

TEST(ClipsSectionBinding, ChoosingAShortcutRefusesWhatLinuxOrAnotherProgramHolds) {
  // Short names for the modifier bits, joined with | below. The messages show how they read on
  // Linux: C | O is Ctrl+Alt and O | M is Alt+Super.
  constexpr std::uint32_t C = ClipHotkey::control, O = ClipHotkey::option,
                          M = ClipHotkey::command;
  const Live live(std::nullopt, true, false);
  // chooseHotkey answers std::nullopt when the shortcut is taken, or the sentence that explains
  // the refusal. The preference is checked after each call because a refusal must leave it as it
  // was.
  const ClipsSectionActions actions = ClipsSectionBinding::actions(live.clips, nullptr);
  // The X server keeps Ctrl+Alt+F1 for the consoles: refused before any grab.
  EXPECT_EQ(actions.chooseHotkey(122, C | O),
            "Ctrl+Alt+F1 switches to another console, so Linux keeps it for that.");
  EXPECT_EQ(live.preferences->hotkey(), ClipHotkey::defaultHotkey());
  // A free one is taken.
  EXPECT_EQ(actions.chooseHotkey(40, C | M), std::nullopt);
  EXPECT_EQ(live.preferences->hotkey(), ClipHotkey(40, C | M));
  // One the X server refuses to grab is refused, and the one before stays.
  live.hotkeys->accept = false;
  EXPECT_EQ(actions.chooseHotkey(1, O | M),
            "Another program already uses Alt+Super+S. Choose another shortcut.");
  EXPECT_EQ(live.preferences->hotkey(), ClipHotkey(40, C | M));
}

TEST(ClipsSectionBinding, OnAWaylandSessionTheSwitchIsOffAndSaysWhy) {
  // The reason goes in as the access refusal and must come back unchanged in both texts of the
  // state.
  const std::string why = SystemScreenRecordingAccess::needsX11();
  const Live live(why, true, false);
  const ClipsSectionState state = ClipsSectionBinding::state(*live.clips, false);
  EXPECT_FALSE(state.enabled) << "off, though the choice made in an X11 session is kept";
  // Live switched the preference on, and reading the state must not switch it off: only the shown
  // value is off.
  EXPECT_TRUE(live.preferences->enabled());
  EXPECT_EQ(state.unsupported, why);
  EXPECT_EQ(state.enableDetail, why);
  EXPECT_EQ(state.status, ClipsSectionState::Status::none);
}

}  // namespace
}  // namespace ombrel
