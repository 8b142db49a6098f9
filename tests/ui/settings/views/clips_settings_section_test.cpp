// The clips settings section from plain values: its rows by state, the access sheet, and the
// shortcut recorder taking and refusing key presses.
#include "ui/settings/clips_settings_section.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>

#include "support/qt/qt_testing.h"
#include "ui/kit/button_styles.h"
#include "ui/kit/text_block.h"
#include "ui/settings/clips_access_sheet.h"
#include "ui/settings/settings_window.h"

namespace ombrel {
namespace {

// The full state that most tests start from and then change in a field or two. Length and quality
// are positions in the lists above them, so 1 means "30 seconds" and "Standard (1080p)";
// reordering a list changes what is chosen.
ClipsSectionState recordingState() {
  ClipsSectionState state;
  state.enabled = true;
  state.enableDetail = "Keeps the last 30 seconds of the game you’re playing.";
  state.status = ClipsSectionState::Status::recording;
  state.statusTitle = "Keeping the last 30 seconds of Overwatch.";
  state.statusLine = "Press Ctrl+Alt+S to save them.";
  state.lengths = {"15 seconds", "30 seconds", "1 minute", "2 minutes"};
  state.length = 1;
  state.qualities = {"Smaller (720p)", "Standard (1080p)", "High (1440p, HEVC)"};
  state.quality = 1;
  state.qualityDetail = "60 frames a second, about 45 MB for 30 seconds.";
  state.shortcut = "Ctrl+Alt+S";
  state.shortcutSpoken = "Control-Alt-S";
  state.shortcutNote = "Works while a game plays. The Game menu has Save Clip too.";
  state.folder = "~/Videos/Ombrel";
  state.footer = ClipsSettingsSection::footer(true, "about 60 MB");
  return state;
}

// The texts the section shows in its own text blocks (no QObjects of their own class either).
bool showsText(QWidget& section, const std::string& text) {
  // The search goes through all levels and finds hidden widgets too, so a match means that the
  // text block exists in the section, not that it can be seen.
  for (QWidget* child : section.findChildren<QWidget*>()) {
    if (auto* block = dynamic_cast<TextBlock*>(child); block && block->text() == text) return true;
  }
  return false;
}

// Lists the titles in the order the search finds the rows. Hidden rows count as well, so a row
// that should be gone has to be deleted, not just hidden.
std::vector<std::string> rowTitles(QWidget& section) {
  std::vector<std::string> titles;
  // The rows aren't QObjects of their own class, so they are told apart by type.
  for (QWidget* child : section.findChildren<QWidget*>()) {
    if (auto* row = dynamic_cast<SettingsFormRow*>(child)) titles.push_back(row->title());
  }
  return titles;
}

// Feeds the section from plain values and writes down each call it makes. The callbacks hold this
// object's address, so it must not be copied or moved. The section is declared last and so is
// destroyed first, while the state and the call list it may still use are alive.
struct Harness {
  ClipsSectionState state = recordingState();
  std::vector<std::string> calls;
  std::function<void()> changed;
  std::optional<std::string> refusal;
  std::unique_ptr<ClipsSettingsSection> section;

  Harness() {
    // Qt needs its application object before the first widget is made.
    testing::qtApp();
    ClipsSectionActions actions;
    actions.setEnabled = [this](bool on) { calls.push_back(on ? "on" : "off"); };
    actions.setLength = [this](int i) { calls.push_back("length " + std::to_string(i)); };
    // Answers each shortcut with the refusal set by the test: a text refuses the press, and
    // nothing accepts it. The press is recorded either way.
    actions.chooseHotkey = [this](std::uint32_t key, std::uint32_t modifiers) {
      calls.push_back("hotkey " + std::to_string(key) + " " + std::to_string(modifiers));
      return refusal;
    };
    actions.refresh = [this] { calls.push_back("refresh"); };
    actions.cancelExplainer = [this] { calls.push_back("cancel"); };
    actions.proceed = [this] { calls.push_back("proceed"); };
    section = std::make_unique<ClipsSettingsSection>(
        [this] { return state; },
        [this](std::function<void()> told) -> std::function<void()> {
          // Keeps the section's callback so that set can tell it about a new state. The function
          // returned is the way to unsubscribe, and it empties the callback again.
          changed = std::move(told);
          return [this] { changed = {}; };
        },
        actions);
    section->resize(560, 600);
  }
  void set(ClipsSectionState next) {
    // The new state has to be in place before the section is told, because the section is given no
    // values and reads them through its state callback.
    state = std::move(next);
    changed();
    // No event loop runs here, so widgets handed to deleteLater would stay around and be found as
    // old rows. This deletes them at once.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  void key(int key, Qt::KeyboardModifiers modifiers) {
    // The event goes straight to the section, not to the recorder, so no keyboard focus is needed.
    // sendEvent returns only after it was handled, which is why the event can live on the stack.
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QCoreApplication::sendEvent(section.get(), &press);
  }
};

TEST(ClipsSettingsSection, RowsFollowTheSwitchAndTheStatus) {
  Harness h;
  h.section->show();
  EXPECT_EQ(rowTitles(*h.section),
            (std::vector<std::string>{"Save clips while you play",
                                      "Keeping the last 30 seconds of Overwatch.", "Clip length",
                                      "Quality", "Save Clip shortcut", "Folder"}));
  // Showing the section is what asks for the refresh; nothing was pressed yet.
  EXPECT_EQ(h.calls, std::vector<std::string>{"refresh"}) << "a live section checks again on show";
  testing::savePicture(*h.section, "clips-section-recording");
  auto off = recordingState();
  off.enabled = false;
  off.status = ClipsSectionState::Status::none;
  off.footer = ClipsSettingsSection::footer(false, "about 60 MB");
  h.set(off);
  // With clips off only the switch is left, and the rows for status, length, quality, shortcut and
  // folder are gone.
  EXPECT_EQ(rowTitles(*h.section), std::vector<std::string>{"Save clips while you play"});
  // What an X11 grab really holds: the screen where the window is and every app's sound.
  const std::string holds =
      "Clips record the screen where the game’s window is, with anything shown over it, and the "
      "sound of every app, voice chat included. They stay on this computer.";
  EXPECT_EQ(off.footer, holds);
  // While clips are on, the memory sentence comes before the same words about what is recorded;
  // while they are off, only those words remain.
  EXPECT_EQ(recordingState().footer,
            "While a game plays, Clips use about 60 MB of memory and nothing on disk until you "
            "save. " + holds);
  EXPECT_TRUE(showsText(*h.section, holds)) << "the footer is what the section shows";
  auto revoked = recordingState();
  revoked.status = ClipsSectionState::Status::access;
  revoked.statusTitle = "Screen recording was turned off";
  h.set(revoked);
  EXPECT_NE(h.section->findChild<QuietButton*>("clipsFixAccess"), nullptr);
}

TEST(ClipsSettingsSection, WhereClipsCantRecordTheSwitchIsOffAndSaysWhy) {
  Harness h;
  const std::string why =
      "Clips need an X11 session: on Wayland the game’s window can’t be recorded.";
  auto wayland = recordingState();
  wayland.enabled = false;
  wayland.status = ClipsSectionState::Status::none;
  wayland.unsupported = why;
  wayland.enableDetail = why;
  h.set(wayland);
  auto* toggle = h.section->findChild<QCheckBox*>("clipsEnabled");
  ASSERT_NE(toggle, nullptr);
  EXPECT_FALSE(toggle->isChecked());
  EXPECT_FALSE(toggle->isEnabled());
  EXPECT_EQ(rowTitles(*h.section), std::vector<std::string>{"Save clips while you play"});
  EXPECT_TRUE(showsText(*h.section, why));
  // Qt ignores click on a disabled button, so no "on" is recorded. The list is empty altogether
  // because this section was never shown and so never asked for a refresh.
  toggle->click();
  EXPECT_TRUE(h.calls.empty()) << "a dimmed switch can't be turned on";
}

TEST(ClipsSettingsSection, TheSwitchAndPickersCallTheController) {
  Harness h;
  h.section->findChild<QCheckBox*>("clipsEnabled")->click();
  auto* length = h.section->findChild<QComboBox*>("clipsLength");
  ASSERT_NE(length, nullptr);
  EXPECT_EQ(length->currentIndex(), 1);
  // Qt sends activated only when a person picks an entry, not when code sets the index, so the
  // test sends the signal itself.
  emit length->activated(3);
  EXPECT_EQ(h.calls, (std::vector<std::string>{"off", "length 3"}));
}

TEST(ClipsSettingsSection, TheExplainerOpensTheAccessSheetAndItsButtonsAnswer) {
  Harness h;
  auto asking = recordingState();
  asking.enabled = false;
  asking.explainer = "revoked";
  h.set(asking);
  ClipsAccessSheet* sheet = nullptr;
  // The sheet is a window of its own, so it is looked for among the application's windows. The
  // visibility check passes over sheets that are closed but not yet deleted.
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* s = dynamic_cast<ClipsAccessSheet*>(w); s && s->isVisible()) sheet = s;
  }
  ASSERT_NE(sheet, nullptr);
  // Both buttons are pressed on the same sheet. The callbacks only record the calls and the state
  // still holds its explainer, so the sheet has to outlast the first press.
  sheet->findChild<QAbstractButton*>("clipsAccessCancel")->click();
  sheet->findChild<QAbstractButton*>("clipsAccessProceed")->click();
  EXPECT_EQ(h.calls, (std::vector<std::string>{"cancel", "proceed"}));
  asking.explainer.reset();
  h.set(asking);
}

TEST(ClipHotkeyRecorder, ItTakesTheNextKeyPressAndSaysWhyOneIsRefused) {
  Harness h;
  h.section->show();
  ClipHotkeyRecorder* recorder = h.section->recorder();
  ASSERT_NE(recorder, nullptr);
  recorder->toggleRecording();
  ASSERT_TRUE(recorder->recording());
  // From here on the harness refuses each press until the refusal is cleared, which covers both S
  // and Shift-Escape.
  h.refusal = "Hold two of Ctrl, Alt and Super, so the game keeps its own keys.";
  h.key(Qt::Key_S, Qt::NoModifier);
  EXPECT_TRUE(recorder->recording()) << "a refused press keeps recording";
  EXPECT_EQ(recorder->problem(), h.refusal);
  h.key(Qt::Key_Escape, Qt::ShiftModifier);
  EXPECT_TRUE(recorder->recording()) << "Shift-Escape is a candidate, not a cancel";
  // Cleared before the next press, so R with Ctrl and Meta is accepted, which ends the recording
  // and removes the problem text.
  h.refusal.reset();
  h.key(Qt::Key_R, Qt::ControlModifier | Qt::MetaModifier);
  EXPECT_FALSE(recorder->recording());
  EXPECT_FALSE(recorder->problem());
  // The callback doesn't get Qt's own key codes: S arrives as 1 without modifiers, Shift-Escape as
  // 53 with 512, and R with Ctrl and Meta as 15 with 4352. The refused presses are in the list
  // too, since the recorder has to ask before it knows.
  EXPECT_EQ(h.calls, (std::vector<std::string>{"refresh", "hotkey 1 0", "hotkey 53 512",
                                               "hotkey 15 4352"}));
  recorder->toggleRecording();
  h.key(Qt::Key_Escape, Qt::NoModifier);
  EXPECT_FALSE(recorder->recording()) << "Escape alone cancels";
  recorder->toggleRecording();
  recorder->toggleRecording();
  EXPECT_FALSE(recorder->recording()) << "a second click cancels";
  h.key(Qt::Key_T, Qt::ControlModifier | Qt::AltModifier);
  // The count is still the refresh and the three shortcuts from before: neither the cancelling
  // Escape nor Ctrl+Alt+T reached the callback.
  EXPECT_EQ(h.calls.size(), 4u) << "keys go on to the app once recording ended";
}

TEST(ClipsAccessSheet, TextsByExplainer) {
  EXPECT_EQ(ClipsAccessSheet::title("first"), "Record your games for clips");
  EXPECT_EQ(ClipsAccessSheet::title("revoked"), "Allow screen recording for clips");
  EXPECT_EQ(ClipsAccessSheet::primaryTitle("first"), "Continue");
  // The last point depends on the reason for asking, so the symbols tell the two lists apart
  // without comparing their texts.
  EXPECT_EQ(ClipsAccessSheet::points("first", "Ctrl+Alt+S").back().symbol, "calendar");
  EXPECT_EQ(ClipsAccessSheet::points("denied", "Ctrl+Alt+S").back().symbol, "gearshape");
  // Reads the third point by position, so the list needs at least three and their order matters.
  // The shortcut passed in has to end its sentence.
  const std::string third = ClipsAccessSheet::points("first", "Ctrl+Alt+S")[2].text;
  EXPECT_TRUE(third.ends_with("Ctrl+Alt+S.")) << third;
  EXPECT_NE(ClipsAccessSheet::detail("revoked").find("stopped letting"), std::string::npos);
  testing::qtApp();
  ClipsAccessSheet sheet("first", "Ctrl+Alt+S", {}, {});
  // The sheet is never shown here, so it is sized by hand before its width is checked and its
  // picture is saved.
  sheet.adjustSize();
  EXPECT_EQ(sheet.width(), 480);
  testing::savePicture(sheet, "clips-access-first");
}

}  // namespace
}  // namespace ombrel
