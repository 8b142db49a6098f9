/*
 * Builds the menu bar's commands over hooks that record what they are asked, then reads the menus
 * back and triggers items as a player would. The fixture supplies the hooks; refresh() brings the
 * menus in line with a view state, and the Game menu's aboutToShow signal makes it read the clip
 * entries and shortcut again. Two helpers look at the result: readMenus() lists what is visible,
 * and find() fetches a single action by its exact title. With no focused window to route to,
 * library commands land in the request hook, and links in the openURL hook.
 */
#include "app/ombrel_commands.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <map>
#include <vector>

#include "app/clips_wiring.h"
#include "base/brand.h"
#include "clips/clip_hotkey.h"
#include "model/library_command.h"
#include "support/qt/qt_testing.h"
#include "support/string_table.h"
#include "view_rows.h"

namespace ombrel {
namespace {

// One menu line, compared field by field, so a whole menu can be checked in a single comparison
// that covers order, shortcut and state, as with {"Find", "Ctrl+F", true}.
struct Item {
  std::string title;
  std::string key;
  bool enabled = true;
  bool operator==(const Item&) const = default;
};

// The menus as the player sees them: each visible item with its shortcut and state.
std::map<std::string, std::vector<Item>> readMenus(QMenuBar& bar) {
  std::map<std::string, std::vector<Item>> menus;
  for (QAction* top : bar.actions()) {
    QMenu* menu = top->menu();
    if (!menu) continue;
    // The entry is made before the items are filtered, so a menu with nothing visible still
    // appears, with an empty list.
    auto& items = menus[top->text().toStdString()];
    for (QAction* action : menu->actions()) {
      // A hidden item counts as absent here, while find() would still return it.
      if (action->isSeparator() || !action->isVisible()) continue;
      // PortableText writes a shortcut the same way on any platform and in any language, such as
      // Ctrl+N; an action without one gives an empty string.
      items.push_back({action->text().toStdString(),
                       action->shortcut().toString(QKeySequence::PortableText).toStdString(),
                       action->isEnabled()});
    }
  }
  return menus;
}

// The application exists before the fixture's widgets.
struct QtFirst {
  QtFirst() { testing::qtApp(); }
};

// Base classes are built before members, so QtFirst creates the application ahead of the QMenuBar
// member. The fixture's own constructor body would be too late, as the members exist by then.
class OmbrelCommandsTest : public ::testing::Test, protected QtFirst {
 protected:
  // The clip hooks read the fixture's members at each call, so a test may change those after
  // make(). The voting function is copied here instead, and has to be set before. The focused hook
  // gives null, which stands for no library window in focus.
  OmbrelCommands& make() {
    commands = new OmbrelCommands(
        {
            .openSettings = {},
            .openHelp = {},
            .quit = {},
            .model = nullptr,
            .focused = [] { return static_cast<LibraryRouting*>(nullptr); },
            .request = [this](const LibraryCommand& command) { requests.push_back(command); },
            .openURL = [this](const std::string& url) { opened.push_back(url); },
            .isFavorite = [](const std::string& id) { return id == "fav"; },
            .toggleFavorite = {},
            .stop = {},
            .remove = {},
            .openStore = {},
            .refreshSaves = {},
            .updaterRuns = {},
            .canCheckForUpdates = {},
            .checkForUpdates = {},
            .clipEntries = [this] { return clipEntries; },
            .saveClip = [this] { ++clipSaves; },
            .clipShortcut = [this] { return clipKey; },
            .votingAvailable = voting,
        },
        &bar);
    commands->install(bar, nullptr);
    return *commands;
  }

  // Matches both titles exactly, hidden actions included, and gives null when there is none. Under
  // bracketed texts the menu's title needs its brackets too, as in "[Game]".
  QAction* find(const std::string& menu, const std::string& title) {
    for (QAction* top : bar.actions())
      if (top->text().toStdString() == menu && top->menu())
        for (QAction* action : top->menu()->actions())
          if (action->text().toStdString() == title) return action;
    return nullptr;
  }

  QMenuBar bar;
  OmbrelCommands* commands = nullptr;
  std::vector<LibraryCommand> requests;
  std::vector<std::string> opened;
  std::vector<MenuBarEntry> clipEntries;
  QKeySequence clipKey;
  int clipSaves = 0;
  // Left empty, it counts as a copy that can vote: the test of the full menus finds the vote item
  // without setting this.
  std::function<bool()> voting;
};

// A copy without the vote service has nothing in its Help menu that invites a vote.
TEST_F(OmbrelCommandsTest, HelpOffersTheVoteOnlyWhereThisCopyCanVote) {
  voting = [] { return false; };
  make();
  // As find() also sees hidden actions, null means that the item was not added at all.
  EXPECT_EQ(find("Help", "Vote for the Next Game…"), nullptr);
  EXPECT_NE(find("Help", "Report Your Games…"), nullptr);
}

TEST_F(OmbrelCommandsTest, EveryCommandWithItsShortcutAndNoGameSelected) {
  make();
  const std::string name = Brand::name;
  const std::map<std::string, std::vector<Item>> menus = readMenus(bar);
  const std::vector<Item> file{{"Add a Game…", "Ctrl+N", true},
                               {"Add Game from Installer or Folder…", "Ctrl+O", true},
                               {"Back Up Saves…", "", true}};
  EXPECT_EQ(menus.at("File"), file);
  const std::vector<Item> view{{"Home", "Ctrl+1", true},
                               {"All Games", "Ctrl+2", true},
                               {"Find", "Ctrl+F", true},
                               {"Enter Couch Mode", "Ctrl+Shift+F", true}};
  EXPECT_EQ(menus.at("View"), view);
  // Without a selected game, Show Logs is the only item in this menu that can be used.
  const std::vector<Item> game{{"Play", "Ctrl+P", false},
                               {"Cancel", "Ctrl+.", false},
                               {"Stop…", "", false},
                               {"Favorite", "", false},
                               {"Add to Collection…", "", false},
                               {"Game Settings…", "Ctrl+I", false},
                               {"Show in the file manager", "Ctrl+Shift+R", false},
                               {"Show Logs", "", true},
                               {"Remove from Library…", "Ctrl+Del", false}};
  EXPECT_EQ(menus.at("Game"), game);
  const std::vector<Item>& help = menus.at("Help");
  ASSERT_FALSE(help.empty());
  // Only the first Help item is checked for its place and shortcut; the others are looked for by
  // title, in any order.
  EXPECT_EQ(help.front(), (Item{name + " Help", "Ctrl+?", true}));
  std::vector<std::string> titles;
  for (const Item& item : help) titles.push_back(item.title);
  for (const std::string& expected :
       {std::string("Support Website"), "What Runs on " + name, std::string("Check a Game…"),
        std::string("Report How a Game Runs…"), std::string("Report Your Games…"),
        std::string("Vote for the Next Game…"), std::string("Contact Support…"),
        std::string("What’s New"), std::string("Export Diagnostics…"),
        std::string("Engine Source Code")})
    EXPECT_NE(std::find(titles.begin(), titles.end(), expected), titles.end()) << expected;
  // The update controller doesn't run: no "Check for Updates…".
  for (const Item& item : menus.at(name)) EXPECT_NE(item.title, "Check for Updates…");
  // One Ctrl+F in the whole bar: the search field takes the same action.
  int finds = 0;
  for (const auto& [menu, items] : menus)
    for (const Item& item : items) finds += item.key == "Ctrl+F";
  EXPECT_EQ(finds, 1);
  // The same action object, not just one with the same title, so the search field and the menu
  // can't drift apart.
  EXPECT_EQ(commands->findAction(), find("View", "Find"));
}

TEST_F(OmbrelCommandsTest, TheGameMenuFollowsTheSelectedGame) {
  OmbrelCommands& menus = make();
  ViewState state;
  GameItem playing = testing::gameRow("fav", GameState::playing(Date{}));
  playing.title = "Hollow";
  playing.primary = PrimaryAction::showGame();
  playing.origin = Origin::added;
  GameItem catalogue = testing::gameRow("cat", GameState::notInstalled(), false);
  catalogue.primary = PrimaryAction::install();
  state.games = {playing, catalogue};
  StoreItem steam;
  steam.store = Store::steam;
  // A store that is ready gets an enabled Open item and one that isn't set up a disabled one. Both
  // follow the fixed items, in the order of the state's store list.
  steam.state.value = StoreItem::State::Ready{};
  StoreItem gog;
  gog.store = Store::gog;
  gog.state.value = StoreItem::State::NotSetUp{};
  state.stores = {steam, gog};

  // The fixture's isFavorite hook says yes to this id alone, hence "Unfavorite" in the expected
  // menu.
  state.selectedID = "fav";
  menus.refresh(state);
  std::vector<Item> game = readMenus(bar).at("Game");
  const std::vector<Item> expected{{"Show Hollow", "Ctrl+P", true},
                                   {"Cancel", "Ctrl+.", false},
                                   {"Stop Hollow…", "", true},
                                   {"Unfavorite", "", true},
                                   {"Add to Collection…", "", true},
                                   {"Game Settings…", "Ctrl+I", true},
                                   {"Show in the file manager", "Ctrl+Shift+R", true},
                                   {"Show Logs", "", true},
                                   {"Remove from Library…", "Ctrl+Del", true},
                                   {"Open " + store::title(Store::steam), "", true},
                                   {"Open " + store::title(Store::gog), "", false}};
  EXPECT_EQ(game, expected);

  // A catalogue game: nothing that needs the library.
  state.selectedID = "cat";
  menus.refresh(state);
  game = readMenus(bar).at("Game");
  // The checks below index up to 8, so at least nine items must be there.
  ASSERT_GE(game.size(), 9u);
  EXPECT_EQ(game[0], (Item{"Install Game cat", "Ctrl+P", true}));
  // Stop, Favorite, Add to Collection, Game Settings, Show in the file manager and Remove, by
  // position. Index 7 is left out because Show Logs stays enabled whatever is selected.
  for (std::size_t i : {2u, 3u, 4u, 5u, 6u, 8u}) EXPECT_FALSE(game[i].enabled) << game[i].title;
  // Refreshing twice keeps one item per store.
  menus.refresh(state);
  EXPECT_EQ(readMenus(bar).at("Game").size(), game.size());
}

// Every menu and command title goes through the string table; the app menu is named by the
// product.
TEST_F(OmbrelCommandsTest, EveryTitleIsLookedUp) {
  // Taken before make(), since titles are already looked up as the menus are installed.
  const auto texts = testing::bracketed();
  OmbrelCommands& menus = make();
  ViewState state;
  GameItem playing = testing::gameRow("fav", GameState::playing(Date{}));
  playing.title = "Hollow";
  playing.primary = PrimaryAction::showGame();
  state.games = {playing};
  StoreItem steam;
  steam.store = Store::steam;
  steam.state.value = StoreItem::State::Ready{};
  state.stores = {steam};
  state.selectedID = "fav";
  menus.refresh(state);
  const std::string name = Brand::name;
  for (const auto& [menu, items] : readMenus(bar)) {
    // The app menu's title is the bare product name and is exempt; its items are not.
    if (menu != name) {
      EXPECT_TRUE(menu.starts_with("[") && menu.ends_with("]")) << menu;
    }
    for (const Item& item : items)
      EXPECT_TRUE(item.title.starts_with("[") && item.title.ends_with("]")) << item.title;
  }
  struct Case {
    std::string menu;
    std::string title;
  };
  // Names are put inside the looked-up text, so the brackets enclose the product, game or store
  // name as well, as in "[Stop Hollow…]".
  for (const Case& c :
       {Case{name, "[Quit " + name + "]"}, Case{"[Help]", "[" + name + " Help]"},
        Case{"[Help]", "[What Runs on " + name + "]"}, Case{"[Game]", "[Stop Hollow…]"},
        Case{"[Game]", "[Unfavorite]"}, Case{"[Game]", "[Open Steam]"}})
    EXPECT_NE(find(c.menu, c.title), nullptr) << c.menu << " › " << c.title;
}

TEST_F(OmbrelCommandsTest, TheGameMenuHasSaveClipWhileAGameIsRecorded) {
  OmbrelCommands& menus = make();
  struct Case {
    const char* name;
    std::vector<MenuBarEntry> entries;
    std::optional<bool> enabled;
  };
  // An empty optional means that no Save Clip item may be visible. A status entry is such a case:
  // there is something to tell about clips, but nothing to save.
  const Case cases[] = {
      {"no game recorded", {}, std::nullopt},
      {"recording", {MenuBarEntry::saveClip(true)}, true},
      {"saving", {MenuBarEntry::saveClip(false)}, false},
      {"no access", {MenuBarEntry::status("Clips can’t record the screen")}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clipEntries = c.entries;
    menus.refresh(ViewState{});
    const std::vector<Item> game = readMenus(bar).at("Game");
    const auto save = std::find_if(game.begin(), game.end(),
                                   [](const Item& item) { return item.title == "Save Clip"; });
    // Also guards the dereference below: once this holds, a case with an expected state has found
    // its item.
    ASSERT_EQ(save != game.end(), c.enabled.has_value());
    if (c.enabled) {
      EXPECT_EQ(save->enabled, *c.enabled);
    }
  }
  // The menu reads the entries again as it opens: a recording starts without a model change.
  clipEntries = {MenuBarEntry::saveClip(true)};
  // Emits the signal by hand, which runs the menu's refresh without putting a popup on screen.
  for (QAction* top : bar.actions())
    if (top->text() == "Game") emit top->menu()->aboutToShow();
  QAction* save = find("Game", "Save Clip");
  ASSERT_NE(save, nullptr);
  EXPECT_TRUE(save->isVisible());
  save->trigger();
  EXPECT_EQ(clipSaves, 1);
}

// Save Clip shows the shortcut the player set beside it, read again each time the menu opens,
// and leaves the key to the desktop's grab.
TEST_F(OmbrelCommandsTest, SaveClipShowsTheClipShortcutSetNow) {
  make();
  clipEntries = {MenuBarEntry::saveClip(true)};
  // Opens the menu by its signal and returns the key shown beside Save Clip. A missing item gives
  // "(none)", so it can't be mistaken for an item without a shortcut, which gives an empty string.
  const auto shownKey = [this] {
    for (QAction* top : bar.actions())
      if (top->text() == "Game") emit top->menu()->aboutToShow();
    const std::vector<Item> game = readMenus(bar).at("Game");
    const auto save = std::find_if(game.begin(), game.end(),
                                   [](const Item& item) { return item.title == "Save Clip"; });
    return save == game.end() ? std::string("(none)") : save->key;
  };
  clipKey = ClipsWiring::shortcut(ClipHotkey::defaultHotkey());
  EXPECT_EQ(shownKey(), "Ctrl+Alt+S");
  // Changed in the settings window: the next opening shows the new one.
  clipKey = ClipsWiring::shortcut(
      ClipHotkey(ClipHotkey::defaultHotkey().keyCode, ClipHotkey::control | ClipHotkey::shift));
  // The same key with Shift in place of Alt, picked up with no call to refresh().
  EXPECT_EQ(shownKey(), "Ctrl+Shift+S");
  clipKey = {};
  EXPECT_EQ(shownKey(), "");
  // With this context Qt answers the key only while a widget holding the action has the focus, so
  // the shortcut is there to be read and not taken from the desktop.
  EXPECT_EQ(find("Game", "Save Clip")->shortcutContext(), Qt::WidgetShortcut);
}

// The shortcut as the desktop grabs it: Control is Ctrl, Option Alt, Command Super.
TEST(ClipShortcut, NamesTheKeysTheDesktopGrabs) {
  // The default's own key code, so the cases differ only in their modifiers. Qt's text calls Super
  // "Meta" and puts it first, so Control with Command reads Meta+Ctrl+S.
  const std::uint32_t s = ClipHotkey::defaultHotkey().keyCode;
  const std::vector<std::pair<ClipHotkey, QString>> cases{
      {ClipHotkey::defaultHotkey(), "Ctrl+Alt+S"},
      {ClipHotkey(s, ClipHotkey::control | ClipHotkey::command), "Meta+Ctrl+S"},
      {ClipHotkey(s, ClipHotkey::option | ClipHotkey::shift), "Alt+Shift+S"},
  };
  for (const auto& [hotkey, text] : cases)
    EXPECT_EQ(ClipsWiring::shortcut(hotkey).toString(QKeySequence::PortableText), text)
        << hotkey.symbols();
}

TEST_F(OmbrelCommandsTest, WithoutAFocusedWindowCommandsWaitInTheMailbox) {
  make();
  find("View", "Home")->trigger();
  find("File", "Add Game from Installer or Folder…")->trigger();
  find("Help", "Report How a Game Runs…")->trigger();
  // One request for each trigger, in order. The report names no game, as none is selected.
  const std::vector<LibraryCommand> expected{LibraryCommand::of(LibraryCommand::Kind::home),
                                             LibraryCommand::of(LibraryCommand::Kind::addFromFile),
                                             LibraryCommand::reportGame(std::nullopt)};
  EXPECT_EQ(requests, expected);
  // These two leave the app as links, so they reach the openURL hook and need no library window.
  find("Help", "Support Website")->trigger();
  find("Help", "Contact Support…")->trigger();
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[0], Brand::supportPage());
  // Searching back from position 0 can only match at the very start, so this asks for a mail link
  // whatever address follows.
  EXPECT_EQ(opened[1].rfind("mailto:", 0), 0u);
}

}  // namespace
}  // namespace ombrel
