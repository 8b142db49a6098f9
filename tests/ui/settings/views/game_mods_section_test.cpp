/*
 * Tests the section of a game's settings that finds mod loader files and lets the player choose
 * which to use. A section is built over a GameModsState and hands its scan to a callback, which
 * here queues it until the test runs it on another thread. Clicks on the switch or on the
 * popover's boxes send the whole new list of loader names through a second callback. The tests
 * read that list together with the section's status, rows and notes. No state is fed back, so a
 * section keeps showing the choice it was built with.
 */
#include "ui/settings/game_mods_section.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <thread>

#include "support/qt/child_views.h"
#include "support/qt/qt_testing.h"
#include "support/test_support.h"
#include "ui/kit/text_block.h"
#include "ui/settings/game_settings_rows.h"
#include "ui/settings/setting_words.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using Names = std::optional<std::vector<std::string>>;

// A section over the state whose scan waits until the test runs it, on a thread of its own.
struct Rig {
  // The application must exist before the first widget is made. The callbacks hold this, so a Rig
  // has to stay where it was built and must not be copied or moved while its section lives.
  explicit Rig(GameModsState state) {
    testing::qtApp();
    GameModsSection::Inputs in;
    in.state = std::move(state);
    in.set = [this](Names names) { sent.push_back(std::move(names)); };
    in.showFolder = [this] { ++folderShown; };
    in.background = [this](std::function<void()> work) { waiting.push_back(std::move(work)); };
    section = std::make_unique<GameModsSection>(std::move(in));
    section->resize(600, 300);
    section->show();
  }
  // Runs the waiting scans away from the main thread, then lets their results land.
  void runScans() {
    // Joining means the scan's work is done, but not that the section has its result. That arrives
    // through the main thread's event loop, which qWaitFor keeps running until looked() has a
    // value or the wait times out.
    for (std::function<void()>& work : waiting) std::thread(std::move(work)).join();
    waiting.clear();
    ASSERT_TRUE(QTest::qWaitFor([&] { return section->looked().has_value(); }));
  }
  std::vector<std::function<void()>> waiting;
  std::vector<Names> sent;
  int folderShown = 0;
  // Declared last so that it is destroyed first, while the lists its callbacks write to still
  // exist.
  std::unique_ptr<GameModsSection> section;
};

GameModsState state(std::vector<fs::path> folders, std::vector<std::string> chosen = {}) {
  GameModsState made;
  // A game of its own each time: a section carries its game's last scan over to the next.
  static int games = 0;
  // The ids run "g1", "g2" and so on. A copy of a state keeps its id, which is how a test builds a
  // second section for the same game.
  made.gameID = "g" + std::to_string(++games);
  made.folders = std::move(folders);
  made.chosen = std::move(chosen);
  return made;
}

void touch(const fs::path& file) { std::ofstream(file) << "MZ"; }

TEST(GameModsSection, TheScanRunsOffTheMainThreadAndLandsInLooked) {
  const testing::TempDir dir;
  const fs::path game = dir.path() / "Game";
  const fs::path binaries = game / "Binaries";
  fs::create_directories(binaries);
  touch(game / "version.dll");
  touch(binaries / "winhttp.dll");
  // One loader file lies in each folder, so finding both shows that the scan looks into every
  // folder it is given and joins the results.
  const GameModsState scanned = state({game, binaries});
  Rig rig(scanned);

  // Nothing is looked at on the main thread while the section is made.
  ASSERT_EQ(rig.waiting.size(), 1u);
  EXPECT_FALSE(rig.section->looked());
  EXPECT_EQ(rig.section->status(), std::nullopt);

  rig.runScans();
  // The names lose their .dll and come in the known order of loaders, winhttp before version,
  // although version.dll lies in the first folder.
  EXPECT_EQ(rig.section->looked(), (Names{{"winhttp", "version"}}));
  EXPECT_EQ(rig.section->status(),
            "Found winhttp.dll and version.dll in the game\u2019s folder.");
  // The row shows it: the switch is the new row's.
  rig.section->loadSwitch()->click();
  ASSERT_EQ(rig.sent.size(), 1u);
  EXPECT_EQ(rig.sent[0], (Names{{"winhttp", "version"}}));

  // The sheet builds the section again after a change: the status stays while it looks again.
  Rig again(scanned);
  EXPECT_EQ(again.section->status(), rig.section->status());
  EXPECT_EQ(again.waiting.size(), 1u);
}

// The switch must work before a scan has ended. With nothing found it chooses winhttp, and with
// findings it chooses those.
TEST(GameModsSection, WhatTheSwitchChoosesByWhatWasFound) {
  const testing::TempDir dir;
  struct Case {
    const char* name;
    GameModsState state;
    bool scans;
    std::optional<std::string> status;
    Names chosen;
  };
  GameModsState given = state({dir.path()});
  // Findings already in the state take the place of a scan, so the folder is not looked at: it is
  // empty, yet dinput8 is reported.
  given.found = std::vector<std::string>{"dinput8"};
  const Case cases[] = {
      {"folders without a loader file, before the scan ends", state({dir.path()}), true,
       std::nullopt, Names{{"winhttp"}}},
      {"no folders", state({}), false, std::nullopt, Names{{"winhttp"}}},
      {"a state that was looked at already", given, false,
       "Found dinput8.dll in the game\u2019s folder.", Names{{"dinput8"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig(c.state);
    EXPECT_EQ(rig.waiting.size(), c.scans ? 1u : 0u);
    EXPECT_EQ(rig.section->status(), c.status);
    rig.section->loadSwitch()->click();
    ASSERT_EQ(rig.sent.size(), 1u);
    EXPECT_EQ(rig.sent[0], c.chosen);
  }
  // An ended scan that found nothing differs from one still waiting: the first gives this message,
  // the second no status at all.
  Rig empty(state({dir.path()}));
  empty.runScans();
  EXPECT_EQ(empty.section->status(),
            "No loader file in the game\u2019s folder yet. Put the loader there, then play.");
}

TEST(GameModsSection, TheLoaderFileRowIsAButtonThatOpensThePopover) {
  Rig rig(state({}, {"dinput8", "winhttp"}));
  LoaderFileButton* button = rig.section->loaderButton();
  ASSERT_NE(button, nullptr);
  // The button keeps the order of the state, dinput8 first, whereas the popover's boxes below
  // follow the known order.
  EXPECT_EQ(button->names(), "dinput8.dll, winhttp.dll");
  EXPECT_EQ(button->accessibleName().toStdString(), GameSettingCopy::loaderFile().title);
  EXPECT_EQ(button->accessibleDescription().toStdString(), "dinput8.dll, winhttp.dll");
  EXPECT_EQ(rig.section->loaderPopover(), nullptr);

  button->click();
  ASSERT_NE(rig.section->loaderPopover(), nullptr);
  EXPECT_TRUE(rig.section->loaderPopover()->isVisible());
  const std::vector<QCheckBox*>& boxes = rig.section->loaderPopover()->content()->boxes();
  ASSERT_EQ(boxes.size(), 4u);
  std::vector<std::string> titles, ticked;
  for (QCheckBox* box : boxes) {
    titles.push_back(box->text().toStdString());
    if (box->isChecked()) ticked.push_back(box->text().toStdString());
    EXPECT_TRUE(box->isEnabled()) << "two are chosen";
  }
  EXPECT_EQ(titles,
            (std::vector<std::string>{"winhttp.dll", "version.dll", "dinput8.dll", "winmm.dll"}));
  EXPECT_EQ(ticked, (std::vector<std::string>{"winhttp.dll", "dinput8.dll"}));
  // Ticks version.dll. The list sent holds the two loaders chosen before as well, sorted into the
  // known order and not with the new one at the end.
  boxes[1]->click();
  ASSERT_EQ(rig.sent.size(), 1u);
  EXPECT_EQ(rig.sent[0], (Names{{"winhttp", "version", "dinput8"}})) << "in the known order";
  EXPECT_TRUE(testing::savePicture(*rig.section->loaderPopover(), "mods_loader_popover"));
}

TEST(GameModsSection, EachBoxTicksOrUnticksItsLoaderAlone) {
  struct Case {
    const char* name;
    std::vector<std::string> chosen;
    // An index into the popover's boxes, whose order does not depend on what is chosen.
    std::size_t box;  // winhttp, version, dinput8, winmm
    Names sent;
  };
  const Case cases[] = {
      {"unticking the first of two", {"winhttp", "dinput8"}, 0, Names{{"dinput8"}}},
      {"unticking the second of two", {"winhttp", "dinput8"}, 2, Names{{"winhttp"}}},
      {"unticking one of three", {"winhttp", "version", "winmm"}, 1, Names{{"winhttp", "winmm"}}},
      {"ticking a third", {"winhttp", "dinput8"}, 3, Names{{"winhttp", "dinput8", "winmm"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig(state({}, c.chosen));
    rig.section->openLoaderPopover();
    ASSERT_NE(rig.section->loaderPopover(), nullptr);
    QCheckBox* box = rig.section->loaderPopover()->content()->boxes().at(c.box);
    // Read before the click, so one check serves the cases that tick and those that untick.
    const bool wasTicked = box->isChecked();
    box->click();
    EXPECT_NE(box->isChecked(), wasTicked);
    ASSERT_EQ(rig.sent.size(), 1u);
    EXPECT_EQ(rig.sent[0], c.sent);
  }
}

TEST(GameModsSection, TheLastChosenLoaderCannotBeUnticked) {
  Rig rig(state({}, {"dinput8"}));
  rig.section->openLoaderPopover();
  ASSERT_NE(rig.section->loaderPopover(), nullptr);
  const std::vector<QCheckBox*>& boxes = rig.section->loaderPopover()->content()->boxes();
  // Index 2 is dinput8, the single loader chosen. Its box is disabled because unticking it would
  // leave an empty list, and an empty list is how the state says mods are off.
  EXPECT_FALSE(boxes[2]->isEnabled());
  // The other boxes still work: ticking winhttp sends both names.
  boxes[0]->click();
  ASSERT_EQ(rig.sent.size(), 1u);
  EXPECT_EQ(rig.sent[0], (Names{{"winhttp", "dinput8"}}));

  // Mods off: no loader row.
  Rig off(state({}));
  EXPECT_EQ(off.section->loaderButton(), nullptr);
}

TEST(GameModsSection, NotesAndTheFolderButton) {
  GameModsState typed = state({});
  typed.typedOverrides = true;
  const std::string online = GameSettingCopy::modsOnlineNote();
  const std::string overrides = GameSettingCopy::loaderOverrideNote();
  for (const bool typedOverrides : {false, true}) {
    SCOPED_TRACE(typedOverrides ? "typed overrides" : "none typed");
    Rig rig(typedOverrides ? typed : state({}));
    QWidget* notes = testing::childView<QWidget>(*rig.section, "modsNotes");
    ASSERT_NE(notes, nullptr);
    std::vector<std::string> texts;
    for (TextBlock* block : testing::childViews<TextBlock>(*notes)) texts.push_back(block->text());
    // The online note shows in both rounds, and the one on overrides joins it after the player has
    // typed some. Comparing whole lists also fixes their order.
    const std::vector<std::string> expected =
        typedOverrides ? std::vector<std::string>{online, overrides}
                       : std::vector<std::string>{online};
    EXPECT_EQ(texts, expected);
    auto* folder = testing::childView<QAbstractButton>(*rig.section, "modsShowFolder");
    ASSERT_NE(folder, nullptr);
    folder->click();
    EXPECT_EQ(rig.folderShown, 1);
  }
}

}  // namespace
}  // namespace ombrel
