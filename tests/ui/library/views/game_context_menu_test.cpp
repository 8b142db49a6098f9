/*
 * Tests the menu of a game tile in the steps it passes through: entries lists what a game offers
 * in its present state, run turns one entry into a call, and make builds a QMenu from the same
 * entries. The calls go either to a Recorder, which writes them down as text, or to the ones made
 * by windowCalls, which change the collections and the window's sheet. Games come from the fixture
 * library by id and are copied before a test alters them.
 */
#include "ui/library/game_context_menu.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <ostream>

#include "support/qt/qt_testing.h"
#include "ui/library/fake_preview_timer.h"
#include "ui/library/library_context.h"
#include "ui/library/views/all_games_fixture.h"

namespace ombrel {
namespace {

using Kind = GameContextMenu::Entry::Kind;
using Sheet = LibraryUIState::Sheet;

// Throws on an unknown id, so the failure names the game instead of coming from a null pointer.
// The reference points into the view, which has to live as long as it is used.
const GameItem& fixtureGame(const ViewState& view, const std::string& id) {
  const GameItem* found = view.game(id);
  if (!found) throw std::runtime_error("no fixture game " + id);
  return *found;
}

// The titles with "—" for each divider.
std::vector<std::string> shown(const std::vector<GameContextMenu::Entry>& entries) {
  // A divider belongs to the entry after it, so a list whose first entry has one begins with "—".
  std::vector<std::string> titles;
  for (const auto& entry : entries) {
    if (entry.dividerBefore) titles.push_back("—");
    titles.push_back(entry.title);
  }
  return titles;
}

struct MenuCase {
  // Also becomes the last part of the test's name, so it must be unique and made of letters,
  // digits and underscores only.
  const char* name;
  std::string game;
  // May alter the game, the view or both; left empty, the fixture is used as it is.
  std::function<void(GameItem&, ViewState&)> change;
  bool favorite;
  std::vector<std::string> titles;
};

// GoogleTest finds this by argument type and prints the name of the case in place of its raw
// bytes.
void PrintTo(const MenuCase& c, std::ostream* out) { *out << c.name; }

class MenuEntries : public ::testing::TestWithParam<MenuCase> {};

TEST_P(MenuEntries, FollowTheGamesState) {
  const MenuCase& c = GetParam();
  auto view = testing::fixtureLibrary();
  // A copy, so a change to the game doesn't reach the one listed in the view; entries is handed
  // the changed copy directly.
  GameItem game = fixtureGame(*view, c.game);
  // Calling an empty std::function throws, and many cases have none.
  if (c.change) c.change(game, *view);
  EXPECT_EQ(shown(GameContextMenu::entries(game, *view, c.favorite)), c.titles);
}

// Neighbouring cases often use the same game with one thing changed, so the difference between
// their lists shows what that change does. Cinder Road, for instance, loses "Remove from Library…"
// and the divider before it once storesScanned is false, and everything else stays.
INSTANTIATE_TEST_SUITE_P(
    States, MenuEntries,
    ::testing::Values(
        MenuCase{"installedStoreGame",
                 "peak",
                 {},
                 false,
                 {"Play Hollow Peak", "—", "Favorite", "Add to Collection…", "—", "Game Settings…",
                  "Show in the file manager", "Open Steam", "Report How It Runs…"}},
        MenuCase{
            "playingGameOffersStopAfterItsAction",
            "tide",
            {},
            true,
            {"Show Brass Tide", "Stop Brass Tide…", "—", "Unfavorite", "Add to Collection…", "—",
             "Game Settings…", "Show in the file manager", "Open Steam", "Report How It Runs…"}},
        MenuCase{"startingGameHasNoStop",
                 "tide",
                 [](GameItem& game, ViewState&) {
                   // The same game offers Stop in the case above, where it is playing; while it is
                   // starting it doesn't.
                   game.state = GameState::starting({});
                   // With no playtime, the report entry that the playing case lists is expected to
                   // be gone as well.
                   game.playtime = 0;
                 },
                 false,
                 {"Show Brass Tide", "—", "Favorite", "Add to Collection…", "—", "Game Settings…",
                  "Show in the file manager", "Open Steam"}},
        MenuCase{"addedGameNeverPlayedCanBeRemoved",
                 "moon",
                 {},
                 false,
                 {"Play Moonfall", "—", "Favorite", "Add to Collection…", "—", "Game Settings…",
                  "Show in the file manager", "—", "Remove from Library…"}},
        MenuCase{
            "uninstalledStoreGameOnceScanned",
            "cinder",
            {},
            false,
            {"Install Cinder Road", "—", "Favorite", "Add to Collection…", "—", "Game Settings…",
             "Open Steam", "Report How It Runs…", "—", "Remove from Library…"}},
        MenuCase{"uninstalledStoreGameBeforeTheScan",
                 "cinder",
                 [](GameItem& game, ViewState&) { game.storesScanned = false; },
                 false,
                 {"Install Cinder Road", "—", "Favorite", "Add to Collection…", "—",
                  "Game Settings…", "Open Steam", "Report How It Runs…"}},
        MenuCase{"disabledActionStartsWithTheDivider",
                 "harbor",
                 {},
                 false,
                 {"—", "Favorite", "Add to Collection…", "—", "Game Settings…",
                  "Show in the file manager"}},
        MenuCase{"catalogEntryWithItsStoreSetUp",
                 "ember",
                 {},
                 false,
                 {"Install Ember Saga", "Open Steam"}},
        MenuCase{"catalogEntryWhileItsStoreSetsUp",
                 "ember",
                 [](GameItem&, ViewState& view) {
                   // Changes the store's row and not the game: "Open Steam" goes while Steam is
                   // setting up, but "Install Ember Saga" stays.
                   view.stores[0].state = StoreItem::State::settingUp("setup:steam");
                 },
                 false,
                 {"Install Ember Saga"}},
        MenuCase{"aStoreThatNeedsAttentionStillOpens",
                 "ember",
                 [](GameItem&, ViewState& view) {
                   // Unlike a store that is setting up, one that needs attention keeps its "Open
                   // Steam" entry.
                   view.stores[0].state = StoreItem::State::needsAttention("issue");
                 },
                 false,
                 {"Install Ember Saga", "Open Steam"}},
        MenuCase{"aStoreWithoutARowDoesNotOpen",
                 "harbor",
                 [](GameItem& game, ViewState&) { game.store = Store::epic; },
                 false,
                 {"—", "Favorite", "Add to Collection…", "—", "Game Settings…",
                  "Show in the file manager"}}),
    [](const auto& test) { return std::string(test.param.name); });

// What each entry calls, recorded.
struct Recorder {
  std::vector<std::string> calls;
  // Keeps the last sheet whole, as the recorded line has only its id and can't show what the sheet
  // was opened with.
  std::optional<Sheet> sheet;
  // The functions hold a pointer to this recorder, so it must stay in place for as long as they
  // may be called.
  GameContextMenu::Calls wire() {
    return {
        .perform =
            [this](const PrimaryAction& action, const std::string& id) {
              // Uses the button title of the action's kind, so play on Cinder Road is recorded as
              // "perform Play cinder".
              calls.push_back("perform " + PrimaryAction::buttonTitle(action.kind) + " " + id);
            },
        .stop = [this](const std::string& id,
                       const std::string& title) { calls.push_back("stop " + id + " " + title); },
        .toggleFavorite = [this](const std::string& id) { calls.push_back("favorite " + id); },
        .pickCollection = [this](const std::string& id) { calls.push_back("pick " + id); },
        .show =
            [this](const Sheet& shown) {
              sheet = shown;
              calls.push_back("sheet " + shown.id());
            },
        .revealInFinder = [this](const std::string& id) { calls.push_back("reveal " + id); },
        .openStore = [this](Store store) { calls.push_back("store " + store::title(store)); },
        .remove = [this](
                      const std::string& id,
                      const std::string& title) { calls.push_back("remove " + id + " " + title); },
    };
  }
};

TEST(GameContextMenu, EachEntryCallsItsAction) {
  auto view = testing::fixtureLibrary();
  GameItem game = fixtureGame(*view, "cinder");
  // Playing brings in the Stop entry, and the primary action is set to match, so one list covers
  // eight different calls.
  game.state = GameState::playing(Date{1});
  game.primary = PrimaryAction::play();
  Recorder record;
  const auto calls = record.wire();
  // Runs the entries in menu order, so the recorded lines check the order of the menu too.
  for (const auto& entry : GameContextMenu::entries(game, *view, false))
    GameContextMenu::run(entry, game, calls);
  EXPECT_EQ(record.calls,
            (std::vector<std::string>{"perform Play cinder", "stop cinder Cinder Road",
                                      "favorite cinder", "pick cinder", "sheet gameSettings:cinder",
                                      "reveal cinder", "store Steam", "sheet runReport:cinder"}));
  // The report sheet opens blank: no verdict, no note, no logs.
  EXPECT_EQ(record.sheet, (Sheet{Sheet::RunReport{"cinder", std::nullopt, "", false}}));

  GameItem added = fixtureGame(*view, "moon");
  Recorder removal;
  // The playing game's list has no remove entry, so this one is written by hand. It passes both
  // the id and the title.
  GameContextMenu::run({Kind::remove, "Remove from Library…", true}, added, removal.wire());
  EXPECT_EQ(removal.calls, std::vector<std::string>{"remove moon Moonfall"});
}

TEST(GameContextMenu, TheWindowsCallsFileAndOpenSheetsThroughItsState) {
  testing::qtApp();
  // Shared with the window's state through allGames, so the test can see here what the menu
  // changes there.
  auto collections = std::make_shared<LibraryCollections>(std::nullopt);
  LibraryUIState::Inputs inputs;
  inputs.preferences = std::make_shared<UIPreferencesStandIn>();
  inputs.allGames = std::make_shared<AllGamesState>(AllGamesState::Choices{}, collections);
  // A fake timer over fake waits, so no real time passes in this test.
  inputs.previewTimer =
      std::make_unique<testing::FakePreviewTimer>(std::make_shared<testing::FakeWaits>());
  LibraryUIState ui(std::move(inputs));
  // Has the window's state but null for the other two, which is why only entries that work through
  // that state have an effect below.
  LibraryContext context{nullptr, nullptr, &ui};
  const auto calls = GameContextMenu::windowCalls(context, nullptr);
  auto view = testing::fixtureLibrary();
  // Refers into the view above and is passed to each run, so the view has to stay until the end.
  const GameItem& peak = fixtureGame(*view, "peak");

  GameContextMenu::run({Kind::favorite, "Favorite"}, peak, calls);
  // Read from the collections directly, which shows that the call went through the window's state
  // to the shared object.
  EXPECT_TRUE(collections->isFavorite("peak"));
  GameContextMenu::run({Kind::addToCollection, "Add to Collection…"}, peak, calls);
  // Adding to a collection only records which game a collection is being picked for; no collection
  // is chosen yet.
  EXPECT_EQ(collections->picking, CollectionPick{"peak"});
  GameContextMenu::run({Kind::settings, "Game Settings…"}, peak, calls);
  EXPECT_EQ(ui.shownSheet(), (Sheet{Sheet::GameSettings{"peak"}}));
  // Without a model or questions the rest do nothing, and nothing breaks.
  GameContextMenu::run({Kind::primary, "Play Hollow Peak"}, peak, calls);
  GameContextMenu::run({Kind::stop, "Stop Hollow Peak…"}, peak, calls);
  GameContextMenu::run({Kind::remove, "Remove from Library…"}, peak, calls);
}

TEST(GameContextMenu, TheMenuShowsTheEntriesAsWritten) {
  testing::qtApp();
  auto view = testing::fixtureLibrary();
  GameItem game = fixtureGame(*view, "moon");
  // Holds both things Qt might interpret: an ampersand, which marks a shortcut letter in action
  // texts, and tags.
  game.title = "Tom & <b>Jerry</b>";
  Recorder record;
  QWidget parent;
  QMenu* menu = GameContextMenu::make(game, *view, false, record.wire(), &parent);
  QStringList texts;
  int separators = 0;
  for (QAction* action : menu->actions()) {
    // Separators are actions too but have no title of their own, so they are counted apart from
    // the texts.
    if (action->isSeparator()) {
      ++separators;
    } else {
      texts << action->text();
    }
  }
  // An ampersand stays an ampersand; markup is text.
  EXPECT_EQ(texts,
            (QStringList{"Play Tom && <b>Jerry</b>", "Favorite", "Add to Collection…",
                         "Game Settings…", "Show in the file manager", "Remove from Library…"}));
  // One each before Favorite, Game Settings… and Remove from Library….
  EXPECT_EQ(separators, 3);
  // Triggering the Qt action must lead to the same call as running the entry, here for the primary
  // action.
  menu->actions()[0]->trigger();
  EXPECT_EQ(record.calls, std::vector<std::string>{"perform Play moon"});

  // A menu without its first entry opens on an entry, not a divider.
  const GameItem& harbor = fixtureGame(*view, "harbor");
  // The entries of this game begin with a divider, as the disabled case in the table shows, and
  // make has to leave it out at the top.
  QMenu* second = GameContextMenu::make(harbor, *view, false, record.wire(), &parent);
  // Must hold before front is called, which is undefined on an empty list.
  ASSERT_FALSE(second->actions().isEmpty());
  EXPECT_FALSE(second->actions().front()->isSeparator());
  EXPECT_EQ(second->actions().front()->text(), "Favorite");
}

}  // namespace
}  // namespace ombrel
