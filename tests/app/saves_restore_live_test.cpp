// The settings window's saves section over the app's own saves centre and real files: a
// backup made by hand, a later save, and Restore… bringing the earlier save back; while a
// program runs in the game's environment the same click restores nothing.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>

#include "saves/live_saves_center.h"
#include "saves/save_test_context.h"
#include "support/qt/qt_testing.h"
#include "ui/settings/saves_section.h"

namespace ombrel {
namespace {

class SavesRestoreLiveTest : public ::testing::Test, protected testing::SaveContextTest {
 protected:
  // The body runs after the members below are built, yet before any test body, so the application
  // exists by the time a test makes its widgets.
  SavesRestoreLiveTest() { testing::qtApp(); }

  std::shared_ptr<ManualMainQueue> main = std::make_shared<ManualMainQueue>();
  FakeClock clock;
  // Read afresh through the fixture at each restore. A text refuses the restore and becomes the
  // section's message; nullopt lets it go ahead.
  std::optional<std::string> blocker;
  // Declared last because its options use main, clock and blocker: it is built after them and the
  // fixture lets go of it before they are destroyed.
  std::shared_ptr<LiveSavesCenter> center = LiveSavesCenter::make(
      {.main = main,
       .targets =
           [this] {
             return testing::unread({testing::saveTarget("Quill", "b1", bottle.prefix())});
           },
       .settingsFile = root.path() / "saves.json",
       .context = [this](const SaveBackupSettings&) { return context; },
       .dataRoot = root.path(),
       .timeZone = "UTC",
       .clock = &clock,
       .restoreBlocker = [this](const BottleID&, const std::string&) { return blocker; }});

  // Work finished by the centre can post to the main queue, and a Qt event can start more work, so
  // one pass may not be enough. Four rounds bound the wait, and the last drain runs what the final
  // round posted.
  void settle() {
    for (int round = 0; round < 4; ++round) {
      main->drain();
      center->finishWork();
      QCoreApplication::processEvents();
    }
    main->drain();
  }

  // Finds the first button with exactly this text, or null. It does not check that the button is
  // visible or enabled.
  static QAbstractButton* button(QWidget& in, const std::string& text) {
    for (auto* each : in.findChildren<QAbstractButton*>())
      if (each->text().toStdString() == text) return each;
    return nullptr;
  }

  std::string save() { return testing::readFile(bottle.driveC() / "users/player/Saved Games/Quill/slot.sav"); }
};

TEST_F(SavesRestoreLiveTest, RestoreInTheSettingsBringsBackTheEarlierSave) {
  bottle.file("users/player/Saved Games/Quill/slot.sav", "level 3");
  // The confirm callback says yes at once, so a click on Restore… goes on without a dialog that
  // would wait for a player.
  SavesSection section({.saves = center,
                        .confirm = [](QWidget*, const std::string&, const std::string&) { return true; }});
  section.lookForSaves();
  settle();
  QAbstractButton* backUp = button(section, "Back Up");
  ASSERT_NE(backUp, nullptr);
  backUp->click();
  settle();
  ASSERT_TRUE(section.message());
  EXPECT_EQ(section.message()->text, "Quill’s saves are backed up.");

  // Overwrites the backed-up "level 3", so the file's content alone tells whether a restore took
  // place.
  bottle.file("users/player/Saved Games/Quill/slot.sav", "level 9, lost the sword");
  blocker = "Quit Quill and anything else in its Windows environment first.";
  QAbstractButton* restore = button(section, "Restore…");
  ASSERT_NE(restore, nullptr);
  restore->click();
  settle();
  ASSERT_TRUE(section.message());
  EXPECT_EQ(section.message()->text, *blocker);
  EXPECT_TRUE(section.message()->problem);
  EXPECT_EQ(save(), "level 9, lost the sword");

  blocker.reset();
  // Looked up again instead of reusing the earlier pointer, since the section may have rebuilt its
  // rows during settle().
  restore = button(section, "Restore…");
  ASSERT_NE(restore, nullptr);
  restore->click();
  settle();
  ASSERT_TRUE(section.message());
  EXPECT_FALSE(section.message()->problem) << section.message()->text;
  EXPECT_EQ(save(), "level 3");
}

}  // namespace
}  // namespace ombrel
