// The Support pane's status lines: each look and sentence from the view state, which stores
// are listed, the Steam repair's line, and the section in the live pane.
#include "ui/settings/support_status.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <atomic>

#include "model/model_fixture.h"
#include "support/qt/qt_testing.h"
#include "ui/kit/tokens.h"
#include "ui/settings/settings_window.h"

namespace ombrel {
namespace {

using namespace SupportStatusLines;

// The colours the expected looks share: sage for in order, amber for something under way or worth
// knowing, rose for an engine issue, muted for what isn't there.
constexpr BrandColor sage = Brand::vineColor;
constexpr BrandColor amber = Color::foil;
constexpr BrandColor rose = Brand::garnetLitColor;
constexpr BrandColor muted = Color::ash;

// The look and the sentence come from separate functions. An issue turns the look rose and brings
// its title as the note, while the text stays "Engine ombrel-9.0".
TEST(SupportStatusLines, TheEngineLineTakesTheFirstRuleThatApplies) {
  struct Case {
    std::string name;
    EngineInfo engine;
    bool issue;
    Look look;
    std::string text;
  };
  const std::string repair = "Repair Engine is there, for when games won’t start.";
  EngineInfo none;
  EngineInfo current;
  current.version = "ombrel-9.0";
  // A copy of current, so the flag alone accounts for the amber look and the added words.
  EngineInfo previous = current;
  previous.usingPrevious = true;
  const std::vector<Case> cases{
      {"not installed",
       none,
       false,
       {muted, false, std::nullopt},
       "The engine installs the first time you press Play"},
      {"in order", current, false, {sage, true, repair}, "Engine ombrel-9.0"},
      {"the previous one",
       previous,
       false,
       {amber, true, repair},
       "Engine ombrel-9.0, the previous one"},
      {"an issue wins", current, true, {rose, true, "The engine is damaged"}, "Engine ombrel-9.0"},
  };
  Issue broken;
  broken.scope = ActivityItem::Scope::engine();
  broken.title = "The engine is damaged";
  Issue other;
  other.scope = ActivityItem::Scope::store(Store::steam);
  other.title = "Steam";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The Steam issue is in each list, and ahead of the engine's, so engineIssue() has to choose
    // by scope. Taking the front one would bring the title "Steam" and turn the other cases rose.
    const std::vector<Issue> issues =
        c.issue ? std::vector<Issue>{other, broken} : std::vector<Issue>{other};
    EXPECT_EQ(engineLook(c.engine, engineIssue(issues)), c.look);
    EXPECT_EQ(engineText(c.engine), c.text);
  }
}

TEST(SupportStatusLines, UpdatesTheGameListAndTheRepairLine) {
  // An update waiting or being installed is amber with a sentence; a skipped version counts as in
  // order and has none.
  EXPECT_EQ(updateLook(UpdateBadge::ready("2.0", {}, std::nullopt, true)),
            (Look{amber, true, "Version 2.0 is ready to install."}));
  EXPECT_EQ(updateLook(UpdateBadge::installing()), (Look{amber, true, "Installing the update…"}));
  EXPECT_EQ(updateLook(UpdateBadge::skipped("2.0")), (Look{sage, true, std::nullopt}));
  // Without a revision the second argument decides: false is a reading still under way, drawn
  // unfilled. A revision such as 42 settles the line with no flag given.
  EXPECT_EQ(gameListLine(std::nullopt, false).second, "Reading the game list…");
  EXPECT_FALSE(gameListLine(std::nullopt, false).first.filled);
  EXPECT_EQ(gameListLine(42).second, "Game list revision 42");
  // Read, and no pack in force: the list the app ships, not a reading that never ends.
  EXPECT_EQ(gameListLine(std::nullopt, true), (std::pair<Look, std::string>{
                                                  Look{sage, true, std::nullopt},
                                                  "The game list that came with Ombrel"}));

  struct Case {
    SupportStatus::Repair repair;
    std::optional<std::string> idle;
    std::string text;
  };
  // Done passes over the idle reason, here "ignored", and a Working without a label falls back to
  // a general sentence. An Idle repair shows the reason if one is given, else explains what the
  // repair does.
  const std::vector<Case> cases{
      {SupportStatus::Working{"Copying files", 0.5}, std::nullopt, "Copying files"},
      {SupportStatus::Working{}, std::nullopt, "Repairing Steam…"},
      {SupportStatus::Failed{"Quit Steam and its games first."}, std::nullopt,
       "Quit Steam and its games first."},
      {SupportStatus::Done{}, "ignored", "Repaired. Your games and sign-ins stayed."},
      {SupportStatus::Idle{}, "Set up Steam first.", "Set up Steam first."},
      {SupportStatus::Idle{}, std::nullopt,
       "Repair Steam puts back the Windows files in its environment. Games and sign-ins stay."},
  };
  for (const Case& c : cases) EXPECT_EQ(repairText(c.repair, c.idle), c.text);
}

// Steam and Battle.net are listed even with no items at all, which is why a null item needs a text
// and a look of its own. Epic is listed by its state: no line when not set up, one as soon as it
// is SettingUp.
TEST(SupportStatusLines, SteamAndBattleNetAlwaysOtherStoresOnceSetUp) {
  std::vector<StoreItem> stores;
  EXPECT_EQ(shownStores(stores), (std::vector<Store>{Store::steam, Store::battlenet}));
  EXPECT_EQ(storeText(Store::steam, nullptr), "Steam isn’t set up");
  EXPECT_EQ(storeLook(nullptr), (Look{muted, false, std::nullopt}));
  StoreItem epic;
  epic.store = Store::epic;
  epic.state = StoreItem::State::notSetUp();
  StoreItem china;
  china.store = Store::battlenetCN;
  // Open, so that its missing line comes from which store it is and not from its state.
  china.state = StoreItem::State{StoreItem::State::Open{}};
  stores = {epic, china};
  EXPECT_EQ(shownStores(stores), (std::vector<Store>{Store::steam, Store::battlenet}))
      << "an unset store and the mainland-China Battle.net have no line";
  stores[0].state = StoreItem::State{StoreItem::State::SettingUp{"setup"}};
  EXPECT_EQ(shownStores(stores), (std::vector<Store>{Store::steam, Store::battlenet, Store::epic}));
  EXPECT_EQ(storeLook(item(stores, Store::epic)), (Look{amber, true, std::nullopt}));
  EXPECT_EQ(storeText(Store::epic, item(stores, Store::epic)), "Epic Games Store is setting up");
}

class SupportPaneTest : public testing::ModelTest {
 protected:
  // Qt widgets need an application object, so it is made before a test body builds a window.
  SupportPaneTest() { testing::qtApp(); }
};

TEST_F(SupportPaneTest, TheStatusSectionLeadsThePaneAndTheEngineLineOpensItsPane) {
  auto model = makeLive();
  SettingsWindow::Inputs inputs;
  inputs.model = model;
  inputs.preferences = std::make_shared<UIPreferences>();
  // Jobs are dropped, so nothing handed to the background ever reports back.
  inputs.background = [](std::function<void()>) {};
  inputs.memory = std::uint64_t(16) << 30;
  inputs.versionLine = "1.0 (1)";
  // Declared before the window, whose callback refers to it, so it outlives the window.
  std::vector<LibraryCommand> asked;
  inputs.requestLibrary = [&](const LibraryCommand& command) { asked.push_back(command); };
  SettingsWindow window(std::move(inputs));
  window.resize(680, 900);
  window.showPane(SettingsPane::support);
  // The status rows carry their sentence in the object name, so finding one checks the whole text
  // as well.
  EXPECT_NE(window.findChild<QWidget*>(QString::fromUtf8("status:Ombrel 1.0 (1)")), nullptr);
  EXPECT_NE(window.findChild<QWidget*>(QString::fromUtf8("status:Steam isn’t set up")), nullptr);
  EXPECT_NE(window.findChild<QWidget*>(QString::fromUtf8("status:Reading the game list…")),
            nullptr);
  testing::savePicture(window, "settings-support-status");
  // The name is worked out from the model's own engine state, so the test doesn't depend on which
  // one makeLive() gives.
  auto* engineRow = window.findChild<QWidget*>(
      QString::fromStdString("status:" + engineText(model->currentView()->engine)));
  ASSERT_NE(engineRow, nullptr);
  auto* open = engineRow->findChild<QAbstractButton*>();
  ASSERT_NE(open, nullptr);
  open->click();
  EXPECT_EQ(window.pane(), SettingsPane::engine);
  EXPECT_EQ(window.markedRow(), SettingsRow::engine);

  // The report row asks the library window for the played games.
  window.showPane(SettingsPane::support);
  // The panes built before are gone first, so only the shown pane's button is pressed.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  for (QAbstractButton* button : window.findChildren<QAbstractButton*>())
    if (button->text() == QString::fromUtf8("Report How a Game Runs…")) button->click();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], LibraryCommand::reportGame(std::nullopt));
}

TEST_F(SupportPaneTest, TheGameListLineEndsItsReadingOnceThePaneHasReadTheRevision) {
  auto model = makeLive();
  // Atomic, so the count holds even if the seam is called away from the test's thread.
  std::atomic<int> reads = 0;
  model->supportSeams.catalogRevision = [&]() -> std::optional<std::int64_t> {
    ++reads;
    return 42;
  };
  SettingsWindow::Inputs inputs;
  inputs.model = model;
  inputs.preferences = std::make_shared<UIPreferences>();
  inputs.background = [](std::function<void()>) {};
  inputs.memory = std::uint64_t(16) << 30;
  inputs.versionLine = "1.0 (1)";
  SettingsWindow window(std::move(inputs));
  window.resize(680, 900);
  window.showPane(SettingsPane::support);
  // No Check Now: coming on screen is enough.
  const QString revision = QString::fromUtf8("status:Game list revision 42");
  // The revision may land some time after showPane(). Each check lets Qt handle its events first,
  // so that the row can change before it is looked for.
  EXPECT_TRUE(drainUntil([&] {
    QCoreApplication::processEvents();
    return window.findChild<QWidget*>(revision) != nullptr;
  })) << "the game list line still reads as being read";
  EXPECT_EQ(window.findChild<QWidget*>(QString::fromUtf8("status:Reading the game list…")),
            nullptr);
  // At least one, since the pane may read more than once before the row appears.
  EXPECT_GE(reads, 1);
}

}  // namespace
}  // namespace ombrel
