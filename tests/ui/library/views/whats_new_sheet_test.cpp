/*
 * Covers the sheet that shows a version's release notes, and the trigger that offers it once
 * shortly after launch. The sheet is built from a value and optional closures, and its texts and
 * buttons are found by object name, so renaming one breaks the lookups here. Continue asks for
 * dismissal, while the notes count as seen only when the sheet is destroyed. The trigger waits on
 * a main queue that the tests advance by hand and keeps a process-wide flag, which has to be reset
 * before each launch that is played through.
 */
#include "ui/library/whats_new_sheet.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QTest>

#include "base/main_queue.h"
#include "support/qt/child_views.h"
#include "support/qt/qt_testing.h"
#include "ui/kit/sheet_chrome.h"
#include "ui/kit/text_block.h"

namespace ombrel {
namespace {

using Kind = ReleaseNotes::Section::Kind;

// Two sections with three items in all, a date and no test game. The tests below count on these
// numbers and change copies of the value.
WhatsNew notes() {
  return WhatsNew{"1.1",
                  ReleaseNotes::of({{Kind::fresh, "New", {"Games start faster.", "A new shelf."}},
                                    {Kind::other, "Fixed", {"The store sign-in stays."}}}),
                  Date{800'000'000}, std::nullopt};
}

// Collects the text of every block with the given object name, so an empty result means that part
// of the sheet is absent.
std::vector<std::string> texts(QWidget& sheet, const char* name) {
  std::vector<std::string> found;
  for (auto* block : testing::childViews<TextBlock>(sheet, name)) found.push_back(block->text());
  return found;
}

// With a value the sheet shows headings, items and date; without one it shows a single line saying
// so and no date.
TEST(WhatsNewSheet, ShowsTheNotesByTheirSectionsOrSaysThereAreNone) {
  testing::qtApp();
  WhatsNewSheet with({.whatsNew = notes(), .currentVersion = "1.1"});
  EXPECT_EQ(WhatsNewSheet::title({.whatsNew = notes()}), "What’s new in Ombrel 1.1");
  EXPECT_EQ(texts(with, "updateNotesHeading"), (std::vector<std::string>{"New", "Fixed"}));
  // Two items under "New" and one under "Fixed".
  EXPECT_EQ(texts(with, "updateNotesItem").size(), 3u);
  EXPECT_TRUE(texts(with, "whatsNewNoNotes").empty());
  EXPECT_EQ(texts(with, "whatsNewDate").size(), 1u);
  with.resize(with.sizeHint());
  testing::savePicture(with, "whats_new_sheet");

  // Nothing stored for this version, so the title has to take its number from currentVersion.
  WhatsNewSheet without({.whatsNew = std::nullopt, .currentVersion = "1.2"});
  EXPECT_EQ(texts(without, "whatsNewNoNotes"),
            (std::vector<std::string>{"This version has no release notes."}));
  EXPECT_TRUE(texts(without, "whatsNewDate").empty());
  auto* header = testing::childView<SheetHeader>(without, "whatsNewHeader");
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->titleText()->text(), "What’s new in Ombrel 1.2")
      << "the running version without a value";
  without.resize(without.sizeHint());
  testing::savePicture(without, "whats_new_sheet_no_notes");
}

// The test-game button: only with a what-to-test section; it names the played test game or
// asks about any game, and opens the report for the one it names.
TEST(WhatsNewSheet, TheTestGameButtonNamesThePlayedTestGameOrAnyGame) {
  testing::qtApp();
  WhatsNew value = notes();
  // Matched against a game's steamAppID, not its id. Even with it set there is no button title
  // yet, because the notes have no section of the what-to-test kind.
  value.testGame = 620;
  EXPECT_FALSE(WhatsNewSheet::testButtonTitle({.whatsNew = value})) << "no what-to-test section";
  value.notes = ReleaseNotes::of({{Kind::whatToTest, "What to test", {"Portal 2 in co-op."}}});

  GameItem portal;
  portal.id = "portal-2";
  portal.title = "Portal 2";
  portal.steamAppID = 620;
  portal.inLibrary = true;
  portal.playtime = 0;
  // Copied while portal still has no playtime, then given another app id and 90 of playtime: a
  // played game that is not the one to test.
  GameItem other = portal;
  other.id = "other";
  other.steamAppID = 400;
  other.playtime = 90;
  // The right game with playtime 0 does not count, and the played one with app id 400 is not taken
  // in its place.
  EXPECT_FALSE(WhatsNewSheet::testGameOf(value, {other, portal})) << "never played";
  portal.playtime = 60;
  // The same call finds the game once its playtime is above 0. The first part of the result is the
  // game's own id.
  const auto test = WhatsNewSheet::testGameOf(value, {other, portal});
  ASSERT_TRUE(test);
  EXPECT_EQ(test->first, "portal-2");

  std::vector<std::optional<std::string>> reported;
  const auto report = [&](const std::optional<std::string>& id) { reported.push_back(id); };
  // With testGame given, the button names the game and reports its id.
  WhatsNewSheet named({.whatsNew = value, .testGame = test, .report = report});
  auto* button = named.findChild<QAbstractButton*>("whatsNewTestGame");
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->text().toStdString(), "Report How Portal 2 Runs…");
  button->click();
  // The same notes without testGame: the wording turns general, and the report gets the id in
  // selectedPlayed instead.
  WhatsNewSheet any({.whatsNew = value, .selectedPlayed = "other", .report = report});
  auto* anyButton = any.findChild<QAbstractButton*>("whatsNewTestGame");
  ASSERT_NE(anyButton, nullptr);
  EXPECT_EQ(anyButton->text().toStdString(), "Report How a Game Runs…");
  anyButton->click();
  // One report for each click, in the order of the clicks.
  EXPECT_EQ(reported, (std::vector<std::optional<std::string>>{"portal-2", "other"}));
  named.resize(named.sizeHint());
  testing::savePicture(named, "whats_new_sheet_test_game");
}

// Separates the two closures: the button calls dismiss, and destroying the sheet calls seen. Any
// way of closing that destroys the sheet thus marks the notes as seen, and does so once. The inner
// blocks exist to end each sheet's life at a known point.
TEST(WhatsNewSheet, ContinueIsTheDefaultButtonAndClosingAnyWayMarksItSeenOnce) {
  testing::qtApp();
  int dismissed = 0;
  int seen = 0;
  {
    WhatsNewSheet sheet({.whatsNew = notes(),
                         .currentVersion = "1.1",
                         .dismiss = [&] { ++dismissed; },
                         .seen = [&] { ++seen; }});
    auto* done = testing::childView<SheetDoneButton>(sheet, "whatsNewContinue");
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(done->text(), "Continue");
    EXPECT_TRUE(done->isDefault());
    done->click();
    EXPECT_EQ(dismissed, 1);
    EXPECT_EQ(seen, 0) << "stored when the sheet goes, not before";
  }
  EXPECT_EQ(seen, 1);
  {
    // Neither closure is set, so destroying this sheet has nothing to call and the count stays at
    // 1.
    WhatsNewSheet demo({.whatsNew = notes(), .currentVersion = "1.1"});
  }
  EXPECT_EQ(seen, 1) << "a demo sheet stores nothing";
}

// A launch with a window, the trigger on it, and counters for what the trigger asks and opens. The
// closures capture this, so a Launch must not be copied or moved.
struct Launch {
  std::shared_ptr<ManualMainQueue> main = std::make_shared<ManualMainQueue>();
  ViewState state;
  int asked = 0;
  bool busyAsked = false;
  bool answer = true;
  int opened = 0;
  // Declared after the state and the queue, so it is destroyed before them and takes its child,
  // the trigger, along while both still exist.
  QWidget window;
  WhatsNewAtLaunch* trigger = nullptr;

  explicit Launch(bool demo = false) {
    // The flag outlives each test in the process. Without the reset, just the first Launch of a
    // run could ask.
    WhatsNewAtLaunch::launchCheckStarted() = false;
    state.whatsNew = notes();
    trigger = new WhatsNewAtLaunch(
        {.main = main,
         .demo = demo,
         .state = [this] { return &state; },
         .shouldShow =
             [this](const std::optional<WhatsNew>& value, bool busy) {
               ++asked;
               // Kept so that a test can see whether the trigger took a game to be busy at the
               // moment it asked.
               busyAsked = busy;
               return answer && value.has_value();
             },
         .open = [this] { ++opened; }},
        &window);
  }
  // Moves the queue's time forward and then runs what has come due, so seconds of waiting cost no
  // real time.
  void wait(std::chrono::milliseconds d) {
    main->advance(d);
    main->drain();
  }
};

// Checks both sides of the limit: nothing at 2999 ms, one question at 3000. Showing the window
// again starts no second wait.
TEST(WhatsNewAtLaunch, AsksOnceThreeSecondsAfterTheWindowFirstShows) {
  testing::qtApp();
  Launch l;
  l.window.show();
  l.wait(std::chrono::milliseconds(2999));
  EXPECT_EQ(l.asked, 0);
  l.wait(std::chrono::milliseconds(1));
  EXPECT_EQ(l.asked, 1);
  EXPECT_EQ(l.opened, 1);
  EXPECT_FALSE(l.busyAsked);
  l.window.hide();
  l.window.show();
  l.wait(std::chrono::seconds(10));
  EXPECT_EQ(l.asked, 1) << "once per process";
}

TEST(WhatsNewAtLaunch, PassesABusyGameAndKeepsQuietWhenTheRecordSaysNo) {
  testing::qtApp();
  Launch l;
  GameItem starting;
  starting.id = "g";
  starting.state = GameState::starting({});
  // Changed after the trigger was built, and still seen, because the trigger gets a pointer to the
  // state rather than a copy.
  l.state.games.push_back(starting);
  // shouldShow is still asked, but its no keeps the sheet closed.
  l.answer = false;
  l.window.show();
  l.wait(WhatsNewAtLaunch::delay);
  EXPECT_EQ(l.asked, 1);
  EXPECT_TRUE(l.busyAsked);
  EXPECT_EQ(l.opened, 0);
}

TEST(WhatsNewAtLaunch, ADemoModelOrAWindowGoneBeforeTheCheckAsksNothing) {
  testing::qtApp();
  {
    Launch demo(true);
    demo.window.show();
    demo.wait(std::chrono::seconds(5));
    EXPECT_EQ(demo.asked, 0);
  }
  Launch gone;
  gone.window.show();
  // Deleting a child takes it off its parent's list, so the window does not delete it again. The
  // wait it had started must then end without asking.
  delete gone.trigger;
  gone.wait(std::chrono::seconds(5));
  EXPECT_EQ(gone.asked, 0);
  EXPECT_TRUE(WhatsNewAtLaunch::launchCheckStarted()) << "a cut-short wait still counts";
}

}  // namespace
}  // namespace ombrel
